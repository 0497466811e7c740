#!/usr/bin/env bash
# chromulet-wallpaper handing its pictures to the desktops that take them from
# GSettings, through the real dconf: a session bus of the scenario's own
# (dbus-daemon, dconf-service activated on it) and an Xvfb of its own with two
# RandR monitors, 400x300 and 240x200 side by side. There is no GNOME Shell:
# GNOME's monitors come from the X display, after the one line that says
# Mutter did not answer.
#
#   gnome      --lock-screen: picture-uri, picture-uri-dark and the lock
#              screen's picture-uri name the picture, zoomed; 400x300
#   cinnamon   --span: picture-uri names the picture, spanned; 640x300
#   mate       picture-filename is the picture's path, zoomed; 400x300
#   refusals   a desktop whose settings are not installed, xfce without
#              xfconf, and an LXQt session: status 1 and one line
#
# For each desktop: a few pictures at --duration 1, then SIGTERM (status 0).
# The picture named is a PNG of the expected size whose recipe draws exactly
# chromulet-render --seed S --size WxH; it and the one before it are the only
# pictures left. A second run keeps the first run's record, and --restore puts
# back the value the user had set and resets the keys the user had not.
#
# Usage: desktops.sh SCENARIO WALLPAPER RENDER
set -euo pipefail
source "$(dirname "$0")/../common/Scripts.sh"
source "$(dirname "$0")/DesktopSupport.sh"
scenario=$1 wallpaper=$2 render=$3

scratch_folder "chromulet-desktops-$scenario"
work=$ScratchFolder
readonly Seed=40

# The user's folders, set before the bus starts: dconf-service takes them from it.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
export XDG_RUNTIME_DIR="$work/runtime" GSETTINGS_BACKEND=dconf
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
pictures="$XDG_DATA_HOME/chromulet/wallpaper"

start_session_bus

own_xvfb "Xvfb" -noreset -screen 0 640x480x24
export DISPLAY=$XvfbDisplay
xrandr --setmonitor A "400/106x300/80+0+0" screen >/dev/null &&
  xrandr --setmonitor B "240/64x200/53+400+0" none >/dev/null || fail_setup "xrandr could not make the monitors"
echo "bus $DBUS_SESSION_BUS_ADDRESS, display $DISPLAY: $(xrandr --listmonitors | tail -n +2 | awk '{ print $3 }' | paste -sd' ')"

if [ "$scenario" = refusals ]; then
  check "a desktop whose settings are not installed (no schemas at all)" \
    refused "no GSettings schema org.mate.background" env XDG_DATA_DIRS="$work/empty" "$wallpaper" --desktop mate
  mkdir -p "$work/schemas"
  cp /usr/share/glib-2.0/schemas/org.gnome.desktop.enums.xml \
    /usr/share/glib-2.0/schemas/org.gnome.desktop.background.gschema.xml "$work/schemas/"
  glib-compile-schemas "$work/schemas" || fail_setup "glib-compile-schemas failed"
  check "GNOME's lock screen whose schema is not installed" \
    refused "no GSettings schema org.gnome.desktop.screensaver" \
    env XDG_DATA_DIRS="$work/empty" GSETTINGS_SCHEMA_DIR="$work/schemas" "$wallpaper" --desktop gnome --lock-screen
  check "and nothing of the user's was kept or changed" test ! -e "$XDG_STATE_HOME/chromulet/gnome.kept-settings"
  check "--desktop xfce where xfconf cannot be reached: its one line, and no picture written" \
    eval 'refused "XFCE.s settings (xfconf, org.xfce.Xfconf) did not answer" \
      env DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$wallpaper" --desktop xfce && [ ! -e "$pictures" ]'
  check "an LXQt session: refused as a desktop that draws its own background" \
    refused "the desktop LXQt draws its own background" env XDG_CURRENT_DESKTOP=LXQt "$wallpaper"
  check "--restore with nothing kept says so and ends with status 0" \
    eval '"$wallpaper" --restore | grep -q "nothing to put back"'
  exit 0
fi

# The desktop's keys: SCHEMA KEY, the first being the one that names the picture.
case "$scenario" in
  gnome)
    options=(--lock-screen) size=400x300 style=zoom named=uri session=GNOME
    keys=("org.gnome.desktop.background picture-uri" "org.gnome.desktop.background picture-uri-dark"
      "org.gnome.desktop.screensaver picture-uri")
    ;;
  cinnamon)
    options=(--span) size=640x300 style=spanned named=uri session=X-Cinnamon
    keys=("org.cinnamon.desktop.background picture-uri")
    ;;
  mate)
    options=() size=400x300 style=zoom named=path session=MATE
    keys=("org.mate.background picture-filename")
    ;;
  *) fail_setup "no scenario $scenario" ;;
