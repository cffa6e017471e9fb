#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build and its Debian
# package, then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then a
# short fuzzing run.
# Each part is announced, and ends with its duration; the first part that fails ends the run,
# named. The closing line counts every test that ran.
# Usage: tools/test.sh [release|sanitize|fuzz|package]...   (default: all four)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(release package sanitize fuzz)
export DBUS_SESSION_BUS_ADDRESS=disabled:
# Sanitizer runs: stop at the first report; Qt's one-off global allocations are not leaks.
export ASAN_OPTIONS=abort_on_error=0:detect_leaks=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$top/tools/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

log=$(mktemp)
trap 'rm -f "$log"' EXIT

run_ctest() {
    local dir=$1
    # Tests under Xvfb run one at a time; the rest two at a time. Both always run.
    local status=0
    ctest --test-dir "$dir" --output-on-failure -j2 -LE xvfb | tee -a "$log" || status=1
    ctest --test-dir "$dir" --output-on-failure -L xvfb | tee -a "$log" || status=1
    return $status
}

# One closing line over every run: the test programs of each build and the package checks.
summary() {
    awk '/tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $9 }
         /^[0-9]+ passed, [0-9]+ failed$/ { total += $1 + $3; failed += $3 }
         END { printf "test.sh: %d passed, %d failed\n", total - failed, failed }' "$log"
}

# One part: release or sanitize (build, then the tests), fuzz or package. It runs as an if
# condition, where errexit is off: every step checks its own status.
run_part() {
    case "$1" in
    release | sanitize)
        "$top/tools/build.sh" "$1" && run_ctest "$top/build/$1"
        ;;
    fuzz)
        "$top/tools/fuzz.sh" 8
        ;;
    package)
        "$top/tools/package-test.sh" | tee -a "$log"
        ;;
    esac
}

elapsed() {
    local seconds=$((SECONDS - $1))
    printf '%dm%02ds' $((seconds / 60)) $((seconds % 60))
}

for kind in "${kinds[@]}"; do
    case "$kind" in
    release | sanitize | fuzz | package) ;;
    *) echo "test.sh: unknown kind '$kind'" >&2; exit 2 ;;
    esac
done
for kind in "${kinds[@]}"; do
    echo "== test.sh: part $kind"
    started=$SECONDS
    if ! run_part "$kind"; then
        echo "== test.sh: part $kind FAILED after $(elapsed "$started")"
        summary
        exit 1
    fi
    echo "== test.sh: part $kind passed in $(elapsed "$started")"
done
summary
