#!/usr/bin/env bash
# chromulet-wallpaper in GNOME with its pictures' folder on a full file
# system (a small tmpfs in the program's own mount namespace): the pictures
# wait, the program goes on, and once there is room they come; then a
# pictures' folder whose name is not UTF-8, named by an escaped file URI.
#
# Usage: desktops_faults.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2 Scenario=faults
source "$(dirname "$0")/DesktopSettingsSupport.sh"

waits_and_goes_on() {
  wait_until "$ScriptWaitSeconds" grep -q "cannot write the picture.*No space left on device; the pictures wait" \
    "$WallpaperLog" && sleep 2 && ! process_ended "$WallpaperPid"
}
nothing_changed() { [ "$(gnome_picture)" = "'file:///usr/share/backgrounds/mine.png'" ] && [ ! -e "$kept" ]; }
escaped_uri() {
  wait_until "$ScriptWaitSeconds" gnome_seed_at_least $((Seed + 20)) &&
    gnome_picture | grep -q "^.file://$ScratchFolder/data%E9/chromulet/wallpaper/chromulet-[0-9]*-$((Seed + 20)).png.\$" &&
    [ -f "$(gnome_file)" ]
}
said_only_where_monitors_came_from() { stop_wallpaper && ! grep -v "Mutter.DisplayConfig) did not answer" "$WallpaperLog"; }

gsettings set $GnomeSchema picture-uri "'file:///usr/share/backgrounds/mine.png'"
# The pictures' folder on a tmpfs of 1 MiB in the program's own mount
# namespace, filled but for a few bytes; the scenario reaches it through
# /proc/PID/root.
mkdir -p "$XDG_DATA_HOME"
# shellcheck disable=SC2016 # expanded by the inner shell
WallpaperRunner=(unshare -m --propagation private sh -c
  'mount -t tmpfs -o size=1m chromulet-full "$XDG_DATA_HOME" &&
   head -c 1040000 /dev/zero >"$XDG_DATA_HOME/filler" && exec "$@"' sh)
start_wallpaper XDG_CURRENT_DESKTOP=GNOME --duration 1 --seed "$Seed"
WallpaperRunner=()
check "a full file system: one line says the picture cannot be written, and the program goes on" waits_and_goes_on
check "nothing changed meanwhile: the user's picture stays, nothing kept" nothing_changed
rm -f "/proc/$WallpaperPid/root$XDG_DATA_HOME/filler"
check "once there is room, the pictures come" wait_until "$ScriptWaitSeconds" gnome_seed_at_least "$Seed"
check "SIGTERM ends it with status 0" stop_wallpaper
"$WALLPAPER" --restore >/dev/null

start_wallpaper XDG_CURRENT_DESKTOP=GNOME XDG_DATA_HOME="$ScratchFolder/data"$'\xe9' --duration 1 --seed $((Seed + 20))
check "a pictures' folder whose name is not UTF-8: GNOME is handed an escaped file URI" escaped_uri
check "SIGTERM ends it with status 0, and nothing said but where the monitors came from" \
  said_only_where_monitors_came_from
