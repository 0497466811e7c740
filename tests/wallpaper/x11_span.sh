#!/usr/bin/env bash
# chromulet-wallpaper's X back end with --span: one picture over both
# monitors, exactly chromulet-render's of the whole screen; after SIGUSR1 the
# next seed's, over the whole screen too.
#
# Usage: x11_span.sh WALLPAPER RENDER PROBE
WALLPAPER=$1 RENDER=$2 PROBE=$3 Scenario=span
source "$(dirname "$0")/RootWindowSupport.sh"

start_display
render whole 200 "${Width}x$Height"
start_wallpaper --span --seed 200 --fade 0 --duration 3600
expect_root whole "--span: both monitors together show chromulet-render --seed 200 --size ${Width}x$Height"
check "each monitor's record names the one seed" records_name 200 200
render whole2 201 "${Width}x$Height"
kill -USR1 "$WallpaperPid"
expect_root whole2 "after SIGUSR1: the next seed over the whole screen"
check "SIGTERM ends it within a second with exit status 0" ends_on_sigterm
checks_summary
