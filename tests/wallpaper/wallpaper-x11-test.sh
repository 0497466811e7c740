#!/usr/bin/env bash
# chromulet-wallpaper on a real X server: Xvfb of 1600x900 cut into two RandR
# monitors (xrandr --setmonitor), DP-2 on the left and DP-1 on the right, so
# that the order of their names is not the order of their places. Each
# scenario has a display, a folder and a state folder of its own, and ends
# what it started. It prints what it checked.
#
#   monitors [openbox]  one picture per monitor, exactly chromulet-render's
#                       with seeds N and N+1 in the order of the monitors'
#                       names, on the root window and in the pixmap named by
#                       _XROOTPMAP_ID; the next ones after SIGUSR1 (a fade
#                       of 1 s); a monitor that changes size gets its picture
#                       again at the new size, one that appears the next
#                       picture, one that goes leaves black; SIGTERM ends it
#                       with status 0 within a second and the picture stays
#   span                one picture over both monitors, exactly
#                       chromulet-render's of the whole screen
#   pixmaps             the background another program kept is freed at the
#                       first picture; after ten pictures (SIGUSR1, --fade 0)
#                       the server holds one pixmap, kept after the program
#                       ends, which the next program that sets a background
#                       frees
#   fade                a frame of a long fade lies channel by channel
#                       between the old and the new picture while the
#                       background keeps the old; SIGTERM ends the fade on
#                       the new picture, which stays
#   refused             without a display, with a display that is not there,
#                       and losing its display: status 1 and one line
#
# Usage: wallpaper-x11-test.sh SCENARIO WALLPAPER RENDER PROBE
set -euo pipefail
source "$(dirname "$0")/../common/Scripts.sh"

scenario=$1 wallpaper=$2 render=$3 probe=$4
variant=""
if [ "$scenario" = monitors-openbox ]; then
  scenario=monitors
  variant=openbox
fi
readonly Width=1600 Height=900 Half=800

scratch_folder "chromulet-wallpaper-$scenario"
work=$ScratchFolder
monitors() { xrandr --listmonitors | tail -n +2 | awk '{ print $2 " " $3 }' | paste -sd, -; }

# A display of the scenario's own. -noreset: monitors made by xrandr
# --setmonitor would go with the server's reset when xrandr leaves.
start_display() {
  own_xvfb "Xvfb" -noreset -screen 0 "${Width}x${Height}x24"
  export DISPLAY=$XvfbDisplay
  unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP
  export XDG_RUNTIME_DIR="$work/runtime" XDG_STATE_HOME="$work/state"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  # The left monitor takes the screen's output; the right one has none.
  xrandr --setmonitor DP-2 "$Half/211x$Height/238+0+0" screen >/dev/null &&
    xrandr --setmonitor DP-1 "$Half/211x$Height/238+$Half+0" none >/dev/null ||
    fail_setup "xrandr could not make the two monitors"
  if [ "$variant" = openbox ]; then
    openbox --sm-disable >"$work/.openbox.log" 2>&1 &
    StartedPids+=($!)
    wait_until "$ScriptWaitSeconds" window_manager_running || fail_setup "openbox did not start on $DISPLAY"
    echo "display $DISPLAY with openbox, monitors: $(monitors)"
  else
    echo "display $DISPLAY without a window manager, monitors: $(monitors)"
  fi
}

start_wallpaper() {
  "$wallpaper" "$@" 2>"$work/wallpaper.err" &
  WallpaperPid=$!
  StartedPids+=("$WallpaperPid")
}

# render NAME SEED WxH: chromulet-render's picture as NAME.ppm.
render() {
  "$render" --seed "$2" --size "$3" --out "$work/$1.bmp" >/dev/null && convert "$work/$1.bmp" "$work/$1.ppm"
}

# The two halves side by side: LEFT.ppm and RIGHT.ppm make NAME.ppm.
side_by_side() { convert "$work/$2.ppm" "$work/$3.ppm" +append "$work/$1.ppm"; }

same_picture() { compare -metric AE "$1" "$2" null: 2>/dev/null; }

