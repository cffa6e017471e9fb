#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build and its Debian
# package, then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then a
# short fuzzing run.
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
    # Tests under Xvfb run one at a time; the rest two at a time.
    ctest --test-dir "$dir" --output-on-failure -j2 -LE xvfb | tee -a "$log"
    ctest --test-dir "$dir" --output-on-failure -L xvfb | tee -a "$log"
}

# One closing line over every run: the test programs of each build and the package checks.
summary() {
    awk '/tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $9 }
         /^[0-9]+ passed, [0-9]+ failed$/ { total += $1 + $3; failed += $3 }
         END { printf "test.sh: %d passed, %d failed\n", total - failed, failed }' "$log"
}

for kind in "${kinds[@]}"; do
    case "$kind" in
    release | sanitize)
        "$top/tools/build.sh" "$kind"
        run_ctest "$top/build/$kind"
        ;;
    fuzz)
        "$top/tools/fuzz.sh" 30
        ;;
    package)
        "$top/tools/package-test.sh" | tee -a "$log"
        ;;
    *) echo "test.sh: unknown kind '$kind'" >&2; exit 2 ;;
    esac
done
summary
