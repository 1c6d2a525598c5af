#!/usr/bin/env bash
# How long the real program's main thread stops answering after each brush stroke: 20 strokes
# (each a wave over ~40 % of the rows) on a photo-like PNG (4000 × 3000 unless --size says
# otherwise) opened as the user opens one, in the program as built, under an X server with a
# window manager. Measured from outside (window-stall-probe.c times the window's answers to
# _NET_WM_PING); nothing in the program changes for it. Prints each stroke's longest stall and
# the median and the worst, with the machine's load before and after.
#
# Needs, as measuring tools only (not build or test dependencies): Xvfb, openbox, xdotool,
# xwininfo and a C compiler with the Xlib and libpng headers. On Debian:
#     apt-get install xvfb openbox xdotool x11-utils libx11-dev libpng-dev
#
# Usage: bench/real-window-stalls.sh [--size WIDTHxHEIGHT] [program] [strokes]
#        (defaults: 4000x3000, build/sablecrest, 20), e.g. --size 8000x6000 for a 48-megapixel
#        camera's photo.
set -euo pipefail
cd "$(dirname "$0")/.."
width=4000
height=3000
if [ "${1:-}" = "--size" ]; then
  if ! [[ "${2:-}" =~ ^([0-9]+)x([0-9]+)$ ]]; then
    echo "--size wants WIDTHxHEIGHT, as 8000x6000" >&2
    exit 2
  fi
  width="${BASH_REMATCH[1]}"
  height="${BASH_REMATCH[2]}"
  shift 2
fi
program="$(realpath "${1:-build/sablecrest}")"
strokes="${2:-20}"

work="$(mktemp -d)"
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

cc -O2 -o "$work/probe" bench/window-stall-probe.c -lX11 -lpng -lm
"$work/probe" photo "$work/Photo.png" "$width" "$height"

# The program's folders start empty, without the quick-start guide in the way.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_CONFIG_HOME/Sablecrest"
printf '[General]\nSablecrest.brushdeskQuickStartSeen=true\n' > "$XDG_CONFIG_HOME/Sablecrest/Sablecrest.conf"

display=90
while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
openbox > "$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

"$program" "$work/Photo.png" > "$work/program.log" 2>&1 &
pids+=($!)
# The editor window, once it is shown and the photo is open in it and painted.
timeout 120 xdotool search --sync --onlyvisible --name '^Photo - Sablecrest' > /dev/null
window="$(xdotool search --onlyvisible --name '^Photo - Sablecrest' | head -1)"
"$work/probe" quiet "$window"
left="$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')"
top="$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')"

# Opening an image chooses the move tool; the paintbrush is the palette's fourth row, middle
# cell (three to a row), in the editor window at its own size (1180 × 820). A 4:3 photo then
# fills 800 × 600 points from (166, 172), its right edge under the history panel; another shape
# fits that box about the same centre. The strokes cover the rows from 12 % to 52 % of the
# photo's height and its width from 1.5 % to 91.5 %, clear of the panels over it.
read -r x y w h < <(awk -v W="$width" -v H="$height" 'BEGIN {
  pw = 800; ph = 600
  r = W / H; box = pw / ph
  if (r > 1.01 * box) ph = pw / r; else if (r < box / 1.01) pw = ph * r
  px = 166 + (800 - pw) / 2; py = 172 + (600 - ph) / 2
  printf "%d %d %d %d\n", px + 0.015 * pw, py + 0.12 * ph, 0.9 * pw, 0.4 * ph }')
xdotool mousemove $((left + 70)) $((top + 285)) click 1
"$work/probe" quiet "$window"
echo "photo: ${width} x ${height}"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$work/probe" strokes "$window" "$x" "$y" "$w" "$h" "$strokes"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
