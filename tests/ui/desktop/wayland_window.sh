#!/usr/bin/env bash
# The program on Qt's wayland platform under a headless weston: the window
# appears, with its outer size (Qt's own frame included) 308x269, and new
# pictures come after the frame interval. Read back with weston-screenshooter
# (weston runs with --debug, which lets it take screenshots).
CHROMULET="$1"
source "$(dirname "$0")/DesktopSupport.sh"

FrameSeconds=1
PanelHeight=32  # weston's panel at the top, with its clock
start_weston
shots="$ScratchFolder/shots"
mkdir "$shots"

# screen NAME: a screenshot of the whole output without the panel.
screen() {
  rm -f "$shots"/wayland-screenshot-*.png
  (cd "$shots" && weston-screenshooter >/dev/null 2>&1) || return 1
  local taken
  taken="$(ls "$shots"/wayland-screenshot-*.png 2>/dev/null | head -n1)"
  [ -n "$taken" ] || return 1
  convert "$taken" -crop "+0+$PanelHeight" +repage "$shots/$1.png" && rm -f "$taken"
}
# The box (WxH+X+Y) in which two screenshots differ.
changed_box() {
  convert "$shots/$1.png" "$shots/$2.png" -compose difference -composite -threshold 0 -format '%@' info:
}

# The desktop is drawn once the screen has more than a couple of colours.
# (weston fades the desktop in): two screenshots a moment apart agree.
desktop_drawn() {
  screen empty && [ "$(identify -format '%k' "$shots/empty.png")" -gt 16 ] && sleep 0.5 &&
    screen again && same_pixels "$shots/empty.png" "$shots/again.png"
}
wait_until "$WaitSeconds" desktop_drawn || fail_setup "weston drew no desktop (or took no screenshot)"
mkdir "$ScratchFolder/work" && cd "$ScratchFolder/work" || fail_setup "no working folder"
printf '15 20 2 %d 1 1 1' "$FrameSeconds" >Chromulet.dat
mkdir -p "$ScratchFolder/.home"
env QT_QPA_PLATFORM=wayland SDL_AUDIODRIVER=dummy HOME="$ScratchFolder/.home" "$CHROMULET" \
  >"$ScratchFolder/.chromulet.log" 2>&1 &
ChromuletPid=$!
StartedPids+=("$ChromuletPid")

window_shown() { screen now && pixels_differ "$shots/empty.png" "$shots/now.png"; }
check "the window appears on the wayland output" wait_until "$WaitSeconds" window_shown
sleep 0.5
screen first
box="$(changed_box empty first)"
echo "window on the output: $box"
keep_shot "$shots/first.png" wayland-window.png
check "its outer size, with Qt's frame, is 308x269" test "${box%%+*}" = "308x269"
new_picture() { screen now && pixels_differ "$shots/first.png" "$shots/now.png"; }
check "a new picture comes after the frame interval ($FrameSeconds s)" \
  wait_until $((FrameSeconds * 3 + 2)) new_picture
check "the program ran on the wayland platform (no fallback in its output)" \
  sh -c "! grep -qiE 'could not (load|connect)|falling back|qt.qpa' '$ScratchFolder/.chromulet.log'"
