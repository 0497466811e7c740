# Shared by the scenarios of chromulet-wallpaper's X back end (sourced): a
# real X server of the scenario's own, Xvfb of 1600x900 cut into two RandR
# monitors (xrandr --setmonitor), DP-2 on the left and DP-1 on the right, so
# that the order of their names is not the order of their places; a folder
# and a state folder of its own; every process it started ended with it, by
# its process id. It prints what it checked.
#
# The scenario sets Scenario (its name), WALLPAPER, RENDER and PROBE (the
# built programs) before sourcing; start_wallpaper is WallpaperSupport.sh's.
#
# start_display [openbox]: the display and its two monitors, with openbox
#   on it when asked, and the session's bus in the runtime folder; exports
#   DISPLAY, XDG_RUNTIME_DIR and XDG_STATE_HOME.
# render NAME SEED WxH: chromulet-render's picture as NAME.ppm.
# side_by_side NAME LEFT RIGHT: LEFT.ppm and RIGHT.ppm side by side, NAME.ppm.
# root_shows NAME: a screenshot of the root window is exactly NAME.ppm (says
#   why not); root_matches NAME the same, silently; root_differs NAME: it
#   differs from it; wait_root NAME: root_shows, once it comes.
# background_holds NAME: the pixmap named by _XROOTPMAP_ID holds exactly
#   NAME.ppm (says why not).
# expect_root NAME DESCRIPTION: checks that the root shows NAME.ppm in time,
#   and that the background holds it.
# recorded_seed OUTPUT: the seed the output's record names; record_seed
#   OUTPUT SEED: the record names it.
# ends_on_sigterm: SIGTERM ends the program within a second with status 0.
# pixmap_count, retained_pixmaps, client_count: the X server's pixmaps, those
#   of the clients without a window (the kept backgrounds), its clients.
# root_pixmap: what _XROOTPMAP_ID names; next_picture: SIGUSR1, and the next
#   background in place; background_named: the property names a pixmap.
# said TEXT, one_line_saying TEXT, only_said TEXT: what the program said on
#   stderr; runs: the program runs.
# checks_summary: PASS, or how many checks failed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/WallpaperSupport.sh"

readonly Width=1600 Height=900 Half=800

scratch_folder "chromulet-wallpaper-$Scenario"
monitors() { xrandr --listmonitors | tail -n +2 | awk '{ print $2 " " $3 }' | paste -sd, -; }

# -noreset: monitors made by xrandr --setmonitor would go with the server's
# reset when xrandr leaves.
start_display() {
  own_xvfb "Xvfb" -noreset -screen 0 "${Width}x${Height}x24"
  export DISPLAY=$XvfbDisplay
  unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP
  export XDG_RUNTIME_DIR="$ScratchFolder/runtime" XDG_STATE_HOME="$ScratchFolder/state"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  # The session's bus, as a login session has it, for the program's interface.
  start_runtime_bus
  # The left monitor takes the screen's output; the right one has none.
  xrandr --setmonitor DP-2 "$Half/211x$Height/238+0+0" screen >/dev/null &&
    xrandr --setmonitor DP-1 "$Half/211x$Height/238+$Half+0" none >/dev/null ||
    fail_setup "xrandr could not make the two monitors"
  if [ "${1:-}" = openbox ]; then
    openbox --sm-disable >"$ScratchFolder/.openbox.log" 2>&1 &
    StartedPids+=($!)
    wait_until "$ScriptWaitSeconds" window_manager_running || fail_setup "openbox did not start on $DISPLAY"
    echo "display $DISPLAY with openbox, monitors: $(monitors)"
  else
    echo "display $DISPLAY without a window manager, monitors: $(monitors)"
  fi
}

render() {
  "$RENDER" --seed "$2" --size "$3" --out "$ScratchFolder/$1.bmp" >/dev/null &&
    convert "$ScratchFolder/$1.bmp" "$ScratchFolder/$1.ppm"
}
side_by_side() { convert "$ScratchFolder/$2.ppm" "$ScratchFolder/$3.ppm" +append "$ScratchFolder/$1.ppm"; }

