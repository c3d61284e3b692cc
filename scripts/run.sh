#!/usr/bin/env bash
# Installs what is missing, builds and starts Sorvane. Nothing needs routing:
# a take records the synthesiser's own sound, heard through the desktop's
# sound server (PipeWire or PulseAudio) when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
# The window and, beside it, the command line (build/sorvane-convert).
SORVANE_TARGET=sorvane scripts/build.sh build
SORVANE_TARGET=sorvane-convert scripts/build.sh build

# QT_QPA_PLATFORM chooses a platform that needs no display (offscreen, vnc).
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: Sorvane is a desktop program; start it in a graphical session (DISPLAY or WAYLAND_DISPLAY)." >&2
  exit 1
fi
exec build/sorvane
