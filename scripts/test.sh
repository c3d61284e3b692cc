#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on the offscreen Qt
# platform against private sound servers on their own sockets (never the
# user's): the whole suite on PulseAudio, the sound tests again on PipeWire,
# and the whole suite once more under AddressSanitizer with UBSan.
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

scripts/deps.sh pipewire pipewire-pulse wireplumber dbus dbus-daemon

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:die_after_fork=0:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
unset DISPLAY WAYLAND_DISPLAY

state=$(mktemp -d /tmp/sorvane-test.XXXXXX)
export XDG_RUNTIME_DIR="$state/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
servers=()
cleanup() {
  for s in "${servers[@]}"; do
    "scripts/private-${s%%:*}.sh" stop "${s#*:}" || true
  done
  rm -rf "$state"
}
trap cleanup EXIT

# run_suite KIND BUILD-DIR [ctest arguments…]
run_suite() {
  local kind=$1 dir=$2
  shift 2
  local server="$state/$kind-$(basename "$dir")"
  servers+=("$kind:$server")
  local address
  address=$("scripts/private-$kind.sh" start "$server")
  eval "$address"
  echo "== $dir on a private $kind server"
  ctest --test-dir "$dir" --output-on-failure "$@"
  "scripts/private-$kind.sh" stop "$server"
}

case "$mode" in
--sanitize)
  scripts/build.sh "build-$sanitizer" -DSORVANE_SANITIZE="$sanitizer"
  run_suite pulse "build-$sanitizer"
  ;;
--quick)
  scripts/build.sh build
  run_suite pulse build
  ;;
all)
  scripts/build.sh build
  run_suite pulse build
  run_suite pipewire build -L sound
  scripts/build.sh build-address -DSORVANE_SANITIZE=address
  run_suite pulse build-address
  ;;
*)
  echo "usage: $0 [--quick | --sanitize address|thread]" >&2
  exit 2
  ;;
esac