shoot_root() { xwd -root -silent | convert xwd:- "$1"; }
root_shows() { shoot_root "$ScratchFolder/root.ppm" && same_pixels_or_say "$ScratchFolder/root.ppm" "$ScratchFolder/$1.ppm"; }
root_matches() { shoot_root "$ScratchFolder/root.ppm" && same_pixels "$ScratchFolder/root.ppm" "$ScratchFolder/$1.ppm"; }
root_differs() { shoot_root "$ScratchFolder/root.ppm" && pixels_differ "$ScratchFolder/root.ppm" "$ScratchFolder/$1.ppm"; }
wait_root() {
  wait_same_pixels "$ScriptWaitSeconds" "$ScratchFolder/root.ppm" "$ScratchFolder/$1.ppm" shoot_root "$ScratchFolder/root.ppm"
}
shoot_background() { "$PROBE" background "$ScratchFolder/background.ppm" >"$ScratchFolder/background.txt"; }
background_holds() {
  shoot_background && same_pixels_or_say "$ScratchFolder/background.ppm" "$ScratchFolder/$1.ppm"
}

expect_root() {
  local failures=$Failures
  check "$2" wait_root "$1"
  [ "$Failures" -eq "$failures" ] || echo "      (stderr: $(cat "$WallpaperLog"))" >&2
  check "the pixmap named by _XROOTPMAP_ID and ESETROOT_PMAP_ID holds the same" background_holds "$1"
}

recorded_seed() {
  sed -n "s/^# chromulet-wallpaper: the picture on $1, .* seed \([0-9]*\).*/\1/p" "$XDG_STATE_HOME/chromulet/$1.sources"
}
record_seed() { grep -Eq "^# chromulet-wallpaper: the picture on $1, .* seed $2(;|\$)" "$XDG_STATE_HOME/chromulet/$1.sources"; }
# Both records name those seeds: DP-1 the first, DP-2 the second.
records_name() { record_seed DP-1 "$1" && record_seed DP-2 "$2"; }

ends_on_sigterm() {
  local status=0
  kill -TERM "$WallpaperPid"
  sleep 1
  if kill -0 "$WallpaperPid" 2>/dev/null; then return 1; fi
  wait "$WallpaperPid" || status=$?
  [ "$status" -eq 0 ]
}

pixmap_count() { xrestop -b -m 1 | awk '$1 == "pixmaps" { total += $3 } END { print total + 0 }'; }
root_pixmap() { xprop -root _XROOTPMAP_ID | awk '{ print $NF }'; }
root_pixmap_is_not() { [ "$(root_pixmap)" != "$1" ]; }
background_named() { [[ "$(root_pixmap)" == 0x* ]]; }
retained_pixmaps() {
  xrestop -b -m 1 | awk '/^[0-9]+ - / { if (windows == 0) total += pixmaps; windows = -1; pixmaps = 0 }
    $1 == "windows" { windows = $3 } $1 == "pixmaps" { pixmaps = $3 }
    END { if (windows == 0) total += pixmaps; print total + 0 }'
}
client_count() { xrestop -b -m 1 | grep -c '^[0-9]* - '; }

next_picture() {
  local before
  before=$(root_pixmap)
  kill -USR1 "$WallpaperPid"
  wait_until "$ScriptWaitSeconds" root_pixmap_is_not "$before"
}

one_line_saying() { [ "$(wc -l <"$WallpaperLog")" -eq 1 ] && grep -q "^chromulet-wallpaper: .*$1" "$WallpaperLog"; }
said() { grep -q "$1" "$WallpaperLog"; }
only_said() { ! grep -qvxF "chromulet-wallpaper: $1" "$WallpaperLog"; }
runs() { ! process_ended "$WallpaperPid"; }
said_nothing() { [ ! -s "$WallpaperLog" ]; }

checks_summary() { [ "$Failures" -eq 0 ] && echo "PASS" || echo "FAILED: $Failures checks"; }
