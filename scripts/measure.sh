#!/usr/bin/env bash
# Measures the app's cost against a minimal WebKitGTK window of the same size,
# in one virtual X server with a private session bus. Builds nothing: build
# the default target first (it makes the bundle, the blank window, the
# screen probe and the page-work harness under bench/desktop/ of the same
# build folder).
#
#   bash scripts/measure.sh build/Tessary              5 rounds: demo workspace and blank window
#   bash scripts/measure.sh build/Tessary --big        also an empty workspace and generated
#                                                      ones of 2,000 and 4,000 items
#   bash scripts/measure.sh build/Tessary --big --baseline old/Tessary
#                                                      the same with another build's app in
#                                                      the same rounds (its figures: base-...)
#   bash scripts/measure.sh build/Tessary --page-work  the page's own work per document in
#                                                      WebKitGTK, for 7 to 4,000 items
#   bash scripts/measure.sh build/Tessary --stalls     the main thread's longest stalls while
#                                                      a 2,000-item workspace changes every 2 s
#   bash scripts/measure.sh build/Tessary --soak       10 minutes on a workspace file that
#                                                      changes every 2 s; memory each minute
#   bash scripts/measure.sh build/Tessary --help       every option
#
# The machine's load moves the wall-clock figures; the load average is printed
# beside each. The figures are benchmarks, never a pass or fail.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  exec python3 "$here/measure.py" --help
fi
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x1000x24 -nolisten tcp" \
  python3 "$here/measure.py" "$@"
