#!/usr/bin/env bash
# Builds the Debian package and the portable archive of the bundle:
#   bash scripts/package.sh          a release build (build-release/)
#   bash scripts/package.sh ci       from the CI build tree (build-ci/)
# Both files land in the build folder's packages/ folder:
#   tessary-desktop_<version>_<arch>.deb and tessary-<version>-linux-<arch>.tar.xz
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}

# Installs what is missing (through sudo when not root).
bash scripts/setup-debian.sh

cmake --preset "$preset"
cmake --build --preset "$preset" --target packages
# Each preset's build folder, as CMakePresets.json names it.
case "$preset" in
  default) build=build ;;
  *) build=build-$preset ;;
esac
echo
echo "Made:"
ls -1 "$PWD/$build"/packages/*.deb "$PWD/$build"/packages/*.tar.xz
