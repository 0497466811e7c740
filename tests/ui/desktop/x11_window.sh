#!/usr/bin/env bash
# The main window under Xvfb with openbox: its outer size and place with the
# window manager's frame, its title, new pictures after the frame interval,
# and a click that pauses and holds the picture.
CHROMULET="$1"
source "$(dirname "$0")/DesktopSupport.sh"

FrameSeconds=1
start_x11
mkdir "$ScratchFolder/work" && cd "$ScratchFolder/work" || fail_setup "no working folder"
printf '15 20 2 %d 1 1 1' "$FrameSeconds" >Chromulet.dat
start_chromulet
W="$ChromuletWindow"

read -r x y w h < <(outer_geometry "$W")
read -r cx cy cw ch < <(client_geometry "$W")
echo "client ${cw}x${ch}+${cx}+${cy}, frame $(frame_extents "$W"), outer ${w}x${h}+${x}+${y}"
check "outer size is 308x269 (client + _NET_FRAME_EXTENTS)" test "${w}x${h}" = "308x269"
check "outer top-left corner is 491,1" test "$x,$y" = "491,1"
check "title (_NET_WM_NAME) is exactly \"Хромулет\"" test "$(window_name "$W")" = "Хромулет"

# Frames: a new picture within the frame interval and a little more.
shots="$ScratchFolder/shots"
mkdir "$shots"
new_picture_since() {
  shoot_window "$W" "$shots/now.png" && picture_part "$shots/now.png" "$shots/now-picture.png" &&
    pixels_differ "$1" "$shots/now-picture.png"
}
shoot_window "$W" "$shots/first.png" && picture_part "$shots/first.png" "$shots/first-picture.png"
check "a new picture comes after the frame interval ($FrameSeconds s)" \
  wait_until $((FrameSeconds * 3 + 2)) new_picture_since "$shots/first-picture.png"

# A click on the picture pauses: the picture holds for several frame intervals.
xdotool mousemove --window "$W" 150 100 click 1
sleep 0.5
shoot_window "$W" "$shots/paused.png" && picture_part "$shots/paused.png" "$shots/paused-picture.png"
sleep $((FrameSeconds * 3))
shoot_window "$W" "$shots/still.png" && picture_part "$shots/still.png" "$shots/still-picture.png"
check "a click pauses: the picture holds for $((FrameSeconds * 3)) s" \
  same_pixels_or_say "$shots/paused-picture.png" "$shots/still-picture.png"

# Another click resumes.
xdotool mousemove --window "$W" 150 100 click 1
check "a second click resumes: a new picture comes" \
  wait_until $((FrameSeconds * 3 + 2)) new_picture_since "$shots/still-picture.png"
keep_shot "$shots/first.png" x11-window.png

# A size the user gives the window stays: the fit to the designed size is
# done once and never undoes it.
xdotool windowsize "$W" 500 400
user_size() { read -r _ _ cw ch < <(client_geometry "$W") && [ "${cw}x${ch}" = "500x400" ]; }
check "the window takes a size the user gives it (500x400)" wait_until "$WaitSeconds" user_size
sleep $((FrameSeconds * 2))
check "and keeps it over the next frames" user_size
