#!/usr/bin/env bash
# chromulet-wallpaper on KDE Plasma with plasmashell on an X display (Xvfb,
# one screen, no KWin): the picture has the X screen's size and shows on the
# root window, read back with ImageMagick's import.
#
# Usage: plasma_x11.sh WALLPAPER RENDER KWIN-SHOT
WALLPAPER=$1 RENDER=$2 SHOT=$3 Scenario=x11
source "$(dirname "$0")/PlasmaSupport.sh"

shoot_x_screen() { import -display "$DISPLAY" -window root "$ScratchFolder/shot.ppm" 2>"$ScratchFolder/shot.err"; }

plasma_scenario x11
check "a KDE session on X: screen 0 names the picture of seed $Seed" run_until 0 "$Seed" --seed "$Seed"
check "it is a PNG of the X screen's size, ${Width}x$Height" shown_is_png_of "${Width}x$Height"
check "the X screen shows exactly chromulet-render --seed $Seed --size ${Width}x$Height" \
  wait_same_pixels "$ScriptWaitSeconds" "$ScratchFolder/shot.ppm" "$(expected "$Seed" ${Width}x$Height)" shoot_x_screen
check "SIGTERM ends it with status 0 and nothing on stderr" stopped_silent
