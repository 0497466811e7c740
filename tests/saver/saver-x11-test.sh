#!/usr/bin/env bash
# chromulet-saver on a real X server (Xvfb, a display of its own):
#   --root --seed N paints the root window with exactly chromulet-render's
#   picture at the screen's size, then the next picture after the duration,
#   and SIGTERM ends it, through MIT-SHM and, on a server without it, in
#   requests; --window-id paints the given window, follows a
#   resize and ends when the window is destroyed; SIGINT ends it; a window or
#   display it cannot use gives exit status 1 and one line on stderr; full
#   screen in its own window paints the whole screen with the screen-sized
#   picture, and a key or a click ends it, and fades with --fade too; --screen
#   puts it on another screen.
#   In both kinds of window every thread has the stop signals blocked.
#
# Usage: saver-x11-test.sh SAVER RENDER PROBE
set -euo pipefail
source "$(dirname "$0")/../common/Scripts.sh"

saver=$1 render=$2 probe=$3
readonly Width=1920 Height=1080
readonly WaitMs=20000  # generous: the machine may be busy; nothing here is timed

scratch_folder chromulet-saver-x11
work=$ScratchFolder
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

own_xvfb "Xvfb" -screen 0 "${Width}x${Height}x24"
export DISPLAY=$XvfbDisplay
# Qt's own window wants a runtime folder of its own.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
echo "display $DISPLAY"

# Ends the process $1 with signal $2 and checks that it is gone after one
# second, with exit status 0.
expect_ended_by() {
  local pid=$1 signal=$2 status=0
  kill "-$signal" "$pid"
  sleep 1
  if kill -0 "$pid" 2>/dev/null; then fail "still running one second after $signal"; fi
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status after $signal"
}

# Every thread of the process $1 (Qt's own among them in its own window) has
# SIGINT and SIGTERM blocked, so that the signal watch receives them and no
# thread takes their default action.
expect_stop_signals_blocked() {
  local pid=$1 task blocked threads=0
  for task in /proc/"$pid"/task/*; do
    # A renderer's helper thread may end meanwhile.
    blocked=$(awk '$1 == "SigBlk:" { print $2 }' "$task/status" 2>/dev/null) || continue
    [ -n "$blocked" ] || continue
    (((0x$blocked & 0x4002) == 0x4002)) || fail "thread ${task##*/} leaves a stop signal unblocked (SigBlk $blocked)"
    threads=$((threads + 1))
  done
  echo "stop signals blocked in all $threads threads"
}

# Exit status 1 and exactly one line on stderr, naming the program.
expect_refused() {
  local what=$1 status=0
  shift
  "$@" >"$work/refused.out" 2>"$work/refused.err" || status=$?
  [ "$status" -eq 1 ] || fail "$what: exit status $status, expected 1"
  [ "$(wc -l <"$work/refused.err")" -eq 1 ] || fail "$what: stderr is not one line: $(cat "$work/refused.err")"
  grep -q '^chromulet-saver: ' "$work/refused.err" || fail "$what: $(cat "$work/refused.err")"
  echo "$what: $(cat "$work/refused.err")"
}

echo "== --root: chromulet-render's picture, the next one after the duration, SIGTERM"
"$render" --seed 7 --size "${Width}x${Height}" --out "$work/first.bmp"
"$probe" expect 7 "$work/second.bmp" "${Width}x${Height}" "${Width}x${Height}"
"$saver" --root --duration 2 --seed 7 2>"$work/root.err" &
saver_pid=$!
StartedPids+=($saver_pid)
"$probe" wait root "$work/first.bmp" "$WaitMs" >/dev/null || fail "the root window never showed the first picture"
"$probe" compare root "$work/first.bmp" "$work/root-first.png" || fail "the first picture did not stay"
expect_stop_signals_blocked "$saver_pid"
"$probe" wait root "$work/second.bmp" "$WaitMs" >/dev/null || fail "the second picture never showed"
expect_ended_by "$saver_pid" TERM
[ ! -s "$work/root.err" ] || fail "stderr: $(cat "$work/root.err")"

echo "== --root --fade: the next picture fades in over the first, then shows whole"
"$saver" --root --duration 1 --fade 6 --seed 7 2>"$work/fade.err" &
saver_pid=$!
StartedPids+=($saver_pid)
"$probe" wait root "$work/first.bmp" "$WaitMs" >/dev/null || fail "with --fade the first picture never showed"
"$probe" fading root "$work/first.bmp" "$work/second.bmp" "$WaitMs" ||
  fail "the root window during the fade did not lie between the two pictures"
"$probe" wait root "$work/second.bmp" "$WaitMs" >/dev/null || fail "after the fade the second picture never showed whole"
expect_ended_by "$saver_pid" TERM
[ ! -s "$work/fade.err" ] || fail "stderr: $(cat "$work/fade.err")"

echo "== --root on a server without MIT-SHM: the frame in requests, in two bands (a display of its own)"
own_xvfb "the Xvfb without MIT-SHM" -extension MIT-SHM -screen 0 2880x1620x24
no_shm=$XvfbDisplay
"$render" --seed 13 --size 2880x1620 --out "$work/no-shm.bmp"
DISPLAY="$no_shm" "$saver" --root --seed 13 2>"$work/no-shm.err" &
saver_pid=$!
StartedPids+=($saver_pid)
DISPLAY="$no_shm" "$probe" wait root "$work/no-shm.bmp" "$WaitMs" >/dev/null ||
  fail "without MIT-SHM the root window never showed the picture: $(cat "$work/no-shm.err")"
