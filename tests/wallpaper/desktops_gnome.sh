#!/usr/bin/env bash
# chromulet-wallpaper handing its pictures to GNOME through GSettings, with
# --lock-screen: picture-uri, picture-uri-dark and the lock screen's
# picture-uri name the picture, zoomed; 400x300. Without Mutter, one line says
# GNOME's monitors come from the X display. A few pictures at --duration 1,
# then SIGTERM (status 0); the picture named is a PNG whose recipe draws
# exactly chromulet-render's; it and the one before it are the only pictures
# left; a second run keeps the first run's record, and --restore puts back the
# value the user had set and resets the keys the user had not.
#
# Usage: desktops_gnome.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2 Scenario=gnome
source "$(dirname "$0")/DesktopSettingsSupport.sh"

options=(--lock-screen) size=400x300 style=zoom named=uri session=GNOME
keys=("org.gnome.desktop.background picture-uri" "org.gnome.desktop.background picture-uri-dark"
  "org.gnome.desktop.screensaver picture-uri")
keys_first_run
monitors_from_x() {
  [ "$(wc -l <"$WallpaperLog")" -eq 1 ] && grep -q "Mutter.DisplayConfig) did not answer.*X display" "$WallpaperLog"
}
check "without Mutter, one line says GNOME's monitors come from the X display" monitors_from_x
keys_second_run
