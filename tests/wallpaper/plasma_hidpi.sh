#!/usr/bin/env bash
# chromulet-wallpaper on KDE Plasma with one output at scale 2 (2560x1440
# pixels): the picture is made at those pixels and shown pixel for pixel.
#
# Usage: plasma_hidpi.sh WALLPAPER RENDER KWIN-SHOT
WALLPAPER=$1 RENDER=$2 SHOT=$3 Scenario=hidpi
source "$(dirname "$0")/PlasmaSupport.sh"

plasma_scenario hidpi
pixels=$((Width * Scale))x$((Height * Scale))
check "a screen at scale $Scale: ${Outputs[0]} names the picture of seed $Seed" run_until 0 "$Seed" --seed "$Seed"
check "it is a PNG of the output's own pixels, $pixels" shown_is_png_of "$pixels"
check "the screen at its own pixels shows exactly chromulet-render --seed $Seed --size $pixels" \
  shows_picture "${Outputs[0]}" "$(expected "$Seed" "$pixels")"
check "SIGTERM ends it with status 0 and nothing on stderr" stopped_silent
