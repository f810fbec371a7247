#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and
# runs every test: unit tests, real child processes, a private D-Bus and the
# real window under a virtual X server.
#   scripts/test.sh            the "ci" preset (build-ci/)
#   scripts/test.sh asan       AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-ci}

if [ "$(id -u)" -eq 0 ]; then
  bash scripts/setup-debian.sh
fi

cmake --preset "$preset"
cmake --build --preset "$preset"
# A private session bus and a virtual display, so tests of notifications,
# the launcher badge and the window touch nothing of the user's session.
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x1000x24" \
  ctest --preset "$preset" --output-on-failure
