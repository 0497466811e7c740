#!/usr/bin/env bash
# chromulet-wallpaper in GNOME as the user's service runs it: a second one
# refused; SIGUSR1 pressed again and again no faster than the shell takes
# pictures; the user changing the picture by hand; --restore ending the
# running one before it puts back the picture the user chose last, which
# stays; a picture of ours never kept as the user's; a --restore whose writes
# dconf cannot make keeps the record and says so.
#
# Usage: desktops_service.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2 Scenario=service
source "$(dirname "$0")/DesktopSettingsSupport.sh"

second_refused() {
  timeout 20 "$WALLPAPER" --desktop gnome >"$ScratchFolder/second.out" 2>"$ScratchFolder/second.err"
  [ $? -eq 3 ] && [ "$(wc -l <"$ScratchFolder/second.err")" -eq 1 ] &&
    grep -q "already runs in this session (process $WallpaperPid)" "$ScratchFolder/second.err"
}
restore_ends_it_first() {
  "$WALLPAPER" --restore >"$ScratchFolder/restore.out" && cat "$ScratchFolder/restore.out" &&
    grep -q "ended the chromulet-wallpaper that ran here (process $WallpaperPid)" "$ScratchFolder/restore.out" &&
    grep -q "put back GNOME" "$ScratchFolder/restore.out"
}
ended_with_status_0() { wait_until "$ScriptWaitSeconds" process_ended "$WallpaperPid" && wait "$WallpaperPid"; }
newer_stays() { [ "$(gnome_picture)" = "$newer" ] && sleep 3 && [ "$(gnome_picture)" = "$newer" ]; }
restore_without_dconf() {
  ! env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$ScratchFolder/no-runtime" "$WALLPAPER" --restore \
    >"$ScratchFolder/restore.out" 2>"$ScratchFolder/restore.err"
  sed "s/^/      (/; s/\$/)/" "$ScratchFolder/restore.err"
  grep -q "^chromulet-wallpaper: GNOME.s background settings were not put back: did not take (.*picture-uri.*); they stay kept in $kept" "$ScratchFolder/restore.err"
}
no_picture_sooner() { ! gnome_seed_at_least $((Seed + 2)); }
record_and_ours_stay() { [ -s "$kept" ] && gnome_seed_at_least $((Seed + 10)); }
restore_resets() {
  "$WALLPAPER" --restore | grep -q "put back GNOME" && [ -z "$(dconf read /org/gnome/desktop/background/picture-uri)" ]
}

mine="'file:///usr/share/backgrounds/mine.png'" newer="'file:///usr/share/backgrounds/newer.png'"
gsettings set $GnomeSchema picture-uri "$mine"
start_gnome --seed "$Seed"
wait_until "$ScriptWaitSeconds" gnome_seed_at_least "$Seed" || fail_setup "no picture was named"
check "a second chromulet-wallpaper is refused with status 3 and one line naming the running one" second_refused
echo "      ($(cat "$ScratchFolder/second.err"))"
gsettings set $GnomeSchema picture-uri "$newer"
check "the user sets a picture by hand; the running one goes on with its next" \
  wait_until "$ScriptWaitSeconds" gnome_seed_at_least $((Seed + 1))
for press in 1 2 3 4 5; do kill -USR1 "$WallpaperPid"; done
sleep 5
check "SIGUSR1 pressed five times brings no picture sooner than GNOME Shell takes them" no_picture_sooner
check "and the next one comes once that time has passed" \
  wait_until "$ScriptWaitSeconds" gnome_seed_at_least $((Seed + 2))
check "--restore ends the running one first, then puts back GNOME's settings: status 0" restore_ends_it_first
check "the running one ended with status 0" ended_with_status_0
check "the picture back is the one the user chose last, and it stays" newer_stays
check "the record is consumed" test ! -e "$kept"

# A picture of ours shown with no record (lost with the folder it was in):
# it is never kept as the user's.
gsettings set $GnomeSchema picture-uri "'file://$ScratchFolder/data/chromulet/wallpaper/chromulet-00000000000000000001-7.png'"
start_gnome --seed $((Seed + 10))
check "a run that finds a picture of ours shown names its own" \
  wait_until "$ScriptWaitSeconds" gnome_seed_at_least $((Seed + 10))
check "SIGTERM ends it with status 0" stop_wallpaper
check "the picture of ours was not kept as the user's: kept as never set" \
  grep -qx "$GnomeSchema picture-uri unset" "$kept"

# A restore whose writes dconf cannot make: no session bus to reach it.
check "--restore where dconf cannot be reached: status 1, and it says what did not take" restore_without_dconf
check "the record stays, and the desktop still names the picture of ours" record_and_ours_stay
check "--restore with dconf there puts it back: picture-uri reset to the default" restore_resets
