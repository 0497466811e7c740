#!/usr/bin/env bash
# Measured runs of chromulet-wallpaper on a headless sway of its own (run by
# hand; nothing here passes or fails):
#   fade    the processor time of one whole 1 s fade on one 3840x2160 output
#           (rendering the new picture and every frame of the fade), several
#           times; beside it the same for a cut (--fade 0: the rendering
#           alone), and the frames a fade showed (from a WAYLAND_DEBUG run)
#   memory  the resident size while a picture stands on two 3840x2160
#           outputs, next to two frames' bytes plus 16 MiB, its peak over a
#           fade and its size after it
#   idle    the processor time and the times the program ran over 30 s
#           between pictures (--duration 60)
#
# Usage: bench/wallpaper-measure.sh BUILD_DIR [RUNS]
# (BUILD_DIR holds bin/chromulet-wallpaper and bin/chromulet-render)
set -euo pipefail
source "$(dirname "$0")/../tests/common/Scripts.sh"

bin=$(cd "$1/bin" && pwd) runs=${2:-5}
readonly Size=3840x2160 FrameBytes=$((3840 * 2160 * 4)) IdleSeconds=30

scratch_folder chromulet-wallpaper-measure
reach_build_as_nobody "$bin/chromulet-wallpaper" "$ScratchFolder/build"
wallpaper=$bin/chromulet-wallpaper
[ "$(id -u)" -ne 0 ] || wallpaper=$(seen_by_nobody "$wallpaper")
echo "load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"

status_kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }

# Starts the program on the current sway; sets pid. Waits until its processor
# time stays put for a second: the pictures are drawn.
start_wallpaper() {
  env XDG_STATE_HOME="$ScratchFolder/state" "${AsSwayUser[@]}" "$wallpaper" "$@" 2>"$ScratchFolder/.wallpaper.log" &
  pid=$!
  StartedPids+=("$pid")
  settle
}
settle() { cpu_settles "$pid"; }
stop_wallpaper() { kill "$pid" && wait "$pid" || true; }

mkdir -p "$ScratchFolder/state"
[ "$(id -u)" -ne 0 ] || chown "$UnprivilegedId:$UnprivilegedId" "$ScratchFolder/state"

echo "== fade: processor seconds of a 1 s fade and of a cut at $Size, one output"
start_sway 1
swaymsg output HEADLESS-1 mode "$Size" >/dev/null
for fade in 1 0; do
  start_wallpaper --seed 7 --fade "$fade" --duration 3600
  times=()
  for _ in $(seq "$runs"); do
    before=$(cpu_seconds "$pid")
    kill -USR1 "$pid"
    settle
    times+=("$(awk -v a="$before" -v b="$(cpu_seconds "$pid")" 'BEGIN { printf "%.2f", b - a }')")
  done
  echo "--fade $fade: ${times[*]} s"
  stop_wallpaper
done
# The frames of one fade, counted from the requests the program sent.
env XDG_STATE_HOME="$ScratchFolder/state" WAYLAND_DEBUG=client "${AsSwayUser[@]}" "$wallpaper" --seed 7 --fade 1 \
  --duration 3600 2>"$ScratchFolder/debug.log" &
pid=$!
StartedPids+=("$pid")
settle
mark=$(wc -l <"$ScratchFolder/debug.log")
kill -USR1 "$pid"
settle
echo "frames shown by one fade: $(tail -n +"$mark" "$ScratchFolder/debug.log" | grep -c -- '-> wl_surface@[0-9]*\.attach(')"
stop_wallpaper
kill "$SwayPid" && wait "$SwayPid" || true

echo "== memory and idle: two $Size outputs"
start_sway 2
swaymsg output HEADLESS-1 mode "$Size" position 0 0 >/dev/null
swaymsg output HEADLESS-2 mode "$Size" position 3840 0 >/dev/null
start_wallpaper --seed 7 --fade 1 --duration 60
standing=$(status_kib "$pid" VmRSS)
echo "standing: resident $(mib "$standing") (anonymous $(mib "$(status_kib "$pid" RssAnon)"), shared memory" \
  "$(mib "$(status_kib "$pid" RssShmem)"), files $(mib "$(status_kib "$pid" RssFile)")); two frames plus 16 MiB:" \
  "$(mib $((2 * FrameBytes / 1024 + 16 * 1024)))"

read -r runs0 ns0 <<<"$(process_runs "$pid")"
cpu0=$(cpu_seconds "$pid")
sleep "$IdleSeconds"
read -r runs1 ns1 <<<"$(process_runs "$pid")"
echo "idle over $IdleSeconds s between pictures: ran $((runs1 - runs0)) times, $(((ns1 - ns0) / 1000)) us;" \
  "processor time $(awk -v a="$cpu0" -v b="$(cpu_seconds "$pid")" 'BEGIN { printf "%.2f", b - a }') s"

kill -USR1 "$pid"
settle
echo "after a fade on both: peak resident over the whole run $(mib "$(status_kib "$pid" VmHWM)"), afterwards $(mib "$(status_kib "$pid" VmRSS)")"
stop_wallpaper