expect_ended_by "$saver_pid" TERM

echo "== --window-id: the window's picture, a resize, SIGINT, the window destroyed"
coproc window { "$probe" window 640x360; }
StartedPids+=($window_PID)
read -r window_id <&"${window[0]}"
"$render" --seed 11 --size 640x360 --out "$work/window-first.bmp"
"$probe" expect 11 "$work/window-resized.bmp" 640x360 800x500
"$saver" --window-id "$(printf '0x%x' "$window_id")" --seed 11 2>"$work/window.err" &
saver_pid=$!
StartedPids+=($saver_pid)
"$probe" wait "$window_id" "$work/window-first.bmp" "$WaitMs" >/dev/null || fail "the window never showed its picture"
echo "resize 800 500" >&"${window[1]}"
read -r _ <&"${window[0]}"
"$probe" wait "$window_id" "$work/window-resized.bmp" "$WaitMs" >/dev/null ||
  fail "the resized window never showed the next picture at its new size"
expect_ended_by "$saver_pid" INT

# The window still shows the second picture of seed 11; the first at 800x500
# is another.
XSCREENSAVER_WINDOW="$window_id" "$saver" --root --seed 11 2>"$work/window.err" &
saver_pid=$!
StartedPids+=($saver_pid)
"$render" --seed 11 --size 800x500 --out "$work/window-variable.bmp"
"$probe" wait "$window_id" "$work/window-variable.bmp" "$WaitMs" >/dev/null ||
  fail "XSCREENSAVER_WINDOW's window never showed the picture"
echo "destroy" >&"${window[1]}"
read -r _ <&"${window[0]}"
sleep 1
if kill -0 "$saver_pid" 2>/dev/null; then fail "still running one second after its window was destroyed"; fi
status=0
wait "$saver_pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status after its window was destroyed"
[ ! -s "$work/window.err" ] || fail "stderr: $(cat "$work/window.err")"

echo "== windows and displays it cannot use"
expect_refused "a window id that names no window" "$saver" --window-id 0x7ffff0
expect_refused "XSCREENSAVER_WINDOW naming no window" env XSCREENSAVER_WINDOW=0x7ffff0 "$saver" --root
expect_refused "no display" env DISPLAY= "$saver" --root
expect_refused "a screen the display does not have" env DISPLAY="$DISPLAY.7" "$saver" --root
expect_refused "no display for its own window" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$saver"
# (said by the window module, so the program found and loaded it)
grep -q "no display" "$work/refused.err" || fail "no display for its own window: $(cat "$work/refused.err")"
expect_refused "bad usage" "$saver" --root --duration 0

echo "== --fullscreen: its own window covers the screen with the screen-sized picture"
"$render" --seed 5 --size "${Width}x${Height}" --out "$work/fullscreen.bmp"
for input in key click; do
  QT_QPA_PLATFORM=xcb "$saver" --fullscreen --seed 5 2>"$work/fullscreen.err" &
  saver_pid=$!
  StartedPids+=($saver_pid)
  "$probe" wait root "$work/fullscreen.bmp" "$WaitMs" >/dev/null ||
    fail "full screen never showed the picture: $("$probe" compare root "$work/fullscreen.bmp" "$work/fullscreen.png")"
  "$probe" press "$input"
  sleep 1
  if kill -0 "$saver_pid" 2>/dev/null; then fail "full screen still running one second after a $input"; fi
  status=0
  wait "$saver_pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status after a $input"
done

echo "== --fullscreen --fade: in its own window too the next picture fades in, then shows whole"
"$probe" expect 5 "$work/fullscreen-second.bmp" "${Width}x${Height}" "${Width}x${Height}"
QT_QPA_PLATFORM=xcb "$saver" --fullscreen --duration 1 --fade 6 --seed 5 2>"$work/fullscreen-fade.err" &
saver_pid=$!
StartedPids+=($saver_pid)
"$probe" wait root "$work/fullscreen.bmp" "$WaitMs" >/dev/null || fail "full screen with --fade never showed the picture"
"$probe" fading root "$work/fullscreen.bmp" "$work/fullscreen-second.bmp" "$WaitMs" ||
  fail "its own window during the fade did not lie between the two pictures"
"$probe" wait root "$work/fullscreen-second.bmp" "$WaitMs" >/dev/null ||
  fail "after the fade its own window never showed the second picture whole"
expect_ended_by "$saver_pid" TERM

echo "== --screen: full screen on the second of two screens (a display of its own)"
# The saver is this server's first client, and the server resets when its
# last client leaves: the saver's own display check must not leave before Qt
# has connected, or the probe's connection falls into the reset.
own_xvfb "the Xvfb with two screens" -screen 0 640x480x24 -screen 1 800x600x24
two_screens=$XvfbDisplay
"$render" --seed 3 --size 800x600 --out "$work/second-screen.bmp"
DISPLAY="$two_screens" QT_QPA_PLATFORM=xcb "$saver" --fullscreen --screen 1 --seed 3 2>"$work/screen.err" &
saver_pid=$!
StartedPids+=($saver_pid)
DISPLAY="$two_screens.1" "$probe" wait root "$work/second-screen.bmp" "$WaitMs" >/dev/null ||
  fail "the second screen never showed its picture: $(cat "$work/screen.err")"
expect_stop_signals_blocked "$saver_pid"
expect_ended_by "$saver_pid" TERM
DISPLAY="$two_screens" QT_QPA_PLATFORM=xcb expect_refused "a screen that is not there" \
  "$saver" --fullscreen --screen 2

echo "PASS"
