#!/usr/bin/env bash
# Measured runs of chromulet-wallpaper's interface and of what follows its
# changes, on a headless sway of its own with the session's bus in its
# runtime folder (run by hand; nothing here passes or fails):
#   next     the time from "chromulet-wallpaper next" starting to the
#            program's first wl_surface.commit after it (the new picture's
#            frame) on one 1920x1080 output with --fade 0, RUNS times, and
#            their median. Both ends on CLOCK_REALTIME: the command's start
#            stamped by the process that then execs it, the commit by
#            WAYLAND_DEBUG, whose stamp libwayland takes from CLOCK_REALTIME
#            in microseconds cut to 32 bits (the script checks that against
#            a client of its own first)
#   idle     the times the program's threads ran (the scheduler's count in
#            /proc/PID/task/*/schedstat, and the context switches in their
#            status) and its processor time over 30 s between pictures
#            (--duration 60, two 3840x2160 outputs), every thread counted:
#            the bus's worker, the files' writer, the renderer's
#   change   the processor time of the whole process (utime + stime, all its
#            threads) per change on one 3840x2160 output with --fade 0 over
#            CHANGES changes; with a BASELINE_BUILD_DIR, the same for that
#            build (one without the stable files and the colour scheme),
#            and the difference per change
#
# Usage: bench/wallpaper-voice-measure.sh BUILD_DIR [BASELINE_BUILD_DIR] [RUNS] [CHANGES]
# (each BUILD_DIR holds bin/chromulet-wallpaper)
set -euo pipefail
source "$(dirname "$0")/../tests/common/Scripts.sh"

bin=$(cd "$1/bin" && pwd) baseline=${2:-} runs=${3:-20} changes=${4:-10}
[ -z "$baseline" ] || baseline=$(cd "$baseline/bin" && pwd)
readonly IdleSeconds=30

scratch_folder chromulet-wallpaper-voice-measure
echo "load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"

# The context switches of the process's living threads, voluntary and not.
switches() { cat /proc/"$1"/task/*/status | awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n }'; }

# The program as sway's user, its state its own; sets pid. Waits until its
# processor time stays put for a second: the pictures are drawn and their
# files written.
start_program() {
  local program=$1
  shift
  env XDG_STATE_HOME="$ScratchFolder/state" XDG_CONFIG_HOME="$ScratchFolder/config" "${AsSwayUser[@]}" \
    "$program" "$@" 2>>"$ScratchFolder/.wallpaper.log" &
  pid=$!
  StartedPids+=("$pid")
  settle
}
settle() { cpu_settles "$pid"; }
stop_program() { kill "$pid" && wait "$pid" || true; }
fresh_state() {
  rm -rf "$ScratchFolder/state" && mkdir -p "$ScratchFolder/state"
  [ "$(id -u)" -ne 0 ] || chown "$UnprivilegedId:$UnprivilegedId" "$ScratchFolder/state"
}
# A sway of OUTPUTS outputs at SIZE side by side, with the session's bus.
own_sway() {
  local i
  start_sway "$1"
  for ((i = 1; i <= $1; i++)); do
    swaymsg output "HEADLESS-$i" mode "$2" position "$(((i - 1) * ${2%x*}))" 0 >/dev/null
  done
  start_runtime_bus "${AsSwayUser[@]}"
}
end_sway() { stop_started && rm -rf "$XDG_RUNTIME_DIR"; }

# Stamps CLOCK_REALTIME in microseconds on stdout, then becomes the command.
stamped=(/usr/bin/python3 -c 'import os, sys, time
print(time.clock_gettime_ns(time.CLOCK_REALTIME) // 1000, flush=True)
os.execv(sys.argv[1], sys.argv[1:])')
# The stamp of the first WAYLAND_DEBUG line after line MARK of LOG matching
# PATTERN, in microseconds (32 bits).
debug_stamp() {
  tail -n +"$(($2 + 1))" "$1" | grep -m1 -E "$3" | sed -E 's/^\[ *([0-9]+)\.([0-9]{3})\].*/\1\2/'
}
# B - A for stamps of 32 bits.
since() { echo $((($2 - $1) & 0xffffffff)); }

reach_build_as_nobody "$bin/chromulet-wallpaper" "$ScratchFolder/build"
wallpaper=$bin/chromulet-wallpaper
[ "$(id -u)" -ne 0 ] || wallpaper=$(seen_by_nobody "$wallpaper")
mkdir -p "$ScratchFolder/config"

