#!/usr/bin/env bash
# chromulet-wallpaper's voice on the X back end, on the session bus in the
# runtime folder: gdbus introspect lists the interface's members; `next`
# brings the next seeds and a PropertiesChanged naming Pictures; `previous`
# twice shows exactly the pictures before, and at the oldest fails with one
# line and changes nothing; between pictures, with the interface on, none of
# the program's threads runs for 20 s (their context switches and the
# process's processor time unchanged). With --duration 2, `pause` keeps the
# pictures for 5 s, status says paused, no PropertiesChanged comes; a new run
# started while paused shows exactly the same pictures and stays paused,
# `next` and `previous` (back to the run before's pictures) change them and
# it stays paused; `resume` brings a new picture within a few seconds.
#
# Usage: x11_voice.sh WALLPAPER RENDER PROBE
WALLPAPER=$1 RENDER=$2 PROBE=$3 Scenario=voice
source "$(dirname "$0")/RootWindowSupport.sh"

readonly Name=io.github.chromulet.Wallpaper Object=/io/github/chromulet/Wallpaper
readonly Interface=io.github.chromulet.Wallpaper1

# pictures SEED: the root as the program draws seeds SEED (DP-1, on the
# right) and SEED+1 (DP-2, on the left), as pictures-SEED.ppm.
pictures() {
  [ -f "$ScratchFolder/pictures-$1.ppm" ] ||
    { render "right-$1" "$1" "${Half}x$Height" && render "left-$1" $(($1 + 1)) "${Half}x$Height" &&
      side_by_side "pictures-$1" "left-$1" "right-$1"; }
}
# A command ends with status 0 and says nothing on stderr.
quietly() { "$WALLPAPER" "$1" >"$ScratchFolder/command.out" 2>"$ScratchFolder/command.err" && [ ! -s "$ScratchFolder/command.err" ]; }
# COMMAND SEED: the command, then the root shows exactly the seeds from SEED.
brings() { pictures "$2" && quietly "$1" && wait_root "pictures-$2"; }

members_listed() {
  local introspection member
  introspection=$(gdbus introspect --session --dest $Name --object-path $Object) || return 1
  grep -q "interface $Interface {" <<<"$introspection" || return 1
  for member in "Next();" "Previous();" "Pause();" "Resume();" "Keep(out as paths);" \
    "readonly u Version = 1;" "readonly b Paused = false;" "readonly a(stuuss) Pictures = " "readonly x NextChange = "; do
    grep -qF "$member" <<<"$introspection" || { echo "      (no $member in the introspection)" >&2 && return 1; }
  done
}

# A subscription to the object's signals, gdbus monitor's, in monitor.txt.
monitor_changes() {
  gdbus monitor --session --dest $Name --object-path $Object >"$ScratchFolder/monitor.txt" 2>&1 &
  StartedPids+=($!)
  wait_until "$ScriptWaitSeconds" grep -qs "is owned by" "$ScratchFolder/monitor.txt" ||
    fail_setup "gdbus monitor did not subscribe: $(cat "$ScratchFolder/monitor.txt")"
}
signals_seen() { grep -c "PropertiesChanged" "$ScratchFolder/monitor.txt" || true; }
pictures_changed_after() { tail -n +$(($1 + 1)) "$ScratchFolder/monitor.txt" | grep -q "PropertiesChanged ('$Interface', {.*'Pictures': <\[('DP-1', uint64 $2,"; }
paused_changed_after() { tail -n +$(($1 + 1)) "$ScratchFolder/monitor.txt" | grep -q "PropertiesChanged ('$Interface', {.*'Paused': <true>"; }

# One line of `previous` at the oldest pictures, status 1, nothing printed.
oldest_refused() {
  local status=0
  "$WALLPAPER" previous >"$ScratchFolder/command.out" 2>"$ScratchFolder/command.err" || status=$?
  echo "      (status $status: $(cat "$ScratchFolder/command.err"))"
  [ "$status" -eq 1 ] && [ "$(wc -l <"$ScratchFolder/command.err")" -eq 1 ] && [ ! -s "$ScratchFolder/command.out" ] &&
    grep -q "^chromulet-wallpaper: " "$ScratchFolder/command.err"
}

