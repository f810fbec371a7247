#!/bin/sh
# Runs a test program with a fresh tmpfs mounted noexec, inside a private user
# and mount namespace (so no privilege is needed and nothing outside sees the
# mount), and names the mount point in TESSARY_NOEXEC_FOLDER.
# Exits 77, which the test runner counts as skipped, where the system allows
# no such namespace.
set -u
if ! unshare --user --map-root-user --mount true 2>/dev/null; then
    echo "This system allows no private mount namespace; skipped."
    exit 77
fi
folder=$(mktemp -d)
unshare --user --map-root-user --mount sh -c '
    mount -t tmpfs -o noexec,nosuid,nodev,mode=0700 tessary-noexec "$0" || exit 1
    TESSARY_NOEXEC_FOLDER="$0" exec "$@"' "$folder" "$@"
status=$?
rmdir "$folder"
exit $status
