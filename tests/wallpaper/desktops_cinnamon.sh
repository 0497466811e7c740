#!/usr/bin/env bash
# chromulet-wallpaper handing its pictures to Cinnamon through GSettings, with
# --span: picture-uri names the picture, spanned; 640x300. A few pictures at
# --duration 1, then SIGTERM (status 0); the picture named is a PNG whose
# recipe draws exactly chromulet-render's; it and the one before it are the
# only pictures left; a second run keeps the first run's record, and
# --restore puts back the value the user had set and resets the keys the user
# had not.
#
# Usage: desktops_cinnamon.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2 Scenario=cinnamon
source "$(dirname "$0")/DesktopSettingsSupport.sh"

options=(--span) size=640x300 style=spanned named=uri session=X-Cinnamon
keys=("org.cinnamon.desktop.background picture-uri")
keys_first_run
keys_second_run
