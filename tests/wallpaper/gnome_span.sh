#!/usr/bin/env bash
# chromulet-wallpaper's pictures on a real GNOME Shell with monitors 1280x720
# and 640x480 side by side as Mutter lays them out, --span: one picture of the
# layout's bounding box, each monitor showing its part of it 1:1 (a seed
# whose glows reach both). Then the extension enabled while the shell runs,
# as a user would, and the program started again: the same layout through
# it, exact, and the settings the program had written before given back to
# the user.
#
# Usage: gnome_span.sh WALLPAPER RENDER SCREENSHOT
WALLPAPER=$1 RENDER=$2 SCREENSHOT=$3 Scenario=span Seed=42
source "$(dirname "$0")/GnomeShellSupport.sh"

spanned() { [ "$(gsettings get org.gnome.desktop.background picture-options)" = "'spanned'" ]; }

start_gnome_shell 1280x720 640x480
mutter_layout
turned_off_by_the_user
start_named --span
check "the monitors came from Mutter's DisplayConfig: nothing on stderr" said_nothing
check "picture-options is spanned" spanned
check "the picture is a PNG of the layout's bounding box, $size" shown_is_png_of "$size"
seed=$(seed_of "$shown")
for area in "${areas[@]}"; do
  read -r connector x y w h <<<"$area"
  convert "$(expected "$seed" "$size")" -crop "${w}x$h+$x+$y" +repage "$ScratchFolder/expected-$connector.bmp"
  check "$connector (${w}x$h at $x,$y) shows exactly its part of chromulet-render --seed $seed --size $size" \
    shows_in_time "$ScratchFolder/expected-$connector.bmp" "$x" "$y" "$w" "$h"
done
check "SIGTERM ends chromulet-wallpaper with status 0" stop_wallpaper

# The extension enabled while the shell runs: the same layout through it,
# and the settings written before given back.
check "the settings name our picture before the extension runs" names_a_picture_of_ours
enable_ours
start_through_extension 142 --span
for area in "${areas[@]}"; do
  read -r connector x y w h <<<"$area"
  convert "$(expected 142 "$size")" -crop "${w}x$h+$x+$y" +repage "$ScratchFolder/expected-142-$connector.bmp"
  check "through the extension $connector shows exactly its part of chromulet-render --seed 142 --size $size" \
    shows_in_time "$ScratchFolder/expected-142-$connector.bmp" "$x" "$y" "$w" "$h"
done
check "the user's own background settings are given back, and the record is gone" settings_are_the_users
check "which the program says on its standard output" \
  grep -q "put back GNOME's background settings" "$ScratchFolder/wallpaper.out"
check "and nothing on stderr" said_nothing
check "SIGTERM ends chromulet-wallpaper with status 0" stop_wallpaper
