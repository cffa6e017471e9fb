#!/usr/bin/env bash
# The checks are functions run through check(), which shellcheck cannot follow.
# shellcheck disable=SC2317
# Builds the Debian package and checks it as a user meets it: the desktop entry and metainfo
# validate, the package's fields and files are right, every program runs from the unpacked
# package and answers --version, the server answers dde-client, Vandrel's window appears (and
# starts the server through CI-V), and, as root with apt, the package installs and removes
# cleanly. Ends with "N passed, N failed"; the exit code is non-zero on any failure.
# Usage: tools/package-test.sh [--build-dir DIR]
#   default: build/release, built first by tools/build.sh release; a given DIR must be
#   configured already (cpack builds what the package needs).
# VANDREL_PACKAGE_APT=0 skips the install through apt.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=""
while [ $# -gt 0 ]; do
    case "$1" in
    --build-dir) build=$(cd "$2" && pwd) || exit 2; shift 2 ;;
    *) echo "package-test.sh: unknown option '$1'" >&2; exit 2 ;;
    esac
done
if [ -z "$build" ]; then
    build=$top/build/release
    "$top/tools/build.sh" release >/dev/null || exit 1
fi

version=$(sed -n 's/^project(Vandrel VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
app_id=org.vandrel.Vandrel
settings_id=org.vandrel.CivCommanderSettings
programs=(vandrel civ-commander civ-commander-ctl civ-commander-settings dde-client vandrel-reg)
service="CI-V Commander"
passed=0
failed=0
pids=()
work=$(mktemp -d)
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

pass() { passed=$((passed + 1)); echo "PASS: $1"; }
fail() { failed=$((failed + 1)); echo "FAIL: $1${2:+: $2}"; }
# check NAME COMMAND...: one check, its output shown only when it fails.
check() {
    local name=$1 out
    shift
    if out=$("$@" 2>&1); then pass "$name"; else fail "$name" "$out"; fi
}
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}
# wait_for SECONDS COMMAND...: polls the command every 0.1 s until it succeeds.
wait_for() {
    local tries=$(($1 * 10))
    shift
    for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}

# --- the package ---------------------------------------------------------------------------
rm -f "$build"/vandrel_*.deb
if (cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1); then
    pass "cpack builds the package"
else
    fail "cpack builds the package" "$(tail -20 "$work/cpack.log")"
    finish
fi
deb=$(ls "$build"/vandrel_"$version"_*.deb)
root=$work/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin

field() { dpkg-deb -f "$deb" "$1"; }
fields_ok() {
    if ! { [ "$(field Package)" = vandrel ] && [ "$(field Version)" = "$version" ] &&
        [ "$(field Section)" = hamradio ] && [ -n "$(field Maintainer)" ] &&
        field Depends | grep -q 'libqt6core6' && field Depends | grep -q 'libqt6widgets6' &&
        field Depends | grep -q 'libhamlib'; }; then
        dpkg-deb -f "$deb"
        return 1
    fi
}
check "control fields: name, version, section, Depends on Qt 6 and hamlib" fields_ok

