#!/usr/bin/env bash
# chromulet-wallpaper's X back end with a monitor whose fade would keep more
# than 256 MiB (8192x4097, two frames): it gets its next picture at once,
# while the other one fades (--fade 60).
#
# Usage: x11_cutin.sh WALLPAPER RENDER PROBE
WALLPAPER=$1 RENDER=$2 PROBE=$3 Scenario=cutin
source "$(dirname "$0")/RootWindowSupport.sh"

readonly BigSize=8192x4097
start_display
"$PROBE" monitor DP-1 "$BigSize+$Half+0"
echo "monitors: $(monitors)"
# DP-1 shows the top left of its picture; the rest lies beyond the screen.
crop() { convert "$ScratchFolder/$1.ppm" -crop "${Half}x$Height+0+0" +repage "$ScratchFolder/$2.ppm"; }
render right1-big 1000 "$BigSize" && crop right1-big right1 && render left1 1001 "${Half}x$Height" &&
  side_by_side first left1 right1
render right2-big 1002 "$BigSize" && crop right2-big right2 && render left2 1003 "${Half}x$Height" &&
  side_by_side cut left1 right2
start_wallpaper --seed 1000 --fade 60 --duration 3600
expect_root first "the first pictures: DP-1 seed 1000 at $BigSize, DP-2 seed 1001"
kill -USR1 "$WallpaperPid"
# half LEFT|RIGHT NAME: that half of a root screenshot as NAME.ppm.
half() {
  local x=0
  [ "$1" = left ] || x=$Half
  shoot_root "$ScratchFolder/root.ppm" &&
    convert "$ScratchFolder/root.ppm" -crop "${Half}x$Height+$x+0" +repage "$ScratchFolder/$2.ppm"
}
right_half_shows() { half right root-right && same_pixels_or_say "$ScratchFolder/root-right.ppm" "$ScratchFolder/$1.ppm"; }
right_half_comes() {
  wait_same_pixels "$ScriptWaitSeconds" "$ScratchFolder/root-right.ppm" "$ScratchFolder/$1.ppm" half right root-right
}
left_half_fades() {
  half left root-left &&
    "$PROBE" between "$ScratchFolder/left1.ppm" "$ScratchFolder/left2.ppm" "$ScratchFolder/root-left.ppm" >/dev/null
}
check "after SIGUSR1 (a fade of 60 s): DP-1 shows seed 1002 at once" right_half_comes right2
check "the background holds it beside DP-2's picture before" background_holds cut
check "while DP-2 fades: its half lies between seeds 1001 and 1003" \
  wait_until "$ScriptWaitSeconds" left_half_fades
check "and DP-1 still shows seed 1002" right_half_shows right2
check "nothing on stderr" said_nothing
checks_summary
