#!/usr/bin/env bash
# How long the real program's main thread stops answering around each brush stroke: 20 strokes
# (each a wave over ~40 % of the rows) on a photo-like PNG (4000 × 3000 unless --size says
# otherwise) opened as the user opens one, in the program as built, under an X server with a
# window manager. Each stroke is a mouse-down held still for half a second, the drag and the
# mouse-up; the window is pinged throughout the hold and for a second after the mouse-up.
# Measured from outside (window-stall-probe.c times the window's answers to _NET_WM_PING);
# nothing in the program changes for it. The first stroke after opening counts: nothing warms
# the program up. Prints each stroke's longest stall while held and after the mouse-up, the
# median and the worst of each, with the machine's load before and after.
#
# With --tabs, two photos (8000 × 6000 and 4000 × 3000) open as tabs, and Ctrl+Tab before each
# stroke brings the other forward: each stroke is the first on its tab since the switch.
#
# With --move, drags instead of strokes, with the tool opening the photo leaves (Move Selected
# Pixels, nothing selected: the whole layer moves), back and forth across a tenth of the photo's
# width: the mouse-down held still for half a second, 30 moves over 0.3 s, the mouse-up. Prints
# the longest stall held, moving and after the mouse-up, and how long the main thread ran during
# the moves (pinged every 2 ms then, so that answering the pings adds little). With --move
# --selection, a rectangle over the middle third of the photo is selected first, and the drags
# move it. With --nudge, a rectangle over the middle third of the photo is selected and, with
# Move Selected Pixels, the arrow keys nudge it (five Right, five Left, in turn, a second apart).
#
# With --bucket, the paint bucket on the photo (once its pasted pixels are dropped onto the layer and
# nothing is selected, by Escape twice): clicks at five places over the middle of the photo, in
# turn, each sent through XTest and undone (Ctrl+Z) once the window has come to rest: fills of
# most of the photo at the match of 50 %, then small fills at --match N % (3 unless told; the
# options bar's slider is set with the mouse, so N is tens and threes: 3, 6, 9, 10, 13, …), then
# one fill of the whole photo and clicks in the flat colour it left, which change nothing. With
# --invert, Image ▸ Invert (Ctrl+Shift+I), and with --flip, Layers ▸ Flip Horizontal (from the
# menu, with the mouse), each undone in the same way. Each step is timed from the input that
# acts: a click on the photo from its press, a menu's item from its release (the probe holds the
# button 5 ms, a hand 50–100), keys from their press. The times: the repaint (the screen around
# the place looked at read back every millisecond until it changes) and the longest stall (the
# window pinged one after another until a second after the repaint), with the same for each undo
# and how much of the photo on screen the step changed. Beside them, a warm memcpy of one layer
# of the photo's size, timed in the same run before and after the steps, and each median as a
# multiple of it.
#
# With --close-after-drop, the opened photo's pasted pixels are dropped onto its layer (Escape) and
# at once Ctrl+W closes the project (the drop leaves it as opened: nothing is asked) and Ctrl+Q
# quits: the time from the drop to the editor window gone, from Ctrl+Q to the program's end, and
# from the drop to the end. Its compression, under way, is not waited for.
#
# With --close-after-edit drag or --close-after-edit invert, the edit a user makes on a photo just
# opened, then at once Ctrl+W, each time in a fresh program (its folders emptied first): the
# photo's pasted pixels dropped and nothing selected (Escape twice), then the whole layer dragged
# with Move Selected Pixels (the press, 30 moves over 0.3 s across a tenth of the photo's width,
# the release) or Image ▸ Invert (Ctrl+Shift+I), and Ctrl+W right after the release or the keys.
# Timed from Ctrl+W's press: the "Save changes?" question shown (a new window mapped) and the
# window's longest silence until then. The question is answered "Don't Save" from the keyboard
# (Tab to the button, Space), which closes the editor window (it leaves the screen once the
# welcome window replacing it has the keyboard), and Ctrl+Q ends the program; the time from the
# answer to the editor window gone and from Ctrl+Q to the program's end are printed beside. COUNT
# runs (5 unless told), each printed, then the median and the worst.
#
# With --close-after-edit … --as-opened, the edit starts from the state the photo opens in instead:
# its whole canvas selected (no Escape), as a user who drags or inverts at once meets it.
#
# With --after-open NAME (a name of --commands' list: invert, flip-horizontal, rotate-zoom, …), the
# first commands a user gives a photo just opened, each time in a fresh program (its folders emptied
# first) on the photo as it opens (its whole canvas selected, as Select All also leaves it; with
# --deselected, nothing selected, by Escape, for comparison), two seconds after it has opened and
# painted: the command --times N times in a row (3 unless told), each once the window has come to
# rest and each kept (none undone), timed as --commands times it: from the input that acts (keys
# from their press, a menu's item from its release) to the repaint, and the window's longest
# silence until a second after it. The first command after opening is the one every user meets:
# the summary gives each place in the row (first, second, …) over the COUNT runs (5 unless told),
# the median and the worst, the repaint's median as a multiple of a warm memcpy of one layer (timed
# before the first run and after the last; the lesser is used), marked OVER where the repaint's
# median passes 6 of them or the silence passes 250 ms at 40 megapixels and more (100 ms below),
# 500 ms with --busy. The program is ended by SIGTERM after each run (its project has changes).
#
# With --burst N (12 unless told), N presses of Ctrl+Shift+I 40 ms apart (as fast as a held key
# repeats, 25 a second; each the whole chord, as a quick tap), then 40 ms after the last a short
# stroke of the paintbrush (black, 6 screen pixels wide at the zoom the photo opens at), each time
# in a fresh program on the photo just opened (its pasted pixels dropped, nothing selected, the
# paintbrush chosen, two seconds of rest). Timed from the stroke's press: its repaint (its black
# read back from the screen), and the window's longest silence from the first key to a second
# after the repaint. COUNT runs (5 unless told), each printed, then the median and the worst. How
# many of the program's values were still being compressed cannot be seen from outside:
# EditorWindowBench's InvertBurstThenStroke counts them.
#
# With --commands, every command of the program that changes the photo's layer at one click, one
# after another on the photo just opened (its pasted pixels dropped, nothing selected), each once
# the window has come to rest (the previous command's compression may still run below it), COUNT
# rounds (1 unless told): Image ▸ Invert (Ctrl+Shift+I); Layers ▸ Flip Horizontal and Flip
# Vertical (from the menu, with the mouse: they have no keys); Layers ▸ Rotate / Zoom
# (Ctrl+Alt+Shift+Z; 30° at 80 % typed into its dialog, then Return, its default button, which
# is timed); the six effects of the Plugins menu (Ink Press, Color Lift, Monoform, Pixel Poster,
# Crisp Edge, Soft Light; installed first as the plugin library installs them; from the menu with
# the mouse; none opens a dialog); Color Removal (the command bar's button, which opens its
# dialog with the preview drawn, timed; then Return, OK, which keeps it, timed too); Edit ▸ Copy
# and Cut of the whole canvas (Ctrl+A first, untimed; Ctrl+C, Ctrl+X); Paste of the whole canvas
# (Ctrl+A and Ctrl+C untimed, Ctrl+V timed, then its drop, Escape, timed too); Layers ▸ Duplicate
# Layer (Ctrl+Alt+Shift+D), Add New Layer (Ctrl+Alt+Shift+N), Delete Layer
# (Ctrl+Alt+Shift+Backspace) and Merge Layer Down (Ctrl+Alt+M), the last two on a duplicate made
# first, untimed; the command bar's Trim Whitespace (the photo fills its canvas: nothing to trim,
# and the layer's pixels are read to find that out); and the text tool's commit (a word typed at
# an eighth of the photo's height, then Escape, which draws it onto the layer). --commands LIST
# runs those named (comma-separated, in that order): invert, flip-horizontal, flip-vertical,
# rotate-zoom, ink-press, color-lift, monoform, pixel-poster, crisp-edge, soft-light,
# color-removal, copy, cut, paste, duplicate-layer, add-layer, delete-layer, merge-down, trim,
# text. Each is timed from the input that acts, as --invert times it (keys from their press, a
# menu's item or a button from its release): the repaint (a strip across the photo's lower part
# read back every millisecond until some of it changes, however little: an effect changes some
# places only slightly; Crisp Edge's sharpening does not show at the zoom a photo opens at) and
# the window's longest silence until a second after it (after the input for Copy and the layer
# commands, which change nothing on the canvas). A command that made a step of the history (the
# history panel shows it) is then undone with Ctrl+Z, timed the same way; one that made none is
# said and not undone. Then a click on the history's row of the photo as opened brings it back,
# whatever a command added (a selection, a duplicate), and the photo on screen is compared with
# how it was before the first command. Prints each step, then each one's median and worst over
# the rounds, marked where the silence passes 250 ms (at 40 megapixels and more; 100 ms below) or,
# with --busy, 500 ms. Left out: Image ▸ Resize and Canvas Size, Layers ▸ Layer Properties (their
# dialogs open at the photo's own values: accepted as they are, they change nothing), Object ▸
# Align Object (the photo fills the canvas: there is nothing to align), Import From File (a file
# dialog and a file of its own), Generative Fill (a network service and a key), Repeat Last
# Action (it repeats one of the commands above), Select All and Deselect (they change no layer;
# Select All is made ready before Copy, Cut and Paste), Redo and the zoom.
#
# With --save-after-invert, the photo is first saved as a project package from the keyboard (Save
# As, Ctrl+Shift+S, its path typed over the name proposed, Return) and the program quits; then
# COUNT runs (5 unless told), each in a fresh program (its folders emptied first) on the package,
# two seconds after it has opened and painted: Image ▸ Invert (Ctrl+Shift+I) and at once Ctrl+S.
# Timed from Ctrl+S's press: the package replaced on disk (a save builds a new folder and swaps it
# in: the path's inode changes; looked at every millisecond), the window saying so (its status
# line reads as it did after the first save, "Saved Photo.sablecrest"), and the window's longest
# silence until a second after both. Checked untimed: the layer in the saved package is the
# inverse of the one saved before (every pixel). Each run printed, then the median and the worst.
# The target compares a run with --busy against one without.
#
# With --busy N, N busy loops (a shell's `while :; do :; done`, at the nice the script runs at,
# printed: run it at nice 0) run beside the program from just before the measured steps until the
# script ends (its exit, an error or an interrupt); --busy alone or --busy cpus starts one per
# processor (nproc), as a build on the same desktop would. Works with every mode; the number of
# loops and their nice are printed with the load.
#
# Needs, as measuring tools only (not build or test dependencies): Xvfb, openbox, xdotool,
# xwininfo and a C compiler with the Xlib, XTest and libpng headers. On Debian:
#     apt-get install xvfb openbox xdotool x11-utils libx11-dev libxtst-dev libpng-dev
#
# With --zoom-in N (moves only), the view is zoomed in N steps of 1.25 from fit first (Ctrl+=, the
# pointer on the photo's middle): 2 steps give about 25 % for a 4000 × 3000 photo, 9 about 100 %;
# 5 and 12 for 8000 × 6000.
#
# Usage: bench/real-window-stalls.sh [--size WIDTHxHEIGHT | --tabs]
#            [--move [--selection] [--zoom-in N] | --nudge | --bucket [--match N] | --invert | --flip |
#             --close-after-drop | --close-after-edit drag|invert [--as-opened] | --burst [N] |
#             --commands [LIST] | --after-open NAME [--times N] [--deselected] | --save-after-invert]
#            [--busy [N|cpus]] [--display N] [program] [count]
#        (defaults: 4000x3000, the first free display from :90, build/sablecrest, 20 strokes or
#        steps, 5 runs of --close-after-edit, --burst, --after-open or --save-after-invert, 1 round
#        of --commands), e.g. --size 8000x6000 for a 48-megapixel camera's photo. The figures of the
#        state a photo opens in, quiet and then with one busy loop per processor:
#            bench/real-window-stalls.sh --size 8000x6000 --after-open invert
#            bench/real-window-stalls.sh --size 8000x6000 --after-open flip-horizontal
#            bench/real-window-stalls.sh --size 8000x6000 --after-open invert --deselected
#            bench/real-window-stalls.sh --size 8000x6000 --close-after-edit drag --as-opened
#        and each again with --busy.
set -euo pipefail
cd "$(dirname "$0")/.."
width=4000
height=3000
tabs=false
mode=strokes
display=
zoomSteps=0
selection=false
smallMatch=3
closeEdit=
burstCount=12
busyLoops=0
commandList=
afterOpenCommand=
afterOpenTimes=3
deselected=false
asOpened=false
while [ $# -gt 0 ]; do
  case "$1" in
    --size)
      if ! [[ "${2:-}" =~ ^([0-9]+)x([0-9]+)$ ]]; then
        echo "--size wants WIDTHxHEIGHT, as 8000x6000" >&2
        exit 2
      fi
      width="${BASH_REMATCH[1]}"
      height="${BASH_REMATCH[2]}"
      shift 2 ;;
    --tabs)
      tabs=true
      shift ;;
    --move)
      mode=moves
      shift ;;
    --nudge)
      mode=nudges
      shift ;;
    --bucket)
      mode=bucket
      shift ;;
    --invert)
      mode=invert
      shift ;;
    --flip)
      mode=flip
      shift ;;
    --close-after-drop)
      mode=closeAfterDrop
      shift ;;
    --close-after-edit)
      if [ "${2:-}" != drag ] && [ "${2:-}" != invert ]; then
        echo "--close-after-edit wants drag or invert" >&2
        exit 2
      fi
      mode=closeAfterEdit
      closeEdit="$2"
      shift 2 ;;
    --burst)
      mode=burst
      if [[ "${2:-}" =~ ^[0-9]+$ ]]; then
        burstCount="$2"
        shift
      fi
      shift ;;
    --commands)
      mode=commands
      if [[ "${2:-}" =~ ^[a-z][a-z-]*(,[a-z][a-z-]*)*$ ]]; then
        commandList="$2"
        shift
      fi
      shift ;;
    --save-after-invert)
      mode=saveAfterInvert
      shift ;;
    --after-open)
      if ! [[ "${2:-}" =~ ^[a-z][a-z-]*$ ]]; then
        echo "--after-open wants a command's name, as invert or flip-horizontal" >&2
        exit 2
      fi
      mode=afterOpen
      afterOpenCommand="$2"
      shift 2 ;;
    --times)
      if ! [[ "${2:-}" =~ ^[1-9][0-9]*$ ]]; then
        echo "--times wants a number, as 3" >&2
        exit 2
      fi
      afterOpenTimes="$2"
      shift 2 ;;
    --deselected)
      deselected=true
      shift ;;
    --as-opened)
      asOpened=true
      shift ;;
    --busy)
      if [[ "${2:-}" =~ ^[0-9]+$ ]]; then
        busyLoops="$2"
        shift
      else
        busyLoops="$(nproc)"
        [ "${2:-}" = cpus ] && shift
      fi
      shift ;;
    --match)
      if ! [[ "${2:-}" =~ ^[0-9]+$ ]] || [ $(($2 % 10 % 3)) -ne 0 ] || [ "$2" -gt 100 ]; then
        echo "--match wants tens and threes up to 100, as 3 or 13" >&2
        exit 2
      fi
      smallMatch="$2"
      shift 2 ;;
    --selection)
      selection=true
      shift ;;
    --zoom-in)
      if ! [[ "${2:-}" =~ ^[0-9]+$ ]]; then
        echo "--zoom-in wants a number of steps, as 2" >&2
        exit 2
      fi
      zoomSteps="$2"
      shift 2 ;;
    --display)
      if ! [[ "${2:-}" =~ ^[0-9]+$ ]]; then
        echo "--display wants a display number, as 45" >&2
        exit 2
      fi
      display="$2"
      shift 2 ;;
    *) break ;;
  esac
