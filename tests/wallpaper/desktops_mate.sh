#!/usr/bin/env bash
# chromulet-wallpaper handing its pictures to MATE through GSettings:
# picture-filename is the picture's path, zoomed; 400x300. A few pictures at
# --duration 1, then SIGTERM (status 0); the picture named is a PNG whose
# recipe draws exactly chromulet-render's; it and the one before it are the
# only pictures left; a second run keeps the first run's record, and
# --restore puts back the value the user had set and resets the keys the user
# had not.
#
# Usage: desktops_mate.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2 Scenario=mate
source "$(dirname "$0")/DesktopSettingsSupport.sh"

options=() size=400x300 style=zoom named=path session=MATE
keys=("org.mate.background picture-filename")
keys_first_run
keys_second_run
