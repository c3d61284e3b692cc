#!/usr/bin/env bash
# Installs what is missing, builds and starts Sorvane. Without a reachable
# sound server it first starts a private one whose default input is the
# monitor of its output, so that what the synthesiser plays is recorded.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
SORVANE_TARGET=sorvane scripts/build.sh build

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: Sorvane is a desktop program; start it in a graphical session (DISPLAY or WAYLAND_DISPLAY)." >&2
  exit 1
fi

if pactl info >/dev/null 2>&1; then
  source_name=$(pactl get-default-source 2>/dev/null || true)
  case "$source_name" in
    *.monitor) ;;
    *) echo "Note: the recording input is '$source_name', not the monitor of an output; to record what the synthesiser plays: pactl set-default-source \"\$(pactl get-default-sink).monitor\"" ;;
  esac
  exec build/sorvane
fi

# A fresh 0700 folder of our own for the private server's socket and state.
state=$(mktemp -d "${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}/sorvane-pulse.XXXXXX")
trap 'scripts/private-pulse.sh stop "$state/server"; rm -rf "$state"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
echo "No sound server found: starting a private one (null output, its monitor as input)."
address=$(scripts/private-pulse.sh start "$state/server")
eval "$address"
build/sorvane
