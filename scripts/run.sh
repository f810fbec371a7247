#!/usr/bin/env bash
# Installs what is missing, builds the bundle and starts it on a folder
# (default: a fresh copy of the reference engine's demo workspace).
#
# If the window stays blank on your graphics driver, start it with
# TESSARY_DISABLE_DMABUF=1: the app then turns off WebKitGTK's DMABUF renderer
# (WEBKIT_DISABLE_DMABUF_RENDERER=1). It is on by default; it also draws under
# a virtual X server (xvfb-run), which is how the tests run.
#
# The page is drawn in software by default: measured with OpenGL in software
# (llvmpipe), it took less memory, settled sooner and scrolled more smoothly.
# On a machine with a real GPU, TESSARY_HARDWARE_ACCELERATION=always lets
# WebKit composite it with OpenGL instead (compare with
# scripts/measure.sh build/Tessary --scroll).
set -euo pipefail
cd "$(dirname "$0")/.."
# Installs what is missing (through sudo when not root); nothing to do and
# no root needed once everything is there.
bash scripts/setup-debian.sh
cmake --preset default
cmake --build --preset default
folder=${1:-}
if [ -z "$folder" ]; then
  folder=$(mktemp -d /tmp/tessary-demo.XXXXXX)
fi
exec build/Tessary/tessary-desktop --repo "$folder"
