#!/usr/bin/env bash
# Installs the Debian packages that are missing: "build" for building and running the program,
# "test" for everything the tests, the end-to-end suite and the fuzzers need as well.
set -euo pipefail
what=${1:-build}

packages=(build-essential cmake ninja-build qt6-base-dev libxcb1-dev libwayland-dev libfontconfig-dev libgl-dev
          fonts-dejavu-core)
if [ "$what" = test ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
             python3 xvfb xauth xdotool x11-utils imagemagick chocolate-doom crispy-doom woof-doom
             dsda-doom freedoom bubblewrap desktop-file-utils man-db groff-base weston qt6-wayland
             fonts-noto-core fonts-cantarell adwaita-qt6 qt6-gtk-platformtheme python3-pyatspi at-spi2-core dbus)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
