#!/usr/bin/env bash
# The fidelity and performance benchmark of a real-time take (see
# bench/README.md): installs what is missing, builds build-bench with the
# benchmark, starts a private sound server, runs every case idle and with the
# other core loaded, and writes bench/out/results.{md,csv,png}.
#
#   bench/run.sh            the full run (3 runs a case, about 45 minutes)
#   bench/run.sh --quick    one run a case, shorter takes (a few minutes)
#   bench/run.sh --runs N   N runs a case
set -euo pipefail
cd "$(dirname "$0")/.."

# fluidsynth (the command-line player) and parecord for the naive pipeline,
# gnuplot for the figure; scripts/deps.sh checks with dpkg-query first.
scripts/deps.sh fluidsynth pulseaudio-utils gnuplot-nox

# Only the benchmark's targets (and the core library they link).
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j2 --target sorvane_bench sorvane_bench_take sorvane_bench_batch

out=bench/out
rm -rf "$out/work"
mkdir -p "$out"

state=$(mktemp -d /tmp/sorvane-bench.XXXXXX)
cleanup() {
  scripts/private-pulse.sh stop "$state"
  rm -rf "$state"
}
trap cleanup EXIT
eval "$(scripts/private-pulse.sh start "$state")"
export XDG_RUNTIME_DIR="$state/runtime"

build-bench/bench/sorvane_bench --out "$out" "$@"
gnuplot -e "dir='$out'" bench/plot.gp
echo
echo "Written: $out/results.md, $out/results.csv, $out/results.png (recordings and references in $out/work)"
