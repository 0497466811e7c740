#!/usr/bin/env bash
# chromulet-wallpaper's X back end, one picture per monitor: exactly
# chromulet-render's with seeds N and N+1 in the order of the monitors'
# names, on the root window and in the pixmap named by _XROOTPMAP_ID; the
# next ones after SIGUSR1 (a fade of 1 s); a monitor that changes size gets
# its picture again at the new size, one that appears the next picture, one
# that goes leaves black; SIGTERM ends it with status 0 within a second and
# the picture stays. With "openbox", the same under openbox.
#
# Usage: x11_monitors.sh WALLPAPER RENDER PROBE [openbox]
WALLPAPER=$1 RENDER=$2 PROBE=$3 Scenario=monitors${4:+-$4}
source "$(dirname "$0")/RootWindowSupport.sh"

start_display "${4:-}"
render right1 100 "${Half}x$Height" && render left1 101 "${Half}x$Height" && side_by_side first left1 right1
start_wallpaper --seed 100 --fade 1 --duration 3600
expect_root first "DP-1 shows seed 100 and DP-2 seed 101, each chromulet-render's at ${Half}x$Height"
check "the record of each monitor names its seed" records_name 100 101

render right2 102 "${Half}x$Height" && render left2 103 "${Half}x$Height" && side_by_side second left2 right2
kill -USR1 "$WallpaperPid"
expect_root second "after SIGUSR1 and a fade of 1 s: DP-1 shows seed 102 and DP-2 seed 103"
check "the records follow" records_name 102 103

render right2-short 102 "${Half}x450"
convert "$ScratchFolder/right2-short.ppm" -background black -gravity north -extent "${Half}x$Height" \
  "$ScratchFolder/right-short.ppm"
side_by_side resized left2 right-short
"$PROBE" monitor DP-1 "${Half}x450+$Half+0"
echo "monitors: $(monitors)"
expect_root resized "DP-1 cut to ${Half}x450: its picture (seed 102) again at that size, black below"

render right3 104 "${Half}x450"
convert "$ScratchFolder/right2-short.ppm" "$ScratchFolder/right3.ppm" -append "$ScratchFolder/right-two.ppm"
side_by_side appeared left2 right-two
"$PROBE" monitor DP-3 "${Half}x450+$Half+450"
echo "monitors: $(monitors)"
expect_root appeared "DP-3 appears below it: the next picture, seed 104"
check "DP-3's record names seed 104" record_seed DP-3 104

"$PROBE" monitor DP-3 none
echo "monitors: $(monitors)"
expect_root resized "DP-3 goes: black where it was"

check "SIGTERM ends it within a second with exit status 0" ends_on_sigterm
check "the picture stays on the root window" root_shows resized
check "and in the pixmap of _XROOTPMAP_ID" background_holds resized
check "nothing on stderr" said_nothing
checks_summary
