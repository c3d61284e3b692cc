#!/usr/bin/env bash
# Starts a private PipeWire server (pipewire, wireplumber and pipewire-pulse
# under a D-Bus session of their own, in their own runtime folder), with a
# null sink as default output and its monitor as default input, reachable
# through the PulseAudio protocol like the private PulseAudio server.
#
#   eval "$(scripts/private-pipewire.sh start DIR)"   # prints PULSE_SERVER=...
#   scripts/private-pipewire.sh stop DIR
set -euo pipefail

action=${1:?start or stop}
dir=${2:?state folder}

case "$action" in
start)
  mkdir -p "$dir/runtime" "$dir/home" "$dir/config"
  chmod 700 "$dir/runtime"
  # Everything runs under one session bus; the shell waits until stopped.
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" \
  PIPEWIRE_RUNTIME_DIR="$dir/runtime" DISPLAY= \
    setsid dbus-run-session -- sh -c '
      pipewire & pipewire-pulse & wireplumber &
      wait' >"$dir/server.log" 2>&1 < /dev/null &
  echo $! > "$dir/pid"
  export PULSE_SERVER="unix:$dir/runtime/pulse/native"
  # Slow machines take a while to bring the session manager up.
  for _ in $(seq 1 300); do
    if pactl info >/dev/null 2>&1; then break; fi
    sleep 0.1
  done
  pactl info >/dev/null 2>&1 || { echo "private PipeWire server did not start; see $dir/server.log" >&2; exit 1; }
  pactl load-module module-null-sink sink_name=sorvane_loopback rate=44100 channels=2 format=s16le \
    sink_properties=device.description=Sorvane-Loopback >/dev/null
  for _ in $(seq 1 300); do
    pactl set-default-sink sorvane_loopback 2>/dev/null && \
      pactl set-default-source sorvane_loopback.monitor 2>/dev/null && \
      [ "$(pactl get-default-source)" = sorvane_loopback.monitor ] && break
    sleep 0.1
  done
  if [ "$(pactl get-default-source)" != sorvane_loopback.monitor ]; then
    echo "private PipeWire server: could not make the loopback monitor the default source" >&2
    pactl info >&2 || true
    pactl list short sources >&2 || true
    tail -20 "$dir/server.log" >&2 || true
    exit 1
  fi
  echo "export PULSE_SERVER=$PULSE_SERVER"
  ;;
stop)
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    # The whole session: dbus, pipewire, wireplumber, pipewire-pulse.
    kill -- -"$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
    rm -f "$dir/pid"
  fi
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
