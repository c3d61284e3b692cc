#!/usr/bin/env bash
# Makes docs/screenshot.png: both windows of Sorvane, with a few entries in the
# list, under a virtual display with a window manager. Rerun it whenever the
# windows change.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh screenshot
SORVANE_TARGET=screenshot_tool scripts/build.sh build

display=:${SORVANE_SHOT_DISPLAY:-77}
Xvfb "$display" -screen 0 800x400x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
mkdir -p docs
LANG=ja_JP.UTF-8 QT_QPA_PLATFORM=xcb build/screenshot_tool docs/screenshot.png
echo "docs/screenshot.png written"
