#!/usr/bin/env bash
# Measured runs of chromulet-saver --root in an Xvfb display of its own:
#   start   the time from its start until the root window's last row shows
#           the first picture (saver_probe start-time), several runs
#   idle    its processor time and the times it ran between two pictures
#           (from /proc/PID/schedstat), and its processor time over a minute
#           at the default duration
#   memory  its peak resident size, next to one frame buffer of the screen
#
# Usage: bench/saver-measure.sh BUILD_DIR [WIDTHxHEIGHT] [RUNS]
# (BUILD_DIR holds bin/chromulet-saver, bin/chromulet-render, bin/saver_probe)
set -euo pipefail
source "$(dirname "$0")/../tests/common/Scripts.sh"

bin=$1/bin size=${2:-1920x1080} runs=${3:-10}
readonly IdleSeconds=60

scratch_folder chromulet-saver-measure
work=$ScratchFolder

# -noreset: the server stays up between runs, as a desktop's does, rather
# than starting afresh with untouched memory each time its last client leaves.
own_xvfb "Xvfb" -noreset -screen 0 "${size}x24"
export DISPLAY=$XvfbDisplay
echo "display $DISPLAY, screen $size, load average $(cut -d' ' -f1-3 /proc/loadavg)"

"$bin/chromulet-render" --seed 7 --size "$size" --out "$work/first.bmp"
echo "== start: milliseconds from start to the first picture on the root window"
# One run unmeasured: the server's first drawing on its screen touches its own
# memory for the first time.
"$bin/saver_probe" start-time "$work/first.bmp" "$bin/chromulet-saver" --root --seed 7 >/dev/null
for _ in $(seq "$runs"); do "$bin/saver_probe" start-time "$work/first.bmp" "$bin/chromulet-saver" --root --seed 7; done |
  sort -n | awk '{ t[NR] = $1 } END { printf "runs %d: min %s, median %s, max %s\n", NR, t[1], t[int((NR + 1) / 2)], t[NR] }'

# Runs the saver for $1 seconds, ends it with SIGTERM and prints its processor
# time (user + system, from wait4, in microsecond resolution) and its peak
# resident size in KiB.
run_for() {
  local seconds=$1
  shift
  python3 - "$seconds" "$@" <<'PY'
import os, signal, subprocess, sys, time
p = subprocess.Popen(sys.argv[2:])
time.sleep(float(sys.argv[1]))
p.send_signal(signal.SIGTERM)
_, status, usage = os.wait4(p.pid, 0)
print(f"{usage.ru_utime + usage.ru_stime:.4f} {usage.ru_maxrss}")
PY
}

echo "== between pictures: from 2 s to 6 s after its start (its first picture shown, the next due at 7 s)"
"$bin/chromulet-saver" --root &
pid=$!
StartedPids+=($pid)
sleep 2
read -r run0 _ slices0 <"/proc/$pid/schedstat"
sleep 4
read -r run1 _ slices1 <"/proc/$pid/schedstat"
kill "$pid"
wait "$pid" || true
echo "processor time $(((run1 - run0) / 1000)) us, scheduled $((slices1 - slices0)) times"

echo "== a minute: processor time at the default duration (7 s)"
read -r start_only _ < <(run_for 1 "$bin/chromulet-saver" --root)
read -r minute peak < <(run_for $((IdleSeconds + 1)) "$bin/chromulet-saver" --root)
awk -v s0="$start_only" -v m="$minute" -v secs="$IdleSeconds" 'BEGIN {
  printf "start and first picture: %.4f s; the %d s after it, with its %d pictures: %.4f s\n", s0, secs, int(secs / 7), m - s0 }'
width=${size%x*} height=${size#*x}
echo "== memory: peak resident $((peak / 1024)) MiB; one frame buffer $((width * height * 4 / 1048576)) MiB"
