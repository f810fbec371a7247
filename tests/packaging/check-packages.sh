#!/usr/bin/env bash
# Checks the Debian package and the portable archive this build made, as a
# user meets them: what the package says about itself and holds, that the
# desktop's validators accept its files, and that the app starts from an
# unpacked package, from an unpacked archive in a folder whose path holds a
# space, and from the desktop entry of an install under any prefix.
#
#   check-packages.sh CHECK
#
# The environment names the files: TESSARY_DEB, TESSARY_PORTABLE,
# TESSARY_VERSION, TESSARY_BUILD_DIR, and TESSARY_SOURCE_DIR (for the install
# steps README.md and docs/bundle.md give). The starting checks need a display
# and a session bus of their own (ctest runs under xvfb-run and
# dbus-run-session).
set -euo pipefail

check=${1:?usage: check-packages.sh CHECK}
: "${TESSARY_DEB:?}" "${TESSARY_PORTABLE:?}" "${TESSARY_VERSION:?}" "${TESSARY_BUILD_DIR:?}"

# Starting the app starts WebKit's processes and the engine on a loaded
# machine; the deadline only keeps a broken build from hanging the run.
deadline_seconds=120

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessary package check.XXXXXX")
app_pid=""
cleanup() {
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill -KILL "$app_pid" 2>/dev/null || true
    fi
    # WebKit's helper processes end a moment after the app and may still be
    # writing their caches into the home here.
    local tries
    for tries in $(seq 20); do
        rm -rf "$scratch" 2>/dev/null && return
        sleep 0.5
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Fails unless `text` holds `expected` as a whole line.
expect_line() {
    local text=$1 expected=$2 what=$3
    grep -qxF -- "$expected" <<<"$text" || fail "$what: no line \"$expected\" in:
$text"
}

# The package names of the Depends field, without versions or alternatives'
# bars, one a line.
depends_names() {
    dpkg-deb --field "$TESSARY_DEB" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//' |
        grep -v '^$' | sort -u
}

# The indented command lines of `file`'s section `heading` (a Markdown
# heading line), with their indentation taken off and a line that ends in a
# backslash joined with the next.
commands_of() {
    local file=$1 heading=$2
    awk -v heading="$heading" '
        $0 == heading { inside = 1; next }
        inside && /^#/ { exit }
        inside && /^    / {
            text = substr($0, 5)
            if (pending != "") { sub(/^ +/, "", text); text = pending text }
            if (text ~ /\\$/) { sub(/\\$/, "", text); pending = text; next }
            pending = ""
            print text
        }
    ' "$file"
}

# Fails unless no two regular files under `root` have the same contents.
expect_no_file_twice() {
    local root=$1 what=$2 twice
    twice=$(find "$root" -type f -size +0 -exec sha256sum {} + | sort | uniq -w 64 --all-repeated=separate |
        cut -c 67-)
    [ -z "$twice" ] || fail "$what holds the same file more than once:
$twice"
}

# The packages that own the libraries `program` loads (its whole tree, as
# ldd finds it on this machine), one a line as "package path"; fails when a
# library is not found or no package owns it.
library_owners() {
    local program=$1 listing known path owner
    listing=$(ldd "$program")
    ! grep -qF "=> not found" <<<"$listing" ||
        fail "$program needs libraries that are not installed: $(grep -F '=> not found' <<<"$listing")"
    local -a paths
    mapfile -t paths < <(awk '$2 == "=>" { print $3 } $2 != "=>" && $1 ~ /^\// { print $1 }' <<<"$listing")
    # One question to dpkg for all of them (a process each is slow on a busy
    # machine); a path it does not know under that name (merged /usr) is
    # asked for again by its other names.
    known=$( (dpkg -S "${paths[@]}" 2>/dev/null || true) |
        awk '$1 != "diversion" { owner = $1; sub(/:.*/, "", owner); print owner, $NF }')
    while read -r path; do
        [ -n "$path" ] || continue
        owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null ||
            dpkg -S "/usr$path" 2>/dev/null ||
            dpkg -S "${path#/usr}" 2>/dev/null) ||
            fail "no package owns $path, which $program loads"
        owner=$(head -n 1 <<<"$owner")
        known+=$'\n'"${owner%%:*} $path"
    done < <(printf '%s\n' "${paths[@]}" | awk 'NR == FNR { seen[$2] = 1; next } !($0 in seen)' <(echo "$known") -)
    echo "$known"
}

