#!/usr/bin/env bash
# chromulet-wallpaper's X back end with a monitor no picture fits (20000
# pixels wide): black there and one line; the other monitor goes on with its
# pictures; back at a size that fits, it gets the next picture.
#
# Usage: x11_nopicture.sh WALLPAPER RENDER PROBE
WALLPAPER=$1 RENDER=$2 PROBE=$3 Scenario=nopicture
source "$(dirname "$0")/RootWindowSupport.sh"

start_display
render right1 900 "${Half}x$Height" && render left1 901 "${Half}x$Height" && side_by_side first left1 right1
start_wallpaper --seed 900 --fade 0 --duration 3600
expect_root first "the first pictures (seeds 900 and 901)"

convert -size "${Half}x$Height" xc:black "$ScratchFolder/black.ppm"
side_by_side unfit left1 black
"$PROBE" monitor DP-1 "20000x$Height+$Half+0"
echo "monitors: $(monitors)"
expect_root unfit "DP-1 of 20000x$Height pixels shows no picture: black; DP-2 keeps seed 901"
check "one line says DP-1 gets none" wait_until "$ScriptWaitSeconds" said "monitor DP-1 is 20000x$Height pixels"

render left2 902 "${Half}x$Height" && side_by_side unfit2 left2 black
kill -USR1 "$WallpaperPid"
expect_root unfit2 "after SIGUSR1: DP-2 shows the next seed, 902; DP-1 stays black"
check "DP-2's record names seed 902" record_seed DP-2 902

render right3 903 "${Half}x$Height" && side_by_side back left2 right3
"$PROBE" monitor DP-1 "${Half}x$Height+$Half+0"
echo "monitors: $(monitors)"
expect_root back "DP-1 back at ${Half}x$Height: the next picture, seed 903"
check "it runs on" runs
check "one line on stderr in all, naming DP-1 and its size ($(cat "$WallpaperLog"))" \
  one_line_saying "monitor DP-1 is 20000x$Height pixels, which no picture fits"
checks_summary
