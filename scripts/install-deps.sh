#!/usr/bin/env bash
# Installs every Debian package that building and testing mivo needs.
# Safe to run again: apt skips what is already there, and the package list is
# only refreshed when something is missing.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev
  libcurl4-openssl-dev libbrotli-dev nlohmann-json3-dev
  libgtest-dev googletest libbenchmark-dev
  # fuzz targets: clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-dev
  nodejs npm
  # end-to-end tests: a real X server, window manager, compositor, tray host
  xvfb openbox xcompmgr trayer xdotool x11-utils x11-xserver-utils hsetroot wmctrl xclip imagemagick
  # and Xorg with its dummy video driver, for a desktop of several monitors (Xvfb has one)
  xserver-xorg-core xserver-xorg-video-dummy
  dbus dbus-x11 openssl ca-certificates
  webkit2gtk-driver chromium
  # the pages' text: CJK with real bold faces (a face without one is thickened
  # by the engine into blots), colour emoji (pet icons, badges) and symbols such as "⏻"
  fonts-noto-cjk fonts-wqy-microhei fonts-noto-color-emoji fonts-symbola
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Node 20 may come from elsewhere than Debian's package; keep it when present.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
