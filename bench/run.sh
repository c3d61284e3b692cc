#!/usr/bin/env bash
# The fidelity and performance benchmark of a real-time take (see
# bench/README.md): installs what is missing, builds build-bench with the
# benchmark, and runs every case on a private PulseAudio server and a private
# PipeWire server (each started and stopped by the benchmark), idle and
# loaded, after the fast conversions against fluidsynth -F on the idle
# machine; writes bench/out/results.{md,csv,png} and results-fast.csv.
#
#   bench/run.sh            the full run (10 s and 120 s takes, about 25 minutes)
#   bench/run.sh --quick    5 s and 30 s takes (about 10 minutes)
#   bench/run.sh --runs N   N runs a case
#   bench/run.sh --servers pulseaudio   one server only
#   bench/run.sh --fast-only  the fast-conversion rows alone (no sound server)
#   bench/run.sh --stems    the stems rows alone: a 16-channel piece and a game's
#                           soundtrack (Debian's planetblupi-music-midi), the
#                           mix with and without its stems (bench/out/results-stems.md)
#   bench/run.sh --clips    the cost of --clips 10: a dense piece, and 41 real
#                           pieces (Debian's planetblupi-music-midi and
#                           openttd-openmsx), each whole and as its clips
#                           (bench/out/results-clips.md)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--stems" ]; then
  scripts/deps.sh bench
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
  cmake --build build-bench -j2 --target sorvane-convert sorvane_bench_stems
  mkdir -p bench/out
  work=bench/out/work/stems
  build-bench/bench/sorvane_bench_stems build-bench/sorvane-convert "$work" >bench/out/results-stems.md
  build-bench/bench/sorvane_bench_stems build-bench/sorvane-convert "$work" \
    /usr/share/planetblupi/music/music00{0,1,2}.mid | tail -n +3 >>bench/out/results-stems.md
  cat bench/out/results-stems.md
  exit 0
fi

if [ "${1:-}" = "--clips" ]; then
  scripts/deps.sh bench
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
  cmake --build build-bench -j2 --target sorvane_bench_clips
  mkdir -p bench/out
  jobs=$(nproc)
  [ "$jobs" -le 4 ] || jobs=4
  {
    build-bench/bench/sorvane_bench_clips
    echo
    build-bench/bench/sorvane_bench_clips --jobs "$jobs" /usr/share/planetblupi/music/*.mid \
      /usr/share/games/openttd/baseset/openmsx/*.mid
  } >bench/out/results-clips.md
  cat bench/out/results-clips.md
  exit 0
fi

# fluidsynth (the command-line player) and parecord for the naive pipeline
# and the fast rows, the large soundfont for the fast rows (it does not become
# the system's default: scripts/deps.sh sees to that), PipeWire for its rows,
# gnuplot for the figure; scripts/deps.sh checks with dpkg-query first.
scripts/deps.sh bench

# Only the benchmark's targets (and the core library they link).
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j2 --target sorvane_bench sorvane_bench_take sorvane_bench_batch sorvane_bench_fast

out=bench/out
rm -rf "$out/work"
mkdir -p "$out"

rm -f "$out/results.csv" "$out/results-fast.csv"
build-bench/bench/sorvane_bench --out "$out" "$@"
if [ -f "$out/results.csv" ]; then
  gnuplot -e "dir='$out'" bench/plot.gp
  echo
  echo "Written: $out/results.md, $out/results.csv, $out/results-fast.csv, $out/results.png (recordings and references in $out/work)"
else
  echo
  echo "Written: $out/results.md, $out/results-fast.csv (files in $out/work/fast)"
fi
