#!/usr/bin/env bash
# Installs what building, testing and running the installer need on Debian 12,
# and nothing that is already there. Run as root or as a user with sudo.
set -euo pipefail

packages=(
  # toolchain
  g++ clang libclang-rt-14-dev cmake ninja-build pkg-config
  # libraries
  libplist-dev libpcre2-dev libssl-dev qt6-base-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the extractor the installer runs
  libarchive-tools
  # dialogue under a virtual display, with Chinese glyphs
  xvfb xauth fonts-wqy-microhei xdotool
  # a real Blender to load the add-on, and the package tools
  blender dpkg-dev file
  # the macOS bundle's icon, and npm, which brings Zig for the macOS compile check
  icnsutils npm
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=()
  ((EUID == 0)) || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
fi
