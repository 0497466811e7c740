#!/usr/bin/env bash
# chromulet-wallpaper --span on a headless sway: two outputs side by side at
# scale 1 together show exactly chromulet-render's picture of the layout's
# size, each its part; when an output is added the layout changes, and every
# output shows its part of the next seed's picture over the new layout.
#
# Usage: sway_span.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2
source "$(dirname "$0")/SwaySupport.sh"
sway_scenario

# Every output shows its part of chromulet-render's picture of SEED over the
# layout's bounding box (all outputs at scale 1).
shows_parts() {
  local seed=$1 name x y w h width height
  read -r width height < <(swaymsg -r -t get_outputs |
    jq -r '[.[].rect] | "\(map(.x + .width) | max) \(map(.y + .height) | max)"')
  local whole
  whole=$(reference "$seed" "${width}x${height}")
  while read -r name x y w h; do
    convert "$whole" -crop "${w}x${h}+${x}+${y}" +repage "$References/part-$name.png" &&
      shows "$name" "$References/part-$name.png" || return 1
  done < <(swaymsg -r -t get_outputs | jq -r '.[] | "\(.name) \(.rect.x) \(.rect.y) \(.rect.width) \(.rect.height)"')
}

set_output HEADLESS-1 mode 1280x720 position 0 0 scale 1
set_output HEADLESS-2 mode 1280x720 position 1280 0 scale 1
start_wallpaper --span --seed 61 --fade 0 --duration 3600
check "HEADLESS-1 and HEADLESS-2 show the two halves of seed 61 at 2560x720" \
  wait_until "$ScriptWaitSeconds" shows_parts 61
keep_shot "$Shots/HEADLESS-1.png" wallpaper-span-left.png
keep_shot "$Shots/HEADLESS-2.png" wallpaper-span-right.png

swaymsg create_output >/dev/null || fail_setup "swaymsg create_output failed"
wait_until "$ScriptWaitSeconds" sway_has_outputs 3 || fail_setup "no third output"
echo "layout: $(swaymsg -r -t get_outputs | jq -c '[.[] | [.name, .rect.x, .rect.y, .rect.width, .rect.height]]')"
check "with HEADLESS-3 added, the three show their parts of seed 62 over the new layout" \
  wait_until "$ScriptWaitSeconds" shows_parts 62
keep_shot "$Shots/HEADLESS-3.png" wallpaper-span-added.png
check "SIGTERM ends it" ended_by TERM
