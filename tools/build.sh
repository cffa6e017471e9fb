#!/usr/bin/env bash
# Configures and builds. Usage: tools/build.sh [release|sanitize] (default release).
# The build folder is build/<kind>; extra arguments go to the build tool. Progress goes to
# standard output (one rewritten line on a terminal); a failing step shows its own output.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
shift || true
case "$kind" in
release) opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
sanitize) opts=(-DCMAKE_BUILD_TYPE=Debug -DVANDREL_SANITIZE=ON) ;;
*) echo "build.sh: unknown kind '$kind' (release or sanitize)" >&2; exit 2 ;;
esac
dir=$top/build/$kind
echo "build: configuring ${dir#"$top"/}"
if ! configured=$(cmake -S "$top" -B "$dir" -G Ninja "${opts[@]}" 2>&1); then
    printf '%s\n' "$configured" >&2
    echo "build: configuring ${dir#"$top"/} failed" >&2
    exit 1
fi
echo "build: building ${dir#"$top"/}"
if ! cmake --build "$dir" "$@" 2>&1 | "$top/tools/progress.sh"; then
    echo "build: building ${dir#"$top"/} failed (its output is above)" >&2
    exit 1
fi
