#!/usr/bin/env bash
# The part of tests/linux/viewer_run that needs the display, run inside
# xvfb-run with its $designs, $background and $scratch. Writes PASS and FAIL
# lines to $scratch/x11.log; exits 1 when any failed.
set -uo pipefail
log="$scratch/x11.log"
: >"$log"
result() { echo "$1" >>"$log"; }
shot="$scratch/shot.png"

# Waits for the viewer's window of that title; its id, or nothing.
window_of() { timeout 30 xdotool search --sync --name "^$1\$" 2>/dev/null | head -1; }

# The view is the rectangle of the background colour, which the chrome never
# uses; it equals the engine's view of its size over that background.
view_matches() {
  local design=$1 geometry w h x y differing
  import -window root "$shot"
  geometry=$(convert "$shot" -alpha off -fill black +opaque "$background" -fill white -opaque "$background" \
    -trim -format '%w %h %X %Y' info: 2>/dev/null)
  read -r w h x y <<<"$geometry"
  if [ -z "$w" ] || [ "$w" -lt 100 ] || [ "$h" -lt 100 ]; then
    result "FAIL $design: no view found in the screenshot ($geometry)"
    return 1
  fi
  fenwix-preview --view "${w}x${h}" --look realistic --background "$background" "$designs/$design" \
    -o "$scratch/reference.png" >/dev/null
  convert "$shot" -alpha off -crop "${w}x${h}${x}${y}" +repage "$scratch/view.png"
  differing=$(compare -metric AE "$scratch/view.png" \( "$scratch/reference.png" -alpha off \) null: 2>&1)
  if [ "$differing" = 0 ]; then
    result "PASS $design: the ${w}x${h} view equals fenwix-preview --view ${w}x${h} pixel for pixel"
  else
    result "FAIL $design: $differing of the ${w}x${h} view's pixels differ from fenwix-preview --view"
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
xdotool key Next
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

xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  result "FAIL Ctrl+Q did not end the viewer"
  kill "$pid"
else
  result "PASS Ctrl+Q ends the viewer"
fi
! grep -q '^FAIL' "$log"
