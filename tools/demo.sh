#!/usr/bin/env bash
# Installs what is missing, builds, then starts the stand-in rig-control server with its
# simulated transceiver and Vandrel beside it. Without a display both run under Xvfb for a few
# seconds, a screenshot of the live window is saved, and its path is printed. It says each step
# as it goes; a failing step stops it with that step's own error output and a non-zero exit.
# Usage: tools/demo.sh [--seconds N] [--screenshot FILE] [--settings-screenshot FILE]
#   --settings-screenshot: headless, also start civ-commander-settings and save its window
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=5
shot=$top/build/demo/vandrel.png
settings_shot=""
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --screenshot) shot=$2; shift 2 ;;
    --settings-screenshot) settings_shot=$2; shift 2 ;;
    *) echo "demo.sh: unknown option '$1'" >&2; exit 2 ;;
    esac
done
say() { echo "demo: $*"; }
fail() {
    echo "demo: $*" >&2
    exit 1
}

"$top/tools/setup.sh"
"$top/tools/build.sh" release
bin=$top/build/release
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-disabled:}

pids=()
cleanup() {
    # Newest first: Vandrel and the server end before the X server they draw on.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
}
trap cleanup EXIT

headless=false
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    headless=true
    # Xvfb picks a free display itself and writes its number when it serves: other X servers
    # may run on this machine.
    displayfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [ -s "$displayfile" ] && break; sleep 0.1; done
    display=:$(head -n 1 "$displayfile")
    rm -f "$displayfile"
    [ "$display" != : ] || fail "Xvfb did not start"
    export DISPLAY=$display
    export QT_QPA_PLATFORM=xcb
    say "no display: started the virtual X server Xvfb on $display"
    xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start on $display"
fi

say "starting civ-commander, the rig-control server, with its simulated transceiver (seed 7)"
"$bin/rigserver/civ-commander" --seed 7 &
pids+=($!)
say "starting vandrel"
"$bin/app/vandrel" &
vandrel=$!

if ! $headless; then
    say "Vandrel runs in its window on $DISPLAY; close the window to end the demo"
    wait "$vandrel" || true
    exit 0
fi
pids+=("$vandrel")
say "letting both run for $seconds s, then saving a screenshot of the window"
sleep "$seconds"
kill -0 "$vandrel" 2>/dev/null || fail "vandrel ended early (its output is above)"
mkdir -p "$(dirname "$shot")"
window=$(xwininfo -root -tree | awk '/"Vandrel 1.1.6"/ {print $1; exit}')
[ -n "$window" ] || fail "the Vandrel window did not appear"
import -window "$window" "$shot"
echo "screenshot: $shot"
[ -n "$settings_shot" ] || exit 0

say "starting civ-commander-settings, the server's settings window"
"$bin/rigserver/civ-commander-settings" &
pids+=($!)
window=""
for _ in $(seq 100); do
    window=$(xwininfo -root -tree | awk '/"CI-V Commander settings"/ {print $1; exit}')
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "the settings window did not appear"
# Its status area asks the server once a second.
sleep 2
mkdir -p "$(dirname "$settings_shot")"
import -window "$window" "$settings_shot"
echo "screenshot: $settings_shot"
