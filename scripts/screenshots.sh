#!/usr/bin/env bash
# Starts the program's screens under Xvfb with sample data and saves screenshots into
# docs/screenshots/ (optionally only scenes whose name contains $1).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target canteen_screenshots
display=:${SHOT_DISPLAY:-97}
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb build/tools/canteen_screenshots docs/screenshots "${1:-}"
