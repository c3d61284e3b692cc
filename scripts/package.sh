#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds into build/ (or
# the folder given) and runs cpack, whose dpkg-shlibdeps fills in the shared
# libraries of Depends. Prints the .deb path last.
#
#   scripts/package.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}

# dpkg-shlibdeps, and the validators for the packaging tests.
scripts/deps.sh package >&2
scripts/build.sh "$dir" >&2

rm -f "$dir"/sorvane_*.deb
# A umask of 002 would otherwise give group-writable folders in the package.
(umask 022 && cd "$dir" && cpack -G DEB >/dev/null)
debs=("$dir"/sorvane_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package.sh: cpack made no single sorvane_*.deb in $dir" >&2
  exit 1
fi
deb=$(realpath "${debs[0]}")

# Without the libraries from dpkg-shlibdeps the package would install and
# not start; cpack only warns when dpkg-shlibdeps is missing.
if ! dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>='; then
  echo "package.sh: Depends names no shared library (did dpkg-shlibdeps run?):" >&2
  dpkg-deb -f "$deb" Depends >&2
  rm -f "$deb"
  exit 1
fi

echo "$deb"
