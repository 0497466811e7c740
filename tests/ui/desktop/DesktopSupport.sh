# Shared by the desktop scenarios (sourced): a folder of the scenario's own,
# a display of its own (Xvfb with openbox, or a headless weston), the program
# started in that folder, checks that print what they checked, and every
# process the scenario started ended by its process id when it ends, also on
# failure.
#
# The scenario sets CHROMULET (the built program) before sourcing.

set -u

source "$(dirname "${BASH_SOURCE[0]}")/../../common/Scripts.sh"

scratch_folder chromulet-desktop
WaitSeconds=$ScriptWaitSeconds

# --- X11 ---------------------------------------------------------------------

# start_chromulet [ENV=VALUE...]: starts the program in the current folder on
# X11; sets ChromuletPid and ChromuletWindow (the client window).
start_chromulet() {
  mkdir -p "$ScratchFolder/.home" "$ScratchFolder/.run"
  chmod 700 "$ScratchFolder/.run"
  env QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy HOME="$ScratchFolder/.home" \
    XDG_RUNTIME_DIR="$ScratchFolder/.run" "$@" "$CHROMULET" >"$ScratchFolder/.chromulet.log" 2>&1 &
  ChromuletPid=$!
  StartedPids+=("$ChromuletPid")
  ChromuletWindow="$(find_window "Хромулет")" || fail_setup "no window of the program appeared"
  wait_until "$WaitSeconds" window_has_frame "$ChromuletWindow" || fail_setup "the window got no frame"
}

# The first visible window of the program (any window on the display while
# ChromuletPid is empty) with exactly that name.
find_window() {
  local name="$1" deadline=$((SECONDS + WaitSeconds)) id
  local whose=(--pid "$ChromuletPid")
  [ -n "$ChromuletPid" ] || whose=(--name .)
  while [ "$SECONDS" -lt "$deadline" ]; do
    for id in $(xdotool search --onlyvisible "${whose[@]}" 2>/dev/null); do
      if [ "$(window_name "$id")" = "$name" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# find_other_window NAME WINDOW: the same, other than WINDOW.
find_other_window() {
  local name="$1" other="$2" deadline=$((SECONDS + WaitSeconds)) id
  while [ "$SECONDS" -lt "$deadline" ]; do
    for id in $(xdotool search --onlyvisible --pid "$ChromuletPid" 2>/dev/null); do
      if [ "$id" != "$other" ] && [ "$(window_name "$id")" = "$name" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# The window's _NET_WM_NAME, exactly.
window_name() {
  xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

window_has_frame() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= '; }

# "left right top bottom" of the frame the window manager put around it.
frame_extents() { xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g'; }

# "x y width height" of the client window, from the X server.
client_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print x, y, w, h}'
}

# "x y width height" of the window with its frame.
outer_geometry() {
  local x y w h l r t b
  read -r x y w h < <(client_geometry "$1")
  read -r l r t b < <(frame_extents "$1")
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# A screenshot of the client window (PNG).
shoot_window() { import -silent -window "$1" "$2"; }

# The picture part of a screenshot of the main window: below the menu,
# above the status strip, inside a small margin.
picture_part() {
  local w h
  read -r w h < <(identify -format '%w %h' "$1")
  convert "$1" -crop "$((w - 20))x$((h - 70))+10+40" +repage "$2"
}

# The status strip of a screenshot of the main window.
status_part() {
  local w h
  read -r w h < <(identify -format '%w %h' "$1")
  convert "$1" -crop "$((w - 40))x14+4+$((h - 17))" +repage "$2"
}

# keep_shot FILE NAME: keeps a screenshot in $CHROMULET_DESKTOP_SHOTS, when
# set, for a person to look at.
keep_shot() {
  [ -n "${CHROMULET_DESKTOP_SHOTS:-}" ] || return 0
  mkdir -p "$CHROMULET_DESKTOP_SHOTS" && cp "$1" "$CHROMULET_DESKTOP_SHOTS/$2"
}

# Presses keys (xdotool names) on whatever window has the keyboard focus, as
# a user would: the scenario never clicks to give a window the focus.
press() { xdotool key --delay 50 "$@"; }
type_text() { xdotool type --delay 30 "$1"; }

window_gone() { ! xwininfo -id "$1" >/dev/null 2>&1 || ! xwininfo -id "$1" | grep -q 'IsViewable'; }
