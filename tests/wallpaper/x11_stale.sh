#!/usr/bin/env bash
# chromulet-wallpaper's X back end and properties that name another
# program's window (xlogo) rather than a background: ESETROOT_PMAP_ID alone at
# the start, both, and ESETROOT_PMAP_ID beside ours; the pictures come and
# every xlogo lives on with its window, while the server holds one pixmap of
# ours.
#
# Usage: x11_stale.sh WALLPAPER RENDER PROBE
WALLPAPER=$1 RENDER=$2 PROBE=$3 Scenario=stale
source "$(dirname "$0")/RootWindowSupport.sh"

# start_xlogo TITLE: an xlogo of the scenario's, its process in XlogoPid and
# its window in XlogoWindow. The window lies beyond the screen, so that the
# root's screenshots show the background alone.
start_xlogo() {
  xlogo -title "$1" -geometry "100x100+$((Width + 100))+0" 2>"$ScratchFolder/.xlogo-$1.log" &
  XlogoPid=$!
  StartedPids+=("$XlogoPid")
  wait_until "$ScriptWaitSeconds" window_named "$1" || fail_setup "xlogo $1 gave no window"
  XlogoWindow=$(xwininfo -name "$1" | awk '/Window id:/ { print $4 }')
}
window_named() { xwininfo -name "$1" >/dev/null 2>&1; }
# xlogo_lives PID WINDOW: the process runs and its window is there.
xlogo_lives() { ! process_ended "$1" && xwininfo -id "$2" >/dev/null 2>&1; }
two_pictures() { next_picture && next_picture; }

start_display
start_xlogo logo-a
pidA=$XlogoPid windowA=$XlogoWindow
start_xlogo logo-b
pidB=$XlogoPid windowB=$XlogoWindow
start_xlogo logo-c
pidC=$XlogoPid windowC=$XlogoWindow
echo "xlogo windows $windowA, $windowB, $windowC"

# At the start: ESETROOT_PMAP_ID names xlogo A's window, _XROOTPMAP_ID nothing.
"$PROBE" name-pixmap ESETROOT_PMAP_ID "$windowA"
start_wallpaper --seed 700 --fade 0 --duration 3600
wait_until "$ScriptWaitSeconds" background_named || fail_setup "no background came"
check "two pictures more after SIGUSR1" two_pictures
check "ESETROOT_PMAP_ID alone named xlogo A's window: it runs on, its window there" xlogo_lives "$pidA" "$windowA"

# Both properties name xlogo B's window: a window is never a background.
"$PROBE" name-pixmap _XROOTPMAP_ID "$windowB"
"$PROBE" name-pixmap ESETROOT_PMAP_ID "$windowB"
check "two pictures more after SIGUSR1" two_pictures
check "both properties named xlogo B's window: it runs on, its window there" xlogo_lives "$pidB" "$windowB"
check "our pixmap before was freed all the same: one kept (xrestop: $(retained_pixmaps))" \
  test "$(retained_pixmaps)" -eq 1

# _XROOTPMAP_ID names ours, ESETROOT_PMAP_ID xlogo C's window.
"$PROBE" name-pixmap ESETROOT_PMAP_ID "$windowC"
check "two pictures more after SIGUSR1" two_pictures
check "ESETROOT_PMAP_ID named xlogo C's window beside ours: it runs on, its window there" \
  xlogo_lives "$pidC" "$windowC"
check "the server holds one pixmap of ours (xrestop: $(retained_pixmaps))" test "$(retained_pixmaps)" -eq 1
render right7 712 "${Half}x$Height" && render left7 713 "${Half}x$Height" && side_by_side seventh left7 right7
expect_root seventh "the seventh pictures (seeds 712 and 713)"
check "nothing on stderr" said_nothing
checks_summary
