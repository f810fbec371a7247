#!/bin/sh
# Runs a test program where the system's trust store may hold the test's own
# certificate authority, under a session bus and an X server of its own:
#
#   with-test-trust.sh PROGRAM [ARGUMENT…]
#
# The app trusts only the system's trust store (the bundle GnuTLS reads,
# /etc/ssl/certs/ca-certificates.crt), and nothing in it can be told
# otherwise. So the program runs in a private mount namespace where a copy of
# that bundle is mounted over it; TESSARY_TEST_TRUST_BUNDLE names the copy, to
# which the program adds the certificate of its loopback server. Nothing
# outside the namespace sees the copy.
#
# Making the namespace and the mount needs the superuser (as in CI); without
# it, or without unshare, the test is skipped with exit status 77.
set -u
system_bundle=/etc/ssl/certs/ca-certificates.crt

if [ "$(id -u)" -ne 0 ]; then
    echo "Skipped: this test mounts a trust store for the app in a private mount namespace," \
        "which needs the superuser (CI runs as root)."
    exit 77
fi
if ! command -v unshare >/dev/null || ! unshare --mount true 2>/dev/null; then
    echo "Skipped: unshare cannot make a private mount namespace here."
    exit 77
fi
if [ ! -f "$system_bundle" ]; then
    echo "FAILED: there is no system trust bundle at $system_bundle (Debian's ca-certificates)." >&2
    exit 1
fi

copy=$(mktemp "${TMPDIR:-/tmp}/tessary-trust.XXXXXX") || exit 1
cp "$system_bundle" "$copy" || exit 1
chmod 0644 "$copy"
# The X server and the bus are the program's own, so the app's name on the
# bus and its windows meet nothing of other tests. The accessibility bus puts
# its socket in the runtime folder (else in ~/.cache, shared by every session
# of the user), so the runtime folder is the program's own too.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/tessary-runtime.XXXXXX") || exit 1
XDG_RUNTIME_DIR=$runtime unshare --mount --propagation private sh -c '
    mount --bind "$0" '"$system_bundle"' || exit 1
    TESSARY_TEST_TRUST_BUNDLE="$0" exec dbus-run-session -- \
        xvfb-run -a -s "-screen 0 1400x1000x24" "$@"' "$copy" "$@"
status=$?
rm -f "$copy"
rm -rf "$runtime"
exit $status
