#!/usr/bin/env bash
# Starts a private PipeWire server (pipewire, wireplumber and pipewire-pulse
# under a D-Bus session of their own, in their own 0700 runtime folder),
# reachable through the PulseAudio protocol like the private PulseAudio server:
#   sorvane_loopback    null sink, the default output; its monitor is the
#                       default input, so what is played is what is recorded
#   sorvane_microphone  null sink whose monitor stands in for a microphone
#
#   eval "$(scripts/private-pipewire.sh start DIR)"   # prints PULSE_SERVER=...
#   scripts/private-pipewire.sh stop DIR
#
# The session manager is configured to look at no hardware: no ALSA cards, no
# cameras, no Bluetooth (whose logind watch cannot start on a system without
# systemd-logind, and takes wireplumber down with it). The server's logs are
# DIR/pipewire.log, DIR/wireplumber.log and DIR/pipewire-pulse.log.
#
# Each program's data thread runs real-time, as on a desktop: the packaged
# configurations load module-rt (SCHED_FIFO 88, the rest at nice -11), which
# needs CAP_SYS_NICE or an RLIMIT_RTPRIO, since the private session has no
# rtkit. The start checks it and says on stderr which threads are real-time,
# or that none is.
set -euo pipefail

action=${1:?start or stop}
dir=${2:?state folder}
programs=(pipewire wireplumber pipewire-pulse)

# alive PID: true while the process runs (a zombie does not count).
alive() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 1
  [ "${state%% *}" != Z ]
}

# realtime_threads PID: the threads of PID that run real-time, as
# "name class/priority" separated by ", ".
realtime_threads() {
  ps -L -o cls=,rtprio=,comm= -p "$1" 2>/dev/null |
    awk '$1 == "FF" || $1 == "RR" { printf "%s%s %s/%s", n++ ? ", " : "", $3, $1, $2 }'
}

# fail MESSAGE: says why the server is not usable, with what each program
# logged, stops what did start, and exits.
fail() {
  echo "private PipeWire server: $1" >&2
  for program in "${programs[@]}"; do
    local pid state=running
    pid=$(cat "$dir/$program.pid" 2>/dev/null || true)
    if [ -z "$pid" ]; then
      state="never started"
    elif ! alive "$pid"; then
      state="exited"
    fi
    echo "--- $program ($state), $dir/$program.log:" >&2
    tail -n 15 "$dir/$program.log" >&2 2>/dev/null || true
  done
  echo "--- D-Bus session, $dir/session.log:" >&2
  tail -n 5 "$dir/session.log" >&2 2>/dev/null || true
  "$0" stop "$dir"
  exit 1
}

