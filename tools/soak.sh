#!/usr/bin/env bash
# Soak test of the link (not part of CI): kills the rig server N times with SIGKILL under a
# running Vandrel and starts it again at once, then prints how long Vandrel took to hold its
# five conversations again, counted from the kill (min/median/max), and Vandrel's resident
# memory, open file descriptors and threads before and after. Vandrel runs offscreen, in
# folders of its own, with no CI-V on its PATH, so only this script starts servers.
# Usage: tools/soak.sh [N]   (default 20)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-20}
"$top/tools/build.sh" release --target vandrel civ-commander civ-commander-ctl >/dev/null
bin=$top/build/release
work=$(mktemp -d)
server=
vandrel=
cleanup() {
    for pid in $vandrel $server; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime" "$work/empty"
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
    XDG_STATE_HOME=$work/state QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled:

ctl() { "$bin/rigserver/civ-commander-ctl" "$@" 2>/dev/null; }
now_ms() { date +%s%3N; }
start_server() {
    "$bin/rigserver/civ-commander" --seed 1 --quiet 2>>"$work/server.log" &
    server=$!
    until ctl help >/dev/null; do
        kill -0 "$server" 2>/dev/null || { echo "soak.sh: the server did not start" >&2; exit 1; }
        sleep 0.02
    done
}
conversations() { ctl conversations | grep -c . || true; }
# Waits until Vandrel holds its five conversations; fails after 30 s.
await_link() {
    local deadline=$(($(now_ms) + 30000))
    until [ "$(conversations)" -eq 5 ]; do
        kill -0 "$vandrel" 2>/dev/null || { echo "soak.sh: Vandrel has ended" >&2; exit 1; }
        [ "$(now_ms)" -lt "$deadline" ] || { echo "soak.sh: no reconnect in 30 s" >&2; exit 1; }
        sleep 0.02
    done
}
figures() {
    local rss threads fds
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$vandrel/status")
    threads=$(awk '/^Threads:/ {print $2}' "/proc/$vandrel/status")
    fds=$(ls "/proc/$vandrel/fd" | wc -l)
    echo "$1: RSS ${rss} kB, $fds file descriptors, $threads threads"
}

start_server
PATH=$work/empty "$bin/app/vandrel" 2>>"$work/vandrel.log" &
vandrel=$!
await_link
figures before
times=()
for ((round = 1; round <= rounds; round++)); do
    killed=$(now_ms)
    kill -KILL "$server"
    wait "$server" 2>/dev/null || true
    start_server
    await_link
    times+=($(($(now_ms) - killed)))
    printf '\rround %d of %d' "$round" "$rounds" >&2
done
echo >&2
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
count=${#sorted[@]}
if ((count % 2)); then
    median=${sorted[count / 2]}
else
    median=$(((sorted[count / 2 - 1] + sorted[count / 2]) / 2))
fi
echo "reconnect after kill, $count rounds: min ${sorted[0]} ms, median $median ms, max ${sorted[count - 1]} ms"
figures after
