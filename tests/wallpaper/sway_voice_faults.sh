#!/usr/bin/env bash
# chromulet-wallpaper's interface and history when things go wrong, on a
# headless sway: a second one with a runtime folder of its own but the same
# session bus is refused with status 3 and one line naming the first's
# process, and leaves the pictures and the history as they were; without any
# session bus it shows its pictures all the same and says so once, and the
# commands find none running; a history with garbage bytes and a torn line
# appended loses nothing (previous reaches every intact entry, the new
# entry is not glued to the torn line); and a history on a full file system
# (a small tmpfs in the program's own mount namespace): the pictures go on,
# the failure is told once, and previous still steps back through every
# entry that was there.
#
# Usage: sway_voice_faults.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2
source "$(dirname "$0")/SwaySupport.sh"
sway_scenario

set_output HEADLESS-1 mode 1280x720 position 0 0 scale 1
set_output HEADLESS-2 mode 1024x768 position 1280 0 scale 1
History="$StateFolder/chromulet/history"
SwaySocket="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
SwayRunner=("${WallpaperRunner[@]}")

at_oldest() {
  local status=0
  command_status previous || status=$?
  [ "$status" -eq 1 ] && grep -q 'no earlier picture' <<<"$SaidErr"
}
# A folder of the scenario's own for sway's user, mode 0700 (a runtime folder).
own_folder() {
  mkdir -p "$1" && chmod 700 "$1"
  [ "$(id -u)" -ne 0 ] || chown "$UnprivilegedId:$UnprivilegedId" "$1"
}

echo "== a second one on the same session bus"
start_wallpaper --seed 61 --duration 3600 --fade 0
show_seeds 61 62 || fail_setup "the first pictures did not come"
command_then_seeds next 63 64 || fail_setup "next did not bring seeds 63 and 64"
firstPid=$WallpaperPid firstLog=$WallpaperLog
cp "$History" "$ScratchFolder/history-before"
own_folder "$ScratchFolder/run-second"
refused_second() {
  local status=0
  env XDG_RUNTIME_DIR="$ScratchFolder/run-second" WAYLAND_DISPLAY="$SwaySocket" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus" XDG_CONFIG_HOME="$ScratchFolder/config" \
    "${WallpaperRunner[@]}" "$WALLPAPER" --seed 71 --duration 3600 --fade 0 \
    >/dev/null 2>"$ScratchFolder/second-err" || status=$?
  echo "      (status $status: $(cat "$ScratchFolder/second-err"))"
  [ "$status" -eq 3 ] && [ "$(wc -l <"$ScratchFolder/second-err")" -eq 1 ] &&
    grep -q "^chromulet-wallpaper: .*(process $firstPid)" "$ScratchFolder/second-err"
}
check "refused with status 3 and one line naming the first one's process $firstPid" refused_second
check "the outputs still show the first one's pictures" show_seeds 63 64
check "the history is as it was" cmp "$History" "$ScratchFolder/history-before"
check "the first one still answers: status names seed 63" \
  eval 'command_status status && grep -q "^HEADLESS-1: seed 63, 1280x720" <<<"$Said"'
check "SIGTERM ends the first" ended_by TERM
check "it said nothing on stderr" test ! -s "$firstLog"

echo "== no session bus at all"
own_folder "$ScratchFolder/run-nobus"
mkdir -p "$ScratchFolder/state-nobus"
[ "$(id -u)" -ne 0 ] || chown "$UnprivilegedId:$UnprivilegedId" "$ScratchFolder/state-nobus"
WallpaperRunner=(env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$ScratchFolder/run-nobus"
  WAYLAND_DISPLAY="$SwaySocket" XDG_STATE_HOME="$ScratchFolder/state-nobus" "${AsSwayUser[@]}")
start_wallpaper --seed 81 --duration 3600 --fade 0
WallpaperRunner=("${SwayRunner[@]}")
check "it shows its pictures: seeds 81 and 82" show_seeds 81 82
kill -USR1 "$WallpaperPid"
check "and the next ones on SIGUSR1: seeds 83 and 84" show_seeds 83 84
commands_find_none() {
  local status=0
  env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$ScratchFolder/run-nobus" "${AsSwayUser[@]}" "$WALLPAPER" next \
    >/dev/null 2>"$ScratchFolder/said-err" || status=$?
  [ "$status" -eq 1 ] &&
    [ "$(cat "$ScratchFolder/said-err")" = "chromulet-wallpaper: no chromulet-wallpaper runs in this session" ]
}
check "the commands there find none running: status 1 and one line" commands_find_none
said_no_bus_once() {
  echo "      (stderr: $(cat "$WallpaperLog"))"
  [ "$(wc -l <"$WallpaperLog")" -eq 1 ] && grep -q '^chromulet-wallpaper: no session bus' "$WallpaperLog"
}
check "it said so once, one line: no session bus" said_no_bus_once
check "SIGTERM ends it" ended_by TERM

