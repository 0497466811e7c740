#!/usr/bin/env bash
# chromulet-wallpaper refusing the desktops that take pictures from
# GSettings where it cannot hand them over: a desktop whose settings are not
# installed, GNOME's lock screen whose schema is not, xfce without xfconf, an
# LXQt session, and MATE with a pictures' folder whose name is not UTF-8:
# status 1 and one line, nothing changed.
#
# Usage: desktops_refusals.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2 Scenario=refusals
source "$(dirname "$0")/DesktopSettingsSupport.sh"

check "a desktop whose settings are not installed (no schemas at all)" \
  refused "no GSettings schema org.mate.background" env XDG_DATA_DIRS="$ScratchFolder/empty" "$WALLPAPER" --desktop mate
mkdir -p "$ScratchFolder/schemas"
cp /usr/share/glib-2.0/schemas/org.gnome.desktop.enums.xml \
  /usr/share/glib-2.0/schemas/org.gnome.desktop.background.gschema.xml "$ScratchFolder/schemas/"
glib-compile-schemas "$ScratchFolder/schemas" || fail_setup "glib-compile-schemas failed"
check "GNOME's lock screen whose schema is not installed" \
  refused "no GSettings schema org.gnome.desktop.screensaver" \
  env XDG_DATA_DIRS="$ScratchFolder/empty" GSETTINGS_SCHEMA_DIR="$ScratchFolder/schemas" "$WALLPAPER" --desktop gnome \
  --lock-screen
check "and nothing of the user's was kept or changed" test ! -e "$XDG_STATE_HOME/chromulet/gnome.kept-settings"
xfce_without_bus() {
  refused "cannot reach the session bus" \
    env DBUS_SESSION_BUS_ADDRESS="unix:path=$ScratchFolder/no-bus" "$WALLPAPER" --desktop xfce && [ ! -e "$pictures" ]
}
check "--desktop xfce where the session bus cannot be reached: its one line, and no picture written" xfce_without_bus
check "an LXQt session: refused as a desktop that draws its own background" \
  refused "the desktop LXQt draws its own background" env XDG_CURRENT_DESKTOP=LXQt "$WALLPAPER"
nothing_to_put_back() { "$WALLPAPER" --restore | grep -q "nothing to put back"; }
check "--restore with nothing kept says so and ends with status 0" nothing_to_put_back
gsettings set org.mate.background picture-filename "'/usr/share/backgrounds/mine.png'"
check "MATE with a pictures' folder whose name is not UTF-8: refused, one line, no GLib critical" \
  refused "is not UTF-8 text, which MATE.s settings cannot name" \
  env XDG_DATA_HOME="$ScratchFolder/data"$'\xe9' "$WALLPAPER" --desktop mate
mate_untouched() {
  [ "$(gsettings get org.mate.background picture-filename)" = "'/usr/share/backgrounds/mine.png'" ] &&
    [ ! -e "$XDG_STATE_HOME/chromulet/mate.kept-settings" ]
}
check "and MATE's picture and the record are untouched" mate_untouched
