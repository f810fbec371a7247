#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and
# runs every test: unit tests, real child processes, a private D-Bus, the
# real window under a virtual X server, and the Debian package and portable
# bundle made from this build, checked and started.
#   scripts/test.sh            the "ci" preset (build-ci/)
#   scripts/test.sh asan       AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-ci}

# Installs what is missing (through sudo when not root); nothing to do and
# no root needed once everything is there.
bash scripts/setup-debian.sh

cmake --preset "$preset"
cmake --build --preset "$preset"
# A private session bus and a virtual display, so tests of notifications,
# the launcher badge and the window touch nothing of the user's session.
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x1000x24" \
  ctest --preset "$preset" --output-on-failure
