#!/usr/bin/env bash
# Renews docs/screenshot.png, the picture of Vandrel that README shows: tools/demo.sh runs the
# simulated server and Vandrel under Xvfb (also on a desktop) and saves the live window.
# Usage: tools/screenshot.sh [--seconds N]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
env -u DISPLAY -u WAYLAND_DISPLAY "$top/tools/demo.sh" --screenshot "$top/docs/screenshot.png" "$@"