done
if $selection && [ "$mode" != moves ]; then
  echo "--selection goes with --move" >&2
  exit 2
fi
if { $deselected || [ "$afterOpenTimes" != 3 ]; } && [ "$mode" != afterOpen ]; then
  echo "--deselected and --times go with --after-open" >&2
  exit 2
fi
if $asOpened && [ "$mode" != closeAfterEdit ]; then
  echo "--as-opened goes with --close-after-edit" >&2
  exit 2
fi
program="$(realpath "${1:-build/sablecrest}")"
if [ "$mode" = closeAfterEdit ] || [ "$mode" = burst ] || [ "$mode" = saveAfterInvert ] || [ "$mode" = afterOpen ]; then
  strokes="${2:-5}"
elif [ "$mode" = commands ]; then
  strokes="${2:-1}"
else
  strokes="${2:-20}"
fi

work="$(mktemp -d)"
pids=()
busyPids=()
programPid=
finish() {
  for pid in "${busyPids[@]}" $programPid "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

# The busy loops, started once, just before the first measured step; the trap above ends them.
startBusy() {
  if [ "$busyLoops" -gt 0 ] && [ ${#busyPids[@]} -eq 0 ]; then
    for _ in $(seq "$busyLoops"); do
      sh -c 'while :; do :; done' &
      busyPids+=($!)
    done
  fi
  if [ "$busyLoops" -gt 0 ]; then
    echo "busy loops beside the program: $busyLoops at nice $(awk '{print $19}' "/proc/${busyPids[0]}/stat") ($(nproc) processors)"
  else
    echo "busy loops beside the program: none ($(nproc) processors)"
  fi
}
loadNow() { cut -d' ' -f1-3 /proc/loadavg; }
# Each column of the runs' figures (one run a line, in ms), the median and the worst, named by the
# labels (joined by "|").
summarise() {
  awk -v labels="$1" 'BEGIN { n = split(labels, label, "|") }
    { for (c = 1; c <= n; ++c) value[c, NR] = $c }
    END {
      for (c = 1; c <= n; ++c) {
        for (i = 1; i <= NR; ++i) sorted[i] = value[c, i]
        for (i = 2; i <= NR; ++i)
          for (j = i; j > 1 && sorted[j - 1] + 0 > sorted[j] + 0; --j) { t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t }
        middle = NR % 2 ? sorted[(NR + 1) / 2] : (sorted[NR / 2] + sorted[NR / 2 + 1]) / 2
        printf "%s: median %.1f ms, worst %.1f ms (%d runs)\n", label[c], middle, sorted[NR], NR
      }
    }' "$2"
}

cc -O2 -o "$work/probe" bench/window-stall-probe.c -lX11 -lXtst -lpng -lm
# The photo given last is the tab in front once both are open.
if $tabs; then
  photos=("$work/Photo 8000x6000.png" "$work/Photo 4000x3000.png")
  "$work/probe" photo "${photos[0]}" 8000 6000
  "$work/probe" photo "${photos[1]}" 4000 3000
  front="Photo 4000x3000"
else
  photos=("$work/Photo.png")
  "$work/probe" photo "${photos[0]}" "$width" "$height"
  front="Photo"
fi

# The program's folders start empty, without the quick-start guide in the way. A runtime folder
# of its own keeps it from handing its files over to another copy of the program running for
# the same user (which listens in the runtime folder) instead of opening them itself.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
# A burst's stroke paints black 6 screen pixels wide at the zoom the photo opens at (see
# strokeRect below), so that its repaint shows on screen whatever the photo's size.
settings=
if [ "$mode" = burst ]; then
  settings="$(awk -v W="$width" -v H="$height" 'BEGIN {
    z = 618 / W; if (463 / H < z) z = 463 / H; if (z < 0.1) z = 0.1
    printf "Sablecrest.settings=\"{\\\"brushSize\\\": %d}\"\n", int(6 / z + 0.999) }')"
fi
# The commands' text is an eighth of the photo's height (as large as the options bar allows),
# so that its commit draws over as much of the layer as a user's title would.
if [ "$mode" = commands ] || [ "$mode" = afterOpen ]; then
  settings="$(awk -v H="$height" 'BEGIN { s = int(H / 8); if (s > 512) s = 512; if (s < 1) s = 1
    printf "Sablecrest.settings=\"{\\\"textFontSize\\\": %d}\"\n", s }')"
fi
# The six effects the program offers, installed as the plugin library installs them (a folder of
# the plugin's id holding its manifest): the Plugins menu lists them below its Plugin Library
# item in this order.
effects=(
  "studio.sablecrest.ink-press|Ink Press|stylize|scribble.variable|coral|comicInk|true"
  "studio.sablecrest.color-lift|Color Lift|color|paintpalette.fill|blue|colorLift|false"
  "studio.sablecrest.monoform|Monoform|color|circle.lefthalf.filled|graphite|monochrome|false"
  "studio.sablecrest.pixel-poster|Pixel Poster|stylize|square.grid.3x3.fill|violet|posterize|false"
  "studio.sablecrest.crisp-edge|Crisp Edge|detail|viewfinder|mint|sharpen|false"
  "studio.sablecrest.soft-light|Soft Light|detail|sun.max.fill|amber|bloom|false"
)
installEffects() {
  local spec id title category symbol accent effect featured
  for spec in "${effects[@]}"; do
    IFS='|' read -r id title category symbol accent effect featured <<< "$spec"
    mkdir -p "$XDG_DATA_HOME/Sablecrest/Plugins/$id"
    printf '{"accent": "%s", "author": "Sablecrest Studio", "category": "%s", "details": "", "effect": "%s", "id": "%s", "isFeatured": %s, "symbolName": "%s", "tagline": "", "title": "%s", "version": "1.0.0"}\n' \
      "$accent" "$category" "$effect" "$id" "$featured" "$symbol" "$title" \
      > "$XDG_DATA_HOME/Sablecrest/Plugins/$id/manifest.json"
  done
}
emptyFolders() {
  rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  mkdir -p "$XDG_CONFIG_HOME/Sablecrest"
  printf '[General]\nSablecrest.brushdeskQuickStartSeen=true\n%s\n' "$settings" \
    > "$XDG_CONFIG_HOME/Sablecrest/Sablecrest.conf"
  if [ "$mode" = commands ] || [ "$mode" = afterOpen ]; then installEffects; fi
}

if [ -z "$display" ]; then
  display=90
  while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
elif [ -e "/tmp/.X11-unix/X$display" ]; then
  echo "display :$display is in use" >&2
  exit 2
fi
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
openbox > "$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# The program started on the photos with its folders emptied, as at its first launch; sets
# programPid, window (the editor window, once it is shown and the photos are open in it and
# painted), left and top.
startProgram() {
  emptyFolders
  "$program" "${photos[@]}" > "$work/program.log" 2>&1 &
  programPid=$!
  # Looked for again and again rather than with --sync, which gives up when a window it looks at
  # goes away meanwhile (as the program's passing windows do while it starts).
  window=
  for _ in $(seq 600); do
    window="$(xdotool search --onlyvisible --name "^$front - Sablecrest" 2>/dev/null | head -1 || true)"
    [ -n "$window" ] && break
    sleep 0.5
  done
  if [ -z "$window" ]; then
    echo "the editor window did not show $front" >&2
    exit 1
  fi
  "$work/probe" quiet "$window"
  left="$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')"
  top="$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')"
}
startProgram

# Opening an image chooses the move tool; the paintbrush is the palette's fourth row, middle
# cell (three to a row), in the editor window at its own size (1180 × 820). A photo is then
# zoomed to fit the 618 × 463 points clear of the panels, centred on (566, 472), but never
# below 10 %: a 4000 × 3000 photo fills that box, an 8000 × 6000 one 800 × 600 points from
# (166, 172), its right edge under the history panel. The strokes cover the rows from 12 % to
# 52 % of the photo's height and its width from 1.5 % to 91.5 %, clear of the panels over it.
strokeRect() {
  awk -v W="$1" -v H="$2" 'BEGIN {
    z = 618 / W; if (463 / H < z) z = 463 / H; if (z < 0.1) z = 0.1
    pw = W * z; ph = H * z; px = 566 - pw / 2; py = 472 - ph / 2
    printf "%d %d %d %d\n", px + 0.015 * pw, py + 0.12 * ph, 0.9 * pw, 0.4 * ph }'
}
if $tabs; then
  # Ctrl+Tab from the tab in front (the last) wraps round to the first: the 8000 × 6000 photo's
  # tab comes forward first, then the other, in turn.
  strokeArgs=($(strokeRect 8000 6000) "$strokes" tabs $(strokeRect 4000 3000))
