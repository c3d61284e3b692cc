#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when
# any is missing, and those named as arguments (what one script needs beyond
# them). Quick when nothing is.
#
# Extra packages never change which soundfont the system plays by default:
# the test command's second soundfont (FluidR3) outranks TimGM6mb in Debian's
# alternatives and would otherwise become every program's default.
set -euo pipefail

base=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev libqt6svg6 qt6-translations-l10n
  libfluidsynth-dev timgm6mb-soundfont
  libpulse-dev pulseaudio pulseaudio-utils
  libsndfile1-dev
  libebur128-dev
  fonts-ipafont-gothic fontconfig
  desktop-file-utils appstream dpkg-dev
)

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

install "${base[@]}"
[ $# -eq 0 ] && exit 0

soundfont=/usr/share/sounds/sf2/default-GM.sf2
default_before=$(readlink -f "$soundfont" 2>/dev/null || true)
install "$@"
if [ -n "$default_before" ] && [ -e "$default_before" ] && [ "$(readlink -f "$soundfont")" != "$default_before" ]; then
  $sudo update-alternatives --set default-GM.sf2 "$default_before" >/dev/null
fi
