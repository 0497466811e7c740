# Shared by the scenarios of chromulet-wallpaper handing its pictures to the
# desktops that take them from GSettings (sourced), through the real dconf:
# a session bus of the scenario's own (dbus-daemon, dconf-service activated
# on it) and an Xvfb of its own with two RandR monitors, 400x300 and 240x200
# side by side. There is no GNOME Shell: GNOME's monitors come from the X
# display, after the one line that says Mutter did not answer. Sources
# OwnBackgroundSupport.sh.
#
# The scenario sets Scenario (its name), WALLPAPER and RENDER (the built
# programs) before sourcing.
#
# gnome_picture: GNOME's picture-uri as gsettings prints it; gnome_file: the
#   file it names; gnome_seed_at_least SEED: it names a picture of the
#   program's of that seed or a later one.
# start_gnome ARGUMENTS...: the program in a GNOME session, --duration 1.
# keys_first_run, keys_second_run: the scenario of a desktop's keys (below),
#   its first run and what follows it, once the scenario has set options,
#   size, style, named (uri or path), session and keys.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/OwnBackgroundSupport.sh"

scratch_folder "chromulet-desktops-$Scenario"
readonly Seed=40

# The user's folders, set before the bus starts: dconf-service takes them from it.
export HOME="$ScratchFolder/home" XDG_CONFIG_HOME="$ScratchFolder/config" XDG_DATA_HOME="$ScratchFolder/data"
export XDG_STATE_HOME="$ScratchFolder/state" XDG_RUNTIME_DIR="$ScratchFolder/runtime" GSETTINGS_BACKEND=dconf
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
pictures="$XDG_DATA_HOME/chromulet/wallpaper"

start_session_bus

own_xvfb "Xvfb" -noreset -screen 0 640x480x24
export DISPLAY=$XvfbDisplay
xrandr --setmonitor A "400/106x300/80+0+0" screen >/dev/null &&
  xrandr --setmonitor B "240/64x200/53+400+0" none >/dev/null || fail_setup "xrandr could not make the monitors"
echo "bus $DBUS_SESSION_BUS_ADDRESS, display $DISPLAY: $(xrandr --listmonitors | tail -n +2 | awk '{ print $3 }' | paste -sd' ')"

