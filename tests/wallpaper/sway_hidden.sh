#!/usr/bin/env bash
# chromulet-wallpaper costs nothing where its picture is not seen: with a
# full-screen window (weston-flower) over each output, SIGUSR1 asks each
# output's surface for one frame callback, and then, while the next pictures
# are due, the program gets no frame callback (read from its WAYLAND_DEBUG
# log) and does not run at all (its threads' run counts in /proc). Once the
# windows go the outputs fade to their next pictures; afterwards, between
# pictures, it asks for no frame callback and does not run either.
#
# Usage: sway_hidden.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2
source "$(dirname "$0")/SwaySupport.sh"
sway_scenario
readonly LookSeconds=3

# WAYLAND_DEBUG names an object NAME@ID up to libwayland 1.22 and NAME#ID
# from 1.23 on (which also writes the queue's name before the arrow).

# The wl_surface (its number) of the layer surface on output $1.
output_surface() {
  local output
  output=$(grep -o "wl_output[@#][0-9]*\.name(\"$1\")" "$WallpaperLog" | head -n1 | sed 's/wl_output[@#]\([0-9]*\).*/\1/')
  [ -n "$output" ] || return 1
  grep -o "get_layer_surface(new id zwlr_layer_surface_v1[@#][0-9]*, wl_surface[@#][0-9]*, wl_output[@#]$output," \
    "$WallpaperLog" | head -n1 | sed 's/.*wl_surface[@#]\([0-9]*\),.*/\1/'
}

# The frame callbacks surface $1 asked for since line $2 of the log, and how
# many of them were answered: "ASKED DONE".
frame_callbacks() {
  tail -n +"$2" "$WallpaperLog" | awk -v asking="-> wl_surface[@#]$1[.]frame[(]" '
    $0 ~ asking { match($0, /wl_callback[@#][0-9]+/); mine[substr($0, RSTART + 12, RLENGTH - 12)] = 1; asked++; next }
    /wl_callback[@#][0-9]+\.done\(/ {
      match($0, /wl_callback[@#][0-9]+/); id = substr($0, RSTART + 12, RLENGTH - 12)
      if (id in mine) { done++; delete mine[id] }
    }
    END { print asked + 0, done + 0 }'
}

program_runs() { process_runs "$WallpaperPid"; }

# Not run at all over LookSeconds: the same run count and time before and after.
sleeps_throughout() {
  local before after
  before=$(program_runs)
  sleep "$LookSeconds"
  after=$(program_runs)
  echo "runs and nanoseconds: $before before, $after after $LookSeconds s"
  [ "$before" = "$after" ]
}

full_screen_window_on() {
  local output=$1 pid
  swaymsg focus output "$output" >/dev/null || fail_setup "cannot focus $output"
  "${AsSwayUser[@]}" weston-flower >"$ScratchFolder/.flower-$output.log" 2>&1 &
  pid=$!
  StartedPids+=("$pid")
  FlowerPids+=("$pid")
  window_of() { [ "$(swaymsg -r -t get_tree | jq --argjson pid "$1" '[.. | objects | select(.pid? == $pid)] | length')" -gt 0 ]; }
  wait_until "$ScriptWaitSeconds" window_of "$pid" || fail_setup "weston-flower made no window on $output"
  swaymsg "[pid=$pid] fullscreen enable" >/dev/null || fail_setup "cannot make weston-flower full screen"
}

set_output HEADLESS-1 mode 1280x720 position 0 0 scale 1
set_output HEADLESS-2 mode 1280x720 position 1280 0 scale 1
WAYLAND_DEBUG=client start_wallpaper --seed 81 --fade 2 --duration 3600
wait_shows HEADLESS-1 "$(reference 81 1280x720)" && wait_shows HEADLESS-2 "$(reference 82 1280x720)" ||
  fail_setup "the first pictures did not come"
surface1=$(output_surface HEADLESS-1) && surface2=$(output_surface HEADLESS-2) ||
  fail_setup "no layer surfaces in the program's log"

FlowerPids=()
full_screen_window_on HEADLESS-1
full_screen_window_on HEADLESS-2
covered() { ! shows HEADLESS-1 "$(reference 81 1280x720)" && ! shows HEADLESS-2 "$(reference 82 1280x720)"; }
wait_until "$ScriptWaitSeconds" covered || fail_setup "the full-screen windows do not cover the outputs"
keep_shot "$Shots/HEADLESS-1.png" wallpaper-covered.png

mark=$(($(wc -l <"$WallpaperLog") + 1))
kill -USR1 "$WallpaperPid"
asked_both() {
  [ "$(frame_callbacks "$surface1" "$mark" | cut -d' ' -f1)" -ge 1 ] &&
    [ "$(frame_callbacks "$surface2" "$mark" | cut -d' ' -f1)" -ge 1 ]
}
wait_until "$ScriptWaitSeconds" asked_both || fail_setup "the program asked for no frame callback after SIGUSR1"
check "covered, with the next pictures due, the program does not run for $LookSeconds s" sleeps_throughout
echo "frame callbacks asked and answered since SIGUSR1: HEADLESS-1 $(frame_callbacks "$surface1" "$mark")," \
  "HEADLESS-2 $(frame_callbacks "$surface2" "$mark")"
check "HEADLESS-1's surface asked for one frame callback and got none" \
  test "$(frame_callbacks "$surface1" "$mark")" = "1 0"
check "HEADLESS-2's surface asked for one frame callback and got none" \
  test "$(frame_callbacks "$surface2" "$mark")" = "1 0"

for pid in "${FlowerPids[@]}"; do kill "$pid" && wait "$pid" 2>/dev/null; done
check "uncovered, HEADLESS-1 fades to seed 83" wait_shows HEADLESS-1 "$(reference 83 1280x720)"
check "uncovered, HEADLESS-2 fades to seed 84" wait_shows HEADLESS-2 "$(reference 84 1280x720)"
mark=$(($(wc -l <"$WallpaperLog") + 1))
check "between pictures the program does not run for $LookSeconds s" sleeps_throughout
check "and asks for no frame callback" \
  test "$(frame_callbacks "$surface1" "$mark") $(frame_callbacks "$surface2" "$mark")" = "0 0 0 0"
check "SIGTERM ends it" ended_by TERM
