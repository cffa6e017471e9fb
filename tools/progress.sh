#!/usr/bin/env bash
# Filters a long step's output (standard input) into progress a person can follow. On a
# terminal the status lines (by default the build's "[n/N] ..." lines) share one line that is
# rewritten in place; elsewhere (a log, a pipe) they stay plain lines. Every other line
# (warnings, errors, FAILED) is passed through on a line of its own, so a failing step shows
# its own error output.
# Usage: some-step 2>&1 | tools/progress.sh [STATUS-LINE-REGEX]
set -uo pipefail
status=${1:-'^\[[0-9]+/[0-9]+\] '}
if [ -t 1 ]; then
    width=$(tput cols 2>/dev/null || echo 80)
    pending=false
    while IFS= read -r line; do
        if [[ $line =~ $status ]]; then
            printf '\r\033[K%s' "${line:0:width-1}"
            pending=true
        else
            $pending && printf '\r\033[K'
            pending=false
            printf '%s\n' "$line"
        fi
    done
    $pending && printf '\n'
else
    cat
fi
exit 0