shoot_root() { xwd -root -silent | convert xwd:- "$1"; }

root_shows() { shoot_root "$work/root.ppm" && same_picture "$work/root.ppm" "$work/$1.ppm"; }

background_holds() {
  "$probe" background "$work/background.ppm" >"$work/background.txt" &&
    same_picture "$work/background.ppm" "$work/$1.ppm"
}

# How far a root screenshot is from the picture, for the log.
differences() {
  shoot_root "$work/root.ppm"
  compare -metric AE "$work/root.ppm" "$work/$1.ppm" null: 2>&1 || true
}

expect_root() {
  check "$2" wait_until "$ScriptWaitSeconds" root_shows "$1"
  root_shows "$1" || echo "      (root: $(differences "$1") pixels differ; stderr: $(cat "$work/wallpaper.err"))" >&2
  check "the pixmap named by _XROOTPMAP_ID and ESETROOT_PMAP_ID holds the same" background_holds "$1"
}

record_seed() { grep -Eq "^# chromulet-wallpaper: the picture on $1, .* seed $2(;|\$)" "$XDG_STATE_HOME/chromulet/$1.sources"; }

# SIGTERM ends it within a second with status 0.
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

case "$scenario" in
  monitors)
    start_display
    render right1 100 "${Half}x$Height" && render left1 101 "${Half}x$Height" && side_by_side first left1 right1
    start_wallpaper --seed 100 --fade 1 --duration 3600
    expect_root first "DP-1 shows seed 100 and DP-2 seed 101, each chromulet-render's at ${Half}x$Height"
    check "the record of each monitor names its seed" eval 'record_seed DP-1 100 && record_seed DP-2 101'

    render right2 102 "${Half}x$Height" && render left2 103 "${Half}x$Height" && side_by_side second left2 right2
    kill -USR1 "$WallpaperPid"
    expect_root second "after SIGUSR1 and a fade of 1 s: DP-1 shows seed 102 and DP-2 seed 103"
    check "the records follow" eval 'record_seed DP-1 102 && record_seed DP-2 103'

    render right2-short 102 "${Half}x450"
    convert "$work/right2-short.ppm" -background black -gravity north -extent "${Half}x$Height" "$work/right-short.ppm"
    side_by_side resized left2 right-short
    "$probe" monitor DP-1 "${Half}x450+$Half+0"
    echo "monitors: $(monitors)"
    expect_root resized "DP-1 cut to ${Half}x450: its picture (seed 102) again at that size, black below"

    render right3 104 "${Half}x450"
    convert "$work/right2-short.ppm" "$work/right3.ppm" -append "$work/right-two.ppm"
    side_by_side appeared left2 right-two
    "$probe" monitor DP-3 "${Half}x450+$Half+450"
    echo "monitors: $(monitors)"
    expect_root appeared "DP-3 appears below it: the next picture, seed 104"
    check "DP-3's record names seed 104" record_seed DP-3 104

    "$probe" monitor DP-3 none
    echo "monitors: $(monitors)"
    expect_root resized "DP-3 goes: black where it was"

    check "SIGTERM ends it within a second with exit status 0" ends_on_sigterm
    check "the picture stays on the root window" root_shows resized
    check "and in the pixmap of _XROOTPMAP_ID" background_holds resized
    check "nothing on stderr" test ! -s "$work/wallpaper.err"
    ;;

  span)
    start_display
    render whole 200 "${Width}x$Height"
    start_wallpaper --span --seed 200 --fade 0 --duration 3600
    expect_root whole "--span: both monitors together show chromulet-render --seed 200 --size ${Width}x$Height"
    check "each monitor's record names the one seed" eval 'record_seed DP-1 200 && record_seed DP-2 200'
    render whole2 201 "${Width}x$Height"
    kill -USR1 "$WallpaperPid"
    expect_root whole2 "after SIGUSR1: the next seed over the whole screen"
    check "SIGTERM ends it within a second with exit status 0" ends_on_sigterm
    ;;

  pixmaps)
    start_display
    before=$("$probe" set-background 0x336699)
    check "another program's background, kept after it ended: one pixmap (xrestop: $(pixmap_count))" \
      test "$(pixmap_count)" -eq 1
    start_wallpaper --seed 300 --fade 0 --duration 3600
    wait_until "$ScriptWaitSeconds" root_pixmap_is_not "$before" || fail_setup "no background came"
    check "the first pictures free it: still one pixmap (xrestop: $(pixmap_count))" test "$(pixmap_count)" -eq 1
    for picture in $(seq 10); do
      before=$(root_pixmap)
      kill -USR1 "$WallpaperPid"
      wait_until "$ScriptWaitSeconds" root_pixmap_is_not "$before" || {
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
    "$probe" set-background 0x993366 >/dev/null
    check "the next program that sets a background frees it (xrestop: $(pixmap_count), $ours gone)" \
      eval 'test "$(pixmap_count)" -eq 1 && root_pixmap_is_not "$ours"'
    ;;

  fade)
    start_display
    render right1 400 "${Half}x$Height" && render left1 401 "${Half}x$Height" && side_by_side first left1 right1
    render right2 402 "${Half}x$Height" && render left2 403 "${Half}x$Height" && side_by_side second left2 right2
    start_wallpaper --seed 400 --fade 60 --duration 3600
    expect_root first "the first pictures (seeds 400 and 401)"
    kill -USR1 "$WallpaperPid"
    check "a fade of 60 s begins" wait_until "$ScriptWaitSeconds" eval '! root_shows first'
    shoot_root "$work/fading.ppm"
    check "a screenshot lies channel by channel between the old and the new pictures" \
      "$probe" between "$work/first.ppm" "$work/second.ppm" "$work/fading.ppm"
    check "the background keeps the old pictures meanwhile" background_holds first
    check "SIGTERM ends it within a second with exit status 0" ends_on_sigterm
    check "the fade ended on the new pictures, on the root window" root_shows second
    check "and in the pixmap of _XROOTPMAP_ID" background_holds second
    ;;

  refused)
    # Exit status 1 and one line on stderr, naming the program and $2.
    refused() {
      local what=$1 says=$2 status=0
      shift 2
      "$@" >"$work/refused.out" 2>"$work/refused.err" || status=$?
      echo "      ($what: $(cat "$work/refused.err"))"
      [ "$status" -eq 1 ] && [ "$(wc -l <"$work/refused.err")" -eq 1 ] &&
        grep -q "^chromulet-wallpaper: .*$says" "$work/refused.err"
    }
    check "without DISPLAY: status 1, one line naming DISPLAY" \
      refused "no display" DISPLAY env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CURRENT_DESKTOP "$wallpaper"
    check "a DISPLAY with no server: status 1, one line naming DISPLAY" \
      refused "no server" 'DISPLAY' env -u WAYLAND_DISPLAY -u XDG_CURRENT_DESKTOP DISPLAY=:7999 "$wallpaper"
    start_display
    start_wallpaper --seed 500 --duration 3600
    render right1 500 "${Half}x$Height" && render left1 501 "${Half}x$Height" && side_by_side first left1 right1
    check "the first pictures" wait_until "$ScriptWaitSeconds" root_shows first
    kill "$XvfbPid"
    wait "$XvfbPid" 2>/dev/null || true
    lost() {
      local status=0
      wait_until "$ScriptWaitSeconds" eval '! kill -0 "$WallpaperPid" 2>/dev/null' || return 1
      wait "$WallpaperPid" || status=$?
      echo "      (display lost: $(cat "$work/wallpaper.err"))"
      [ "$status" -eq 1 ] && [ "$(wc -l <"$work/wallpaper.err")" -eq 1 ] &&
        grep -q "^chromulet-wallpaper: lost the X display" "$work/wallpaper.err"
    }
    check "its display lost: it ends, status 1, one line saying so" lost
    ;;

  *)
    fail_setup "no scenario $scenario"
    ;;
esac
[ "$Failures" -eq 0 ] && echo "PASS" || echo "FAILED: $Failures checks"
