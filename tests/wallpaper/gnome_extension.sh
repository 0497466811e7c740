#!/usr/bin/env bash
# chromulet-wallpaper's pictures on a real GNOME Shell that has its extension
# (the build's, in the form the shell takes), turned off, with monitors
# 1280x720 and 640x480 side by side: the program turns the extension on and
# keeps a mark of that; each monitor shows its own picture 1:1 and GNOME's
# background settings stay the user's; SIGUSR1 five times in a row leaves the
# shell answering, the pictures shown the only files left; once the program
# ends, the user's own picture shows again; --restore turns the extension off
# again and forgets it turned it on.
#
# Usage: gnome_extension.sh WALLPAPER RENDER SCREENSHOT
WALLPAPER=$1 RENDER=$2 SCREENSHOT=$3 Scenario=extension Seed=43
source "$(dirname "$0")/GnomeShellSupport.sh"

# No new picture for three seconds.
settled() {
  local before
  before=$(ls "$pictures")
  sleep 3
  [ "$(ls "$pictures")" = "$before" ]
}
shell_answers() { shell_property ShellVersion >/dev/null; }
turned_on_and_marked() { extension_enabled "$Ours" && [ -e "$TurnedOnMark" ]; }
restore_turns_it_off() { "$WALLPAPER" --restore | grep -q "turned GNOME Shell's extension $Ours off again"; }
off_and_forgotten() { ours_off && [ ! -e "$TurnedOnMark" ]; }
two_left() { [ "$(files_left | wc -l)" -eq 2 ]; }

start_gnome_shell 1280x720 640x480
mutter_layout
check "before: the shell shows the user's own picture" shows_in_time "$userLight" 0 0 1280 720
wait_until "$ScriptWaitSeconds" ours_off || fail_setup "the shell does not have $Ours turned off"
start_through_extension "$Seed"
k=0
check "the program turned its extension on, and keeps a mark of it" wait_until "$ScriptWaitSeconds" turned_on_and_marked
for area in "${areas[@]}"; do
  read -r connector x y w h <<<"$area"
  check "$connector (${w}x$h) shows exactly chromulet-render --seed $((Seed + k)) --size ${w}x$h" \
    shows_in_time "$(expected $((Seed + k)) "${w}x$h")" "$x" "$y" "$w" "$h"
  k=$((k + 1))
done
check "nothing on stderr" said_nothing
check "GNOME's background settings stay the user's, and nothing of them is kept" settings_are_the_users

for _ in 1 2 3 4 5; do kill -USR1 "$WallpaperPid" && sleep 0.2; done
wait_until "$ScriptWaitSeconds" settled || echo "      (the pictures kept changing)"
echo "      (the files left: $(files_left | tr '\n' ' '))"
check "after SIGUSR1 five times in a row the shell answers" shell_answers
check "only the two pictures shown are left" two_left
for area in "${areas[@]}"; do
  read -r connector x y w h <<<"$area"
  newest=$(files_left | awk -v size="${w}x$h" '$2 == size { print $1 }' | sort -n | tail -n1)
  check "$connector shows exactly its newest picture, chromulet-render --seed $newest --size ${w}x$h" \
    shows_in_time "$(expected "$newest" "${w}x$h")" "$x" "$y" "$w" "$h"
done
check "SIGTERM ends chromulet-wallpaper with status 0" stop_wallpaper
check "once it ended, the shell shows the user's own picture again" shows_in_time "$userLight" 0 0 1280 720
check "and GNOME's background settings are still the user's" settings_are_the_users
check "--restore turns the extension off again" restore_turns_it_off
check "it is off, and the mark gone" off_and_forgotten
check "and GNOME's background settings are the user's still" settings_are_the_users
