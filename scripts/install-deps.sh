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

# How long to wait for another package manager to finish: on a fresh machine the system's
# updater holds apt's locks for minutes.
LOCK_TIMEOUT="${SABLECREST_APT_LOCK_TIMEOUT:-1800}"

# Installed: unpacked and configured. A package whose triggers have yet to run (triggers-pending,
# triggers-awaited) works and counts; one only unpacked, half-installed or removed does not.
is_installed() {
  local states
  states=$(dpkg-query -W -f='${db:Status-Status}\n' "$1" 2>/dev/null) || return 1
  grep -qxE 'installed|triggers-pending|triggers-awaited' <<<"$states"
}

# True while a process holds a lock on the file. apt and dpkg take fcntl locks, which the
# kernel lists in /proc/locks by device and inode ("1: POSIX ADVISORY WRITE 123 fe:00:4051 0 EOF";
# a waiting request has "->" where the type stands).
lock_held() {
  local inode
  inode=$(stat -c %i "$1" 2>/dev/null) || return 1
  grep -qE "^[0-9]+: [A-Z].* [0-9a-f]+:[0-9a-f]+:${inode} " /proc/locks
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! is_installed "$p"; then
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
export DEBIAN_FRONTEND=noninteractive
# apt waits for dpkg's locks itself; apt-get update does not wait for the package lists' lock,
# so that wait is the script's own.
APT=(apt-get -q -o "DPkg::Lock::Timeout=$LOCK_TIMEOUT")
LISTS_LOCK=/var/lib/apt/lists/lock

update_package_lists() {
  local deadline=$((SECONDS + LOCK_TIMEOUT))
  while true; do
    if lock_held "$LISTS_LOCK" && [ "$SECONDS" -lt "$deadline" ]; then
      echo "Waiting for another package manager to finish updating the package lists..."
      while lock_held "$LISTS_LOCK" && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 2
      done
    fi
    if $SUDO "${APT[@]}" update; then
      return 0
    fi
    # Taken again between the look and apt's own try: wait once more while there is time.
    if ! lock_held "$LISTS_LOCK" || [ "$SECONDS" -ge "$deadline" ]; then
      return 1
    fi
  done
}

echo "Installing: ${missing[*]}"
update_package_lists
$SUDO "${APT[@]}" install -y --no-install-recommends "${missing[@]}"
