#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Sablecrest needs.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins
  # Qt's CMake package looks for the OpenGL headers
  libgl-dev
  # codecs and formats
  rapidjson-dev libpng-dev zlib1g-dev libheif-dev libopenjp2-7-dev libgif-dev
  # cwebp: the WebP export's encoder when Qt's WebP plugin is missing
  webp
  # key store; gnome-keyring and dbus run the keyring integration test
  libsecret-1-dev gnome-keyring dbus
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # icons and fonts
  breeze-icon-theme fontconfig libfontconfig-dev fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