echo "== a damaged history"
cp "$History" "$ScratchFolder/history-intact"
# Garbage bytes on a line of their own, then the first half of a line, torn.
printf 'v1 \377\376\000 garbage\001\n' >>"$History"
head -c 30 "$ScratchFolder/history-intact" >>"$History"
start_wallpaper --seed 201 --duration 3600 --fade 0
check "it starts on a damaged history: seeds 201 and 202" show_seeds 201 202
check "previous reaches the intact entries: seeds 63 and 64" command_then_seeds previous 63 64
check "and 61 and 62" command_then_seeds previous 61 62
check "which are the oldest" at_oldest
check "SIGTERM ends it" ended_by TERM
start_wallpaper --seed 221 --duration 3600 --fade 0
show_seeds 221 222 || fail_setup "the pictures of seed 221 did not come"
check "a new run's previous reaches the entry written after the torn line: seeds 201 and 202" \
  command_then_seeds previous 201 202
check "SIGTERM ends it" ended_by TERM
check "neither run said anything on stderr" test ! -s "$WallpaperLog"

echo "== a history on a full file system"
# The state folder of this run: a tmpfs of 1 MiB in the program's own mount
# namespace, with the history as it is now padded by a garbage line to a
# whole number of pages (so that no line more fits in the file's last one),
# and the rest of the file system filled. The scenario reads it through
# /proc/PID/root.
Full="$ScratchFolder/state-full"
mkdir -p "$Full" "$ScratchFolder/prepared/chromulet"
cp "$History" "$ScratchFolder/prepared/chromulet/history"
pad=$((4096 - $(stat -c %s "$History") % 4096))
{ head -c $((pad - 1)) /dev/zero | tr '\0' x && echo; } >>"$ScratchFolder/prepared/chromulet/history"
cp "$ScratchFolder/prepared/chromulet/history" "$ScratchFolder/history-full"
[ "$(id -u)" -ne 0 ] || chown -R "$UnprivilegedId:$UnprivilegedId" "$ScratchFolder/prepared"
# shellcheck disable=SC2016 # expanded by the inner shell
WallpaperRunner=(unshare -m --propagation private sh -c
  'mount -t tmpfs -o size=1m,mode=0755,uid=65534,gid=65534 chromulet-full "$0" &&
   cp -a "$1/." "$0/" && { head -c 2m /dev/zero >"$0/filler" 2>/dev/null || true; } && shift && exec "$@"'
  "$Full" "$ScratchFolder/prepared" env XDG_STATE_HOME="$Full" "${AsSwayUser[@]}")
start_wallpaper --seed 301 --duration 3600 --fade 0
WallpaperRunner=("${SwayRunner[@]}")
check "on a full file system it shows its pictures: seeds 301 and 302" show_seeds 301 302
check "and the next ones: seeds 303 and 304" command_then_seeds next 303 304
check "and the next: seeds 305 and 306" command_then_seeds next 305 306
said_full_once() {
  echo "      (stderr: $(paste -sd'|' "$WallpaperLog"))"
  [ "$(grep -c 'history' "$WallpaperLog")" -eq 1 ] &&
    grep -q '^chromulet-wallpaper: cannot keep the history of the pictures in .*: .*' "$WallpaperLog"
}
check "three changes it could not enter: the history's failure told once" said_full_once
check "the history file holds exactly what it held" \
  cmp "/proc/$WallpaperPid/root$Full/chromulet/history" "$ScratchFolder/history-full"
check "previous reaches the newest entry that was there: seeds 221 and 222" command_then_seeds previous 221 222
check "then seeds 201 and 202" command_then_seeds previous 201 202
check "then seeds 63 and 64" command_then_seeds previous 63 64
check "then seeds 61 and 62" command_then_seeds previous 61 62
check "which are the oldest" at_oldest
check "SIGTERM ends it" ended_by TERM
