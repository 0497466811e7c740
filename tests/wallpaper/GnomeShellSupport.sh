# Shared by the scenarios of chromulet-wallpaper's pictures on a real GNOME
# Shell (sourced): a headless shell (software rendering, virtual monitors,
# Wayland without Xwayland) on a session bus of the scenario's own with the
# real dconf, and a system bus of its own standing in for the machine's.
# What the shell shows is read back with its own screenshots
# (wallpaper_shell_screenshot) and compared pixel for pixel with
# chromulet-render's pictures. A small extension of the scenario's own, in
# its data folder, puts the overview, the top bar and the notifications out
# of the way; animations are off, so that no fade between two backgrounds is
# caught half-way. Sources OwnBackgroundSupport.sh.
#
# The scenario sets Scenario (its name), Seed, WALLPAPER, RENDER and
# SCREENSHOT (the built programs) before sourcing.
# CHROMULET_DESKTOP_SHOTS=FOLDER keeps the last screenshot of each check.
#
# start_gnome_shell [--ours] [--fractional] MONITOR...: the buses, both
#   extensions installed (chromulet-wallpaper's own, the build's, enabled
#   with --ours), the user's own pictures (userLight, userDark), and the shell
#   with the virtual monitors (WxH each, the array monitors), once its
#   start-up is over; --fractional: the layout in logical units.
# shows_in_time PICTURE [X Y WIDTH HEIGHT]: the shell shows the picture (on
#   the area), once it comes; says how the last screenshot differs.
# named_file KEY: the file the background's key names.
# start_named ARGUMENTS...: the program in a GNOME session (--seed $Seed),
#   until the settings name a picture of its own, which `shown` names.
# start_through_extension SEED ARGUMENTS...: the program, the shell running
#   our extension; its standard output in $ScratchFolder/wallpaper.out.
# enable_ours: the shell enables our extension while it runs.
# turned_off_by_the_user: the program turned its extension on once before,
#   and the user turned it off since (the program's mark of it is there).
# ours_off: the shell has our extension, turned off (or never turned on).
# TurnedOnMark: that mark.
# settings_are_the_users: GNOME's background settings are the user's, nothing kept.
# files_left: the pictures' files left, "SEED WxH" lines.
# display_config METHOD ARGUMENTS...: Mutter's DisplayConfig.
# mutter_layout: the array areas ("CONNECTOR X Y W H") and size, the layout's
#   bounding box, as Mutter laid the monitors out.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/OwnBackgroundSupport.sh"

scratch_folder "chromulet-gnome-shell-$Scenario"
readonly Extension=chromulet-test-view@chromulet.test

# The user's folders, set before the buses start: the services they start
# take them from them.
export HOME="$ScratchFolder/home" XDG_CONFIG_HOME="$ScratchFolder/config" XDG_DATA_HOME="$ScratchFolder/data"
export XDG_STATE_HOME="$ScratchFolder/state" XDG_CACHE_HOME="$ScratchFolder/cache"
export XDG_RUNTIME_DIR="$ScratchFolder/runtime" GSETTINGS_BACKEND=dconf
unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_ID DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" "$ScratchFolder/services" && mkdir -m 700 "$XDG_RUNTIME_DIR"
pictures="$XDG_DATA_HOME/chromulet/wallpaper"

shell_property() { # NAME: the value of a property of org.gnome.Shell, as gdbus prints it
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Get org.gnome.Shell "$1" 2>/dev/null
}
extension_state() { # UUID
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Extensions.GetExtensionInfo "$1" 2>/dev/null |
    sed -n "s/.*'state': <\([0-9.]*\)>.*/\1/p"
}
extension_enabled() { [ "$(extension_state "$1")" = 1.0 ]; }
# Nothing is handed to the shell before its start-up is over: GNOME Shell 43
# keeps the background of every monitor but the primary one hidden for good
# when a new picture loads across the end of its start-up animation.
shell_ready() {
  [ -e "$XDG_RUNTIME_DIR/chromulet-shell-view" ] && extension_enabled "$Extension" &&
    [ "$(shell_property OverviewActive)" = "(<false>,)" ]
}

