#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Tessary
# needs. Safe to run again: apt-get skips what is already there.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "setup-debian.sh installs packages and must run as root." >&2
  exit 1
fi

packages=(
  # Toolchain and build.
  build-essential g++ cmake ninja-build pkg-config git clang clang-format
  libclang-rt-14-dev
  # Core libraries.
  libglib2.0-dev libglibmm-2.4-dev libsigc++-2.0-dev libboost-json1.81-dev
  libicu-dev libsodium-dev libsoup-3.0-dev
  # Window and web view.
  libgtkmm-3.0-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  # Tests and benchmarks.
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth dbus dbus-x11 python3 python3-dbus python3-gi
  libx11-dev libxtst-dev
  # The accessibility bus and the library a screen reader uses to read it.
  at-spi2-core libatspi2.0-dev
  imagemagick
  # The workspace page's browser tests.
  chromium
  # Fonts so that a screenshot shows real text.
  fonts-dejavu-core
)

# Machines of this kind come with a newer Node.js than Debian's, whose own npm
# package would conflict with it; take Debian's only where there is none.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

export DEBIAN_FRONTEND=noninteractive
if [ -z "${TESSARY_SKIP_APT_UPDATE:-}" ]; then
  apt-get update -q
fi
apt-get install -y -q --no-install-recommends "${packages[@]}"
