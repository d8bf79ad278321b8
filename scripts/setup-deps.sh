#!/usr/bin/env bash
# Installs every Debian package needed to build, test, benchmark and run the
# launcher. Safe to run again: when everything is present it only checks.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libglfw3-dev libglew-dev libgl-dev libx11-dev libxtst-dev
  libcurl4-openssl-dev zlib1g-dev libminizip-dev libssl-dev
  libpng-dev libjpeg-dev libwebp-dev libfreetype-dev
  libtinyxml-dev libpugixml-dev libtinyxml2-dev libxxhash-dev uthash-dev
  libgtest-dev libgmock-dev
  xvfb xauth x11-utils libgl1-mesa-dri mesa-utils
  nginx-light curl openssl zip unzip libarchive-tools python3 time
  imagemagick webp libjpeg-turbo-progs ccache
  libfontconfig-dev fonts-droid-fallback fonts-wqy-microhei openbox
  # The X headers GLFW compiles against in scripts/deps.sh x86_64-linux-gnu.
  libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev libxext-dev
)

# The Windows build's compilers, wine64 and Debian's sources have their own
# script (scripts/windows/deps.sh builds the libraries from those sources).
"$(dirname "${BASH_SOURCE[0]}")/windows/setup.sh"

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