start_gnome_shell() {
  local ours=0 fractional=0 monitor
  while [ "${1:-}" = --ours ] || [ "${1:-}" = --fractional ]; do
    [ "$1" = --ours ] && ours=1 || fractional=1
    shift
  done
  monitors=("$@")
  cp /usr/share/dbus-1/services/ca.desrt.dconf.service "$ScratchFolder/services/" ||
    fail_setup "dconf's D-Bus service is not installed"
  # Both buses let everyone do everything. The session bus starts
  # dconf-service and nothing else: no accessibility bus or other helper of
  # the shell's that would outlive the scenario. The system bus has no
  # services at all, so that the shell's questions to logind, GDM, polkit and
  # the like fail at once.
  start_open_bus system
  start_open_bus session
  DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "$ScratchFolder/.system-bus-address")
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$ScratchFolder/.session-bus-address")
  export DBUS_SYSTEM_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS

  # The extension that clears the view (tests/wallpaper/shell-view/), and
  # chromulet-wallpaper's own, the build's, both in the form the shell's major
  # version takes. Ours is installed in every scenario, enabled where the
  # scenario says.
  local shellVersion form=legacy view ours_folder enabled
  shellVersion=$(gnome-shell --version | sed -n 's/^GNOME Shell \([0-9]*\).*/\1/p')
  [ -n "$shellVersion" ] || fail_setup "gnome-shell does not say its version"
  [ "$shellVersion" -lt 45 ] || form=module
  view="$XDG_DATA_HOME/gnome-shell/extensions/$Extension"
  mkdir -p "$view"
  cat >"$view/metadata.json" <<EOF
{
  "uuid": "$Extension",
  "name": "Chromulet test view",
  "description": "Only the background: no overview, no top bar, no notifications.",
  "shell-version": ["$shellVersion"]
}
EOF
  if [ "$form" = module ]; then
    cp "$(dirname "${BASH_SOURCE[0]}")/shell-view/extension.js" "$view/extension.js"
  else
    cp "$(dirname "${BASH_SOURCE[0]}")/shell-view/extension-legacy.js" "$view/extension.js"
  fi
  ours_folder=$(compgen -G "$(dirname "$WALLPAPER")/../share/gnome-shell/$form/*@*" | head -n1) ||
    fail_setup "the build made no GNOME Shell extension of the $form form next to $WALLPAPER"
  Ours=${ours_folder##*/}
  cp -r "$ours_folder" "$XDG_DATA_HOME/gnome-shell/extensions/"
  enabled="'$Extension'"
  [ "$ours" -eq 0 ] || enabled+=", '$Ours'"
  gsettings set org.gnome.shell enabled-extensions "[$enabled]"
  gsettings set org.gnome.desktop.interface enable-animations false
  gsettings set org.gnome.desktop.notifications show-banners false
  # Fractional scales need the layout in logical units, which Mutter 43 keeps
  # behind an experimental feature.
  [ "$fractional" -eq 0 ] ||
    gsettings set org.gnome.mutter experimental-features "['scale-monitor-framebuffer']"

  # The user's own pictures, light and dark, as PNG files of the first
  # monitor's size.
  userLight="$ScratchFolder/user-light.png" userDark="$ScratchFolder/user-dark.png"
  "$RENDER" --seed 7 --size "${monitors[0]}" --out "$userLight" >/dev/null
  "$RENDER" --seed 8 --size "${monitors[0]}" --out "$userDark" >/dev/null
  gsettings set org.gnome.desktop.background picture-uri "'file://$userLight'"
  gsettings set org.gnome.desktop.background picture-uri-dark "'file://$userDark'"

  local shellArguments=(--headless --wayland --no-x11) socket
  for monitor in "${monitors[@]}"; do shellArguments+=(--virtual-monitor "$monitor"); done
  LIBGL_ALWAYS_SOFTWARE=1 gnome-shell "${shellArguments[@]}" >"$ScratchFolder/.gnome-shell.log" 2>&1 &
  StartedPids+=($!)
  wait_until "$ScriptWaitSeconds" shell_ready ||
    fail_setup "GNOME Shell did not finish its start-up with the test extension enabled and the overview hidden (extension state '$(extension_state "$Extension")')"
  for socket in "$XDG_RUNTIME_DIR"/wayland-*; do [ -S "$socket" ] && export WAYLAND_DISPLAY=${socket##*/}; done
  echo "GNOME Shell $(shell_property ShellVersion | sed "s/[^0-9.]//g") on $WAYLAND_DISPLAY, monitors ${monitors[*]}"
}

# What the shell shows.
shots=0
shoot() { # FILE [X Y WIDTH HEIGHT]
  "$SCREENSHOT" "$@" 2>>"$ScratchFolder/.screenshots.log"
}
# Waits until the shell shows the picture (on the area), as it reads a new
# one in the background; says how far the last screenshot was from it.
shows_in_time() { # PICTURE [X Y WIDTH HEIGHT]
  local picture=$1 status=0
  shift
  wait_same_pixels "$ScriptWaitSeconds" "$ScratchFolder/shot.png" "$picture" shoot "$ScratchFolder/shot.png" "$@" ||
    status=1
  shots=$((shots + 1))
  if [ -n "${CHROMULET_DESKTOP_SHOTS:-}" ]; then
    mkdir -p "$CHROMULET_DESKTOP_SHOTS"
    cp "$ScratchFolder/shot.png" "$CHROMULET_DESKTOP_SHOTS/gnome-shell-$Scenario-$shots.png" 2>/dev/null || true
  fi
  return "$status"
}

# The file the background's key names, from its value.
named_file() { # KEY
  local value
  value=$(gsettings get org.gnome.desktop.background "$1") || return 1
  value=${value#\'} value=${value%\'}
  [[ "$value" == file://* ]] || return 1
  echo "${value#file://}"
}
names_a_picture_of_ours() { local file; file=$(named_file picture-uri) && [[ "$file" == "$pictures"/* ]]; }
named_seed_is() { local file; file=$(named_file picture-uri) && [ "$(seed_of "$file")" = "$1" ]; }
# The picture named is a PNG of that size.
shown_is_png_of() { [ "$(identify -format "%m %wx%h" "$shown")" = "PNG $1" ]; }

start_named() { # ARGUMENTS...
  start_wallpaper XDG_CURRENT_DESKTOP=GNOME --duration 600 --seed "$Seed" "$@"
  wait_until "$ScriptWaitSeconds" names_a_picture_of_ours ||
    fail_setup "chromulet-wallpaper named no picture: $(cat "$WallpaperLog")"
  shown=$(named_file picture-uri)
  echo "      (picture-uri: $shown; stderr: $(cat "$WallpaperLog"))"
}

# Through the extension: the program started, the shell told nothing in
# its settings.
start_through_extension() { # SEED ARGUMENTS...
  start_wallpaper --stdout "$ScratchFolder/wallpaper.out" XDG_CURRENT_DESKTOP=GNOME --duration 600 --seed "$1" "${@:2}"
}
enable_ours() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Extensions.EnableExtension "$Ours" >/dev/null &&
    wait_until "$ScriptWaitSeconds" extension_enabled "$Ours" ||
    fail_setup "the shell did not enable $Ours (state '$(extension_state "$Ours")')"
}
TurnedOnMark="$XDG_STATE_HOME/chromulet/gnome-shell-extension.turned-on"
turned_off_by_the_user() {
  mkdir -p "$(dirname "$TurnedOnMark")" && echo "turned on once" >"$TurnedOnMark"
}
ours_off() { [[ "$(extension_state "$Ours")" == @(2.0|6.0) ]]; }
settings_are_the_users() {
  [ "$(named_file picture-uri)" = "$userLight" ] && [ "$(named_file picture-uri-dark)" = "$userDark" ] &&
    [ ! -e "$XDG_STATE_HOME/chromulet/gnome.kept-settings" ]
}
files_left() {
  local file
  for file in "$pictures"/chromulet-*.png; do
    [ -e "$file" ] && echo "$(seed_of "$file") $(identify -format %wx%h "$file")"
  done
}

display_config() { # METHOD [ARGUMENTS...]
  gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
    --method "org.gnome.Mutter.DisplayConfig.$1" "${@:2}"
}

mutter_layout() {
  local layout places i connector x y w h right=0 bottom=0
  layout=$(display_config GetCurrentState) || fail_setup "Mutter's DisplayConfig did not answer"
  # Each logical monitor: "(X, Y, SCALE, [uint32 ]TRANSFORM, PRIMARY, [('CONNECTOR', ...".
  mapfile -t places < <(grep -oE "\([0-9]+, [0-9]+, [0-9.]+, (uint32 )?[0-9]+, (true|false), \[\('[^']*'" <<<"$layout" |
    sed -E "s/\(([0-9]+), ([0-9]+), .*\('([^']*)'/\3 \1 \2/")
  [ "${#places[@]}" -eq "${#monitors[@]}" ] || fail_setup "Mutter lists ${#places[@]} monitors: $layout"
  areas=()
  for i in "${!places[@]}"; do
    read -r connector x y <<<"${places[$i]}"
    # The virtual monitors are Meta-0, Meta-1, … in the order they were given.
    w=${monitors[${connector#Meta-}]%x*} h=${monitors[${connector#Meta-}]#*x}
    areas+=("$connector $x $y $w $h")
    right=$((x + w > right ? x + w : right)) bottom=$((y + h > bottom ? y + h : bottom))
  done
  size=${right}x$bottom
  echo "      (the layout: ${areas[*]}; its bounding box $size)"
}
