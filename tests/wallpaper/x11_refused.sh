#!/usr/bin/env bash
# chromulet-wallpaper's X back end refusing: without a display, with a
# display that is not there, and losing its display: status 1 and one line.
#
# Usage: x11_refused.sh WALLPAPER RENDER PROBE
WALLPAPER=$1 RENDER=$2 PROBE=$3 Scenario=refused
source "$(dirname "$0")/RootWindowSupport.sh"

# Exit status 1 and one line on stderr, naming the program and $2.
refused() {
  local what=$1 says=$2 status=0
  shift 2
  "$@" >"$ScratchFolder/refused.out" 2>"$ScratchFolder/refused.err" || status=$?
  echo "      ($what: $(cat "$ScratchFolder/refused.err"))"
  [ "$status" -eq 1 ] && [ "$(wc -l <"$ScratchFolder/refused.err")" -eq 1 ] &&
    grep -q "^chromulet-wallpaper: .*$says" "$ScratchFolder/refused.err"
}
check "without DISPLAY: status 1, one line naming DISPLAY" \
  refused "no display" DISPLAY env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CURRENT_DESKTOP "$WALLPAPER"
check "a DISPLAY with no server: status 1, one line naming DISPLAY" \
  refused "no server" 'DISPLAY' env -u WAYLAND_DISPLAY -u XDG_CURRENT_DESKTOP DISPLAY=:7999 "$WALLPAPER"
start_display
start_wallpaper --seed 500 --duration 3600
render right1 500 "${Half}x$Height" && render left1 501 "${Half}x$Height" && side_by_side first left1 right1
check "the first pictures" wait_root first
kill "$XvfbPid"
wait "$XvfbPid" 2>/dev/null || true
wallpaper_ended() { ! kill -0 "$WallpaperPid" 2>/dev/null; }
lost() {
  local status=0
  wait_until "$ScriptWaitSeconds" wallpaper_ended || return 1
  wait "$WallpaperPid" || status=$?
  echo "      (display lost: $(cat "$WallpaperLog"))"
  [ "$status" -eq 1 ] && [ "$(wc -l <"$WallpaperLog")" -eq 1 ] &&
    grep -q "^chromulet-wallpaper: lost the X display" "$WallpaperLog"
}
check "its display lost: it ends, status 1, one line saying so" lost
checks_summary
