#!/usr/bin/env bash
# Measured runs of chromulet-wallpaper's X back end in an Xvfb display of its
# own (no window manager; the screen is one output):
#   transition  the processor time of one whole change of picture, from
#               SIGUSR1 until _XROOTPMAP_ID names the new background: with
#               --fade 0 (the next picture rendered and kept as the
#               background) and with --fade 1 (the frames of a 1 s fade on
#               top); the program's, all its threads, from /proc/PID/stat,
#               and the server's, which copies every frame; RUNS of each
#   frames      how many frames the 1 s fade drew (its timer is set once a
#               frame: timerfd_settime counted by strace, attached in a run
#               of its own)
#   memory      its peak and present resident size after the transitions
#   idle        its processor time and the times it was scheduled over 30 s
#               between two pictures of a 60 s duration (/proc/PID/stat and
#               /proc/PID/task/*/schedstat)
#
# Usage: bench/wallpaper-x11-measure.sh BUILD_DIR [WIDTHxHEIGHT] [RUNS]
# (BUILD_DIR holds bin/chromulet-wallpaper; by default 3840x2160, 5 runs)
set -euo pipefail
source "$(dirname "$0")/../tests/common/Scripts.sh"

bin=$1/bin size=${2:-3840x2160} runs=${3:-5}
readonly IdleSeconds=30 IdleDuration=60

scratch_folder chromulet-wallpaper-measure
work=$ScratchFolder
own_xvfb "Xvfb" -noreset -screen 0 "${size}x24"
export DISPLAY=$XvfbDisplay XDG_STATE_HOME="$work/state"
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP
ticks_per_second=$(getconf CLK_TCK)
echo "display $DISPLAY, screen $size, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# Processor time of a process so far, in clock ticks (user + system, all threads).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
root_pixmap() { xprop -root _XROOTPMAP_ID 2>/dev/null | awk '/PIXMAP/ { print $NF }'; }
root_pixmap_is_not() { [ "$(root_pixmap)" != "$1" ]; }
background_set() { [ -n "$(root_pixmap)" ]; }

start_wallpaper() {
  "$@" 2>"$work/wallpaper.err" &
  WallpaperPid=$!
  StartedPids+=("$WallpaperPid")
  wait_until "$ScriptWaitSeconds" background_set || fail_setup "no background came: $(cat "$work/wallpaper.err")"
}
stop_wallpaper() {
  kill "$WallpaperPid"
  wait "$WallpaperPid" || true
}

# One change of picture: prints the program's and the server's processor
# time in milliseconds, and the wall-clock time until the new background.
transition() {
  local before program0 server0 start
  before=$(root_pixmap)
  program0=$(cpu_ticks "$WallpaperPid")
  server0=$(cpu_ticks "$XvfbPid")
  start=$(date +%s%N)
  kill -USR1 "$WallpaperPid"
  wait_until "$ScriptWaitSeconds" root_pixmap_is_not "$before" || fail_setup "the next picture never came"
  local end
  end=$(date +%s%N)
  sleep 0.5 # the record written; then it sleeps
  echo "$((($(cpu_ticks "$WallpaperPid") - program0) * 1000 / ticks_per_second))" \
    "$((($(cpu_ticks "$XvfbPid") - server0) * 1000 / ticks_per_second))" "$(((end - start) / 1000000))"
}

summary() {
  sort -n | awk -v what="$1" '{ p[NR] = $1; s += $2; w += $3 } END {
    printf "%s: program %d ms median (min %d, max %d), server %d ms mean, %d ms until the new background (mean), %d runs\n",
      what, p[int((NR + 1) / 2)], p[1], p[NR], s / NR, w / NR, NR }'
}

echo "== transition: processor time from SIGUSR1 until the new background (clock tick $((1000 / ticks_per_second)) ms)"
for fade in 0 1; do
  start_wallpaper "$bin/chromulet-wallpaper" --seed 1 --fade "$fade" --duration 3600
  transition >/dev/null # the first change touches fresh memory: not measured
  for _ in $(seq "$runs"); do transition; done | summary "--fade $fade"
  echo "  peak resident $(awk '/VmHWM/ { print int($2 / 1024) }' "/proc/$WallpaperPid/status") MiB," \
    "now $(awk '/VmRSS/ { print int($2 / 1024) }' "/proc/$WallpaperPid/status") MiB;" \
    "one picture of the screen is $((${size%x*} * ${size#*x} * 4 / 1048576)) MiB"
  stop_wallpaper
done

echo "== frames of a 1 s fade"
start_wallpaper "$bin/chromulet-wallpaper" --seed 1 --fade 1 --duration 3600
transition >/dev/null
strace -p "$WallpaperPid" -e trace=timerfd_settime -o "$work/strace.log" 2>/dev/null &
tracer=$!
StartedPids+=("$tracer")
wait_until "$ScriptWaitSeconds" test -s "$work/strace.log" -o -e "/proc/$tracer/status" || true
sleep 1 # strace attached
transition >/dev/null
kill "$tracer"
wait "$tracer" 2>/dev/null || true
settings=$(grep -c timerfd_settime "$work/strace.log" || true)
# One setting for the fade's start, one a frame, one when it ends.
echo "frames drawn: $((settings - 2)) (timer set $settings times; traced, so slower than untraced)"
stop_wallpaper

echo "== idle: $IdleSeconds s between two pictures of a $IdleDuration s duration"
start_wallpaper "$bin/chromulet-wallpaper" --seed 1 --fade 1 --duration "$IdleDuration"
sleep 1
schedules() { cat "/proc/$WallpaperPid"/task/*/schedstat | awk '{ n += $3 } END { print n }'; }
ticks0=$(cpu_ticks "$WallpaperPid") runs0=$(schedules)
sleep "$IdleSeconds"
ticks1=$(cpu_ticks "$WallpaperPid") runs1=$(schedules)
echo "processor time $(((ticks1 - ticks0) * 1000 / ticks_per_second)) ms, scheduled $((runs1 - runs0)) times"
stop_wallpaper
