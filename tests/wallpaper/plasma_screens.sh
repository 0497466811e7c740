#!/usr/bin/env bash
# chromulet-wallpaper on KDE Plasma's two screens: the user's own picture (a
# path with a quote, double quotes and a backslash) on screen 0, nothing set
# on screen 1; the pictures go to a folder whose name has quotes and a
# backslash too. Each screen shows exactly chromulet-render --seed S --size
# 1280x720, the first output seed 40 and the second 41; SIGUSR1 brings the
# next ones; only the pictures shown and the ones before them stay; SIGTERM
# ends it with status 0; --restore brings back the user's picture on screen
# 0 and the wallpaper's defaults where the user had set nothing.
#
# Usage: plasma_screens.sh WALLPAPER RENDER KWIN-SHOT
WALLPAPER=$1 RENDER=$2 SHOT=$3 Scenario=screens
source "$(dirname "$0")/PlasmaSupport.sh"

nothing_on_1() { [ "$(image_setting 1 Image)" = "(unset)" ] && [ "$(image_setting 1 FillMode)" = "(unset)" ]; }
# What screen 1 shows with nothing set: Plasma's default picture, once it stands.
steady_default() {
  shoot "${Outputs[1]}" "$ScratchFolder/default.ppm" && sleep 1 &&
    shoot "${Outputs[1]}" "$ScratchFolder/default-again.ppm" &&
    cmp -s "$ScratchFolder/default.ppm" "$ScratchFolder/default-again.ppm" &&
    pixels_differ "$ScratchFolder/default.ppm" "$(expected "$Seed" ${Width}x$Height)"
}
in_pictures_folder() { [[ "$(shown_file 0)" == "$pictures"/* ]] && [ -f "$(shown_file 0)" ] && [ -f "$(shown_file 1)" ]; }
fill_mode_2() { [ "$(image_setting 0 FillMode)" = 2 ] && [ "$(image_setting 1 FillMode)" = 2 ]; }
next_named() { wait_until "$ScriptWaitSeconds" shows_seed 0 "$next" && shows_seed 1 $((next + 1)); }
recipes_recorded() {
  grep -q "seed $((Seed + 4))" "$XDG_STATE_HOME/chromulet/${Outputs[0]}.sources" &&
    grep -q "seed $((Seed + 5))" "$XDG_STATE_HOME/chromulet/${Outputs[1]}.sources"
}
only_shown_and_before() { [ "$(left_pictures | wc -l)" -eq 4 ] && ! left_pictures | grep -q -- "-4[01].png\$"; }
users_settings_kept() {
  [ "$(grep -c "^desktop-[0-9]* \(Image\|FillMode\|wallpaperPlugin\) " "$kept")" -eq 6 ] &&
    [ "$(grep -c "^desktop-[0-9]* \(Image\|FillMode\) unset\$" "$kept")" -eq 2 ]
}
restore_says() { "$WALLPAPER" --restore | grep -q "put back KDE Plasma"; }
# Plasma drops an Image written as the wallpaper's default (empty) from its
# settings; a FillMode written as the default stays written.
defaults_on_1() { [[ "$(image_setting 1 Image)" == @(|"(unset)") ]] && [ "$(image_setting 1 FillMode)" = 2 ]; }
image_wallpaper_on_both() {
  [ "$(on_screen 0 "print(D.wallpaperPlugin)")" = org.kde.image ] &&
    [ "$(on_screen 1 "print(D.wallpaperPlugin)")" = org.kde.image ]
}

plasma_scenario
set_users_picture
check "before: screen 0 has the user's picture and fill mode" users_picture_on_0
check "before: screen 1 has neither set" nothing_on_1
check "before: ${Outputs[0]} shows the user's picture" shows_picture "${Outputs[0]}" "$userPicture"
wait_until "$ScriptWaitSeconds" steady_default || fail_setup "${Outputs[1]} shows no steady picture of its own"

check "XDG_CURRENT_DESKTOP=KDE --seed $Seed: ${Outputs[0]} names the picture of seed $Seed" \
  run_until 0 "$Seed" --seed "$Seed"
check "and ${Outputs[1]} the picture of seed $((Seed + 1))" shows_seed 1 $((Seed + 1))
echo "      (shown: $(shown_file 0); $(shown_file 1))"
check "each in the pictures' folder (its name has quotes and a backslash)" in_pictures_folder
check "the fill mode is 2 (scaled and cropped) on both screens" fill_mode_2
for screen in 0 1; do
  check "${Outputs[$screen]} shows exactly chromulet-render --seed $((Seed + screen)) --size ${Width}x$Height" \
    shows_picture "${Outputs[$screen]}" "$(expected $((Seed + screen)) ${Width}x$Height)"
done
"$RENDER" --sources "$(shown_file 1)" --out "$ScratchFolder/again.bmp" >/dev/null 2>&1 || true
check "the picture's recipe draws it again (chromulet-render --sources)" \
  cmp -s "$ScratchFolder/again.bmp" "$(expected $((Seed + 1)) ${Width}x$Height)"

next=$((Seed + 2))
for round in 1 2; do
  kill -USR1 "$WallpaperPid"
  check "SIGUSR1: the next pictures, seeds $next and $((next + 1)), named" next_named
  next=$((next + 2))
done
for screen in 0 1; do
  check "and shown: ${Outputs[$screen]} is exactly chromulet-render --seed $((Seed + 4 + screen))" \
    shows_picture "${Outputs[$screen]}" "$(expected $((Seed + 4 + screen)) ${Width}x$Height)"
done
check "the recipes of the pictures shown are recorded per output" recipes_recorded
check "SIGTERM ends it with status 0 and nothing on stderr" stopped_silent
echo "      (left: $(left_pictures | sed 's|.*/||' | tr '\n' ' '))"
check "only the pictures shown and the ones before them are left (seeds $((Seed + 2))..$((Seed + 5)))" \
  only_shown_and_before
check "the user's settings are kept: both desktops' Image, FillMode and wallpaper, screen 1's as never set" \
  users_settings_kept

check "--restore ends with status 0 and says what it put back" restore_says
check "screen 0 has the user's picture and fill mode again" users_picture_on_0
echo "      (screen 1: Image \"$(image_setting 1 Image)\", FillMode \"$(image_setting 1 FillMode)\")"
check "screen 1, where the user had set nothing, has the image wallpaper's defaults (no picture, fill mode 2)" \
  defaults_on_1
check "${Outputs[1]} shows Plasma's default picture again, as before" \
  shows_picture "${Outputs[1]}" "$ScratchFolder/default.ppm"
check "the wallpaper on both screens is the image wallpaper, as before" image_wallpaper_on_both
check "${Outputs[0]} shows the user's picture again" shows_picture "${Outputs[0]}" "$userPicture"
check "the kept record is consumed" test ! -e "$XDG_STATE_HOME/chromulet/kde.kept-settings"