contents_ok() {
    local f missing=0
    for f in "${programs[@]/#/usr/bin/}" usr/bin/CI-V \
        "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
        "usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
        "usr/share/icons/hicolor/32x32/apps/$app_id.png" \
        "usr/share/applications/$settings_id.desktop" \
        "usr/share/icons/hicolor/scalable/apps/$settings_id.svg" \
        "usr/share/icons/hicolor/32x32/apps/$settings_id.png" \
        usr/lib/systemd/user/civ-commander.service usr/share/doc/vandrel/copyright \
        "${programs[@]/#/usr/share/man/man1/}" usr/share/man/man1/CI-V; do
        case "$f" in usr/share/man/*) f=$f.1.gz ;; esac
        [ -e "$root/$f" ] || { echo "missing /$f"; missing=1; }
    done
    [ "$(readlink "$bin/CI-V")" = civ-commander ] || { echo "CI-V is no link to civ-commander"; missing=1; }
    # Everything under /usr, owned by root.
    dpkg-deb -c "$deb" | awk '$2 != "root/root" || ($6 !~ /^\.\/usr\// && $6 != "./") {
        print "stray: " $0; bad = 1 } END { exit bad }' || missing=1
    return "$missing"
}
check "the package holds the programs, CI-V, desktop entries, metainfo, icons, manual pages, unit" contents_ok

for id in "$app_id" "$settings_id"; do
    check "desktop-file-validate accepts the desktop entry $id" \
        desktop-file-validate "$root/usr/share/applications/$id.desktop"
done
check "appstreamcli validate --no-net accepts the metainfo" \
    appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml"

icon_ok() {
    local png=$root/usr/share/icons/hicolor/32x32/apps/$1.png
    file "$png" | grep -q '32 x 32, 4-bit colormap' || { file "$png"; return 1; }
    grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$1.svg"
}
for id in "$app_id" "$settings_id"; do
    check "the icon $id: a 32 x 32 PNG of 16 colours, and an SVG" icon_ok "$id"
done

man_ok() {
    local page out bad=0
    for page in "$root"/usr/share/man/man1/*.1.gz; do
        out=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
        [ -z "$out" ] || { echo "$(basename "$page"): $out"; bad=1; }
        zcat "$page" | grep -q "^\.TH .*\"Vandrel $version\"" || { echo "$(basename "$page"): no version"; bad=1; }
    done
    return "$bad"
}
check "the manual pages format without warnings and carry the version" man_ok

unit_ok() {
    local unit=$root/usr/lib/systemd/user/civ-commander.service
    grep -qx "ExecStart=/usr/bin/civ-commander" "$unit" && grep -qx "Restart=on-failure" "$unit" &&
        grep -qx "WantedBy=default.target" "$unit"
}
check "the user unit starts /usr/bin/civ-commander and restarts it on failure" unit_ok

# --- the programs, run from the unpacked package -----------------------------------------------
# Private runtime and settings folders: nothing here meets the user's own server or settings.
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_STATE_HOME=$work/state HOME=$work/home DBUS_SESSION_BUS_ADDRESS=disabled:
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
unset LD_LIBRARY_PATH
# Auto-starts look CI-V up on PATH: the unpacked package's, never an installed one.
export PATH=$bin:$PATH

# A search path may only be relative to the program ($ORIGIN), never into the build tree.
system_libraries_only() {
    local paths
    paths=$(readelf -d "$bin"/* | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]$/\2/p' | tr ':' '\n')
    # shellcheck disable=SC2016
    ! grep -v '^\$ORIGIN' <<<"$paths" | grep . && ! ldd "$bin"/* | grep 'not found'
}
check "the programs find their libraries on the system, with no build-tree path" system_libraries_only

answers_version() {
    local out
    if out=$("$bin/$1" --version </dev/null 2>&1) && grep -q "$version" <<<"$out"; then
        return 0
    fi
    echo "$out"
    return 1
}
for program in "${programs[@]}"; do
    check "$program --version answers $version" answers_version "$program"
done

request() { "$bin/dde-client" request "$service" CIV_CommanderUI FreqDisplay; }
answers_frequency() { request | grep -Eqx '[0-9]+\.[0-9]{6}'; }
serving() { grep -q 'serving "CI-V Commander"' "$1"; }

"$bin/civ-commander" --seed 1 2>"$work/server.log" &
server=$!
pids+=("$server")
if wait_for 10 serving "$work/server.log"; then
    check "dde-client gets FreqDisplay from the installed civ-commander" answers_frequency
    check "civ-commander-ctl stops the server" "$bin/civ-commander-ctl" quit
    if wait "$server"; then
        pass "the server ends with exit code 0"
    else
        fail "the server ends with exit code 0" "exit code $?"
    fi
else
    fail "the installed civ-commander serves" "$(cat "$work/server.log")"
fi

# show_window PROGRAM TITLE: starts the program, waits for its window, names it and its icon
# ("window: TITLE", "icon: 32 x 32"); the program's pid is in shown_pid.
show_window() {
    "$bin/$1" 2>"$work/$1.log" &
    shown_pid=$!
    local window=""
    for _ in $(seq 150); do
        window=$(xwininfo -root -tree | awk -v t="\"$2\"" 'index($0, t) { print $1; exit }')
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "window: $2 did not appear"
        cat "$work/$1.log"
        return 1
    fi
    echo "window: $2"
    xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' && echo "icon: 32 x 32"
    return 0
}
# Vandrel under Xvfb with no server running: its window appears, carries the icon, and its
# failed connect starts the server through the package's CI-V link. Then the settings window.
window_check() {
    export QT_QPA_PLATFORM=xcb
    local status=0
    show_window vandrel "Vandrel $version" || status=1
    local vandrel=$shown_pid
    for _ in $(seq 100); do answers_frequency && echo "auto-start: answered" && break; sleep 0.1; done
    "$bin/civ-commander-ctl" quit >/dev/null 2>&1
    kill "$vandrel" 2>/dev/null
    wait "$vandrel" 2>/dev/null
    show_window civ-commander-settings "CI-V Commander settings" >"$work/settings.log" || status=1
    sed 's/^/settings /' "$work/settings.log"
    kill "$shown_pid" 2>/dev/null
    wait "$shown_pid" 2>/dev/null
    return "$status"
}
# xvfb-run is a sh script, which drops exported bash functions: pass them as the command.
export bin version work service
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    bash -c "$(declare -f window_check show_window answers_frequency request); window_check" \
    >"$work/window.log" 2>&1
in_window_log() { grep -q "$1" "$work/window.log" || { cat "$work/window.log"; return 1; }; }
check "the installed vandrel shows its window \"Vandrel $version\"" in_window_log "^window: Vandrel $version\$"
check "the window carries the 32 x 32 icon" in_window_log '^icon: 32 x 32'
check "vandrel starts the server through the installed CI-V link" in_window_log '^auto-start: answered'
check "the installed civ-commander-settings shows its window with its icon" \
    in_window_log '^settings icon: 32 x 32'

# --- install and remove through apt (root only; never over an installed vandrel) -----------
if [ "${VANDREL_PACKAGE_APT:-1}" = 0 ] || [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    echo "SKIP: apt install and remove (needs root and apt)"
elif dpkg-query -W -f='${Status}' vandrel 2>/dev/null | grep -q 'ok installed'; then
    echo "SKIP: apt install and remove (vandrel is installed on this machine)"
else
    # apt reads the file as its own unprivileged user.
    cp "$deb" "$work/" && chmod 755 "$work" && chmod 644 "$work/$(basename "$deb")"
    files=$(dpkg-deb -c "$deb" | awk '$6 !~ /\/$/ { sub(/^\./, "", $6); print $6 }')
    export DEBIAN_FRONTEND=noninteractive
    check "apt-get installs the package" \
        apt-get install -y -qq --no-install-recommends "$work/$(basename "$deb")"
    installed_ok() {
        local f
        for f in $files; do [ -e "$f" ] || [ -L "$f" ] || { echo "missing $f"; return 1; }; done
        /usr/bin/vandrel --version && /usr/bin/civ-commander --help && man -w civ-commander CI-V &&
            systemd-analyze verify /usr/lib/systemd/user/civ-commander.service
    }
    check "the installed files are in place, the programs run, man and systemd find theirs" installed_ok
    check "apt-get removes the package" apt-get remove -y -qq vandrel
    removed_ok() {
        local f left=0
        for f in $files; do [ -e "$f" ] || [ -L "$f" ] && { echo "left: $f"; left=1; }; done
        dpkg-query -W -f='${Status}' vandrel 2>/dev/null | grep -q 'ok installed' && left=1
        return "$left"
    }
    check "the removal leaves none of the package's files" removed_ok
fi
finish