else
  strokeArgs=($(strokeRect "$width" "$height") "$strokes")
fi
if [ "$mode" != strokes ]; then
  if $tabs; then
    echo "--move, --nudge, --bucket, --invert, --flip, --close-after-drop, --close-after-edit, --burst, --commands, --after-open and --save-after-invert take one photo" >&2
    exit 2
  fi
  # The photo's rectangle on screen, as strokeRect places it.
  read -r px py pw ph <<< "$(awk -v W="$width" -v H="$height" 'BEGIN {
    z = 618 / W; if (463 / H < z) z = 463 / H; if (z < 0.1) z = 0.1
    pw = W * z; ph = H * z; printf "%d %d %d %d\n", 566 - pw / 2, 472 - ph / 2, pw, ph }')"
  echo "photo: ${width} x ${height}, $mode"
  # A rectangle over the middle third of the photo selected, then Move Selected Pixels chosen: the
  # rectangle selection tool is the palette's first cell, Move Selected Pixels the one beside it.
  selectMiddleThird() {
    xdotool mousemove $((left + 36)) $((top + 183)) click 1
    "$work/probe" quiet "$window"
    xdotool mousemove $((left + px + pw / 3)) $((top + py + ph / 3)) mousedown 1 \
      mousemove $((left + px + pw / 2)) $((top + py + ph / 2)) sleep 0.1 \
      mousemove $((left + px + pw * 2 / 3)) $((top + py + ph * 2 / 3)) sleep 0.1 mouseup 1
    "$work/probe" quiet "$window"
    xdotool mousemove $((left + 70)) $((top + 183)) click 1
    "$work/probe" quiet "$window"
  }
  now() { date +%s%N; }
  ms() { echo $((($2 - $1) / 1000000)); }
  # Waits (two minutes at most) until the editor window is gone; sets closed to the time.
  waitClosed() {
    closed=
    for _ in $(seq 12000); do
      if ! xdotool getwindowname "$window" > /dev/null 2>&1 \
        || ! xwininfo -id "$window" 2>/dev/null | grep -q IsViewable; then
        closed=$(now)
        return
      fi
      sleep 0.01
    done
    echo "the editor window was still shown 120 s after $1" >&2
    exit 1
  }
  # Ctrl+Q, then waits (two minutes at most) until the program has ended; sets quit and ended.
  quitProgram() {
    quit=$(now)
    xdotool key ctrl+q
    while kill -0 "$programPid" 2>/dev/null && [ $((($(now) - quit) / 1000000)) -lt 120000 ]; do
      sleep 0.01
    done
    if kill -0 "$programPid" 2>/dev/null; then
      echo "Ctrl+Q to the program's end: still running after 120 s" >&2
      exit 1
    fi
    ended=$(now)
    wait "$programPid" 2>/dev/null || true
    programPid=
  }
  # For a project with changes, where a question would stand between Ctrl+Q and the end, once the
  # figures are taken: the program is told to end (SIGTERM) and waited for.
  endProgram() {
    kill -TERM "$programPid"
    for _ in $(seq 1200); do kill -0 "$programPid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$programPid" 2>/dev/null || true
    wait "$programPid" 2>/dev/null || true
    programPid=
  }
  # The pasted pixels of the opened photo dropped onto its layer, then nothing selected.
  dropAndDeselect() {
    xdotool key Escape
    "$work/probe" quiet "$window"
    xdotool key Escape
    "$work/probe" quiet "$window"
  }
  # Each command of --commands and --after-open: a name for the list, then one or more probe steps,
  # each LABEL|LOOK|PREPARE|INPUT|UNDO|CLEANUP as "window-stall-probe command" takes them (one step
  # per line; --after-open keeps each step and cleans nothing up). For --commands, the state
  # the photo opened in (its pasted pixels dropped, nothing selected) is the history's second
  # row: a click on it brings the photo back whatever a command added, and the pointer then
  # rests on the tab bar, clear of every button's tip.
  back="click@1040,210 move@700,52"
  # The history panel's rows, where a command that is undone must have added one.
  history=936,170,208,180
  # The Plugins menu's title, and its items 22 points apart from the first effect at 53.
  effectItem() { echo "click@340,$((53 + 22 * $1))"; }
  commandSteps() {
    case "$1" in
      invert) echo "invert|-|-|key:ctrl+shift+i|undo|$back" ;;
      flip-horizontal) echo "flip horizontal|-|click@203,8|click@251,141|undo|$back" ;;
      flip-vertical) echo "flip vertical|-|click@203,8|click@251,163|undo|$back" ;;
      # Its dialog's angle and zoom fields typed in (the focus starts on the angle's slider),
      # then OK (the default button) with Return.
      rotate-zoom) echo "rotate / zoom (30 deg, 80 %)|-|key:ctrl+alt+shift+z key:Tab key:ctrl+a type:30 key:Tab key:Tab key:ctrl+a type:80|key:Return|undo|$back" ;;
      ink-press) echo "Ink Press|-|click@312,8|$(effectItem 0)|undo|$back" ;;
      color-lift) echo "Color Lift|-|click@312,8|$(effectItem 1)|undo|$back" ;;
      monoform) echo "Monoform|-|click@312,8|$(effectItem 2)|undo|$back" ;;
      pixel-poster) echo "Pixel Poster|-|click@312,8|$(effectItem 3)|undo|$back" ;;
      crisp-edge) echo "Crisp Edge|-|click@312,8|$(effectItem 4)|undo|$back" ;;
      soft-light) echo "Soft Light|-|click@312,8|$(effectItem 5)|undo|$back" ;;
      # The command bar's button opens the dialog with its preview drawn at once; OK keeps it.
      color-removal)
        echo "color removal, the button (its dialog and preview)|-|-|click@353,103|keep|-"
        echo "color removal, OK|-|-|key:Return|undo|$back" ;;
      copy) echo "copy (the whole canvas)|-|key:ctrl+a|same:key:ctrl+c|keep|$back" ;;
      cut) echo "cut (the whole canvas)|-|key:ctrl+a|key:ctrl+x|undo|$back" ;;
      paste)
        echo "paste (the whole canvas)|-|key:ctrl+a key:ctrl+c|key:ctrl+v|keep|-"
        echo "drop of the pasted canvas|-|-|key:Escape|keep|$back" ;;
      duplicate-layer) echo "duplicate layer|-|-|same:key:ctrl+alt+shift+d|undo|$back" ;;
      add-layer) echo "add new layer|-|-|same:key:ctrl+alt+shift+n|undo|$back" ;;
      delete-layer) echo "delete layer (a duplicate)|-|key:ctrl+alt+shift+d|same:key:ctrl+alt+shift+BackSpace|undo|$back" ;;
      merge-down) echo "merge layer down (a duplicate)|-|key:ctrl+alt+shift+d|same:key:ctrl+alt+m|undo|$back" ;;
      trim) echo "trim whitespace (none to trim)|-|-|same:click@419,103|keep|$back" ;;
      # The text tool (the palette's sixth row, middle cell) placed at a tenth of the width and
      # 72 % of the height, a word typed, and Escape, which draws it onto the layer: looked for
      # in a strip over the text box's top edge (which the commit takes away) and the tops of
      # the letters (which the undo takes away). Move Selected Pixels is chosen again after.
      text) echo "text commit|0.1,0.715,0.45,0.06|click@70,353 click:0.1,0.72 type:Sablecrest|key:Escape|undo|click@70,183 $back" ;;
      *) return 1 ;;
    esac
  }
  allCommands="invert,flip-horizontal,flip-vertical,rotate-zoom,ink-press,color-lift,monoform,pixel-poster,crisp-edge,soft-light,color-removal,copy,cut,paste,duplicate-layer,add-layer,delete-layer,merge-down,trim,text"
  # The silence allowed: 250 ms at 40 megapixels and more, 100 ms below; 500 ms with busy loops.
  limit=$(awk -v W="$width" -v H="$height" -v B="$busyLoops" 'BEGIN { print (B > 0 ? 500 : W * H >= 40e6 ? 250 : 100) }')
  # Each step's figures in FIGURES (as "window-stall-probe command" appends them) over the runs or
  # rounds: the median and the worst, in the order the steps first ran; the silences over the limit
  # marked. Given a memcpy of one layer (ms), the repaint's median as a multiple of it too, marked
  # past 6.
  summariseSteps() {
    echo "each step: to the repaint, the longest silence, and the same for its undo (median / worst, ms;"
    echo "  - none waited for, no change where looked); silences over $limit ms marked${2:+, repaints whose median passes 6 memcpys of a layer ($2 ms) marked}"
    awk -v limit="$limit" -v memcpy="${2:-0}" '
      { label = $5; for (i = 6; i <= NF; ++i) label = label " " $i
        if (!(label in count)) order[++labels] = label
        n = ++count[label]
        for (c = 1; c <= 4; ++c) value[label, c, n] = $c }
      function cell(label, c,    i, j, t, n, k, v, times) {
        n = 0
        for (i = 1; i <= count[label]; ++i) if ((v = value[label, c, i]) >= 0) s[++n] = v
        if (n == 0) return value[label, c, 1] == -2 ? "no change" : "-"
        for (i = 2; i <= n; ++i) for (j = i; j > 1 && s[j - 1] > s[j]; --j) { t = s[j]; s[j] = s[j - 1]; s[j - 1] = t }
        k = n % 2 ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2
        times = memcpy > 0 && (c == 1 || c == 3) ? sprintf(" (%.1fx)", k / memcpy) : ""
        return sprintf("%.0f / %.0f%s%s", k, s[n], times,
                       ((c == 2 || c == 4) && s[n] > limit) || (times != "" && k > 6 * memcpy) ? " OVER" : "")
      }
      END {
        w = memcpy > 0 ? 24 : 16
        format = "%-52s %-" w "s %-16s %-" w "s %-16s\n"
        printf format, "", "repaint", "silence", "undo repaint", "undo silence"
        for (l = 1; l <= labels; ++l)
          printf format, order[l], cell(order[l], 1), cell(order[l], 2), cell(order[l], 3), cell(order[l], 4)
      }' "$1"
  }
  if [ "$mode" = closeAfterDrop ]; then
    # The opened photo's pasted pixels dropped onto its layer (Escape), which leaves the project
    # as it was opened, then at once Ctrl+W, which closes it without a question, and Ctrl+Q in
    # the window left. Each timed from its input: the editor window gone, the program ended.
    startBusy
    echo "load before: $(loadNow)"
    dropped=$(now)
    xdotool key Escape key ctrl+w
    waitClosed "Ctrl+W (a question asked?)"
    echo "drop and Ctrl+W to the editor window closed: $(ms "$dropped" "$closed") ms"
    quitProgram
    echo "Ctrl+Q to the program's end: $(ms "$quit" "$ended") ms"
    echo "drop to the program's end: $(ms "$dropped" "$ended") ms"
    echo "load after: $(loadNow)"
    exit 0
  fi
  if [ "$mode" = closeAfterEdit ] || [ "$mode" = burst ]; then
    # Each run in a fresh program; the probe appends each run's figures to a file, summed up
    # after the last run.
    figures="$work/figures"
    : > "$figures"
    if [ "$mode" = burst ]; then
      echo "$burstCount inverts 40 ms apart then a stroke, $strokes runs, each in a fresh program"
    elif $asOpened; then
      echo "$closeEdit then Ctrl+W, from the whole canvas selected as the photo opens, $strokes runs, each in a fresh program"
    else
      echo "$closeEdit then Ctrl+W, $strokes runs, each in a fresh program"
    fi
    for run in $(seq "$strokes"); do
      [ "$run" -gt 1 ] && startProgram
      $asOpened || dropAndDeselect
      # The paintbrush, the palette's fourth row, middle cell.
      if [ "$mode" = burst ]; then
        xdotool mousemove $((left + 70)) $((top + 285)) click 1
        "$work/probe" quiet "$window"
      fi
      # The drop's own compression, if any, left to end: the edit meets a program at rest.
      sleep 2
      [ "$run" -eq 1 ] && startBusy
      echo "run $run, load before: $(loadNow)"
      if [ "$mode" = burst ]; then
        "$work/probe" burst "$window" "$px" "$py" "$pw" "$ph" "$burstCount" 40 "$figures"
        endProgram
        continue
      fi
      # The drag as --move's: from 45 % of the photo's width, half its height, a tenth of its
      # width rightwards.
      out="$("$work/probe" close "$window" "$closeEdit" $((px + pw * 45 / 100)) $((py + ph / 2)) $((pw / 10)) "$figures")"
      echo "$out"
      # "Don't Save": the question's buttons are Save (its default, which has the focus), Don't
      # Save and Cancel, in that order; Tab brings the focus to the second, Space presses it.
      answered=$(now)
      xdotool key Tab key space
      waitClosed "the answer Don't Save (another button pressed?)"
      quitProgram
      echo "  Don't Save to the editor window gone: $(ms "$answered" "$closed") ms, Ctrl+Q to the program's end: $(ms "$quit" "$ended") ms"
    done
    # Each figure's runs, the median and the worst.
    if [ "$mode" = burst ]; then
      labels="the stroke's press to its repaint|the longest silence, the burst and the stroke"
    else
      labels="Ctrl+W to the question|the longest silence, Ctrl+W to the question"
    fi
    summarise "$labels" "$figures"
    echo "load after: $(loadNow)"
    exit 0
  fi
  if [ "$mode" = afterOpen ]; then
    if ! commandSteps "$afterOpenCommand" > /dev/null; then
      echo "no command $afterOpenCommand; the commands: $allCommands" >&2
      exit 2
    fi
    figures="$work/figures"
    : > "$figures"
    memcpyBefore="$("$work/probe" memcpy "$width" "$height")"
    if $deselected; then
      state="nothing selected (Escape after opening)"
    else
      state="the whole canvas selected, as the photo opens"
    fi
    echo "$afterOpenCommand $afterOpenTimes times in a row right after the photo opens, $state; $strokes runs, each in a fresh program"
    for run in $(seq "$strokes"); do
      [ "$run" -gt 1 ] && startProgram
      if $deselected; then
        xdotool key Escape
        "$work/probe" quiet "$window"
      fi
      # The pointer on the tab bar, clear of every button's tip; the opening's own work, if any,
      # left to end: the commands meet a program at rest, as a user looking at the photo first.
      xdotool mousemove $((left + 700)) $((top + 52))
      sleep 2
      [ "$run" -eq 1 ] && startBusy
      echo "run $run, load before: $(loadNow)"
      rm -f "$work/baseline"
      for k in $(seq "$afterOpenTimes"); do
        while IFS='|' read -r label look prepare input _; do
          "$work/probe" command "$window" "$px" "$py" "$pw" "$ph" - "$label, command $k after opening" "$look" \
            "$prepare" "$input" keep - "$work/baseline" "$figures"
        done < <(commandSteps "$afterOpenCommand")
      done
      endProgram
    done
    memcpyAfter="$("$work/probe" memcpy "$width" "$height")"
    echo "memcpy of one layer ($width x $height x 4 bytes, warm, the median of 9): $memcpyBefore ms before the runs, $memcpyAfter ms after"
    summariseSteps "$figures" "$(awk -v a="$memcpyBefore" -v b="$memcpyAfter" 'BEGIN { print (a < b ? a : b) }')"
    echo "load after: $(loadNow)"
    exit 0
  fi
  if [ "$mode" = commands ]; then
    IFS=, read -r -a chosen <<< "${commandList:-$allCommands}"
    for name in "${chosen[@]}"; do
      if ! commandSteps "$name" > /dev/null; then
        echo "no command $name; the commands: $allCommands" >&2
        exit 2
      fi
    done
    dropAndDeselect
    xdotool mousemove $((left + 700)) $((top + 52))
    "$work/probe" quiet "$window"
    figures="$work/figures"
    baseline="$work/baseline"
    : > "$figures"
    rm -f "$baseline"
    startBusy
    echo "load before: $(loadNow)"
    for round in $(seq "$strokes"); do
      [ "$strokes" -gt 1 ] && echo "round $round"
      for name in "${chosen[@]}"; do
        while IFS='|' read -r label look prepare input undo cleanup; do
          "$work/probe" command "$window" "$px" "$py" "$pw" "$ph" "$history" "$label" "$look" "$prepare" "$input" \
            "$undo" "$cleanup" "$baseline" "$figures"
        done < <(commandSteps "$name")
      done
      echo "load: $(loadNow)"
    done
    summariseSteps "$figures" ""
    echo "load after: $(loadNow)"
    exit 0
  fi
  if [ "$mode" = saveAfterInvert ]; then
    # The photo saved once as a project package, from the keyboard, as a user saves a new one: Save
    # As (Ctrl+Shift+S), its file name typed over the one proposed, Return. The status line then
    # says "Saved Photo.sablecrest": kept as the look of a save's end. Then Ctrl+Q.
    package="$work/Photo.sablecrest"
    dropAndDeselect
    xdotool mousemove $((left + 700)) $((top + 52))
    xdotool key ctrl+shift+s
    for _ in $(seq 100); do
      xdotool search --onlyvisible --name '^Save Sablecrest$' > /dev/null 2>&1 && break
      sleep 0.1
    done
    sleep 0.5
    xdotool key ctrl+a type --delay 20 "$package"
    xdotool key Return
    for _ in $(seq 1200); do [ -f "$package/project.json" ] && break; sleep 0.1; done
    if [ ! -f "$package/project.json" ]; then
      echo "the photo was not saved as a project package" >&2
      exit 1
    fi
    "$work/probe" quiet "$window"
    # The status line's left part, clear of the pointer's place that it shows over the canvas.
    status=(0 798 600 20)
    "$work/probe" look "$window" "${status[@]}" "$work/saved-look"
    quitProgram
    photos=("$package")
    figures="$work/figures"
    : > "$figures"
    echo "the photo saved as a project package; invert then at once Ctrl+S, $strokes runs, each in a fresh program on the package"
    for run in $(seq "$strokes"); do
      startProgram
      xdotool mousemove $((left + 700)) $((top + 52))
      # The opening's own work, if any, left to end: the edit meets a program at rest.
      sleep 2
      [ "$run" -eq 1 ] && startBusy
      echo "run $run, load before: $(loadNow)"
      "$work/probe" save "$window" "$package" "${status[@]}" "$work/saved-look" "$figures"
      quitProgram
    done
    summarise "Ctrl+S to the package replaced|Ctrl+S to the window saying saved|the longest silence from Ctrl+S" \
      "$figures"
    echo "load after: $(loadNow)"
    exit 0
  fi
  if [ "$mode" = bucket ] || [ "$mode" = invert ] || [ "$mode" = flip ]; then
    dropAndDeselect
    steps() { "$work/probe" steps "$window" "$width" "$height" "$px" "$py" "$pw" "$ph" "$@"; }
    # The palette's cells, three to a row from (36, 183), 34 points apart.
    choose() { xdotool mousemove $((left + 36 + 34 * ($1 % 3))) $((top + 183 + 34 * ($1 / 3))) click 1; "$work/probe" quiet "$window"; }
    paintbrush=10 bucket=8
    # The bucket's match, with the options bar's slider (it takes no keys): ten page steps down
    # from the left end of its groove, then a page step (10) per click at its right end and 3 per
    # notch of the wheel. The paintbrush is chosen first: the bucket forgets its last fill, which
    # a move of the slider would otherwise do again.
    setMatch() {
      choose $paintbrush
      choose $bucket
      for _ in $(seq 10); do xdotool mousemove $((left + 645)) $((top + 103)) click 1; done
      for _ in $(seq $(($1 / 10))); do xdotool mousemove $((left + 768)) $((top + 103)) click 1; done
      for _ in $(seq $(($1 % 10 / 3))); do xdotool mousemove $((left + 700)) $((top + 103)) click 4; done
      "$work/probe" quiet "$window"
    }
    startBusy
    echo "load before: $(loadNow)"
    case "$mode" in
      bucket)
        setMatch 50
        steps "$strokes" "fill at 50 %" undo - click:0.3,0.35
        echo "load: $(loadNow)"
        setMatch "$smallMatch"
        steps "$strokes" "fill at $smallMatch %" undo - click:0.3,0.35
        echo "load: $(loadNow)"
        setMatch 50
        steps 1 "fill of the whole photo at 50 %" keep - click:0.5,0.5
        steps "$strokes" "click in the flat colour at 50 %" keep - same:click:0.3,0.35 ;;
      invert)
        steps "$strokes" "invert" undo - key:ctrl+shift+i ;;
      flip)
        # The Layers menu's title in the menu bar, then its Flip Horizontal item.
        steps "$strokes" "flip horizontal" undo click@203,8 click@251,141 ;;
    esac
    echo "load after: $(loadNow)"
    exit 0
  fi
  if [ "$mode" = moves ]; then
    if $selection; then
      selectMiddleThird
      echo "the middle third selected"
    fi
    # Zoomed in from fit with the pointer on the photo's middle, which stays there.
    if [ "$zoomSteps" -gt 0 ]; then
      xdotool mousemove $((left + px + pw / 2)) $((top + py + ph / 2))
      for _ in $(seq "$zoomSteps"); do
        xdotool key ctrl+equal
        "$work/probe" quiet "$window"
      done
      echo "zoomed in $zoomSteps steps of 1.25 from fit"
    fi
    startBusy
    echo "load before: $(loadNow)"
    "$work/probe" moves "$window" "$programPid" $((px + pw * 45 / 100)) $((py + ph / 2)) $((pw / 10)) "$strokes"
  else
    selectMiddleThird
    startBusy
    echo "load before: $(loadNow)"
    "$work/probe" nudges "$window" "$strokes"
  fi
  echo "load after: $(loadNow)"
  exit 0
fi
xdotool mousemove $((left + 70)) $((top + 285)) click 1
"$work/probe" quiet "$window"
if $tabs; then
  echo "photos: 8000 x 6000 and 4000 x 3000 as tabs, Ctrl+Tab before each stroke"
else
  echo "photo: ${width} x ${height}"
fi
startBusy
echo "load before: $(loadNow)"
"$work/probe" strokes "$window" "${strokeArgs[@]}"
echo "load after: $(loadNow)"
