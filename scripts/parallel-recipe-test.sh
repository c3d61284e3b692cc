#!/usr/bin/env bash
# Runs the README's GNU Parallel recipe for many machines on this one (-S :
# is the local host): a list of tiny MIDI files split into shards, one
# sorvane-convert --list job a shard, and checks that every entry of the list
# was made exactly once, under the number of its place in its shard, and
# nothing else. One shard's run is first killed midway (SIGTERM, as Slurm
# ends a job out of time) and the recipe runs it again: what it had
# finished is skipped, not made twice, and its reports hold each entry made
# once.
#
#   scripts/parallel-recipe-test.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
convert=$(realpath -m "$1/sorvane-convert")
if [ ! -x "$convert" ]; then
  echo "parallel-recipe-test.sh: $convert is not built (cmake --build $1 --target sorvane-convert)" >&2
  exit 1
fi
scripts/deps.sh parallel >&2

work=$(mktemp -d /tmp/sorvane-parallel.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/music" "$work/out"

# midi INDEX: a format-0 file of one note, INDEX+1 quarter seconds long
# (480 ticks a quarter note at the default 120 beats a minute), so that the
# takes of different entries differ in length.
midi() {
  local ticks=$(( ($1 + 1) * 240 )) pitch=$(( 60 + $1 ))
  local delta
  delta=$(printf '\\x%02x\\x%02x' $(( 0x80 | (ticks >> 7) )) $(( ticks & 0x7f )))
  printf "MThd\\x00\\x00\\x00\\x06\\x00\\x00\\x00\\x01\\x01\\xe0"
  printf "MTrk\\x00\\x00\\x00\\x0d"
  printf "\\x00\\x90\\x$(printf %02x "$pitch")\\x64${delta}\\x80\\x$(printf %02x "$pitch")\\x00"
  printf "\\x00\\xff\\x2f\\x00"
}

# Names with a space and with Japanese, as users' files have them; the list
# holds absolute paths, as it must when the jobs run elsewhere.
names=("a.mid" "b c.mid" "曲.mid" "d.mid" "e.mid" "f.mid" "g.mid")
: >"$work/out/list.txt"
for i in "${!names[@]}"; do
  midi "$i" >"$work/music/${names[$i]}"
  printf '%s\n' "$work/music/${names[$i]}" >>"$work/out/list.txt"
done

# The recipe: shards beside the results, one job a shard, one job a host at
# a time (each converter uses every core of its host).
shards=3
(cd "$work/out" && split -n "l/$shards" -d list.txt part-)

# The first shard's run, one take at a time, ended as soon as its first
# entry is reported: the files it finished, as they were then.
killed=part-00
(cd "$work/out" && exec "$convert" -q -j 1 --skip-existing --report "$work/$killed.jsonl" --list "$killed" -o "$killed-.wav") 2>"$work/killed.log" &
run=$!
until [ -s "$work/$killed.jsonl" ] || ! kill -0 "$run" 2>/dev/null; do sleep 0.005; done
kill -TERM "$run" 2>/dev/null || true
wait "$run" || true
finished_before=$(cd "$work/out" && for f in "$killed"-*.wav; do [ -e "$f" ] && stat -c '%n %i %y' "$f"; done || true)
killed_lines=$(wc -l <"$work/$killed.jsonl")

status=0
(cd "$work/out" &&
  parallel --will-cite -S : -j 1 --joblog "$work/jobs.log" \
    "$convert" -q --skip-existing --report "$work/{}.jsonl" --list {} -o {}-.wav ::: part-??) || status=$?
if [ "$status" -ne 0 ]; then
  echo "parallel-recipe-test.sh: parallel reports $status failed jobs:" >&2
  cat "$work/jobs.log" >&2
  exit 1
fi

failures=()
expected=()
previous=0
for shard in "$work"/out/part-??; do
  base=$(basename "$shard")
  mapfile -t entries <"$shard"
  for ((i = 0; i < ${#entries[@]}; i++)); do
    file=$(printf '%s-%02d.wav' "$base" "$i")
    expected+=("$file")
    path="$work/out/$file"
    if [ ! -f "$path" ]; then
      failures+=("$file (for ${entries[$i]}) was not made")
      continue
    fi
    if [ "$(head -c 4 "$path")" != RIFF ] || [ "$(tail -c +9 "$path" | head -c 4)" != WAVE ]; then
      failures+=("$file is not a WAV file")
    fi
    # Entries later in the list are longer, across the shards in their order
    # too: a file in the wrong place shows.
    size=$(stat -c %s "$path")
    if [ "$size" -le "$previous" ]; then
      failures+=("$file ($size bytes) is not longer than the entry before it ($previous bytes)")
    fi
    previous=$size
  done
done
if [ ${#expected[@]} -ne ${#names[@]} ]; then
  failures+=("the shards hold ${#expected[@]} entries, the list ${#names[@]}")
fi

# Nothing made twice or beside: exactly the expected files, the list and its
# shards, in the output folder; and one job a shard.
mapfile -t present < <(cd "$work/out" && ls -A | grep -v -x -e list.txt -e 'part-[0-9][0-9]' | sort)
mapfile -t wanted < <(printf '%s\n' "${expected[@]}" | sort)
if [ "${present[*]}" != "${wanted[*]}" ]; then
  failures+=("the output folder holds: ${present[*]}; expected: ${wanted[*]}")
fi
jobs=$(($(wc -l <"$work/jobs.log") - 1))
if [ "$jobs" -ne "$shards" ]; then
  failures+=("$jobs jobs ran for $shards shards")
fi

# The killed shard: what it had finished is as it was (skipped, not made
# again), and between its two runs' reports each entry was made once.
finished_after=$(cd "$work/out" && while read -r name _; do [ -n "$name" ] && stat -c '%n %i %y' "$name"; done <<<"$finished_before" || true)
if [ "$finished_after" != "$finished_before" ]; then
  failures+=("files finished before the kill were made again: before: $finished_before; after: $finished_after")
fi
mapfile -t killed_entries <"$work/out/$killed"
made=$(grep -c '"status":"made"' "$work/$killed.jsonl" || true)
if [ "$made" -ne ${#killed_entries[@]} ]; then
  failures+=("the reports of $killed hold $made entries made, the shard ${#killed_entries[@]}")
fi
twice=$(grep '"status":"made"' "$work/$killed.jsonl" | grep -o '"input":"[^"]*"' | sort | uniq -d || true)
if [ -n "$twice" ]; then
  failures+=("entries of $killed made twice: $twice")
fi

if [ ${#failures[@]} -ne 0 ]; then
  printf 'parallel-recipe-test.sh: %s\n' "${failures[@]}" >&2
  exit 1
fi
if [ "$killed_lines" -lt ${#killed_entries[@]} ]; then
  resumed="$killed killed after $killed_lines of ${#killed_entries[@]} entries and resumed"
else
  resumed="$killed finished before it could be killed"
fi
echo "parallel-recipe-test.sh: ${#names[@]} entries in $shards shards, each made exactly once ($resumed)"
