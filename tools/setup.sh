#!/usr/bin/env bash
# Installs every Debian package Varnel needs to build, run and test.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  # libraries
  libsdl2-dev libimgui-dev libstb-dev libgl-dev libgl1-mesa-dri
  nlohmann-json3-dev libsimdjson-dev libzstd-dev zstd libpng-dev
  libsndfile1-dev libsoxr-dev libarchive-dev
  libx11-dev libxi-dev libxtst-dev libsystemd-dev libevdev-dev libpipewire-0.3-dev fonts-manrope
  libfontconfig-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils openbox xdotool xterm dbus-daemon
  pulseaudio pulseaudio-utils pipewire pipewire-pulse pipewire-bin wireplumber sox python3
  # install and package checks
  desktop-file-utils appstream lintian dpkg-dev
  # a system font with Chinese, Japanese and Korean glyphs, for the typed-text tests
  fonts-wqy-microhei
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Varnel: missing Debian packages; run:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