# Fails unless every library in `owners` (library_owners' answer for
# `program`) is installed by installing the packages in `listed` with what
# they depend on.
expect_libraries_from() {
    local program=$1 owners=$2 listed=$3 what=$4 closure missing
    # apt's answer lists the named packages and all they depend on (by
    # Depends and Pre-Depends), each package on a line of its own.
    closure=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
        --no-breaks --no-replaces --no-enhances $listed | grep -v '^ ' | grep -v '^<' |
        sed 's/:.*//' | sort -u)
    missing=$(awk 'NR == FNR { brought[$1] = 1; next } NF && !($1 in brought)' <(echo "$closure") \
        <(echo "$owners"))
    [ -z "$missing" ] || fail "$program loads libraries of packages that installing $what does not bring:
$missing"
}

unpack_deb() {
    local root="$scratch/root"
    mkdir -p "$root"
    dpkg-deb --extract "$TESSARY_DEB" "$root"
    echo "$root"
}

# The process ids whose program file is `program`.
processes_running() {
    local program=$1 exe
    for exe in /proc/[0-9]*/exe; do
        if [ "$(readlink "$exe" 2>/dev/null)" = "$program" ]; then
            basename "$(dirname "$exe")"
        fi
    done
}

window_shown() {
    xwininfo -root -tree | grep -qF -- "\"$1\""
}

is_running() {
    [ -n "$(processes_running "$1")" ]
}

is_stopped() {
    ! is_running "$1"
}

# Whether the process has ended (a child of this script that nobody waited
# for yet counts as ended: it is only a zombie).
has_ended() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null || true)
    [ -z "$state" ] || [[ $state == Z* ]]
}

# Runs `condition…` every half second until it holds or the deadline passes.
wait_until() {
    local tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -lt $((deadline_seconds * 2)) ] || return 1
        sleep 0.5
    done
}

# Starts `launch…` with a home of its own (settings, caches, the engine's
# home), waits for the process of `app_program`, for the window titled after
# the folder `repo` and for the bundle's own engine `engine` to run, then ends
# the app as the session's end would (SIGTERM) and expects it to quit cleanly
# and take its engine along.
start_and_stop() {
    local repo=$1 engine=$2 app_program=$3
    shift 3
    local home="$scratch/home"
    mkdir -p "$home"
    local title="Tessary — $(basename "$repo")"
    # The engine's home is the workspace with no folder: the title names the
    # app alone.
    [ "$repo" != "$home/tessary-home" ] || title="Tessary"
    env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
        XDG_DATA_HOME="$home/data" TESSARY_HOME="$home/tessary-home" NO_AT_BRIDGE=1 \
        "$@" >"$scratch/app.log" 2>&1 &
    local launcher_pid=$!

    wait_until is_running "$app_program" ||
        fail "no process of $app_program started; its output:
$(cat "$scratch/app.log")"
    app_pid=$(processes_running "$app_program" | head -n 1)
    wait_until window_shown "$title" ||
        fail "no window \"$title\"; the windows: $(xwininfo -root -tree | grep '"' || true)
its output:
$(cat "$scratch/app.log")"
    wait_until is_running "$engine" ||
        fail "the engine $engine is not running; its output:
$(cat "$scratch/app.log")"

    kill -TERM "$app_pid"
    wait_until has_ended "$app_pid" || fail "the app did not end after SIGTERM"
    local status=0
    wait "$launcher_pid" || status=$?
    # Only a direct start is this script's child whose status says how the
    # app ended; a launch through the desktop ended on its own long before.
    if [ "$launcher_pid" = "$app_pid" ] && [ "$status" -ne 0 ]; then
        fail "the app ended with status $status; its output:
$(cat "$scratch/app.log")"
    fi
    app_pid=""
    wait_until is_stopped "$engine" || fail "the engine still runs after the app ended"
}