echo "== next: from the command's start to the new picture's commit, 1920x1080, --fade 0"
fresh_state
own_sway 1 1920x1080
# The clocks: a client's first request against the stamp taken right before it.
env WAYLAND_DEBUG=client "${AsSwayUser[@]}" "${stamped[@]}" "$(command -v wayland-info)" \
  >"$ScratchFolder/probe.out" 2>"$ScratchFolder/probe.err"
start=$(head -n 1 "$ScratchFolder/probe.out")
echo "clock check: wayland-info's first request $(since $((start & 0xffffffff)) "$(debug_stamp "$ScratchFolder/probe.err" 0 '^\[')")" \
  "us after the stamp taken before it started"
env XDG_STATE_HOME="$ScratchFolder/state" XDG_CONFIG_HOME="$ScratchFolder/config" WAYLAND_DEBUG=client \
  "${AsSwayUser[@]}" "$wallpaper" --seed 7 --fade 0 --duration 3600 2>"$ScratchFolder/debug.log" &
pid=$!
StartedPids+=("$pid")
settle
latencies=()
for _ in $(seq "$runs"); do
  mark=$(wc -l <"$ScratchFolder/debug.log")
  start=$("${AsSwayUser[@]}" "${stamped[@]}" "$wallpaper" next | head -n 1)
  wait_until 30 eval '[ -n "$(debug_stamp "$ScratchFolder/debug.log" "$mark" "wl_surface@[0-9]+\.commit\(")" ]'
  commit=$(debug_stamp "$ScratchFolder/debug.log" "$mark" "wl_surface@[0-9]+\.commit\(")
  latencies+=("$(since $((start & 0xffffffff)) "$commit")")
  settle
done
sorted=$(printf '%s\n' "${latencies[@]}" | sort -n)
echo "runs (us): $(paste -sd' ' <<<"$sorted")"
echo "median of ${#latencies[@]}: $(awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "%.1f ms", m / 1000 }' <<<"$sorted")"
stop_program
end_sway

echo "== idle: 30 s between pictures on two 3840x2160 outputs, the interface on"
fresh_state
own_sway 2 3840x2160
start_program "$wallpaper" --seed 7 --fade 1 --duration 60
echo "threads: $(cat /proc/"$pid"/task/*/comm | paste -sd' ')"
read -r runs0 ns0 <<<"$(process_runs "$pid")"
switches0=$(switches "$pid") cpu0=$(cpu_seconds "$pid")
sleep "$IdleSeconds"
read -r runs1 ns1 <<<"$(process_runs "$pid")"
echo "idle over $IdleSeconds s: ran $((runs1 - runs0)) times, $(((ns1 - ns0) / 1000)) us; context switches" \
  "$(($(switches "$pid") - switches0)); processor time" \
  "$(awk -v a="$cpu0" -v b="$(cpu_seconds "$pid")" 'BEGIN { printf "%.2f", b - a }') s"
stop_program
end_sway

echo "== change: processor time per change at 3840x2160, one output, --fade 0, $changes changes"
per_change() {
  local program=$1 before
  fresh_state
  own_sway 1 3840x2160 >&2
  start_program "$program" --seed 7 --fade 0 --duration 3600
  before=$(cpu_seconds "$pid")
  for _ in $(seq "$changes"); do
    kill -USR1 "$pid"
    settle
  done
  awk -v a="$before" -v b="$(cpu_seconds "$pid")" -v n="$changes" 'BEGIN { printf "%.3f\n", (b - a) / n }'
  stop_program
  end_sway
}
with=$(per_change "$wallpaper")
echo "this build: $with s a change (the picture, its stable file and the colour scheme)"
if [ -n "$baseline" ]; then
  reach_build_as_nobody "$baseline/chromulet-wallpaper" "$ScratchFolder/baseline"
  program=$baseline/chromulet-wallpaper
  [ "$(id -u)" -ne 0 ] || program=$(seen_by_nobody "$program")
  without=$(per_change "$program")
  echo "baseline build: $without s a change (the picture alone)"
  echo "extra for the stable file and the colour scheme: $(awk -v a="$without" -v b="$with" 'BEGIN { printf "%.3f", b - a }') s a change"
fi