esac
read -r schema key <<<"${keys[0]}"
styleKey="/${schema//.//}/picture-options"

# What the user had: the picture key set, the picture-options key never set.
userValue="'file:///usr/share/backgrounds/mine.png'"
[ "$named" = path ] && userValue="'/usr/share/backgrounds/mine.png'"
gsettings set "$schema" "$key" "$userValue"
check "before: the user's picture is set and picture-options is not" \
  eval '[ "$(gsettings get "$schema" "$key")" = "$userValue" ] && [ -z "$(dconf read "$styleKey")" ]'

# The file a key names, from its value.
named_file() {
  local value
  value=$(gsettings get "$1" "$2") || return 1
  value=${value#\'} value=${value%\'}
  if [ "$named" = uri ]; then
    [[ "$value" == file://* ]] || return 1
    value=${value#file://}
  fi
  echo "$value"
}
shown_seed_at_least() {
  local file
  file=$(named_file "$schema" "$key") || return 1
  [[ "$file" == "$pictures"/* ]] && [ "$(seed_of "$file")" -ge "$1" ]
}

run_for_pictures() { # SESSION SEED-REACHED ARGUMENTS...
  local session=$1 until=$2 status=0
  shift 2
  env XDG_CURRENT_DESKTOP="$session" "$wallpaper" --duration 1 "$@" 2>"$work/wallpaper.err" &
  local pid=$!
  StartedPids+=("$pid")
  wait_until "$ScriptWaitSeconds" shown_seed_at_least "$until" || echo "      (no picture with seed $until)"
  kill -TERM "$pid"
  wait "$pid" || status=$?
  echo "      (status $status; stderr: $(cat "$work/wallpaper.err"))"
  return "$status"
}

check "XDG_CURRENT_DESKTOP=$session --duration 1 shows pictures, then SIGTERM ends it with status 0" \
  run_for_pictures "$session" $((Seed + 3)) --seed "$Seed" "${options[@]}"
if [ "$scenario" = gnome ]; then
  check "without Mutter, one line says GNOME's monitors come from the X display" \
    eval '[ "$(wc -l <"$work/wallpaper.err")" -eq 1 ] && grep -q "Mutter.DisplayConfig) did not answer.*X display" "$work/wallpaper.err"'
fi

shown=$(named_file "$schema" "$key")
seed=$(seed_of "$shown")
echo "      (shown: $shown)"
check "the picture named is a file of the pictures' folder" test -f "$shown"
for other in "${keys[@]:1}"; do
  check "$other names the same picture" eval '[ "$(named_file $other)" = "$shown" ]'
done
check "picture-options is $style" eval '[ "$(gsettings get "$schema" picture-options)" = "'"'$style'"'" ]'
check "it is a PNG of $size" eval '[ "$(identify -format "%m %wx%h" "$shown")" = "PNG $size" ]'
"$render" --sources "$shown" --out "$work/again.bmp" >/dev/null 2>&1 || true
check "its recipe draws exactly chromulet-render --seed $seed --size $size" \
  cmp -s "$work/again.bmp" "$(expected "$seed" "$size")"
left=$(find "$pictures" -name 'chromulet-*.png' | sort | tr '\n' ' ')
check "only it and the picture before it (seed $((seed - 1))) are left: $left" \
  eval '[ "$(find "$pictures" -name "chromulet-*.png" | wc -l)" -eq 2 ] && ls "$pictures" | grep -q -- "-$((seed - 1)).png\$"'
check "no staged file is left beside them" eval '[ "$(ls -A "$pictures" | wc -l)" -eq 2 ]'
check "the recipe of the picture shown is recorded in the state folder" \
  grep -q "seed $seed" "$XDG_STATE_HOME/chromulet/$scenario.sources"

# A second run must keep the first run's record of the user's values.
check "a second run, --desktop $scenario in a sway session, shows pictures too" \
  run_for_pictures sway $((Seed + 101)) --desktop "$scenario" --seed $((Seed + 100)) "${options[@]}"
check "--restore ends with status 0 and says what it put back" \
  eval '"$wallpaper" --restore | grep -q "put back"'
check "the user's own value is back" eval '[ "$(gsettings get "$schema" "$key")" = "$userValue" ]'
for unset in "${keys[@]:1}" "$schema picture-options"; do
  read -r s k <<<"$unset"
  check "$s $k, never set by the user, is reset: nothing in dconf, the default shown" \
    eval '[ -z "$(dconf read "/${s//.//}/$k")" ] && [ "$(gsettings get $s $k)" = "$(GSETTINGS_BACKEND=memory gsettings get $s $k)" ]'
done
check "the kept record is consumed" test ! -e "$XDG_STATE_HOME/chromulet/$scenario.kept-settings"
