#!/usr/bin/env bash
# chromulet-wallpaper on XFCE's own desktop, a picture per monitor: each
# monitor's screenshot equals its own picture (chromulet-render --seed S
# --size WxH), named on every workspace, centred; SIGUSR1 brings the next
# pictures; in single workspace mode only the workspace it names changes;
# --restore puts back the user's picture and removes what the user never
# set. Before all that, a pictures' folder whose name is not UTF-8 (which
# xfconf's text cannot hold) is refused with one line, and nothing is
# changed.
#
# Usage: xfce_monitors.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2 Scenario=monitors
source "$(dirname "$0")/XfceSupport.sh"

mine=/usr/share/backgrounds/mine.png
# The monitor's backdrop on the workspace is that seed's picture, centred.
named() { # MONITOR WORKSPACE SEED
  local file
  file=$(property "$(key "$1" "$2" last-image)") &&
    [[ "$file" == "$pictures"/chromulet-*-"$3".png ]] && [ -f "$file" ] &&
    [ "$(property "$(key "$1" "$2" image-style)")" = 1 ]
}
users_picture_and_style() { [ "$(property "$(key DUMMY0 0 last-image)")" = $mine ] && [ "$(property "$(key DUMMY0 0 image-style)")" = 4 ]; }
nothing_changed() {
  users_picture_and_style && ! property "$(key DUMMY1 0 image-style)" &&
    [ ! -e "$XDG_STATE_HOME/chromulet/xfce.kept-settings" ]
}
every_workspace_named() {
  local w
  for w in 0 1 2 3; do named DUMMY0 $w $Seed && named DUMMY1 $w $((Seed + 1)) || return 1; done
}
only_these_left() { [ "$(ls -A "$pictures" | sort | sed "s/.*-//" | paste -sd" ")" = "60.png 61.png 62.png 63.png" ]; }
others_keep_theirs() { named DUMMY0 0 $((Seed + 2)) && named DUMMY1 3 $((Seed + 3)); }
users_values_kept() {
  grep -qx "$Channel $(key DUMMY0 0 last-image) '$mine'" "$XDG_STATE_HOME/chromulet/xfce.kept-settings" &&
    grep -qx "$Channel $(key DUMMY1 3 image-style) unset" "$XDG_STATE_HOME/chromulet/xfce.kept-settings"
}
restore_puts_back() { "$WALLPAPER" --restore | grep -q "put back XFCE"; }
# A reset setting is gone, or xfdesktop's default again where xfdesktop
# wrote that back at once.
reset_or_default() {
  local value
  ! value=$(property "$1") || [[ "$value" == /usr/share/backgrounds/xfce/* || "$value" == 5 ]]
}
never_set_reset() { reset_or_default "$(key DUMMY1 3 last-image)" && reset_or_default "$(key DUMMY1 3 image-style)"; }
no_picture_of_ours() { ! xfconf-query -c $Channel -lv | grep -q "$pictures"; }
xfdesktop_runs() { ! process_ended "$XfdesktopPid"; }

# What the user had: a picture of their own on DUMMY0's first workspace and
# nothing else, as before xfdesktop's first start. chromulet-wallpaper comes
# first, as it may at login, and xfdesktop shows what it finds.
xfconf-query -c $Channel -p "$(key DUMMY0 0 last-image)" -n -t string -s $mine
xfconf-query -c $Channel -p "$(key DUMMY0 0 image-style)" -n -t int -s 4
check "a pictures' folder whose name is not UTF-8: refused with one line, no GLib critical" \
  refused "is not UTF-8 text, which XFCE.s settings cannot name" env XDG_DATA_HOME="$ScratchFolder/data"$'\xe9' \
  "$WALLPAPER"
check "and nothing was changed: the user's picture and style stay, nothing kept" nothing_changed
start_wallpaper --seed $Seed --duration 600
wait_until "$ScriptWaitSeconds" named_from 3 $Seed || fail_setup "no picture was named"
start_xfdesktop
check "DUMMY0 (400x300) shows chromulet-render --seed $Seed --size 400x300" \
  shows 0 0 400 300 "$(expected $Seed 400x300)"
check "DUMMY1 (240x200) shows chromulet-render --seed $((Seed + 1)) --size 240x200" \
  shows 400 0 240 200 "$(expected $((Seed + 1)) 240x200)"
check "every workspace of each monitor names its picture, centred (image style 1)" every_workspace_named
shown=$(property "$(key DUMMY0 0 last-image)")
"$RENDER" --sources "$shown" --out "$ScratchFolder/again.bmp" >/dev/null 2>&1 || true
check "the file's recipe draws the picture again" cmp -s "$ScratchFolder/again.bmp" "$(expected $Seed 400x300)"

kill -USR1 "$WallpaperPid"
wait_until "$ScriptWaitSeconds" named_from 3 $((Seed + 2)) || echo "      (no picture with seed $((Seed + 2)))"
check "SIGUSR1: DUMMY0 shows the next picture, seed $((Seed + 2))" \
  shows 0 0 400 300 "$(expected $((Seed + 2)) 400x300)"
check "and DUMMY1 seed $((Seed + 3))" shows 400 0 240 200 "$(expected $((Seed + 3)) 240x200)"
check "only these pictures and the ones before them are left" only_these_left
check "SIGTERM ends it with status 0 and nothing said" stopped_silent

# Single workspace mode: only the workspace named changes.
xfconf-query -c $Channel -p /backdrop/single-workspace-mode -n -t bool -s true
xfconf-query -c $Channel -p /backdrop/single-workspace-number -n -t int -s 2
start_wallpaper --seed $((Seed + 10)) --duration 600
check "single workspace mode: workspace 2 gets the new pictures" \
  wait_until "$ScriptWaitSeconds" named_from 2 $((Seed + 10))
check "and the others keep theirs" others_keep_theirs
check "SIGTERM ends it with status 0 and nothing said" stopped_silent

check "the user's values are kept, DUMMY1's last workspace as never set" users_values_kept
check "--restore ends with status 0 and says it put back XFCE's settings" restore_puts_back
check "DUMMY0's first workspace has the user's picture and style again" users_picture_and_style
check "what the user never set, DUMMY1's last workspace, is reset: gone or xfdesktop's default" never_set_reset
check "no workspace names a picture of chromulet-wallpaper" no_picture_of_ours
check "xfdesktop still runs" xfdesktop_runs
