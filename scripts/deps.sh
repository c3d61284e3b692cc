#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when
# any is missing. Quick when nothing is.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev libqt6svg6 qt6-translations-l10n
  libfluidsynth-dev timgm6mb-soundfont
  libpulse-dev pulseaudio pulseaudio-utils
  libsndfile1-dev sox fluid-soundfont-gm
  fonts-ipafont-gothic fontconfig
  desktop-file-utils appstream dpkg-dev
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
