#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds, from
# its seed corpus (fuzz/corpus/<target>) and what earlier runs found (build/fuzz/corpus).
# Usage: tools/fuzz.sh [seconds per target]   (default 30)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
dir=$top/build/fuzz
CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANDREL_FUZZ=ON >/dev/null
cmake --build "$dir" --target fuzz_targets
export ASAN_OPTIONS=detect_leaks=1:${ASAN_OPTIONS:-}
export LSAN_OPTIONS=suppressions=$top/tools/lsan.supp:print_suppressions=0
status=0
for target in "$dir"/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=$dir/corpus/$name
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$dir/$name-")
    # Frames reach 64 KiB; inputs up to a little more try the limit from both sides.
    case "$name" in fuzz_frame | fuzz_conversation) options+=(-max_len=70000) ;; esac
    [ -f "$top/fuzz/$name.dict" ] && options+=(-dict="$top/fuzz/$name.dict")
    echo "fuzz: $name for ${seconds}s"
    if ! "$target" "${options[@]}" "$corpus" "$top/fuzz/corpus/$name" >"$dir/$name.log" 2>&1; then
        status=1
        tail -n 40 "$dir/$name.log"
    fi
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)|cov: .*DONE|^#[0-9]+.*DONE' "$dir/$name.log" || tail -n 3 "$dir/$name.log"
done
exit $status
