#!/usr/bin/env bash
# chromulet-wallpaper --span on KDE Plasma: both screens together show
# exactly chromulet-render --seed S --size 2560x720, each its own part from a
# file of its own; SIGUSR1 brings the next layout picture; the parts shown
# and the ones before them are the only pictures left.
#
# Usage: plasma_span.sh WALLPAPER RENDER KWIN-SHOT
WALLPAPER=$1 RENDER=$2 SHOT=$3 Scenario=span
source "$(dirname "$0")/PlasmaSupport.sh"

other_part_own_file() { shows_seed 1 "$Seed" && [ "$(shown_file 0)" != "$(shown_file 1)" ]; }
parts_of_size() {
  [ "$(identify -format "%m %wx%h;" "$(shown_file 0)" "$(shown_file 1)")" = "PNG ${Width}x$Height;PNG ${Width}x$Height;" ]
}
next_layout_picture() {
  wait_until "$ScriptWaitSeconds" shows_seed 0 $((Seed + 1)) && shows_seed 1 $((Seed + 1)) &&
    shows_picture area "$(expected $((Seed + 1)) $((2 * Width))x$Height)" 0 0 $((2 * Width)) "$Height"
}
only_parts_left() { [ "$(left_pictures | wc -l)" -eq 4 ] && [ "$(left_pictures | grep -c -- "-$Seed.png\$")" -eq 2 ]; }

plasma_scenario
check "--span: ${Outputs[0]} names a picture of seed $Seed" run_until 0 "$Seed" --seed "$Seed" --span
check "and ${Outputs[1]} its other part, from a file of its own" other_part_own_file
layout=$(expected "$Seed" $((2 * Width))x$Height)
check "both screens together show exactly chromulet-render --seed $Seed --size $((2 * Width))x$Height" \
  shows_picture area "$layout" 0 0 $((2 * Width)) "$Height"
check "each part is a PNG of ${Width}x$Height" parts_of_size
kill -USR1 "$WallpaperPid"
check "SIGUSR1: the next layout picture, seed $((Seed + 1)), on both screens" next_layout_picture
check "SIGTERM ends it with status 0 and nothing on stderr" stopped_silent
check "the parts shown and the ones before them are the only pictures left" only_parts_left