case "$check" in
deb-control)
    # What the package says about itself; its dependencies are dpkg-shlibdeps'
    # answer, so the libraries the programs link appear with their packages.
    info=$(dpkg-deb --field "$TESSARY_DEB")
    expect_line "$info" "Package: tessary-desktop" "control"
    expect_line "$info" "Version: $TESSARY_VERSION" "control"
    expect_line "$info" "Architecture: $(dpkg --print-architecture)" "control"
    depends=$(dpkg-deb --field "$TESSARY_DEB" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
    for needed in libc6 libstdc++6 libglib2.0-0 libgtk-3-0 libgtkmm-3.0-1v5 \
        libwebkit2gtk-4.1-0 libboost-json1.81.0 libfontconfig1 bubblewrap xdg-dbus-proxy; do
        expect_line "$depends" "$needed" "Depends"
    done
    # Every library the two programs ask for directly belongs to a package
    # the control file depends on.
    root=$(unpack_deb)
    for program in "$root/usr/lib/tessary/tessary-desktop" "$root/usr/lib/tessary/Resources/tessary"; do
        for library in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
            path=$(ldd "$program" | awk -v name="$library" '$1 == name { print $3 }')
            [ -n "$path" ] || fail "$library of $program is not found"
            owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null ||
                dpkg -S "$path" 2>/dev/null ||
                dpkg -S "/usr$path" 2>/dev/null ||
                dpkg -S "${path#/usr}" 2>/dev/null) ||
                fail "no package owns $path ($library)"
            owner=$(head -n 1 <<<"$owner")
            owner=${owner%%:*}
            expect_line "$depends" "$owner" "Depends (for $library)"
        done
    done
    ;;
deb-contents)
    contents=$(dpkg-deb --contents "$TESSARY_DEB")
    # Owner, mode and path of each entry that matters, as "owner mode path".
    listing=$(awk '{ print $2, $1, $6 }' <<<"$contents")
    for entry in \
        "root/root -rwxr-xr-x ./usr/lib/tessary/tessary-desktop" \
        "root/root -rwxr-xr-x ./usr/lib/tessary/Resources/tessary" \
        "root/root -rw-r--r-- ./usr/lib/tessary/Resources/Info.json" \
        "root/root -rw-r--r-- ./usr/lib/tessary/Resources/Web/index.html" \
        "root/root -rw-r--r-- ./usr/lib/tessary/Resources/Web/fonts/IBMPlexMono-Regular.ttf" \
        "root/root -rw-r--r-- ./usr/lib/tessary/Resources/Web/fonts/IBMPlexMono-Medium.ttf" \
        "root/root -rw-r--r-- ./usr/lib/tessary/Resources/Fonts/IBMPlexMono-LICENSE.txt" \
        "root/root -rw-r--r-- ./usr/share/applications/app.tessary.Tessary.desktop" \
        "root/root -rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/app.tessary.Tessary.svg" \
        "root/root -rw-r--r-- ./usr/share/icons/hicolor/symbolic/apps/app.tessary.Tessary-symbolic.svg" \
        "root/root -rw-r--r-- ./usr/share/metainfo/app.tessary.Tessary.metainfo.xml" \
        "root/root -rw-r--r-- ./usr/share/man/man1/tessary-desktop.1.gz" \
        "root/root -rw-r--r-- ./usr/share/doc/tessary-desktop/copyright" \
        "root/root -rw-r--r-- ./usr/share/doc/tessary-desktop/changelog.gz"; do
        expect_line "$listing" "$entry" "contents"
    done
    grep -qF -- "./usr/bin/tessary-desktop -> ../lib/tessary/tessary-desktop" <<<"$contents" ||
        fail "the launcher is not a link into the bundle:
$contents"
    # The release tool signs the update feed with the secret key; it stays on
    # the release machine and never ships to users.
    ! grep -qF tessary-release <<<"$contents" || fail "the release tool is in the package:
$contents"
    # Everything under /usr, nothing of the build tree.
    stray=$(awk '{ print $6 }' <<<"$contents" | grep -vE '^\./(usr/.*)?$' || true)
    [ -z "$stray" ] || fail "files outside /usr: $stray"
    ! grep -qF "$TESSARY_BUILD_DIR" <<<"$contents" || fail "build paths in the package"
    # The programs are stripped: the debug information stays with the build.
    root=$(unpack_deb)
    for program in "$root/usr/lib/tessary/tessary-desktop" "$root/usr/lib/tessary/Resources/tessary"; do
        ! objdump -h "$program" | grep -qF .debug_info || fail "$program is not stripped"
    done
    expect_no_file_twice "$root" "the package"
    # The manual page describes every option the help lists.
    page=$(zcat "$root/usr/share/man/man1/tessary-desktop.1.gz")
    for option in $("$root/usr/bin/tessary-desktop" --help | grep -oE -- '--[a-z]+' | sort -u); do
        grep -qF -- "${option//-/\\-}" <<<"$page" || fail "the manual page does not describe $option:
