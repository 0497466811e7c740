#!/usr/bin/env bash
# chromulet-wallpaper on KDE Plasma through faults that pass: plasmashell
# stopped (SIGSTOP) when the program starts, past the time a script may take:
# one line, nothing changed, and once Plasma answers the pictures come
# through its scripts, the user's picture kept first; then plasmashell ended
# and started again: one line, the program goes on, and the next pictures
# come to the new shell; --restore puts back the user's picture.
#
# Usage: plasma_faults.sh WALLPAPER RENDER KWIN-SHOT
WALLPAPER=$1 RENDER=$2 SHOT=$3 Scenario=faults
source "$(dirname "$0")/PlasmaSupport.sh"

not_taken_goes_on() {
  wait_until 60 grep -q "KDE Plasma did not take the pictures" "$WallpaperLog" && ! process_ended "$WallpaperPid"
}
nothing_changed() {
  [ ! -e "$kept" ] && ! grep -q chromulet/wallpaper "$XDG_CONFIG_HOME/plasma-org.kde.plasma.desktop-appletsrc"
}
pictures_through_scripts() { wait_until "$ScriptWaitSeconds" shows_seed 0 "$Seed" && [ "$(image_setting 0 FillMode)" = 2 ]; }
gone_goes_on() {
  wait_until "$ScriptWaitSeconds" grep -q "plasmashell, org.kde.plasmashell) is not on the session bus" "$WallpaperLog" &&
    ! process_ended "$WallpaperPid"
}
newer_than() { # SCREEN SEED
  local file
  file=$(shown_file "$1") && [[ "$file" == "$pictures"/* ]] && [ "$(seed_of "$file")" -gt "$2" ]
}
restore_puts_back() { "$WALLPAPER" --restore | grep -q "put back KDE Plasma" && [ "$(image_setting 0 Image)" = "$userPicture" ]; }

plasma_scenario
set_users_picture
kill -STOP "$PlasmaPid"
start_wallpaper XDG_CURRENT_DESKTOP=KDE --duration 3600 --seed "$Seed"
check "plasmashell stopped past a script's time: one line says Plasma did not take the pictures, the program goes on" \
  not_taken_goes_on
echo "      ($(cat "$WallpaperLog"))"
check "nothing was changed meanwhile: no record yet, no picture of ours named" nothing_changed
kill -CONT "$PlasmaPid"
check "once Plasma answers, its scripts get the pictures: screen 0 names seed $Seed, fill mode 2" pictures_through_scripts
check "the user's picture was kept before it was changed" \
  grep -q "^desktop-[0-9]* Image .*mine.png.\$" "$kept"
kill -TERM "$PlasmaPid"
wait_until "$ScriptWaitSeconds" process_ended "$PlasmaPid" || fail_setup "plasmashell did not end"
kill -USR1 "$WallpaperPid"
check "plasmashell gone: one line says it is not on the session bus, and the program goes on" gone_goes_on
start_plasmashell
wait_until "$ScriptWaitSeconds" desktops_ready 2 || fail_setup "the new plasmashell has no desktop on each screen"
kill -USR1 "$WallpaperPid"
check "plasmashell back: the next pictures come to it" \
  wait_until "$ScriptWaitSeconds" newer_than 1 $((Seed + 1))
seed=$(seed_of "$(shown_file 1)")
check "and ${Outputs[1]} shows exactly chromulet-render --seed $seed" \
  shows_picture "${Outputs[1]}" "$(expected "$seed" ${Width}x$Height)"
check "SIGTERM ends it with status 0" stop_wallpaper
check "--restore puts back the user's picture on screen 0" restore_puts_back
