#!/usr/bin/env bash
# Installs every Debian package that building, testing, packaging and running
# Tessary needs. Safe to run again: it only installs what is missing, and
# when nothing is missing it changes nothing and needs no root.
#
# As root it runs apt-get itself; as another user it runs apt-get through
# sudo (which may ask for your password), and where sudo is not available it
# says which packages are missing and how to install them.
set -euo pipefail

packages=(
  # Toolchain and build.
  build-essential g++ cmake ninja-build pkg-config git clang clang-format
  libclang-rt-14-dev
  # Core libraries.
  libglib2.0-dev libglibmm-2.4-dev libsigc++-2.0-dev libboost-json1.81-dev
  libicu-dev libsodium-dev libsoup-3.0-dev libarchive-dev
  # TLS for libsoup (the updater's downloads).
  glib-networking
  # Window and web view.
  libgtkmm-3.0-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  # WebKit's sandbox for the web process, which the app turns on.
  bubblewrap xdg-dbus-proxy
  # The tray item: its menu server and the mark's drawing.
  libdbusmenu-glib-dev libcairo2-dev libfreetype-dev
  # Tests and benchmarks.
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth dbus dbus-x11 python3 python3-dbus python3-gi
  # Watching the system calls of real runs: files replaced durably.
  strace
  libx11-dev libxtst-dev
  # The updater's tests watch the installation's flushes to disk through it.
  strace
  # The accessibility bus and the library a screen reader uses to read it.
  at-spi2-core libatspi2.0-dev
  imagemagick
  # A real tray host for the tray item's test, and a Wayland compositor with
  # a headless backend for running the app under Wayland.
  haskell-gtk-sni-tray-utils weston
  # Certificates for the updater's loopback HTTPS server.
  openssl
  # The portable bundle updating itself: the system trust store the app
  # reads and a private mount namespace to add the test's server to it (the
  # test answers the update windows through the accessibility bus above).
  ca-certificates util-linux mount
  # The workspace page's browser tests.
  chromium
  # Fonts so that a screenshot shows real text.
  fonts-dejavu-core
  # The Debian package and the portable archive, and their checks.
  dpkg-dev file xz-utils binutils desktop-file-utils appstream libglib2.0-bin lintian
  x11-utils procps
)

# Machines of this kind come with a newer Node.js than Debian's, whose own npm
# package would conflict with it; take Debian's only where there is none.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

# One query for all of them; a package dpkg has never heard of is missing too.
installed=$(dpkg-query --show --showformat='${Package} ${db:Status-Status}\n' "${packages[@]}" \
  2>/dev/null | awk '$2 == "installed" { print $1 }' || true)
missing=()
for package in "${packages[@]}"; do
  if ! grep -qxF -- "$package" <<<"$installed"; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

# Runs apt-get, prefixed with `$@` (nothing as root, sudo otherwise).
install_missing() {
  if [ -z "${TESSARY_SKIP_APT_UPDATE:-}" ]; then
    "$@" env DEBIAN_FRONTEND=noninteractive apt-get update -q || return 1
  fi
  "$@" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}

cannot_install() {
  cat >&2 <<EOF
These Debian packages are missing: ${missing[*]}

$1
Ask someone with root on this machine to run:

  apt-get install --no-install-recommends ${missing[*]}

then run this command again.
EOF
  exit 1
}

if [ "$(id -u)" -eq 0 ]; then
  install_missing
elif command -v sudo >/dev/null; then
  echo "Installing ${#missing[@]} Debian packages through sudo: ${missing[*]}" >&2
  install_missing sudo || cannot_install "Installing them through sudo did not work."
else
  cannot_install "Installing them needs root, and sudo is not available here."
fi
