#!/usr/bin/env bash
# Configures and builds. Usage: tools/build.sh [release|sanitize] (default release).
# The build folder is build/<kind>; extra arguments go to the build tool.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
shift || true
case "$kind" in
release) opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
sanitize) opts=(-DCMAKE_BUILD_TYPE=Debug -DVANDREL_SANITIZE=ON) ;;
*) echo "build.sh: unknown kind '$kind' (release or sanitize)" >&2; exit 2 ;;
esac
cmake -S "$top" -B "$top/build/$kind" -G Ninja "${opts[@]}" >/dev/null
cmake --build "$top/build/$kind" "$@"
