#!/usr/bin/env bash
# Renders docs/main-window.png: the main window with a sample table, under Xvfb so the
# picture comes from a real X server with the CJK font the program uses.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target main_window_shot
xvfb-run -a -s '-screen 0 1024x600x24' "$build/bin/main_window_shot" docs/main-window.png
