#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: does nothing when all are present.
# Says which packages it installs, or that none is missing; apt's own progress follows.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$here/packages.txt")
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#wanted[@]} packages are installed" >&2
    exit 0
fi
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "setup: installing ${#missing[@]} packages with their dependencies (a few minutes on a fresh machine): ${missing[*]}" >&2
$sudo apt-get update -qq
if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
    "${missing[@]}" 2>&1 |
    "$here/progress.sh" '^(Get:|Selecting |Preparing |Unpacking |Setting up |Processing )' >&2; then
    echo "setup: installing the packages failed (apt's output is above)" >&2
    exit 1
fi
echo "setup: packages installed" >&2
