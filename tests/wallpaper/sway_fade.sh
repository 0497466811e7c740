#!/usr/bin/env bash
# chromulet-wallpaper's fade on a headless sway (--fade 20, long enough to
# look at): after SIGUSR1 a screenshot taken while the output fades lies,
# channel by channel, between the old and the new picture, is neither, and
# is exactly their crossfade at one weight; once the fade is over the output
# shows the new picture exactly.
#
# Usage: sway_fade.sh WALLPAPER RENDER PROBE
WALLPAPER=$1 RENDER=$2 PROBE=$3
source "$(dirname "$0")/SwaySupport.sh"
sway_scenario

set_output HEADLESS-1 mode 1280x720 position 0 0 scale 1
set_output HEADLESS-2 mode 1280x720 position 1280 0 scale 1
start_wallpaper --seed 71 --fade 20 --duration 3600
old=$(reference 71 1280x720) new=$(reference 73 1280x720)
wait_shows HEADLESS-1 "$old" || fail_setup "the first picture did not come"
convert "$old" "$References/old.ppm" && convert "$new" "$References/new.ppm" || fail_setup "no PPM references"

kill -USR1 "$WallpaperPid"
fading() { ! shows HEADLESS-1 "$old"; }
wait_until "$ScriptWaitSeconds" fading || fail_setup "HEADLESS-1 never began to change"
grim -t ppm -o HEADLESS-1 "$Shots/fading.ppm" || fail_setup "grim failed"
convert "$Shots/fading.ppm" "$Shots/fading.png"
keep_shot "$Shots/fading.png" wallpaper-fading.png
check "a screenshot while fading lies between seed 71 and seed 73, is neither, and is their blend" \
  "$PROBE" "$References/old.ppm" "$References/new.ppm" "$Shots/fading.ppm"
check "after the fade HEADLESS-1 shows seed 73" wait_shows HEADLESS-1 "$new"
check "after the fade HEADLESS-2 shows seed 74" wait_shows HEADLESS-2 "$(reference 74 1280x720)"
check "SIGTERM ends it" ended_by TERM
