#!/usr/bin/env bash
# Whether a quick Ctrl+Q after "Don't Save" ends the real program: COUNT runs (40 unless told), each
# in a fresh program on a 2000 × 1500 photo opened as the user opens one, under Xvfb with openbox.
# Each run drops the photo's pasted pixels (Escape twice), inverts it (Ctrl+Shift+I) and closes it
# (Ctrl+W): the "Save changes?" question is answered "Don't Save" from the keyboard (Tab, Space),
# which closes the project's last tab, and the welcome window replaces the editor window. Ctrl+Q is
# typed at a moment drawn at random from the editor window's unmapping to --within MS after it (150
# unless told; 0: at once). A run whose program has not ended 10 s later is counted as lost, with
# where the keyboard was at Ctrl+Q (the window manager's own window, a window of the program), and
# is ended with a second Ctrl+Q. Prints each run and the count, with the machine's load.
#
# With --busy N, N busy loops (a shell's `while :; do :; done`) run beside the program throughout;
# --busy alone starts one per processor.
#
# Needs, as measuring tools only: Xvfb, openbox, xdotool, xwininfo and a C compiler with the Xlib,
# XTest and libpng headers (see real-window-stalls.sh).
#
# Usage: bench/quit-after-dont-save.sh [--within MS] [--busy [N]] [--display N] [program] [count]
set -euo pipefail
cd "$(dirname "$0")/.."
within=150
busyLoops=0
display=
while [ $# -gt 0 ]; do
  case "$1" in
    --within) within="$2"; shift 2 ;;
    --busy)
      if [[ "${2:-}" =~ ^[0-9]+$ ]]; then busyLoops="$2"; shift; else busyLoops="$(nproc)"; fi
      shift ;;
    --display) display="$2"; shift 2 ;;
    *) break ;;
  esac
done
program="$(realpath "${1:-build/sablecrest}")"
runs="${2:-40}"

work="$(mktemp -d)"
pids=()
programPid=
finish() {
  for pid in $programPid "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

cc -O2 -o "$work/probe" bench/window-stall-probe.c -lX11 -lXtst -lpng -lm
cc -O2 -o "$work/answer" bench/dont-save-then-quit.c -lX11 -lXtst
"$work/probe" photo "$work/Photo.png" 2000 1500
# Folders of its own, emptied before each run; a runtime folder of its own keeps it from handing
# its file to another copy of the program running for the same user.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"

if [ -z "$display" ]; then
  display=90
  while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
fi
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
openbox > "$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1
for _ in $(seq "$busyLoops"); do
  sh -c 'while :; do :; done' &
  pids+=($!)
done
echo "busy loops beside the program: $busyLoops ($(nproc) processors), Ctrl+Q within $within ms of the editor's going"

lost=0
for run in $(seq "$runs"); do
  rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  mkdir -p "$XDG_CONFIG_HOME/Sablecrest"
  printf '[General]\nSablecrest.brushdeskQuickStartSeen=true\n' > "$XDG_CONFIG_HOME/Sablecrest/Sablecrest.conf"
  "$program" "$work/Photo.png" > "$work/program.log" 2>&1 &
  programPid=$!
  window=
  for _ in $(seq 600); do
    window="$(xdotool search --onlyvisible --name '^Photo - Sablecrest' 2>/dev/null | head -1 || true)"
    [ -n "$window" ] && break
    sleep 0.2
  done
  if [ -z "$window" ]; then
    echo "run $run: the editor window did not show the photo" >&2
    exit 1
  fi
  "$work/probe" quiet "$window"
  for _ in 1 2; do xdotool key Escape; "$work/probe" quiet "$window"; done
  # Ctrl+Shift+I, then Ctrl+W at once; returns once the question is shown.
  "$work/probe" close "$window" invert 0 0 0 "$work/figures" > /dev/null
  keyboard="$("$work/answer" "$window" "$within")"
  ended=false
  for _ in $(seq 1000); do
    if ! kill -0 "$programPid" 2>/dev/null; then ended=true; break; fi
    sleep 0.01
  done
  if $ended; then
    echo "run $run: ended; $keyboard; load $(cut -d' ' -f1 /proc/loadavg)"
  else
    lost=$((lost + 1))
    echo "run $run: LOST, still running 10 s after Ctrl+Q; $keyboard; load $(cut -d' ' -f1 /proc/loadavg)"
    xdotool key ctrl+q
    for _ in $(seq 1000); do kill -0 "$programPid" 2>/dev/null || break; sleep 0.01; done
    kill -KILL "$programPid" 2>/dev/null || true
  fi
  wait "$programPid" 2>/dev/null || true
  programPid=
done
echo "Ctrl+Q lost in $lost of $runs runs; load $(cut -d' ' -f1-3 /proc/loadavg)"
