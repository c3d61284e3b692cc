#!/usr/bin/env bash
# Starts a private PulseAudio server on its own socket, never the user's:
# a null sink (44100 Hz, stereo, s16) as default sink and its monitor as
# default source, so that whatever is played is what gets recorded.
#
#   eval "$(scripts/private-pulse.sh start DIR)"   # prints PULSE_SERVER=...
#   scripts/private-pulse.sh stop DIR
set -euo pipefail

action=${1:?start or stop}
dir=${2:?state folder}

case "$action" in
start)
  mkdir -p "$dir/runtime" "$dir/state" "$dir/home"
  chmod 700 "$dir/runtime"
  cat > "$dir/server.pa" <<PA
load-module module-null-sink sink_name=sorvane_loopback rate=44100 channels=2 format=s16le sink_properties=device.description=Sorvane-Loopback
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
set-default-sink sorvane_loopback
set-default-source sorvane_loopback.monitor
PA
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime" \
  PULSE_STATE_PATH="$dir/state" \
    pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit=yes --use-pid-file=no \
      --system=no -n -F "$dir/server.pa" --log-target=file:"$dir/server.log" \
      --high-priority=no --realtime=no >/dev/null 2>&1 &
  echo $! > "$dir/pid"
  for _ in $(seq 1 100); do
    if PULSE_SERVER="unix:$dir/native" pactl info >/dev/null 2>&1; then
      echo "export PULSE_SERVER=unix:$dir/native"
      exit 0
    fi
    sleep 0.1
  done
  echo "private PulseAudio server did not start; see $dir/server.log" >&2
  exit 1
  ;;
stop)
  if [ -f "$dir/pid" ]; then
    kill "$(cat "$dir/pid")" 2>/dev/null || true
    rm -f "$dir/pid"
  fi
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
