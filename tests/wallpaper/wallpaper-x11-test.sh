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
#   stale               properties that name another program's window (xlogo)
#                       rather than a background: ESETROOT_PMAP_ID alone at
#                       the start, both, and ESETROOT_PMAP_ID beside ours;
#                       the pictures come and every xlogo lives on with its
#                       window, while the server holds one pixmap of ours
#   unnamed             another program removes both properties before each
#                       of twenty pictures (SIGUSR1, --fade 0): the server
#                       holds one pixmap and as many clients as at the first
#   nopicture           a monitor no picture fits (20000 pixels wide): black
#                       there and one line; the other monitor goes on with
#                       its pictures; back at a size that fits, it gets the
#                       next picture
#   cutin               a monitor whose fade would keep more than 256 MiB
#                       (8192x4097, two frames) gets its next picture at
#                       once, while the other one fades (--fade 60)
#   memory              (optimised build only) the program's address space
#                       capped (prlimit) so that the next pictures find no
#                       memory: one line, it runs on, the screen and the
#                       background keep the pictures before; with the cap
#                       lifted, the retry shows the pictures its records name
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

# The seed an output's record names.
seed_of() { sed -n "s/^# chromulet-wallpaper: the picture on $1, .* seed \([0-9]*\).*/\1/p" "$XDG_STATE_HOME/chromulet/$1.sources"; }
# The root and the background show the pictures of the seeds the records name.
shows_recorded() {
  local right left
  right=$(seed_of DP-1) left=$(seed_of DP-2)
  [ -n "$right" ] && [ -n "$left" ] || return 1
  [ -s "$work/seed-$right.ppm" ] || render "seed-$right" "$right" "${Half}x$Height" || return 1
  [ -s "$work/seed-$left.ppm" ] || render "seed-$left" "$left" "${Half}x$Height" || return 1
  side_by_side recorded "seed-$left" "seed-$right" && root_shows recorded && background_holds recorded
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
background_named() { [[ "$(root_pixmap)" == 0x* ]]; }
# The pixmaps of the clients without a window: those kept for backgrounds.
retained_pixmaps() {
  xrestop -b -m 1 | awk '/^[0-9]+ - / { if (windows == 0) total += pixmaps; windows = -1; pixmaps = 0 }
    $1 == "windows" { windows = $3 } $1 == "pixmaps" { pixmaps = $3 }
    END { if (windows == 0) total += pixmaps; print total + 0 }'
}
client_count() { xrestop -b -m 1 | grep -c '^[0-9]* - '; }

# SIGUSR1, and the next background in place.
next_picture() {
  local before
  before=$(root_pixmap)
  kill -USR1 "$WallpaperPid"
  wait_until "$ScriptWaitSeconds" root_pixmap_is_not "$before"
}

two_pictures() { next_picture && next_picture; }

# start_xlogo TITLE: an xlogo of the scenario's, its process in XlogoPid and
# its window in XlogoWindow. The window lies beyond the screen, so that the
# root's screenshots show the background alone.
start_xlogo() {
  xlogo -title "$1" -geometry "100x100+$((Width + 100))+0" 2>"$work/.xlogo-$1.log" &
  XlogoPid=$!
  StartedPids+=("$XlogoPid")
  wait_until "$ScriptWaitSeconds" window_named "$1" || fail_setup "xlogo $1 gave no window"
  XlogoWindow=$(xwininfo -name "$1" | awk '/Window id:/ { print $4 }')
}

window_named() { xwininfo -name "$1" >/dev/null 2>&1; }

# xlogo_lives PID WINDOW: the process runs and its window is there.
xlogo_lives() { ! process_ended "$1" && xwininfo -id "$2" >/dev/null 2>&1; }

# One line on stderr, saying $1.
one_line_saying() { [ "$(wc -l <"$work/wallpaper.err")" -eq 1 ] && grep -q "^chromulet-wallpaper: .*$1" "$work/wallpaper.err"; }
said() { grep -q "$1" "$work/wallpaper.err"; }
# Every line on stderr is "chromulet-wallpaper: $1".
only_said() { ! grep -qvxF "chromulet-wallpaper: $1" "$work/wallpaper.err"; }
runs() { ! process_ended "$WallpaperPid"; }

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

  stale)
    start_display
    start_xlogo logo-a
    pidA=$XlogoPid windowA=$XlogoWindow
    start_xlogo logo-b
    pidB=$XlogoPid windowB=$XlogoWindow
    start_xlogo logo-c
    pidC=$XlogoPid windowC=$XlogoWindow
    echo "xlogo windows $windowA, $windowB, $windowC"

    # At the start: ESETROOT_PMAP_ID names xlogo A's window, _XROOTPMAP_ID nothing.
    "$probe" name-pixmap ESETROOT_PMAP_ID "$windowA"
    start_wallpaper --seed 700 --fade 0 --duration 3600
    wait_until "$ScriptWaitSeconds" background_named || fail_setup "no background came"
    check "two pictures more after SIGUSR1" two_pictures
    check "ESETROOT_PMAP_ID alone named xlogo A's window: it runs on, its window there" xlogo_lives "$pidA" "$windowA"

    # Both properties name xlogo B's window: a window is never a background.
    "$probe" name-pixmap _XROOTPMAP_ID "$windowB"
    "$probe" name-pixmap ESETROOT_PMAP_ID "$windowB"
    check "two pictures more after SIGUSR1" two_pictures
    check "both properties named xlogo B's window: it runs on, its window there" xlogo_lives "$pidB" "$windowB"
    check "our pixmap before was freed all the same: one kept (xrestop: $(retained_pixmaps))" \
      test "$(retained_pixmaps)" -eq 1

    # _XROOTPMAP_ID names ours, ESETROOT_PMAP_ID xlogo C's window.
    "$probe" name-pixmap ESETROOT_PMAP_ID "$windowC"
    check "two pictures more after SIGUSR1" two_pictures
    check "ESETROOT_PMAP_ID named xlogo C's window beside ours: it runs on, its window there" \
      xlogo_lives "$pidC" "$windowC"
    check "the server holds one pixmap of ours (xrestop: $(retained_pixmaps))" test "$(retained_pixmaps)" -eq 1
    render right7 712 "${Half}x$Height" && render left7 713 "${Half}x$Height" && side_by_side seventh left7 right7
    expect_root seventh "the seventh pictures (seeds 712 and 713)"
    check "nothing on stderr" test ! -s "$work/wallpaper.err"
    ;;

  unnamed)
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
    ;;

  nopicture)
    start_display
    render right1 900 "${Half}x$Height" && render left1 901 "${Half}x$Height" && side_by_side first left1 right1
    start_wallpaper --seed 900 --fade 0 --duration 3600
    expect_root first "the first pictures (seeds 900 and 901)"

    convert -size "${Half}x$Height" xc:black "$work/black.ppm"
    side_by_side unfit left1 black
    "$probe" monitor DP-1 "20000x$Height+$Half+0"
    echo "monitors: $(monitors)"
    expect_root unfit "DP-1 of 20000x$Height pixels shows no picture: black; DP-2 keeps seed 901"
    check "one line says DP-1 gets none" wait_until "$ScriptWaitSeconds" said "monitor DP-1 is 20000x$Height pixels"

    render left2 902 "${Half}x$Height" && side_by_side unfit2 left2 black
    kill -USR1 "$WallpaperPid"
    expect_root unfit2 "after SIGUSR1: DP-2 shows the next seed, 902; DP-1 stays black"
    check "DP-2's record names seed 902" record_seed DP-2 902

    render right3 903 "${Half}x$Height" && side_by_side back left2 right3
    "$probe" monitor DP-1 "${Half}x$Height+$Half+0"
    echo "monitors: $(monitors)"
    expect_root back "DP-1 back at ${Half}x$Height: the next picture, seed 903"
    check "it runs on" runs
    check "one line on stderr in all, naming DP-1 and its size ($(cat "$work/wallpaper.err"))" \
      one_line_saying "monitor DP-1 is 20000x$Height pixels, which no picture fits"
    ;;

  cutin)
    start_display
    readonly BigSize=8192x4097
    "$probe" monitor DP-1 "$BigSize+$Half+0"
    echo "monitors: $(monitors)"
    # DP-1 shows the top left of its picture; the rest lies beyond the screen.
    crop() { convert "$work/$1.ppm" -crop "${Half}x$Height+0+0" +repage "$work/$2.ppm"; }
    render right1-big 1000 "$BigSize" && crop right1-big right1 && render left1 1001 "${Half}x$Height" &&
      side_by_side first left1 right1
    render right2-big 1002 "$BigSize" && crop right2-big right2 && render left2 1003 "${Half}x$Height" &&
      side_by_side cut left1 right2
    start_wallpaper --seed 1000 --fade 60 --duration 3600
    expect_root first "the first pictures: DP-1 seed 1000 at $BigSize, DP-2 seed 1001"
    kill -USR1 "$WallpaperPid"
    # half LEFT|RIGHT NAME: that half of a root screenshot as NAME.ppm.
    half() {
      local x=0
      [ "$1" = left ] || x=$Half
      shoot_root "$work/root.ppm" && convert "$work/root.ppm" -crop "${Half}x$Height+$x+0" +repage "$work/$2.ppm"
    }
    right_half_shows() { half right root-right && same_picture "$work/root-right.ppm" "$work/$1.ppm"; }
    left_half_fades() { half left root-left && "$probe" between "$work/left1.ppm" "$work/left2.ppm" "$work/root-left.ppm"; }
    check "after SIGUSR1 (a fade of 60 s): DP-1 shows seed 1002 at once" \
      wait_until "$ScriptWaitSeconds" right_half_shows right2
    check "the background holds it beside DP-2's picture before" background_holds cut
    check "while DP-2 fades: its half lies between seeds 1001 and 1003" \
      wait_until "$ScriptWaitSeconds" eval 'left_half_fades >/dev/null'
    check "and DP-1 still shows seed 1002" right_half_shows right2
    check "nothing on stderr" test ! -s "$work/wallpaper.err"
    ;;

  memory)
    start_display
    render right1 1100 "${Half}x$Height" && render left1 1101 "${Half}x$Height" && side_by_side first left1 right1
    start_wallpaper --seed 1100 --fade 0 --duration 3600
    expect_root first "the first pictures (seeds 1100 and 1101)"
    # Room for what it holds and a little more, not for two new pictures.
    size=$(awk '$1 == "VmSize:" { print $2 * 1024 }' "/proc/$WallpaperPid/status")
    # The soft limit only, which may be lifted again without privileges.
    prlimit --pid "$WallpaperPid" --as=$((size + (1 << 20))): || fail_setup "prlimit refused"
    kill -USR1 "$WallpaperPid"
    check "SIGUSR1 with no memory for the pictures: one line says so" \
      wait_until "$ScriptWaitSeconds" said "not enough memory"
    check "it runs on" runs
    check "the root still shows the pictures before" root_shows first
    check "and so does the background" background_holds first
    # The retries while the cap holds say the same.
    check "nothing else on stderr ($(sort -u "$work/wallpaper.err"))" \
      only_said "not enough memory for the pictures; they wait for the next change"
    ours=$(root_pixmap)
    if prlimit --pid "$WallpaperPid" --as=unlimited: 2>/dev/null; then
      # A retry of its own may come first: then two pictures come, and the
      # last one stays.
      kill -USR1 "$WallpaperPid"
      check "with room again, the next pictures come" wait_until "$ScriptWaitSeconds" root_pixmap_is_not "$ours"
      check "the root and the background show the pictures the records name" \
        wait_until "$ScriptWaitSeconds" shows_recorded
      echo "      (records: DP-1 seed $(seed_of DP-1), DP-2 seed $(seed_of DP-2))"
      check "new seeds" test "$(seed_of DP-1)" != 1100 -a "$(seed_of DP-2)" != 1101
    else
      check "the cap lifted from the program, running" false
    fi
    check "a program that still runs" runs
    ;;

  *)
    fail_setup "no scenario $scenario"
    ;;
esac
[ "$Failures" -eq 0 ] && echo "PASS" || echo "FAILED: $Failures checks"
