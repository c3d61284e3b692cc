#!/usr/bin/env bash
# Long and large runs: a batch of 50 short entries through the recording
# engine, with resident memory and open descriptors at the start of every
# take (they must stay flat from the first take to the last), and the list
# window with 2,000 entries (adding, moving and deleting must stay instant).
#
#   bench/longrun.sh [ENTRIES]      (default 50; the batch takes ~2 s an entry)
set -euo pipefail
cd "$(dirname "$0")/.."
entries=${1:-50}

scripts/deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j2 --target sorvane_bench_batch sorvane_bench_listwindow

state=$(mktemp -d /tmp/sorvane-longrun.XXXXXX)
cleanup() {
  scripts/private-pulse.sh stop "$state/pulse"
  rm -rf "$state"
}
trap cleanup EXIT
address=$(scripts/private-pulse.sh start "$state/pulse")
eval "$address"
export XDG_RUNTIME_DIR="$state"

# Short MIDI files, each one note of its own pitch for 0.5 s.
python3 - "$state" "$entries" <<'PY'
import struct, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    note = 48 + i % 36
    track = bytes([0, 0xC0, 79, 0, 0x90, note, 100]) + bytes([0x83, 0x60, 0x80, note, 64]) + bytes([0, 0xFF, 0x2F, 0])
    data = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track
    open(f"{folder}/entry{i:03d}.mid", "wb").write(data)
PY

echo "== batch of $entries entries"
build-bench/bench/sorvane_bench_batch "$state/take.wav" "$state"/entry*.mid > "$state/batch.log"
grep -E '^(resources|ok)' "$state/batch.log" | awk '
  /^resources/ { n++; if (n == 1) { r0 = $3; f0 = $4 } r = $3; f = $4; if ($3 > rmax) rmax = $3 }
  /^ok/ { ok = 1 }
  END {
    printf "takes %d: resident memory %d kB at the second take, %d kB at the last (peak %d kB); open descriptors %d then %d\n", n + 1, r0, r, rmax, f0, f
    if (!ok) { print "the batch failed"; exit 1 }
  }'
grep '^resources' "$state/batch.log" > "$state/resources.txt"
mkdir -p bench/out && cp "$state/resources.txt" bench/out/longrun-resources.txt

echo "== list window with 2000 entries"
QT_QPA_PLATFORM=offscreen build-bench/bench/sorvane_bench_listwindow 2000 2>/dev/null
