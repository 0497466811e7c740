#!/usr/bin/env bash
# chromulet-wallpaper's X back end and the X server's pixmaps: the background
# another program kept is freed at the first picture; after ten pictures
# (SIGUSR1, --fade 0) the server holds one pixmap, kept after the program
# ends, which the next program that sets a background frees.
#
# Usage: x11_pixmaps.sh WALLPAPER RENDER PROBE
WALLPAPER=$1 RENDER=$2 PROBE=$3 Scenario=pixmaps
source "$(dirname "$0")/RootWindowSupport.sh"

start_display
before=$("$PROBE" set-background 0x336699)
check "another program's background, kept after it ended: one pixmap (xrestop: $(pixmap_count))" \
  test "$(pixmap_count)" -eq 1
start_wallpaper --seed 300 --fade 0 --duration 3600
wait_until "$ScriptWaitSeconds" root_pixmap_is_not "$before" || fail_setup "no background came"
check "the first pictures free it: still one pixmap (xrestop: $(pixmap_count))" test "$(pixmap_count)" -eq 1
for picture in $(seq 10); do
  next_picture || {
    check "picture $picture came" false
    break
  }
done
render right11 320 "${Half}x$Height" && render left11 321 "${Half}x$Height" && side_by_side eleventh left11 right11
expect_root eleventh "after ten times SIGUSR1 the eleventh pictures (seeds 320 and 321)"
check "the server holds one pixmap (xrestop: $(pixmap_count))" test "$(pixmap_count)" -eq 1
check "SIGTERM ends it within a second with exit status 0" ends_on_sigterm
check "the picture stays on the root window" root_shows eleventh
check "and in the pixmap of _XROOTPMAP_ID" background_holds eleventh
check "which the server keeps, the one pixmap it holds (xrestop: $(pixmap_count))" test "$(pixmap_count)" -eq 1
ours=$(root_pixmap)
"$PROBE" set-background 0x993366 >/dev/null
# One pixmap, and it is not ours.
freed_ours() { test "$(pixmap_count)" -eq 1 && root_pixmap_is_not "$ours"; }
check "the next program that sets a background frees it (xrestop: $(pixmap_count), $ours gone)" freed_ours
checks_summary