# How often each of the program's threads was switched to, by the kernel's
# count (voluntary and not), and its processor time in clock ticks (utime and
# stime of every thread, the process's own).
thread_activity() {
  local task
  for task in /proc/"$WallpaperPid"/task/*; do
    echo "thread ${task##*/} $(awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { printf "%s %s ", $1, $2 }' "$task/status")"
  done
  awk '{ sub(/^.*\) /, ""); print "processor time", $12, $13 }' "/proc/$WallpaperPid/stat"
}
sleeps_between_pictures() {
  local before after
  before=$(thread_activity) && sleep 20 && after=$(thread_activity) || return 1
  echo "      ($(grep -c ^thread <<<"$before") threads; $(grep processor <<<"$after"))"
  [ "$before" = "$after" ] || { diff <(echo "$before") <(echo "$after") | sed 's/^/      /' >&2 && return 1; }
}

# The seeds shown now, as status names them: DP-1's.
shown_seed() { "$WALLPAPER" status | sed -n 's/^DP-1: seed \([0-9]*\), .*/\1/p'; }
says_paused() { "$WALLPAPER" status | grep -qx 'paused (the pictures stay until "chromulet-wallpaper resume")'; }
paused_property() { [ "$(gdbus call --session --dest $Name --object-path $Object --method org.freedesktop.DBus.Properties.Get $Interface Paused)" = "(<true>,)" ]; }
not_paused() { ! paused_property; }
stays_still() { sleep 5 && root_shows "$1"; }

start_display
pictures 100
start_wallpaper --seed 100 --fade 0 --duration 3600
expect_root pictures-100 "DP-1 shows seed 100 and DP-2 seed 101, each chromulet-render's at ${Half}x$Height"
check "gdbus introspect lists the interface's methods and properties" members_listed
monitor_changes
seen=$(signals_seen)
check "next: DP-1 shows seed 102 and DP-2 seed 103" brings next 102
check "a subscription sees PropertiesChanged with the new Pictures" \
  wait_until "$ScriptWaitSeconds" pictures_changed_after "$seen" 102
check "next again: seeds 104 and 105" brings next 104
check "previous: exactly seeds 102 and 103 again" brings previous 102
check "previous again: exactly the first pictures" brings previous 100
check "previous at the oldest: status 1 with one line" oldest_refused
check "and the pictures stay" root_shows pictures-100
sleep 2 # what the commands' calls left settles
check "between pictures no thread of the program runs for 20 s, and it takes no processor time" \
  sleeps_between_pictures
check "SIGTERM ends it within a second with exit status 0" ends_on_sigterm
check "nothing on stderr" said_nothing

# Paused with a short duration, and a new run while paused.
start_wallpaper --seed 200 --fade 0 --duration 2
wait_until "$ScriptWaitSeconds" root_differs pictures-100 || fail_setup "the new run showed no picture"
seen=$(signals_seen)
check "pause ends with status 0 and says nothing" quietly pause
check "the subscription follows the new run: PropertiesChanged with Paused true" \
  wait_until "$ScriptWaitSeconds" paused_changed_after "$seen"
seed=$(shown_seed) && pictures "$seed"
check "the pictures shown on pausing are seeds $seed and $((seed + 1))" wait_root "pictures-$seed"
seen=$(signals_seen)
check "no change for 5 s, twice the duration" stays_still "pictures-$seed"
check "status says paused" says_paused
check "no PropertiesChanged while paused and idle" [ "$(signals_seen)" -eq "$seen" ]
check "SIGTERM ends it within a second with exit status 0" ends_on_sigterm

start_wallpaper --seed 300 --fade 0 --duration 2
check "a new run while paused shows exactly the same pictures" wait_root "pictures-$seed"
check "its Paused property is true" paused_property
check "and status says paused" says_paused
check "no change for 5 s" stays_still "pictures-$seed"
check "next while paused: fresh pictures, seeds 300 and 301" brings next 300
check "and it stays paused" says_paused
check "previous while paused: exactly the pictures of the run before" brings previous "$seed"
check "and it stays paused: no change for 5 s" stays_still "pictures-$seed"
check "resume ends with status 0 and says nothing" quietly resume
check "a new picture within a few seconds" wait_until 10 root_differs "pictures-$seed"
check "the Paused property is false again" not_paused
check "SIGTERM ends it within a second with exit status 0" ends_on_sigterm
check "nothing on stderr" said_nothing
checks_summary
