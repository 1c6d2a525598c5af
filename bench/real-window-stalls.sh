#!/usr/bin/env bash
# How long the real program's main thread stops answering after each brush stroke: 20 strokes
# (each a wave over ~40 % of the rows) on a 4000 × 3000 photo-like PNG opened as the user opens
# one, in the program as built, under an X server with a window manager. Measured from outside
# (window-stall-probe.c times the window's answers to _NET_WM_PING); nothing in the program
# changes for it. Prints each stroke's longest stall and the median and the worst.
#
# Needs, as measuring tools only (not build or test dependencies): Xvfb, openbox, xdotool,
# xwininfo and a C compiler with the Xlib and libpng headers. On Debian:
#     apt-get install xvfb openbox xdotool x11-utils libx11-dev libpng-dev
#
# Usage: bench/real-window-stalls.sh [program] [strokes]     (defaults: build/sablecrest, 20)
set -euo pipefail
cd "$(dirname "$0")/.."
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
"$work/probe" photo "$work/Photo.png" 4000 3000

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
# The editor window, once it is shown and the photo is open in it.
timeout 60 xdotool search --sync --onlyvisible --name '^Photo - Sablecrest' > /dev/null
sleep 2
window="$(xdotool search --onlyvisible --name '^Photo - Sablecrest' | head -1)"
left="$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')"
top="$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')"

# Opening an image chooses the move tool; the paintbrush is the palette's sixth row, left cell,
# in the editor window at its own size (1180 × 820). The photo then fills 646 × 484 points
# from (260, 231); the strokes stay clear of the panels over it.
xdotool mousemove $((left + 43)) $((top + 343)) click 1
sleep 1
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$work/probe" strokes "$window" 270 290 625 194 "$strokes"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
