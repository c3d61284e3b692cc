#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds into build/ (or
# the folder given), runs cpack and checks that every shared library the
# program links is covered by the package's Depends. Prints the .deb path last.
#
#   scripts/package.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}

# dpkg-dev for dpkg-shlibdeps; the validators for the packaging tests.
scripts/deps.sh dpkg-dev desktop-file-utils appstream >&2
scripts/build.sh "$dir" >&2

rm -f "$dir"/sorvane_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
debs=("$dir"/sorvane_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package.sh: cpack made no single sorvane_*.deb in $dir" >&2
  exit 1
fi
deb=$(realpath "${debs[0]}")

# The libraries the program needs, by the packages dpkg-shlibdeps names for
# them, must all be in Depends; a library linked later and not added to
# packaging/Packaging.cmake would otherwise make a package that installs but
# does not start.
depends=$(dpkg-deb -f "$deb" Depends)
program=$(realpath "$dir/sorvane")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/debian"
printf 'Source: sorvane\n\nPackage: sorvane\nArchitecture: any\n' >"$work/debian/control"
if ! shlibs=$(cd "$work" && dpkg-shlibdeps -O "$program" 2>"$work/err"); then
  cat "$work/err" >&2
  exit 1
fi
shlibs=${shlibs#shlibs:Depends=}
declare -A listed=()
for name in $(tr ',|' '\n\n' <<<"$depends" | awk 'NF {print $1}'); do
  listed[$name]=1
done
missing=()
IFS=',' read -ra needed <<<"$shlibs"
for entry in "${needed[@]}"; do
  entry=${entry# }
  name=${entry%% *}
  [ -n "${listed[$name]:-}" ] || missing+=("$entry")
done
if [ ${#missing[@]} -ne 0 ]; then
  printf 'package.sh: Depends lacks: %s\n' "${missing[@]}" >&2
  echo "package.sh: Depends is: $depends" >&2
  rm -f "$deb"
  exit 1
fi

echo "$deb"
