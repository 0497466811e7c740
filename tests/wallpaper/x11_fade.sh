#!/usr/bin/env bash
# chromulet-wallpaper's X back end fading: a frame of a long fade lies
# channel by channel between the old and the new picture while the
# background keeps the old; SIGTERM ends the fade on the new picture, which
# stays.
#
# Usage: x11_fade.sh WALLPAPER RENDER PROBE
WALLPAPER=$1 RENDER=$2 PROBE=$3 Scenario=fade
source "$(dirname "$0")/RootWindowSupport.sh"

start_display
render right1 400 "${Half}x$Height" && render left1 401 "${Half}x$Height" && side_by_side first left1 right1
render right2 402 "${Half}x$Height" && render left2 403 "${Half}x$Height" && side_by_side second left2 right2
start_wallpaper --seed 400 --fade 60 --duration 3600
expect_root first "the first pictures (seeds 400 and 401)"
kill -USR1 "$WallpaperPid"
check "a fade of 60 s begins" wait_until "$ScriptWaitSeconds" root_differs first
shoot_root "$ScratchFolder/fading.ppm"
check "a screenshot lies channel by channel between the old and the new pictures" \
  "$PROBE" between "$ScratchFolder/first.ppm" "$ScratchFolder/second.ppm" "$ScratchFolder/fading.ppm"
check "the background keeps the old pictures meanwhile" background_holds first
check "SIGTERM ends it within a second with exit status 0" ends_on_sigterm
check "the fade ended on the new pictures, on the root window" root_shows second
check "and in the pixmap of _XROOTPMAP_ID" background_holds second
checks_summary
