#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one for
# a bounded time, side by side (one core each).
#
#   fuzz/run.sh [SECONDS]      # SECONDS per target, 60 when not given
#
# Installs what is missing (clang, libFuzzer and the rest of the build); the
# targets are configured on their own, without the rest of the project. New inputs found go to build-fuzz/corpus/<target>; the checked-in
# seeds under fuzz/corpus are only read. Crashing, hanging or sanitizer-
# reported inputs go to build-fuzz/artifacts/. Exits 1 when any was found.
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: $0 [SECONDS per target, default 60]" >&2
  exit 2
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

# clang-14 and its libFuzzer runtime (libclang-rt-14-dev) are Debian 12's;
# scripts/dependencies names them.
"$root/scripts/deps.sh" fuzz

# A build-fuzz/ configured from the top-level project would refuse this one.
if [ -f "$build/CMakeCache.txt" ] \
   && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root/fuzz" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target fuzz_smf fuzz_wavheader -j2 >/dev/null

mkdir -p "$build/artifacts" "$build/logs"

# target, seed folder, dictionary, largest input. The recorder reads the
# first 4096 bytes of a WAV file; MIDI files are read whole, but a few
# kilobytes are enough to reach every branch of the check.
targets=(
  "fuzz_smf smf smf.dict 16384"
  "fuzz_wavheader wav wav.dict 4096"
)

pids=()
for entry in "${targets[@]}"; do
  read -r name seeds dict maxlen <<<"$entry"
  mkdir -p "$build/corpus/$name"
  rm -f "$build/artifacts/$name-"*
  "$build/$name" "$build/corpus/$name" "$root/fuzz/corpus/$seeds" \
    -dict="$root/fuzz/$dict" -max_len="$maxlen" -max_total_time="$seconds" \
    -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" >"$build/logs/$name.log" 2>&1 &
  pids+=("$!")
done

found=0
i=0
for entry in "${targets[@]}"; do
  read -r name _ <<<"$entry"
  status=0
  wait "${pids[$i]}" || status=$?
  i=$((i + 1))
  log="$build/logs/$name.log"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  last="$(grep -E '^#[0-9]+' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' || true)"
  artifacts=("$build/artifacts/$name-"*)
  if [ "$status" -ne 0 ] || [ -e "${artifacts[0]}" ]; then
    found=1
    echo "$name: FOUND a problem after ${runs:-?} runs (exit $status)"
    for a in "${artifacts[@]}"; do
      [ -e "$a" ] && echo "  input: $a   (reproduce: $build/$name $a)"
    done
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$log" | head -n 5 | sed 's/^/  /'
    echo "  log: $log"
  else
    echo "$name: nothing found in ${runs:-?} runs over ${seconds} s (${last:-no stats})"
  fi
done
exit "$found"