$page"
    done
    ;;
deb-lintian)
    # Debian's own checker finds nothing to object to or warn about, and
    # finds the programs hardened (its hardening tags are only notes, so they
    # are looked for by name).
    report=$(lintian --fail-on error,warning --display-info "$TESSARY_DEB" 2>&1) ||
        fail "lintian: $report"
    ! grep -qE '^[EW]: ' <<<"$report" || fail "lintian reported: $report"
    ! grep -qE '^[A-Z]: [^ ]+: hardening-' <<<"$report" || fail "lintian finds the programs unhardened:
$(grep -E '^[A-Z]: [^ ]+: hardening-' <<<"$report")"
    ;;
readme-deb)
    # The Debian package's install line as README.md gives it, run by apt
    # without changing the system: the file is the one this build made, and
    # everything it depends on can be installed.
    line=$(commands_of "$TESSARY_SOURCE_DIR/README.md" "### From the Debian package (Debian 12)" |
        grep -E '^sudo apt install ' | head -n 1)
    [ -n "$line" ] || fail "README.md gives no apt line for the Debian package"
    named=${line#sudo apt install }
    [ "$named" = "./$(basename "$TESSARY_DEB")" ] ||
        fail "README.md installs $named, the package is $(basename "$TESSARY_DEB")"
    downloads="$scratch/Downloads"
    mkdir -p "$downloads"
    cp "$TESSARY_DEB" "$downloads/"
    report=$(cd "$downloads" && apt-get install --simulate --no-install-recommends "$named" 2>&1) ||
        fail "apt cannot install $named: $report"
    grep -q '^Inst tessary-desktop \|is already the newest' <<<"$report" ||
        fail "apt would not install the package: $report"
    ;;
readme-portable)
    # The system packages the two documents tell a user of the portable
    # archive to install are the package's own dependencies (dpkg-shlibdeps'
    # answer, so what the programs link) and xz-utils for unpacking, and
    # they bring every library the bundle's programs load.
    place="$scratch/unpacked"
    mkdir -p "$place"
    tar --extract --file "$TESSARY_PORTABLE" --directory "$place"
    expected=$( (depends_names && echo xz-utils) | sort -u)
    app_owners=$(library_owners "$place/Tessary/tessary-desktop")
    engine_owners=$(library_owners "$place/Tessary/Resources/tessary")
    for source in "README.md|### From the portable bundle" "docs/bundle.md|## The portable archive"; do
        file=$TESSARY_SOURCE_DIR/${source%%|*}
        line=$(commands_of "$file" "${source#*|}" | grep -E '^sudo apt install ' | head -n 1)
        [ -n "$line" ] || fail "$file gives no apt line under \"${source#*|}\""
        listed=$(tr ' ' '\n' <<<"${line#sudo apt install }" | grep -v '^$' | sort -u)
        [ "$listed" = "$expected" ] || fail "$file lists the packages
$listed
while the package depends on (and unpacking needs)
$expected
The line to give: sudo apt install $(tr '\n' ' ' <<<"$expected" | sed 's/ $//')"
        expect_libraries_from "tessary-desktop" "$app_owners" "$listed" "the packages $file lists"
        expect_libraries_from "tessary" "$engine_owners" "$listed" "the packages $file lists"
    done

    # Then the rest of README.md's steps, as a newcomer runs them: from the
    # folder the archive was downloaded to, in a home of their own, the last
    # one starting the app (which opens the engine's home folder).
    downloads="$scratch/Downloads"
    mkdir -p "$downloads"
    cp "$TESSARY_PORTABLE" "$downloads/"
    home="$scratch/home"
    mkdir -p "$home"
    mapfile -t steps < <(commands_of "$TESSARY_SOURCE_DIR/README.md" "### From the portable bundle" |
        grep -vE '^sudo apt install ')
    [ "${#steps[@]}" -ge 2 ] || fail "README.md gives no steps after the apt line: ${steps[*]}"
    for step in "${steps[@]:0:${#steps[@]}-1}"; do
        (cd "$downloads" && HOME="$home" bash -euc "$step") || fail "README.md's step failed: $step"
    done
    start=${steps[-1]}
    bundle=$(HOME="$home" bash -c "printf '%s' ${start%% *}")
    bundle=$(dirname "$bundle")
    start_and_stop "$home/tessary-home" "$bundle/Resources/tessary" "$bundle/tessary-desktop" \
        bash -c "cd \"\$1\" && exec $start" bash "$downloads"
    ;;
