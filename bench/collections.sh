#!/usr/bin/env bash
# The command line on a collection: a list of many short MIDI files (one
# note each, 0.1 s), converted fast in one run, then converted again with
# --skip-existing (the resume of a run that had finished them all), and in
# a third run with --report. Measures, against the targets:
#   - the peak resident memory, and whether it is flat: the resident memory
#     sampled through the run, its last quarter against its second
#   - the cost of a file beyond its music: CPU time (user + system) and wall
#     time per file, less the time the synthesiser needs for its music
#     (measured by rendering a list of the same files ten times as long)
#   - what --report and --skip-existing add
#
#   bench/collections.sh [--files N] BUILD_DIR     (default 100000 files)
set -euo pipefail
cd "$(dirname "$0")/.."

files=100000
if [ "${1:-}" = "--files" ]; then
  files=$2
  shift 2
fi
if [ $# -ne 1 ]; then
  echo "usage: $0 [--files N] BUILD_DIR" >&2
  exit 2
fi
convert=$(realpath -m "$1/sorvane-convert")
[ -x "$convert" ] || { echo "collections.sh: build $convert first" >&2; exit 1; }

work=$(mktemp -d /tmp/sorvane-collections.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/midi"

# midi TICKS: one note of TICKS (480 a quarter at 120 bpm: 960 a second).
midi() {
  local delta
  delta=$(printf '\\x%02x\\x%02x' $(( 0x80 | ($1 >> 7) )) $(( $1 & 0x7f )))
  printf "MThd\\x00\\x00\\x00\\x06\\x00\\x00\\x00\\x01\\x01\\xe0"
  printf "MTrk\\x00\\x00\\x00\\x0d"
  printf "\\x00\\x90\\x45\\x64${delta}\\x80\\x45\\x00"
  printf "\\x00\\xff\\x2f\\x00"
}
midi 96 >"$work/short.mid"      # 0.1 s
midi 960 >"$work/long.mid"      # 1 s
for ((i = 0; i < files; i++)); do
  printf '%s/midi/%06d.mid\n' "$work" "$i"
done >"$work/list.txt"
# Hard links: one file's bytes, a name each, as quick to make as to list.
while read -r name; do ln "$work/short.mid" "$name"; done <"$work/list.txt"
sed "s|/midi/|/long/|" "$work/list.txt" | head -n $(( files / 10 > 100 ? 100 : files / 10 + 1 )) >"$work/long.txt"
mkdir "$work/long"
while read -r name; do ln "$work/long.mid" "$name"; done <"$work/long.txt"

# run NAME ARGS...: the run's wall time, CPU time and peak and sampled RSS.
run() {
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  "$convert" -q "$@" 2>"$work/$name.err" &
  local pid=$!
  : >"$work/$name.rss"
  while kill -0 "$pid" 2>/dev/null; do
    awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null >>"$work/$name.rss" || true
    sleep 0.5
  done
  wait "$pid" || { echo "collections.sh: $name failed:" >&2; cat "$work/$name.err" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$start $end" >"$work/$name.wall"
}

# /usr/bin/time is not always there: CPU time from the shell's own times.
timed() {
  local name=$1
  shift
  local before after
  before=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  run "$name" "$@"
  after=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  echo $(( after - before )) >"$work/$name.ticks"
}

mkdir -p "$work/out" "$work/out-report" "$work/out-long"
timed long --list "$work/long.txt" -o "$work/out-long/x.wav"
timed plain --list "$work/list.txt" -o "$work/out/x.wav"
timed resume --skip-existing --list "$work/list.txt" -o "$work/out/x.wav"
timed report --report "$work/report.jsonl" --list "$work/list.txt" -o "$work/out-report/x.wav"

hz=$(getconf CLK_TCK)
long_files=$(wc -l <"$work/long.txt")
summary() {
  local name=$1 count=$2
  local wall cpu peak second last
  wall=$(awk '{printf "%.3f", $2 - $1}' "$work/$name.wall")
  cpu=$(awk -v t="$(cat "$work/$name.ticks")" -v hz="$hz" 'BEGIN {printf "%.3f", t / hz}')
  peak=$(sort -n "$work/$name.rss" | tail -1)
  # The second and last quarters of the samples, averaged.
  read -r second last < <(awk '{ v[NR] = $1 } END {
      q = int(NR / 4); if (q < 1) { print v[1] + 0, v[NR] + 0; exit }
      for (i = q + 1; i <= 2 * q; i++) a += v[i]; for (i = NR - q + 1; i <= NR; i++) b += v[i];
      printf "%d %d\n", a / q, b / q }' "$work/$name.rss")
  printf '%-7s %7d files  wall %8.3f s (%.2f ms/file)  CPU %8.3f s (%.2f ms/file)  RSS peak %6d kB, 2nd quarter %6d kB, last %6d kB\n' \
    "$name" "$count" "$wall" "$(awk -v w="$wall" -v n="$count" 'BEGIN {print 1000 * w / n}')" \
    "$cpu" "$(awk -v c="$cpu" -v n="$count" 'BEGIN {print 1000 * c / n}')" "${peak:-0}" "${second:-0}" "${last:-0}"
}
summary long "$long_files"
summary plain "$files"
summary resume "$files"
summary report "$files"
# The music's own CPU cost per file: a 1 s file costs music(1 s) + overhead,
# a 0.1 s file music(0.1 s) + overhead; the music's cost is proportional.
awk -v lt="$(cat "$work/long.ticks")" -v pt="$(cat "$work/plain.ticks")" -v rt="$(cat "$work/report.ticks")" \
    -v st="$(cat "$work/resume.ticks")" -v ln="$long_files" -v n="$files" -v hz="$hz" 'BEGIN {
  long = 1000 * lt / hz / ln; short = 1000 * pt / hz / n
  music = (long - short) / 0.9 * 0.1; beyond = short - music
  printf "CPU per file beyond its music: %.2f ms (target < 10 ms)\n", beyond
  printf "--report adds %.1f %% (target < 5 %%); a resume of a finished run costs %.2f ms a file\n",
    100 * (rt - pt) / pt, 1000 * st / hz / n
}'
lines=$(wc -l <"$work/report.jsonl")
[ "$lines" -eq "$files" ] || echo "collections.sh: the report holds $lines lines for $files files" >&2
