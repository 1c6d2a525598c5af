#!/usr/bin/env bash
# Fills a folder (default: ./bench-corpus) with the photographs and wallpapers the PNG size
# benchmark reads: sample images that Debian's python3-skimage package ships and wallpapers of
# its gnome-backgrounds package (see README.md beside this script for each one's source and
# licence). Needs apt-get and dpkg-deb; nothing is installed.
set -euo pipefail
target="${1:-bench-corpus}"
mkdir -p "$target"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download python3-skimage gnome-backgrounds >/dev/null)
for deb in "$work"/*.deb; do
  dpkg-deb -x "$deb" "$work/root"
done
data="$work/root/usr/lib/python3/dist-packages/skimage/data"
for file in astronaut.png coffee.png chelsea.png camera.png hubble_deep_field.jpg rocket.jpg; do
  cp "$data/$file" "$target/$file"
done
for file in adwaita-l.webp wood-l.webp symbolic-l.webp; do
  cp "$work/root/usr/share/backgrounds/gnome/$file" "$target/$file"
done
echo "Photographs and wallpapers in $target"
