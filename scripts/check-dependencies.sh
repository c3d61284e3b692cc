#!/usr/bin/env bash
# Fails when the build in BUILD_DIR, or the test command, reads a Debian
# package that scripts/dependencies does not bring in, even on a machine
# where that package happens to be installed already. What it looks at:
#   - what CMake found (the cache's folders, library and program files),
#   - every system header the compiler read (the .d files of the objects),
#   - every shared library the built programs and tests load (ldd),
#   - every program the test command and the tests run (the words of the
#     scripts and the tests' string literals that name a program on PATH).
# Each file is mapped to its package through dpkg's own file lists; a package
# counts as brought in when it is of priority "required" (every Debian has
# it), or a group the test command installs names it, or one of those
# depends on it.
#
#   scripts/check-dependencies.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
  echo "usage: $0 BUILD_DIR (a configured and built folder)" >&2
  exit 2
fi
build=$1
work=$(mktemp -d /tmp/sorvane-deps.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The groups the test command installs.
groups=(test package parallel)

# --- What is brought in ----------------------------------------------------
scripts/deps.sh --list "${groups[@]}" >"$work/listed"
{
  dpkg-query -W -f='${Priority} ${Package}\n' | awk '$1 == "required" { print $2 }'
  cat "$work/listed"
  # Everything the listed packages depend on, as installed here; a virtual
  # package's providers appear as packages of their own in the output.
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances $(cat "$work/listed") 2>/dev/null |
    sed -nE 's/^ *\|?(Pre)?Depends: <?([^ >]+)>?.*/\2/p; s/^([a-z0-9][a-z0-9+.-]+)$/\1/p'
} | sed 's/:.*//' | sort -u >"$work/covered"

# --- What is read -----------------------------------------------------------
# Lines "FILE<TAB>WHO", WHO saying what read it.
: >"$work/read"

# What CMake found; not the tools that CTest's dashboard mode and FindOpenGL
# look for on their own and this build never uses (git, valgrind, GLU).
grep -hE '^[A-Za-z0-9_.+-]+:(PATH|FILEPATH)=/(usr|lib|bin|etc)' "$build/CMakeCache.txt" |
  grep -v NOTFOUND | grep -vE '^(GITCOMMAND|MEMORYCHECK_COMMAND|COVERAGE_COMMAND|OPENGL_glu_LIBRARY|OPENGL_GLU_INCLUDE_DIR):' | sed -E 's/^([^:]+):[A-Z]+=(.*)/\2\tCMake (\1)/' >>"$work/read"

# Every system header the compiler read.
find "$build" -name '*.o.d' -print0 |
  xargs -0 -r cat | tr ' \\' '\n\n' | grep -E '^/(usr|lib)/' | sort -u |
  sed 's/$/\tthe compiler/' >>"$work/read"

# Every shared library the built programs and tests load.
find "$build" -maxdepth 2 -type f -perm -u+x ! -name '*.so*' -print0 |
  while IFS= read -r -d '' program; do
    head -c 4 "$program" | grep -q 'ELF' || continue
    ldd "$program" 2>/dev/null | sed -nE "s|.*=> (/[^ ]+) .*|\\1\t$(basename "$program")|p"
  done | sort -u -t$'\t' -k1,1 >>"$work/read"

# Every program the test command and the tests run (the screenshot's script
# is not the test command's): the words of the scripts where a command
# stands (a line's first word but for an assignment's name, after a pipe, ;, &&, $( or a command that
# runs another), and the names the tests hand to QProcess or look up on
# PATH. Words elsewhere (a message's "display") are no programs.
{
  ls scripts/*.sh | grep -v screenshot.sh | xargs cat .ci/run | sed -E 's/#.*//; s/^[[:space:]]+//' |
    grep -oE '(^|[;|&(`]|\$\(|\b(then|do|else|exec|run|setsid|timeout [0-9.]+|nice -n [0-9]+|\$sudo) )[[:space:]]*[a-z][a-z0-9.+-]+([^=a-z0-9.+-]|$)' |
    sed -E 's/[^a-z0-9.+-]$//' | grep -oE '[a-z][a-z0-9.+-]+$'
  cat tests/*/*.cpp tests/*/*.h | grep -E 'QProcess|setProgram\(|\.start\(|execute\(|findExecutable\(' |
    grep -oE '"[a-z][a-z0-9.+-]+"' | tr -d '"'
} | sort -u | while read -r word; do
  path=$(type -P "$word" 2>/dev/null) || continue
  printf '%s\tthe tests (%s)\n' "$path" "$word"
done >>"$work/read"

# --- Which package each file is of -----------------------------------------
# dpkg's lists name a file under the path its package installs it at, which
# on a merged /usr may differ from the one read by /usr or a link.
candidates() {
  local f=$1 real
  real=$(readlink -f "$f" 2>/dev/null || echo "$f")
  printf '%s\n' "$f" "$real"
  for p in "$f" "$real"; do
    case "$p" in
    /usr/lib/* | /usr/bin/* | /usr/sbin/*) printf '%s\n' "${p#/usr}" ;;
    /lib/* | /bin/* | /sbin/*) printf '/usr%s\n' "$p" ;;
    esac
  done
}
cut -f1 "$work/read" | sort -u | while read -r f; do
  [ -e "$f" ] || continue
  candidates "$f" | sed "s|\$|\t$f|"
done | sort -u >"$work/wanted"          # CANDIDATE<TAB>FILE

# FILE<TAB>PACKAGE for every file dpkg knows, restricted to those wanted.
for list in /var/lib/dpkg/info/*.list; do
  package=$(basename "$list" .list)
  sed "s|\$|\t${package%%:*}|" "$list"
done | awk -F'\t' 'NR == FNR { want[$1] = want[$1] ? want[$1] "\n" $2 : $2; next }
                   ($1 in want) { n = split(want[$1], files, "\n"); for (i = 1; i <= n; i++) print files[i] "\t" $2 }' \
  "$work/wanted" - | sort -u >"$work/owners"          # FILE<TAB>PACKAGE

# --- The verdict ------------------------------------------------------------
# One line per package that is read and not brought in, with the first file
# that needed it. A file no package made (the build's own) is nobody's.
sort -u "$work/read" | awk -F'\t' -v covered="$work/covered" -v owners="$work/owners" '
  BEGIN {
    while ((getline line < covered) > 0) if (line != "") brought[line] = 1
    while ((getline line < owners) > 0) {
      split(line, f, "\t")
      if (f[1] in of) of[f[1]] = of[f[1]] "/" f[2]; else of[f[1]] = f[2]
    }
  }
  ($1 in of) {
    n = split(of[$1], names, "/"); ok = 0
    for (i = 1; i <= n; i++) if (names[i] in brought) ok = 1
    if (!ok && !(of[$1] in said)) {
      said[of[$1]] = 1
      printf "check-dependencies: %s is needed (for %s, read by %s) but scripts/dependencies does not bring it in\n", of[$1], $1, $2
    }
  }' >"$work/unlisted"

if [ -s "$work/unlisted" ]; then
  cat "$work/unlisted" >&2
  echo "check-dependencies: add each package above to a group of scripts/dependencies that the test command installs (${groups[*]}, or build)" >&2
  exit 1
fi
echo "== dependencies: every package that the build and the tests read is in scripts/dependencies ($(cut -f1 "$work/owners" | sort -u | wc -l) files checked)"