case "$action" in
start)
  mkdir -p -m 700 "$dir"
  mkdir -p -m 700 "$dir/runtime" "$dir/home" "$dir/config/wireplumber/main.lua.d" \
    "$dir/config/wireplumber/bluetooth.lua.d"
  # The sockets live in runtime/: only its owner may reach them.
  [ -O "$dir/runtime" ] || { echo "private PipeWire server: $dir/runtime is not ours" >&2; exit 1; }
  chmod 700 "$dir/runtime"
  rm -f "$dir"/*.pid
  # Sorted between the packaged 50-*-config.lua and 90-enable-all.lua.
  cat > "$dir/config/wireplumber/main.lua.d/60-private-server.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
LUA
  cat > "$dir/config/wireplumber/bluetooth.lua.d/60-private-server.lua" <<'LUA'
bluez_monitor.enabled = false
LUA

  # Everything runs under one session bus; the shell waits until stopped.
  # HOME, XDG_CONFIG_HOME and XDG_STATE_HOME point inside DIR so that neither
  # the user's configuration nor remembered defaults leak in.
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" \
  XDG_STATE_HOME="$dir/home/state" PIPEWIRE_RUNTIME_DIR="$dir/runtime" DISPLAY= \
  DBUS_SESSION_BUS_ADDRESS= STATE="$dir" \
    setsid dbus-run-session -- sh -c '
      pipewire >"$STATE/pipewire.log" 2>&1 & echo $! >"$STATE/pipewire.pid"
      # Its clients give up at once when it does not answer yet, as on a
      # machine whose every core is busy: wait until it does.
      for _ in $(seq 1 300); do
        timeout 5 pw-cli info 0 >/dev/null 2>&1 && break
        kill -0 "$(cat "$STATE/pipewire.pid")" 2>/dev/null || break
        sleep 0.1
      done
      pipewire-pulse >"$STATE/pipewire-pulse.log" 2>&1 & echo $! >"$STATE/pipewire-pulse.pid"
      wireplumber >"$STATE/wireplumber.log" 2>&1 & echo $! >"$STATE/wireplumber.pid"
      wait' >"$dir/session.log" 2>&1 < /dev/null &
  echo $! > "$dir/pid"
  export PULSE_SERVER="unix:$dir/runtime/pulse/native"
  unset PULSE_SINK PULSE_SOURCE

  # Slow machines take a while to bring the session manager up.
  for _ in $(seq 1 300); do
    if pactl info >/dev/null 2>&1; then break; fi
    alive "$(cat "$dir/pid")" || break
    sleep 0.1
  done
  pactl info >/dev/null 2>&1 || fail "pipewire-pulse does not answer on $PULSE_SERVER"
  for sink in loopback:Sorvane-Loopback microphone:Sorvane-Microphone; do
    pactl load-module module-null-sink sink_name="sorvane_${sink%%:*}" rate=44100 channels=2 \
      format=s16le sink_properties=device.description="${sink#*:}" >/dev/null ||
      fail "could not create the null sink sorvane_${sink%%:*}"
  done

  # The defaults only take once wireplumber has seen the new nodes.
  for _ in $(seq 1 300); do
    pactl set-default-sink sorvane_loopback 2>/dev/null &&
      pactl set-default-source sorvane_loopback.monitor 2>/dev/null &&
      [ "$(pactl get-default-sink 2>/dev/null)" = sorvane_loopback ] &&
      [ "$(pactl get-default-source 2>/dev/null)" = sorvane_loopback.monitor ] && break
    if [ -f "$dir/wireplumber.pid" ] && ! alive "$(cat "$dir/wireplumber.pid")"; then break; fi
    sleep 0.1
  done
  if [ "$(pactl get-default-source 2>/dev/null)" != sorvane_loopback.monitor ] ||
     [ "$(pactl get-default-sink 2>/dev/null)" != sorvane_loopback ]; then
    {
      pactl info | grep '^Default' || true
      echo "sources:"
      pactl list short sources || true
    } >"$dir/state.txt" 2>&1
    fail "could not make sorvane_loopback the default output and its monitor the default input
$(cat "$dir/state.txt")"
  fi
  for program in "${programs[@]}"; do
    threads=$(realtime_threads "$(cat "$dir/$program.pid")")
    if [ -n "$threads" ]; then
      echo "private PipeWire server: $program real-time threads: $threads" >&2
    else
      echo "private PipeWire server: $program is NOT real-time (this user may not use" \
        "real-time scheduling: uid $(id -u), RLIMIT_RTPRIO $(ulimit -r), no rtkit); a loaded" \
        "machine may starve it and takes record its dropouts" >&2
      grep -i 'mod.rt\|rtkit' "$dir/$program.log" >&2 || true
    fi
  done
  echo "export PULSE_SERVER=$PULSE_SERVER"
  ;;
stop)
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    # The whole session: dbus, pipewire, wireplumber, pipewire-pulse.
    kill -- -"$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      running=0
      for program in "${programs[@]}"; do
        p=$(cat "$dir/$program.pid" 2>/dev/null || true)
        if [ -n "$p" ] && alive "$p"; then running=1; fi
      done
      [ "$running" = 0 ] && break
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
