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

run_ctest() {
    local dir=$1
    # Tests under Xvfb run one at a time; the rest two at a time.
    ctest --test-dir "$dir" --output-on-failure -j2 -LE xvfb
    ctest --test-dir "$dir" --output-on-failure -L xvfb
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
        "$top/tools/package-test.sh" --build-dir "$top/build/release"
        ;;
    *) echo "test.sh: unknown kind '$kind'" >&2; exit 2 ;;
    esac
done
