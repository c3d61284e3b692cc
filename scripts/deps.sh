#!/usr/bin/env bash
# Installs, when any is missing, the Debian packages of scripts/dependencies:
# the "build" group always, and the groups named as arguments (what one
# script needs beyond it). Quick when nothing is.
#
#   scripts/deps.sh [GROUP...]          install them
#   scripts/deps.sh --list [GROUP...]   print their packages, one a line
#
# Extra packages never change which soundfont the system plays by default:
# the test command's second soundfont (FluidR3) outranks TimGM6mb in Debian's
# alternatives and would otherwise become every program's default.
# (fluid-soundfont-gs, the GS variations the tests lay over FluidR3, takes
# part in no alternative.)
set -euo pipefail
cd "$(dirname "$0")/.."

list_only=0
if [ "${1:-}" = "--list" ]; then
  list_only=1
  shift
fi

# packages_of GROUP: the packages the list names for GROUP.
packages_of() {
  awk -v want="$1" '
    { sub(/#.*/, "") }
    /^[a-z][a-z0-9-]*:/ { group = $1; sub(/:$/, "", group); $1 = "" }
    group == want { for (i = 1; i <= NF; i++) if ($i != "") print $i }
  ' scripts/dependencies
}

# group_exists GROUP
group_exists() {
  grep -qE "^$1:" scripts/dependencies
}

for g in "$@"; do
  if ! group_exists "$g"; then
    echo "deps.sh: no group \"$g\" in scripts/dependencies" >&2
    exit 2
  fi
done

if [ "$list_only" = 1 ]; then
  for g in build "$@"; do packages_of "$g"; done | sort -u
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
updated=0

# install PACKAGE...: those not yet installed.
install() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ "$updated" = 0 ]; then
    $sudo apt-get update -qq
    updated=1
  fi
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

mapfile -t base < <(packages_of build)
install "${base[@]}"
[ $# -eq 0 ] && exit 0

soundfont=/usr/share/sounds/sf2/default-GM.sf2
default_before=$(readlink -f "$soundfont" 2>/dev/null || true)
mapfile -t extra < <(for g in "$@"; do packages_of "$g"; done | sort -u)
install "${extra[@]}"
if [ -n "$default_before" ] && [ -e "$default_before" ] && [ "$(readlink -f "$soundfont")" != "$default_before" ]; then
  $sudo update-alternatives --set default-GM.sf2 "$default_before" >/dev/null
fi
