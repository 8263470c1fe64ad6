#!/usr/bin/env bash
# A double-click on a design in a file manager opens it in fenwix-viewer:
# Nautilus, Thunar and Dolphin, each that is installed, on a folder of one
# design under the running X display. Part of tests/linux/viewer_x11.sh (its
# $designs and $scratch); appends PASS and FAIL lines to $scratch/x11.log and
# leaves each file manager's screenshot in $scratch/open-NAME.png.
set -uo pipefail
log="$scratch/x11.log"
result() { echo "$1" >>"$log"; }

# The file managers talk over a session bus of their own, ended at the end.
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || { result "FAIL no session bus"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
bus_pid=${bus##*$'\n'}
# GTK 4 draws without OpenGL on Xvfb.
export GSK_RENDERER=cairo NO_AT_BRIDGE=1

# double_click_opens NAME COMMAND...: starts the file manager on a folder
# holding flower.dst alone, selects everything (Ctrl+A) to learn where the
# design's item is (what the selection changed), double-clicks it, and waits
# for the viewer's window.
double_click_opens() {
  local name=$1 folder fm_pid fm_window box w h x y viewer viewer_pid
  shift
  folder="$scratch/open-$name"
  mkdir -p "$folder"
  cp "$designs/flower.dst" "$folder/"
  "$@" "$folder" >>"$scratch/commands.log" 2>&1 &
  fm_pid=$!
  fm_window=$(timeout 60 xdotool search --sync --onlyvisible --name "open-$name" 2>/dev/null | head -1)
  if [ -z "$fm_window" ]; then
    result "FAIL $name: no window of the folder appeared"
    kill "$fm_pid" 2>/dev/null
    return
  fi
  # To the right of where the viewer opens, so that the screenshot shows both.
  xdotool windowsize --sync "$fm_window" 900 600 windowmove --sync "$fm_window" 700 100 windowfocus --sync "$fm_window"
  sleep 3  # the folder listed and drawn
  # A click on the empty part of the view gives it the keys (the pointer
  # stays there, hovering over nothing).
  xdotool mousemove --window "$fm_window" 800 450 click 1
  sleep 0.5
  import -window "$fm_window" "$scratch/before.png"
  xdotool key ctrl+a
  sleep 1
  import -window "$fm_window" "$scratch/after.png"
  # Where the selection changed, above the window's lower part (status lines).
  box=$(convert "$scratch/before.png" "$scratch/after.png" -compose difference -composite -colorspace gray \
    -threshold 5% -crop 900x400+0+0 -trim -format '%w %h %X %Y' info: 2>/dev/null)
  read -r w h x y <<<"$box"
  if [ -z "$w" ] || [ "$w" -lt 8 ] || [ "$w" -gt 600 ]; then
    result "FAIL $name: no selected item found ($box)"
    kill "$fm_pid" 2>/dev/null
    return
  fi
  xdotool mousemove --window "$fm_window" $((x + w / 2)) $((y + h / 2)) click --repeat 2 --delay 100 1
  viewer=$(timeout 30 xdotool search --sync --onlyvisible --name '^flower\.dst \(1 of 1\) - Fenwix Viewer$' 2>/dev/null | head -1)
  if [ -n "$viewer" ]; then
    viewer_pid=$(xdotool getwindowpid "$viewer" 2>/dev/null || true)
    sleep 1
    import -window root "$scratch/open-$name.png"
    if [ -n "$viewer_pid" ] && [ "$(readlink "/proc/$viewer_pid/exe")" = /usr/bin/fenwix-viewer ]; then
      result "PASS a double-click in $name opens 'flower.dst (1 of 1) - Fenwix Viewer'"
    else
      result "FAIL $name: the window is not the installed viewer's"
    fi
    xdotool windowfocus --sync "$viewer" key ctrl+q
    for _ in $(seq 50); do kill -0 "$viewer_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$viewer_pid" 2>/dev/null
  else
    import -window root "$scratch/open-$name.png"
    result "FAIL a double-click in $name at $((x + w / 2)),$((y + h / 2)) opened no viewer"
  fi
  kill "$fm_pid" 2>/dev/null
  wait "$fm_pid" 2>/dev/null
}

for manager in ${FENWIX_FILE_MANAGERS:-nautilus thunar dolphin}; do
  command -v "$manager" >/dev/null || continue
  case $manager in
    nautilus) double_click_opens Nautilus nautilus --new-window ;;
    thunar) double_click_opens Thunar thunar ;;
    dolphin) double_click_opens Dolphin dolphin --new-window ;;
  esac
done
kill "$bus_pid" 2>/dev/null
exit 0
