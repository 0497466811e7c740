#!/usr/bin/env bash
# chromulet-wallpaper's pictures on a real GNOME Shell with one 1280x720
# monitor. The user's own pictures (a light and a dark one) show first;
# chromulet-wallpaper, asked with the dark style on, shows its picture at the
# monitor's size, read from Mutter, 1:1 in the dark style and then in the
# light one; after two SIGUSR1 the third one, the first one's file removed;
# --restore brings back the user's pictures, in both styles. The shell has
# the program's extension, which the user turned off after the program had
# turned it on once: it stays off, and the pictures go through the settings.
#
# Usage: gnome_one_monitor.sh WALLPAPER RENDER SCREENSHOT
WALLPAPER=$1 RENDER=$2 SCREENSHOT=$3 Scenario=one-monitor Seed=40
source "$(dirname "$0")/GnomeShellSupport.sh"

dark_names_the_same() { [ "$(named_file picture-uri-dark)" = "$shown" ]; }
first_gone_two_left() { [ ! -e "$first" ] && [ "$(find "$pictures" -name "chromulet-*.png" | wc -l)" -eq 2 ]; }
restore_puts_back() { "$WALLPAPER" --restore | grep -q "put back"; }

start_gnome_shell 1280x720
turned_off_by_the_user
size=${monitors[0]}
check "before: the shell shows the user's own picture (picture-uri), 1:1" shows_in_time "$userLight"
gsettings set org.gnome.desktop.interface color-scheme "'prefer-dark'"
check "in the dark style (color-scheme prefer-dark): the user's dark picture (picture-uri-dark)" \
  shows_in_time "$userDark"

start_named
check "the monitors came from Mutter's DisplayConfig: nothing on stderr" said_nothing
check "the extension the user turned off stays off" ours_off
check "the picture is a PNG of the monitor's own size, $size" shown_is_png_of "$size"
check "picture-uri-dark names the same picture" dark_names_the_same
seed=$(seed_of "$shown")
check "in the dark style the shell shows exactly chromulet-render --seed $seed --size $size" \
  shows_in_time "$(expected "$seed" "$size")"
gsettings set org.gnome.desktop.interface color-scheme "'default'"
check "in the light style too (picture-uri)" shows_in_time "$(expected "$seed" "$size")"

# Two more pictures at once (SIGUSR1): the shell follows to the last one,
# though the first one's file is removed meanwhile.
first=$shown
for next in $((seed + 1)) $((seed + 2)); do
  kill -USR1 "$WallpaperPid"
  wait_until "$ScriptWaitSeconds" named_seed_is "$next" || echo "      (no picture with seed $next was named)"
done
shown=$(named_file picture-uri)
check "after SIGUSR1 twice the shell shows exactly chromulet-render --seed $((seed + 2)) --size $size" \
  shows_in_time "$(expected $((seed + 2)) "$size")"
check "the first picture's file is gone, two are left" first_gone_two_left
check "SIGTERM ends chromulet-wallpaper with status 0" stop_wallpaper
check "and the shell still shows its picture after it ended" shows_in_time "$(expected $((seed + 2)) "$size")"

check "--restore ends with status 0 and says what it put back" restore_puts_back
check "after --restore the shell shows the user's own picture again" shows_in_time "$userLight"
gsettings set org.gnome.desktop.interface color-scheme "'prefer-dark'"
check "and the user's dark picture in the dark style" shows_in_time "$userDark"
