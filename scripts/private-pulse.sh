#!/usr/bin/env bash
# Starts a private PulseAudio server on its own socket, never the user's, with
# two null sinks (44100 Hz, stereo, s16):
#   sorvane_loopback    the default sink; its monitor is the default source,
#                       so that whatever is played is what gets recorded
#   sorvane_microphone  its monitor stands in for a microphone
# The socket lives in a 0700 folder and the server accepts only clients of the
# same user, never anonymous ones.
#
# Its sink threads run real-time, as a desktop's server does through rtkit:
# without it a loaded machine starves the server and a take records its
# dropouts. Where this user may not (no CAP_SYS_NICE, RLIMIT_RTPRIO 0, no
# rtkit) the server still runs, and the start says so on stderr.
#
#   eval "$(scripts/private-pulse.sh start DIR)"   # prints PULSE_SERVER=...
#   scripts/private-pulse.sh stop DIR
set -euo pipefail

action=${1:?start or stop}
dir=${2:?state folder}

# fail MESSAGE: says why the server is not usable, with its log, and exits.
fail() {
  echo "private PulseAudio server: $1" >&2
  echo "--- $dir/server.log:" >&2
  tail -n 20 "$dir/server.log" >&2 2>/dev/null || true
  "$0" stop "$dir"
  exit 1
}

# realtime_threads PID: the threads of PID that run real-time, as
# "name class/priority" separated by ", ".
realtime_threads() {
  ps -L -o cls=,rtprio=,comm= -p "$1" 2>/dev/null |
    awk '$1 == "FF" || $1 == "RR" { printf "%s%s %s/%s", n++ ? ", " : "", $3, $1, $2 }'
}

case "$action" in
start)
  mkdir -p -m 700 "$dir"
  mkdir -p -m 700 "$dir/runtime" "$dir/state" "$dir/home"
  [ -O "$dir/runtime" ] || { echo "private PulseAudio server: $dir/runtime is not ours" >&2; exit 1; }
  chmod 700 "$dir/runtime"
  socket="$dir/runtime/native"
  cat > "$dir/server.pa" <<PA
load-module module-null-sink sink_name=sorvane_loopback rate=44100 channels=2 format=s16le sink_properties=device.description=Sorvane-Loopback
load-module module-null-sink sink_name=sorvane_microphone rate=44100 channels=2 format=s16le sink_properties=device.description=Sorvane-Microphone
load-module module-native-protocol-unix socket=$socket auth-anonymous=0 auth-cookie-enabled=0
set-default-sink sorvane_loopback
set-default-source sorvane_loopback.monitor
PA
  rm -f "$dir/server.log"
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime" \
  PULSE_STATE_PATH="$dir/state" XDG_CONFIG_HOME="$dir/home/config" \
    pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit=yes --use-pid-file=no \
      --system=no -n -F "$dir/server.pa" --log-target=file:"$dir/server.log" \
      --high-priority=yes --realtime=yes >/dev/null 2>&1 &
  pid=$!
  echo $pid > "$dir/pid"
  export PULSE_SERVER="unix:$socket"
  for _ in $(seq 1 100); do
    if pactl info >/dev/null 2>&1; then
      threads=$(realtime_threads "$pid")
      if [ -n "$threads" ]; then
        echo "private PulseAudio server: real-time threads: $threads" >&2
      else
        echo "private PulseAudio server: NOT real-time (this user may not use real-time" \
          "scheduling: uid $(id -u), RLIMIT_RTPRIO $(ulimit -r), no rtkit); a loaded machine" \
          "may starve it and takes record its dropouts" >&2
        grep -i 'realtime\|rtkit\|priority' "$dir/server.log" >&2 || true
      fi
      echo "export PULSE_SERVER=$PULSE_SERVER"
      exit 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      status=0
      wait "$pid" || status=$?
      fail "pulseaudio exited with status $status"
    fi
    sleep 0.1
  done
  fail "pulseaudio does not answer on $PULSE_SERVER"
  ;;
stop)
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    # Gone before the caller removes DIR (a zombie counts as gone).
    for _ in $(seq 1 50); do
      state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null) || break
      [ "${state%% *}" = Z ] && break
      sleep 0.1
    done
    rm -f "$dir/pid"
  fi
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
