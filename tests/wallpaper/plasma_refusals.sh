#!/usr/bin/env bash
# chromulet-wallpaper refused on KDE Plasma: Plasma not running (--desktop
# kde, and a KDE session): status 1 and one line; Plasma refusing scripts (a
# KIOSK restriction): status 1 and one line, and the user's picture
# untouched.
#
# Usage: plasma_refusals.sh WALLPAPER RENDER KWIN-SHOT
WALLPAPER=$1 RENDER=$2 SHOT=$3 Scenario=refusals
source "$(dirname "$0")/PlasmaSupport.sh"

scripts_refused() { ! plasma_eval "print(1)" >/dev/null 2>&1; }
nothing_kept_or_named() {
  [ ! -e "$XDG_STATE_HOME/chromulet/kde.kept-settings" ] &&
    grep -q "^wallpaperplugin=org.kde.image" "$appletsrc" && ! grep -q chromulet "$appletsrc"
}

own_session_bus lonely-bus
lonely=$SessionBusAddress
check "--desktop kde on a session bus without Plasma: refused, Plasma is not running" \
  refused "KDE Plasma is not running here" env DBUS_SESSION_BUS_ADDRESS="$lonely" "$WALLPAPER" --desktop kde
check "a KDE session (XDG_CURRENT_DESKTOP=KDE) takes the kde back end: the same refusal" \
  refused "KDE Plasma is not running here" env DBUS_SESSION_BUS_ADDRESS="$lonely" XDG_CURRENT_DESKTOP=KDE \
  "$WALLPAPER"
check "--desktop kde without a session bus: refused, the bus cannot be reached" \
  refused "cannot reach the session bus" env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$ScratchFolder/empty" \
  "$WALLPAPER" --desktop kde

start_session kiosk
# Scripts cannot tell when the desktops are there: their settings file can.
appletsrc="$XDG_CONFIG_HOME/plasma-org.kde.plasma.desktop-appletsrc"
wait_until "$ScriptWaitSeconds" grep -q "^wallpaperplugin=org.kde.image" "$appletsrc" ||
  fail_setup "Plasma made no desktop"
check "Plasma refuses scripts here (the KIOSK restriction holds)" scripts_refused
check "scripts refused, and plasma-apply-wallpaperimage refused too: status 1, one line" \
  refused "KDE Plasma refuses scripts (Administrative policies prevent script execution) and plasma-apply-wallpaperimage failed too" \
  env XDG_CURRENT_DESKTOP=KDE "$WALLPAPER" --seed "$Seed"
check "nothing of the user's was kept, and no desktop names a picture of the program" nothing_kept_or_named
