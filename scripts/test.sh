#!/usr/bin/env bash
# Installs what is missing (scripts/dependencies), builds, checks that the
# build and the tests read no package that list leaves out, and runs every
# test on the offscreen Qt platform against private sound servers on their
# own sockets (never the user's): the whole suite on PulseAudio, the sound tests again on PipeWire,
# and the whole suite once more under AddressSanitizer with UBSan. In the
# first two the sound tests run while every core is kept busy, so that a
# pass shows that recording holds on a loaded machine.
# Exits non-zero on any failure.
#
#   scripts/test.sh                     everything above
#   scripts/test.sh --quick             the normal build on PulseAudio only
#   scripts/test.sh --sanitize address  only the AddressSanitizer + UBSan run
#   scripts/test.sh --sanitize thread   only a ThreadSanitizer run
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-all}
sanitizer=${2:-}

scripts/deps.sh test package parallel

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:die_after_fork=0:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
unset DISPLAY WAYLAND_DISPLAY PULSE_SERVER PULSE_SINK PULSE_SOURCE

state=$(mktemp -d /tmp/sorvane-test.XXXXXX)
export XDG_RUNTIME_DIR="$state/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# CPU load: per core one busy loop at the tests' own priority and one at
# nice 10. Each loop also ends by itself once this script is gone, however
# it ended.
load_pids=()
start_load() {
  local cores i niceness
  cores=$(nproc)
  for ((i = 0; i < cores; i++)); do
    for niceness in 0 10; do
      nice -n "$niceness" bash -c \
        'while kill -0 "$1" 2>/dev/null; do for ((i = 0; i < 10000; i++)); do :; done; done' \
        busy-loop $$ >/dev/null 2>&1 </dev/null &
      load_pids+=($!)
    done
  done
  echo "== load: ${#load_pids[@]} busy loops on $cores cores"
}
stop_load() {
  [ ${#load_pids[@]} -eq 0 ] && return 0
  kill "${load_pids[@]}" 2>/dev/null || true
  wait "${load_pids[@]}" 2>/dev/null || true
  load_pids=()
}

# Whatever ends this script (its end, a failure, SIGINT, SIGTERM, SIGHUP) also
# ends everything it started: the command it waits for with all that runs
# under it (a build, ctest and its tests, a server's start), the busy loops
# and the private servers.
#
# run COMMAND...: runs COMMAND in a process group of its own and waits for
# it. In the background, because bash runs a trap only once the command in
# the foreground has ended; in a group of its own, so that it can be ended
# with all its children and a Ctrl-C on the terminal reaches only this
# script, which ends it.
child=
run() {
  setsid "$@" &
  child=$!
  local status=0
  wait "$child" || status=$?
  child=
  return "$status"
}

# group_alive PGID: true while a process of the group runs (zombies, which
# their parent reaps only later, do not count).
group_alive() {
  local pids
  pids=$(pgrep -g "$1" | paste -sd, -) || return 1
  ps -o stat= -p "$pids" 2>/dev/null | grep -qv '^Z'
}

# end_group PGID: SIGTERM to the group, SIGKILL to what is left after 5 s.
end_group() {
  kill -TERM -- -"$1" 2>/dev/null || return 0
  for _ in $(seq 1 50); do
    group_alive "$1" || return 0
    sleep 0.1
  done
  kill -KILL -- -"$1" 2>/dev/null || true
}

servers=()
cleanup() {
  trap '' INT TERM HUP
  if [ -n "$child" ]; then end_group "$child"; fi
  stop_load
  for s in "${servers[@]}"; do
    "scripts/private-${s%%:*}.sh" stop "${s#*:}" || true
  done
  rm -rf "$state"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

failed=()

# run_suite KIND BUILD-DIR TESTS LOAD: runs TESTS (all, or sound for the
# sound tests only) on a private KIND server, the sound tests under CPU load
# when LOAD is loaded (idle otherwise). A failure is recorded and the next
# pass still runs.
run_suite() {
  local kind=$1 dir=$2 tests=$3 load=$4
  local server="$state/$kind-$(basename "$dir")"
  servers+=("$kind:$server")
  run "scripts/private-$kind.sh" start "$server" >"$state/address"
  eval "$(cat "$state/address")"
  local ok=1
  if [ "$tests" = all ]; then
    echo "== $dir: tests without sound on a private $kind server"
    run ctest --test-dir "$dir" --output-on-failure -LE sound || ok=0
  fi
  echo "== $dir: sound tests on a private $kind server ($load)"
  if [ "$load" = loaded ]; then start_load; fi
  run ctest --test-dir "$dir" --output-on-failure -L sound || ok=0
  stop_load
  run "scripts/private-$kind.sh" stop "$server"
  if [ "$ok" = 0 ]; then failed+=("$dir on $kind"); fi
}

case "$mode" in
--sanitize)
  run scripts/build.sh "build-$sanitizer" -DSORVANE_SANITIZE="$sanitizer"
  run_suite pulse "build-$sanitizer" all idle
  ;;
--quick)
  run scripts/build.sh build
  scripts/check-dependencies.sh build || failed+=("dependencies")
  run_suite pulse build all loaded
  scripts/check-package.sh build || failed+=("package check")
  scripts/parallel-recipe-test.sh build || failed+=("parallel recipe")
  ;;
all)
  run scripts/build.sh build
  scripts/check-dependencies.sh build || failed+=("dependencies")
  run_suite pulse build all loaded
  scripts/check-package.sh build || failed+=("package check")
  scripts/parallel-recipe-test.sh build || failed+=("parallel recipe")
  run_suite pipewire build sound loaded
  run scripts/build.sh build-address -DSORVANE_SANITIZE=address
  run_suite pulse build-address all idle
  ;;
*)
  echo "usage: $0 [--quick | --sanitize address|thread]" >&2
  exit 2
  ;;
esac

if [ ${#failed[@]} -ne 0 ]; then
  printf '== failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "== all passed"