deb-validates)
    root=$(unpack_deb)
    desktop="$root/usr/share/applications/app.tessary.Tessary.desktop"
    report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
    [ -z "$report" ] || fail "desktop-file-validate reported: $report"
    expect_line "$(cat "$desktop")" "Exec=/usr/bin/tessary-desktop" "desktop entry"
    metainfo="$root/usr/share/metainfo/app.tessary.Tessary.metainfo.xml"
    report=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) ||
        fail "appstreamcli validate: $report"
    ! grep -qE '^(E|W):' <<<"$report" || fail "appstreamcli validate reported: $report"
    # The newest release is the one being packaged.
    newest=$(grep -oE '<release version="[^"]+"' "$metainfo" | head -n 1 | cut -d'"' -f2)
    [ "$newest" = "$TESSARY_VERSION" ] ||
        fail "the metainfo's newest release is $newest, the package is $TESSARY_VERSION"
    ;;
deb-starts)
    root=$(unpack_deb)
    version=$("$root/usr/bin/tessary-desktop" --version)
    [ "$version" = "Tessary $TESSARY_VERSION" ] || fail "--version printed \"$version\""
    repo="$scratch/deb repo"
    mkdir -p "$repo"
    start_and_stop "$repo" "$root/usr/lib/tessary/Resources/tessary" \
        "$root/usr/lib/tessary/tessary-desktop" \
        "$root/usr/bin/tessary-desktop" --repo "$repo"
    ;;
portable-starts)
    name=$(basename "$TESSARY_PORTABLE")
    [ "$name" = "tessary-$TESSARY_VERSION-linux-$(dpkg --print-architecture).tar.xz" ] ||
        fail "the archive is named $name"
    listing=$(tar --list --file "$TESSARY_PORTABLE")
    top=$(cut -d/ -f1 <<<"$listing" | sort -u)
    [ "$top" = "Tessary" ] || fail "the archive's top level holds: $top"
    ! grep -qF tessary-release <<<"$listing" || fail "the release tool is in the archive"
    place="$scratch/My Apps"
    mkdir -p "$place"
    tar --extract --file "$TESSARY_PORTABLE" --directory "$place"
    bundle="$place/Tessary"
    for file in tessary-desktop Resources/tessary Resources/Web/index.html \
        Resources/Web/fonts/IBMPlexMono-Regular.ttf Resources/Web/fonts/IBMPlexMono-Medium.ttf \
        Resources/Fonts/IBMPlexMono-LICENSE.txt Resources/Info.json; do
        [ -f "$bundle/$file" ] || fail "the archive has no Tessary/$file"
    done
    expect_no_file_twice "$bundle" "the archive"
    info=$(python3 -c 'import json, sys; info = json.load(open(sys.argv[1]))
print(info["CFBundleShortVersionString"], info["CFBundleVersion"])' "$bundle/Resources/Info.json")
    IFS=. read -r major minor patch <<<"$TESSARY_VERSION"
    [ "$info" = "$TESSARY_VERSION $((major * 10000 + minor * 100 + patch))" ] ||
        fail "Info.json holds the versions $info"
    repo="$scratch/portable repo"
    mkdir -p "$repo"
    start_and_stop "$repo" "$bundle/Resources/tessary" "$bundle/tessary-desktop" \
        "$bundle/tessary-desktop" --repo "$repo"
    ;;
desktop-entry-starts)
    # An install under a prefix whose path holds a space and a dollar sign,
    # started through its desktop entry as a menu would, with no --repo: the
    # app opens the engine's home folder.
    prefix="$scratch/pre fix \$HOME"
    cmake --install "$TESSARY_BUILD_DIR" --prefix "$prefix" >/dev/null
    desktop="$prefix/share/applications/app.tessary.Tessary.desktop"
    report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
    [ -z "$report" ] || fail "desktop-file-validate reported: $report"
    home="$scratch/home"
    start_and_stop "$home/tessary-home" "$prefix/lib/tessary/Resources/tessary" \
        "$prefix/lib/tessary/tessary-desktop" \
        gio launch "$desktop"
    ;;
*)
    fail "unknown check $check"
    ;;
esac
echo "$check: passed"
