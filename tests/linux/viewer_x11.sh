#!/usr/bin/env bash
# The part of tests/linux/viewer_run that needs the display, run inside
# xvfb-run with its $designs, $background and $scratch. Writes PASS and FAIL
# lines to $scratch/x11.log; exits 1 when any failed.
set -uo pipefail
log="$scratch/x11.log"
: >"$log"
result() { echo "$1" >>"$log"; }
shot="$scratch/shot.png"

# Waits (30 seconds, or $2) for the viewer's window of that title; its id, or nothing.
window_of() { timeout "${2:-30}" xdotool search --sync --name "^$1\$" 2>/dev/null | head -1; }

# fit_region DESIGN W H: the region a fitted view of W x H asks for: the
# design's extent and the 8 pixels Fit leaves around it, in the viewer's own
# arithmetic, printed exactly.
fit_region() {
  fenwix-preview --json --no-png "$1" | python3 -c '
import json, sys
d, w, h = json.load(sys.stdin), int(sys.argv[1]), int(sys.argv[2])
margin = min(8, min(w, h) // 4)
ew, eh = max(d["max_x"] - d["min_x"], 1.0), max(d["max_y"] - d["min_y"], 1.0)
scale = min(min(max(w - 2.0 * margin, 1.0) / ew, max(h - 2.0 * margin, 1.0) / eh), 40.0 / 10.0)
m = margin / scale
print(",".join(repr(float(v)) for v in (d["min_x"] - m, d["min_y"] - m, d["max_x"] + m, d["max_y"] + m)))
' "$2" "$3"
}

# The view is the rectangle of the background colour, which the chrome never
# uses; it equals the engine's view of its size over that background, the
# design fitted (and its first N stitches: view_matches DESIGN [N]).
view_matches() {
  local design=$1 upto=${2:-} geometry w h x y differing what
  import -window root "$shot"
  geometry=$(convert "$shot" -alpha off -fill black +opaque "$background" -fill white -opaque "$background" \
    -trim -format '%w %h %X %Y' info: 2>/dev/null)
  read -r w h x y <<<"$geometry"
  if [ -z "$w" ] || [ "$w" -lt 100 ] || [ "$h" -lt 100 ]; then
    result "FAIL $design: no view found in the screenshot ($geometry)"
    return 1
  fi
  what="fenwix-preview --view ${w}x${h}${upto:+ --upto $upto}"
  fenwix-preview --view "${w}x${h}" --region "$(fit_region "$designs/$design" "$w" "$h")" ${upto:+--upto "$upto"} \
    --look realistic --background "$background" "$designs/$design" -o "$scratch/reference.png" >/dev/null
  convert "$shot" -alpha off -crop "${w}x${h}${x}${y}" +repage "$scratch/view.png"
  differing=$(compare -metric AE "$scratch/view.png" \( "$scratch/reference.png" -alpha off \) null: 2>&1)
  if [ "$differing" = 0 ]; then
    result "PASS $design: the ${w}x${h} view equals $what pixel for pixel"
  else
    result "FAIL $design: $differing of the ${w}x${h} view's pixels differ from $what"
  fi
}

xdg-open "$designs/flower.dst" >>"$scratch/commands.log" 2>&1 &
window=$(window_of 'flower\.dst \(1 of 3\) - Fenwix Viewer')
if [ -z "$window" ]; then
  result "FAIL xdg-open flower.dst opened no window titled 'flower.dst (1 of 3) - Fenwix Viewer'"
  exit 1
fi
result "PASS xdg-open flower.dst opened 'flower.dst (1 of 3) - Fenwix Viewer'"
pid=$(xdotool getwindowpid "$window" 2>/dev/null || true)
if [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe")" = /usr/bin/fenwix-viewer ]; then
  result "PASS the window is the installed /usr/bin/fenwix-viewer"
else
  result "FAIL the window's program: ${pid:+$(readlink "/proc/$pid/exe")}"
fi
sleep 1  # the first paint
view_matches flower.dst

xdotool windowfocus --sync "$window"
# The stitch player: Home empties the view, "]" sews the first colour block
# (360 stitches of blue), "." one stitch more.
xdotool key Home bracketright period
sleep 1
view_matches flower.dst 361

xdotool key End Next
if [ -n "$(window_of 'heart\.exp \(2 of 3\) - Fenwix Viewer')" ]; then
  result "PASS Page Down shows 'heart.exp (2 of 3) - Fenwix Viewer'"
  sleep 1
  view_matches heart.exp
  import -window "$window" "$scratch/screenshot.png"
else
  result "FAIL Page Down: the title is '$(xdotool getwindowname "$window")'"
fi

xdotool key Next
if [ -n "$(window_of 'zzz-broken\.pes \(3 of 3\) - Fenwix Viewer')" ]; then
  sleep 1
  import -window root "$shot"
  # The reason replaces the view: no pixel of the background is left.
  if [ "$(convert "$shot" -alpha off -fill white -opaque "$background" -fill black +opaque "$background" \
          -format '%[fx:mean]' info:)" = 0 ]; then
    result "PASS a broken design shows no view but its reason"
  else
    result "FAIL a broken design still shows a view"
  fi
else
  result "FAIL Page Down to the broken design: '$(xdotool getwindowname "$window")'"
fi

# Ends the viewer `pid` with Ctrl+Q.
quit_viewer() {
  xdotool key ctrl+q
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then
    result "FAIL Ctrl+Q did not end the viewer"
    kill "$1"
  else
    result "PASS Ctrl+Q ends the viewer"
  fi
}
quit_viewer "$pid"

# A double-click in each file manager opens the viewer.
"$(dirname "$0")/viewer_filemanagers.sh"
if [ -n "${FENWIX_VIEWER_SHOTS:-}" ]; then cp "$scratch"/open-*.png "$FENWIX_VIEWER_SHOTS/" 2>/dev/null; fi

# A thousand designs browsed: memory and descriptors stay flat.
many="$scratch/many"
mkdir -p "$many"
for i in $(seq -w 0 999); do
  if [ $((10#$i % 2)) -eq 0 ]; then ln "$designs/flower.dst" "$many/d$i.dst"; else ln "$designs/heart.exp" "$many/d$i.exp"; fi
done
fenwix-viewer "$many/d000.dst" >>"$scratch/commands.log" 2>&1 &
window=$(window_of 'd000\.dst \(1 of 1000\) - Fenwix Viewer')
pid=$(xdotool getwindowpid "$window" 2>/dev/null || true)
if [ -z "$pid" ]; then
  result "FAIL fenwix-viewer did not open the first of 1000 designs"
  exit 1
fi
xdotool windowfocus --sync "$window"
usage() { echo "$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status") $(ls "/proc/$pid/fd" | wc -l)"; }
xdotool key --delay 10 --repeat 99 Next
window_of 'd099\.exp \(100 of 1000\) - Fenwix Viewer' 120 >/dev/null
read -r rss_100 fds_100 <<<"$(usage)"
xdotool key --delay 10 --repeat 900 Next
last=$(timeout 300 xdotool search --sync --name '^d999\.exp \(1000 of 1000\) - Fenwix Viewer$' 2>/dev/null | head -1)
read -r rss_1000 fds_1000 <<<"$(usage)"
# Allocators keep some memory they freed: 8 MB is slack, a leak of a design a step is not.
if [ -n "$last" ] && [ "$fds_1000" -eq "$fds_100" ] && [ "$rss_1000" -lt $((rss_100 + 8192)) ]; then
  result "PASS 1000 designs browsed: RSS ${rss_100} kB after 100, ${rss_1000} kB after 1000; ${fds_1000} descriptors"
else
  result "FAIL 1000 designs browsed (${last:+reached the last}): RSS ${rss_100} -> ${rss_1000} kB, descriptors ${fds_100} -> ${fds_1000}"
fi
quit_viewer "$pid"
! grep -q '^FAIL' "$log"