# GNOME's picture as the user had it, and the file its picture-uri names.
readonly GnomeSchema=org.gnome.desktop.background
gnome_picture() { gsettings get $GnomeSchema picture-uri; }
gnome_file() {
  local value
  value=$(gnome_picture) && value=${value#\'} && value=${value%\'} && [[ "$value" == file://* ]] &&
    printf '%b' "$(sed 's/%/\\x/g' <<<"${value#file://}")"
}
gnome_seed_at_least() { # SEED
  local file
  file=$(gnome_file) && [[ "$file" == */chromulet/wallpaper/* ]] && [ "$(seed_of "$file")" -ge "$1" ]
}
start_gnome() { start_wallpaper XDG_CURRENT_DESKTOP=GNOME --duration 1 "$@"; }
kept="$XDG_STATE_HOME/chromulet/gnome.kept-settings"

# --- A desktop's keys: GNOME, Cinnamon and MATE ------------------------------
#
# The scenario sets options (the program's), size (the picture's), style (the
# picture-options value), named (uri: the key names a file URI; path: a
# path), session (XDG_CURRENT_DESKTOP) and keys: SCHEMA KEY, the first being
# the one that names the picture.
#
# A few pictures at --duration 1 (GNOME and Cinnamon take them no faster than
# their shells free them), then SIGTERM (status 0). The picture named is a
# PNG of the expected size whose recipe draws exactly chromulet-render --seed
# S --size WxH; it and the one before it are the only pictures left. A second
# run keeps the first run's record, and --restore puts back the value the
# user had set and resets the keys the user had not.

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
  start_wallpaper XDG_CURRENT_DESKTOP="$session" --duration 1 "$@"
  wait_until "$ScriptWaitSeconds" shown_seed_at_least "$until" || echo "      (no picture with seed $until)"
  kill -TERM "$WallpaperPid"
  wait "$WallpaperPid" || status=$?
  echo "      (status $status; stderr: $(cat "$WallpaperLog"))"
  return "$status"
}

users_picture_alone() { [ "$(gsettings get "$schema" "$key")" = "$userValue" ] && [ -z "$(dconf read "$styleKey")" ]; }
names_the_same() { [ "$(named_file "$1" "$2")" = "$shown" ]; }
style_is() { [ "$(gsettings get "$schema" picture-options)" = "'$style'" ]; }
png_of_size() { [ "$(identify -format "%m %wx%h" "$shown")" = "PNG $size" ]; }
it_and_the_one_before() {
  [ "$(find "$pictures" -name "chromulet-*.png" | wc -l)" -eq 2 ] && ls "$pictures" | grep -q -- "-$((seed - 1)).png\$"
}
nothing_staged() { [ "$(ls -A "$pictures" | wc -l)" -eq 2 ]; }
restore_puts_back() { "$WALLPAPER" --restore | grep -q "put back"; }
users_value_back() { [ "$(gsettings get "$schema" "$key")" = "$userValue" ]; }
reset_to_default() { # SCHEMA KEY
  [ -z "$(dconf read "/${1//.//}/$2")" ] && [ "$(gsettings get "$1" "$2")" = "$(GSETTINGS_BACKEND=memory gsettings get "$1" "$2")" ]
}

keys_first_run() {
  read -r schema key <<<"${keys[0]}"
  styleKey="/${schema//.//}/picture-options"
  # What the user had: the picture key set, the picture-options key never set.
  userValue="'file:///usr/share/backgrounds/mine.png'"
  [ "$named" = path ] && userValue="'/usr/share/backgrounds/mine.png'"
  gsettings set "$schema" "$key" "$userValue"
  check "before: the user's picture is set and picture-options is not" users_picture_alone
  # A picture of an earlier run, for the pruning to remove.
  mkdir -p "$pictures" && cp /dev/null "$pictures/chromulet-00000000000000000001-7.png"
  check "XDG_CURRENT_DESKTOP=$session --duration 1 shows pictures, then SIGTERM ends it with status 0" \
    run_for_pictures "$session" $((Seed + 1)) --seed "$Seed" "${options[@]}"
}

keys_second_run() {
  local other entry s k left
  shown=$(named_file "$schema" "$key")
  seed=$(seed_of "$shown")
  echo "      (shown: $shown)"
  check "the picture named is a file of the pictures' folder" test -f "$shown"
  for other in "${keys[@]:1}"; do
    # shellcheck disable=SC2086 # SCHEMA KEY
    check "$other names the same picture" names_the_same $other
  done
  check "picture-options is $style" style_is
  check "it is a PNG of $size" png_of_size
  "$RENDER" --sources "$shown" --out "$ScratchFolder/again.bmp" >/dev/null 2>&1 || true
  check "its recipe draws exactly chromulet-render --seed $seed --size $size" \
    cmp -s "$ScratchFolder/again.bmp" "$(expected "$seed" "$size")"
  left=$(find "$pictures" -name 'chromulet-*.png' | sort | tr '\n' ' ')
  check "only it and the picture before it (seed $((seed - 1))) are left: $left" it_and_the_one_before
  check "no staged file is left beside them" nothing_staged
  check "the recipe of the picture shown is recorded in the state folder" \
    grep -q "seed $seed" "$XDG_STATE_HOME/chromulet/$Scenario.sources"

  # A second run must keep the first run's record of the user's values.
  check "a second run, --desktop $Scenario in a sway session, shows pictures too" \
    run_for_pictures sway $((Seed + 101)) --desktop "$Scenario" --seed $((Seed + 100)) "${options[@]}"
  check "--restore ends with status 0 and says what it put back" restore_puts_back
  check "the user's own value is back" users_value_back
  for entry in "${keys[@]:1}" "$schema picture-options"; do
    read -r s k <<<"$entry"
    check "$s $k, never set by the user, is reset: nothing in dconf, the default shown" reset_to_default "$s" "$k"
  done
  check "the kept record is consumed" test ! -e "$XDG_STATE_HOME/chromulet/$Scenario.kept-settings"
}
