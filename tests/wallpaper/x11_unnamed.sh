#!/usr/bin/env bash
# chromulet-wallpaper's X back end when another program removes both
# properties (_XROOTPMAP_ID, ESETROOT_PMAP_ID) before each of twenty pictures
# (SIGUSR1, --fade 0): the server holds one pixmap and as many clients as at
# the first.
#
# Usage: x11_unnamed.sh WALLPAPER RENDER PROBE
WALLPAPER=$1 RENDER=$2 PROBE=$3 Scenario=unnamed
source "$(dirname "$0")/RootWindowSupport.sh"

start_display
start_wallpaper --seed 800 --fade 0 --duration 3600
wait_until "$ScriptWaitSeconds" background_named || fail_setup "no background came"
clients=$(client_count)
check "the first pictures: one pixmap (xrestop: $(pixmap_count)), $clients clients" test "$(pixmap_count)" -eq 1
for picture in $(seq 20); do
  xprop -root -remove _XROOTPMAP_ID -remove ESETROOT_PMAP_ID
  kill -USR1 "$WallpaperPid"
  wait_until "$ScriptWaitSeconds" background_named || {
    check "picture $picture came" false
    break
  }
done
check "the properties removed before each of twenty pictures: the server holds one pixmap (xrestop: $(pixmap_count))" \
  test "$(pixmap_count)" -eq 1
check "and as many clients as at the first (xrestop: $(client_count))" test "$(client_count)" -eq "$clients"
render right21 840 "${Half}x$Height" && render left21 841 "${Half}x$Height" && side_by_side last left21 right21
expect_root last "the twenty-first pictures (seeds 840 and 841)"
checks_summary
