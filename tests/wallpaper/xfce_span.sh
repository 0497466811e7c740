#!/usr/bin/env bash
# chromulet-wallpaper on XFCE's own desktop with --span: from xfdesktop's own
# backdrop to --span, ten times (--restore and xfdesktop started again in
# between): each monitor shows its part of the layout's render, image style 6
# (spanning) on both.
#
# Usage: xfce_span.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2 Scenario=span
source "$(dirname "$0")/XfceSupport.sh"

spanning_one_picture() { # MONITOR
  [ "$(property "$(key "$1" 0 image-style)")" = 6 ] &&
    [ "$(property "$(key "$1" 0 last-image)")" = "$(property "$(key DUMMY0 0 last-image)")" ]
}

# From xfdesktop's own backdrop to spanning, ten times, xfdesktop started
# afresh each time on the settings --restore left: xfdesktop 4.20 redraws
# each monitor from its own settings as they change, and a monitor switched
# to spanning before the picture came to every other one could keep its
# own backdrop.
for round in $(seq 10); do
  start_xfdesktop
  seed=$((Seed + 10 * round))
  start_wallpaper --seed $seed --span --duration 600
  wait_until "$ScriptWaitSeconds" named_from 3 $seed || fail_setup "no picture was named"
  # Each monitor shows its part of the layout; the layout's corner that no
  # monitor shows is no one's (xfdesktop 4.18 draws it too, 4.20 leaves it).
  for monitor in "${Monitors[@]}"; do
    read -r x y w h <<<"${Area[$monitor]}"
    convert "$(expected $seed 640x300)" -crop "${w}x$h+$x+$y" +repage "$ScratchFolder/expected-$monitor.bmp"
    check "round $round: $monitor shows exactly its part of chromulet-render --seed $seed --size 640x300" \
      shows "$x" "$y" "$w" "$h" "$ScratchFolder/expected-$monitor.bmp"
  done
  for monitor in "${Monitors[@]}"; do
    check "round $round: $monitor has image style 6 (spanning), naming the one picture" \
      spanning_one_picture "$monitor"
  done
  check "round $round: SIGTERM ends it with status 0 and nothing said" stopped_silent
  "$WALLPAPER" --restore >/dev/null || fail_setup "--restore failed"
  kill "$XfdesktopPid" && wait "$XfdesktopPid" 2>/dev/null || true
done
