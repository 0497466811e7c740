#!/usr/bin/env bash
# chromulet-wallpaper's X back end out of memory (the optimised build only):
# the program's address space capped (prlimit) so that the next pictures find
# no memory: one line, it runs on, the screen and the background keep the
# pictures before; with the cap lifted, the retry shows the pictures its
# records name.
#
# Usage: x11_memory.sh WALLPAPER RENDER PROBE
WALLPAPER=$1 RENDER=$2 PROBE=$3 Scenario=memory
source "$(dirname "$0")/RootWindowSupport.sh"

# The root and the background show the pictures of the seeds the records name.
shows_recorded() {
  local right left
  right=$(recorded_seed DP-1) left=$(recorded_seed DP-2)
  [ -n "$right" ] && [ -n "$left" ] || return 1
  [ -s "$ScratchFolder/seed-$right.ppm" ] || render "seed-$right" "$right" "${Half}x$Height" || return 1
  [ -s "$ScratchFolder/seed-$left.ppm" ] || render "seed-$left" "$left" "${Half}x$Height" || return 1
  side_by_side recorded "seed-$left" "seed-$right" && root_matches recorded && shoot_background &&
    same_pixels "$ScratchFolder/background.ppm" "$ScratchFolder/recorded.ppm"
}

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
check "nothing else on stderr ($(sort -u "$WallpaperLog"))" \
  only_said "not enough memory for the pictures; they wait for the next change"
ours=$(root_pixmap)
if prlimit --pid "$WallpaperPid" --as=unlimited: 2>/dev/null; then
  # A retry of its own may come first: then two pictures come, and the
  # last one stays.
  kill -USR1 "$WallpaperPid"
  check "with room again, the next pictures come" wait_until "$ScriptWaitSeconds" root_pixmap_is_not "$ours"
  check "the root and the background show the pictures the records name" \
    wait_until "$ScriptWaitSeconds" shows_recorded
  echo "      (records: DP-1 seed $(recorded_seed DP-1), DP-2 seed $(recorded_seed DP-2))"
  check "new seeds" test "$(recorded_seed DP-1)" != 1100 -a "$(recorded_seed DP-2)" != 1101
else
  check "the cap lifted from the program, running" false
fi
check "a program that still runs" runs
checks_summary
