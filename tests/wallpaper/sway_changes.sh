#!/usr/bin/env bash
# chromulet-wallpaper on a headless sway while things change: SIGUSR1 brings
# the next pictures; an output made while it runs (swaymsg create_output)
# gets the next seed's picture at its size; an output whose mode changes
# shows its picture again, same seed, at the new size; SIGTERM ends it
# within a second with status 0; and when the compositor goes away it ends
# with status 1 and one line on stderr.
#
# Usage: sway_changes.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2
source "$(dirname "$0")/SwaySupport.sh"
sway_scenario

# The output's current mode, WxH.
output_size() {
  swaymsg -r -t get_outputs | jq -r --arg name "$1" '.[] | select(.name == $name) | .current_mode |
    "\(.width)x\(.height)"'
}

set_output HEADLESS-1 mode 1280x720 position 0 0 scale 1
set_output HEADLESS-2 mode 1280x720 position 1280 0 scale 1
start_wallpaper --seed 41 --fade 0 --duration 3600
wait_shows HEADLESS-1 "$(reference 41 1280x720)" && wait_shows HEADLESS-2 "$(reference 42 1280x720)" ||
  fail_setup "the first pictures did not come"

kill -USR1 "$WallpaperPid"
check "after SIGUSR1 HEADLESS-1 shows seed 43" wait_shows HEADLESS-1 "$(reference 43 1280x720)"
check "after SIGUSR1 HEADLESS-2 shows seed 44" wait_shows HEADLESS-2 "$(reference 44 1280x720)"

swaymsg create_output >/dev/null || fail_setup "swaymsg create_output failed"
wait_until "$ScriptWaitSeconds" sway_has_outputs 3 || fail_setup "no third output"
size=$(output_size HEADLESS-3)
check "the new output HEADLESS-3 shows seed 45 at its $size" wait_shows HEADLESS-3 "$(reference 45 "$size")"
keep_shot "$Shots/HEADLESS-3.png" wallpaper-new-output.png
check "HEADLESS-1 kept its picture" shows HEADLESS-1 "$(reference 43 1280x720)"

# Room for the larger HEADLESS-1 first: outputs that overlap show each
# other's parts.
set_output HEADLESS-3 position 3200 0
set_output HEADLESS-2 position 1920 0
set_output HEADLESS-1 mode 1920x1080
check "HEADLESS-1 at its new mode 1920x1080 shows seed 43 again at that size" \
  wait_shows HEADLESS-1 "$(reference 43 1920x1080)"
keep_shot "$Shots/HEADLESS-1.png" wallpaper-new-mode.png
check "SIGTERM ends it within a second, status 0" ended_by TERM
check "it said nothing on stderr" test ! -s "$WallpaperLog"

start_wallpaper --seed 51 --fade 0
wait_shows HEADLESS-2 "$(reference 52 1280x720)" || fail_setup "the pictures did not come"
kill "$SwayPid"
wait "$SwayPid" 2>/dev/null
ended_with_display() {
  local status=0
  wait_until "$ScriptWaitSeconds" sh -c "! kill -0 $WallpaperPid 2>/dev/null"
  wait "$WallpaperPid" || status=$?
  echo "status $status, stderr: $(cat "$WallpaperLog")"
  [ "$status" -eq 1 ] && [ "$(wc -l <"$WallpaperLog")" -eq 1 ] &&
    grep -q '^chromulet-wallpaper: lost the Wayland display (WAYLAND_DISPLAY=' "$WallpaperLog"
}
check "with sway gone it ends with status 1 and one line naming the display" ended_with_display
