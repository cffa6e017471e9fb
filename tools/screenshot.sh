#!/usr/bin/env bash
# Renews docs/screenshot.png, the picture of Vandrel that README shows, and
# docs/civ-commander-settings.png, the settings window: tools/demo.sh runs the simulated server,
# Vandrel and the settings window under Xvfb (also on a desktop) and saves the live windows.
# Usage: tools/screenshot.sh [--seconds N]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
env -u DISPLAY -u WAYLAND_DISPLAY "$top/tools/demo.sh" --screenshot "$top/docs/screenshot.png" \
    --settings-screenshot "$top/docs/civ-commander-settings.png" "$@"
