#!/usr/bin/env bash
# Installs what is missing, builds, starts a private PulseAudio server on its
# own socket (never the user's), runs every test on the offscreen Qt platform
# and stops the server. Exits non-zero on any failure.
#
#   scripts/test.sh                     the normal build
#   scripts/test.sh --sanitize address  under AddressSanitizer + UBSan
#   scripts/test.sh --sanitize thread   under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=""
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=${2:?address or thread}
fi

scripts/deps.sh
if [ -n "$sanitize" ]; then
  dir="build-$sanitize"
  scripts/build.sh "$dir" -DSORVANE_SANITIZE="$sanitize"
else
  dir="build"
  scripts/build.sh "$dir"
fi

state=$(mktemp -d /tmp/sorvane-test.XXXXXX)
cleanup() {
  scripts/private-pulse.sh stop "$state"
  rm -rf "$state"
}
trap cleanup EXIT
eval "$(scripts/private-pulse.sh start "$state")"

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$state/runtime"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
unset DISPLAY WAYLAND_DISPLAY
ctest --test-dir "$dir" --output-on-failure
