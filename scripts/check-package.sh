#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it with lintian as
# a Debian maintainer would. Prints lintian's findings and fails on any error
# or warning; informational notes are printed but pass.
#
#   scripts/check-package.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}

scripts/deps.sh package >&2
deb=$(scripts/package.sh "$dir" | tail -n 1)

echo "== lintian $(basename "$deb")"
# --fail-on error,warning makes the exit status say whether any was found; the
# tags are printed whatever it says. Running as root is fine for a check of a
# built file, and lintian says so on stderr only.
set +e
lintian --fail-on error,warning --display-info "$deb"
status=$?
set -e
if [ "$status" -ne 0 ]; then
  echo "== check-package.sh: lintian found errors or warnings (exit $status)" >&2
  exit 1
fi
echo "== lintian: no error and no warning"
