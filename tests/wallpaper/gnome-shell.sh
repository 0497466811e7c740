#!/usr/bin/env bash
# chromulet-wallpaper's pictures on a real GNOME Shell: a headless shell
# (software rendering, virtual monitors, Wayland without Xwayland) on a
# session bus of the scenario's own with the real dconf, and a system bus of
# its own standing in for the machine's. What the shell shows is read back
# with its own screenshots (wallpaper_shell_screenshot) and compared pixel
# for pixel with chromulet-render's pictures. A small extension of the
# scenario's own, in its data folder, puts the overview, the top bar and the
# notifications out of the way; animations are off, so that no fade between
# two backgrounds is caught half-way.
#
#   one-monitor  one 1280x720 monitor. The user's own pictures (a light and
#                a dark one) show first; chromulet-wallpaper, asked with the
#                dark style on, shows its picture at the monitor's size,
#                read from Mutter, 1:1 in the dark style and then in the
#                light one; after two SIGUSR1 the third one, the first one's
#                file removed; --restore brings back the user's pictures, in
#                both styles.
#   fractional   one 2560x1440 monitor at the fractional scale Mutter offers
#                nearest to 1.5 (the layout in logical units): the picture
#                has the monitor's pixels and shows 1:1.
#   span         monitors 1280x720 and 640x480 side by side as Mutter lays
#                them out, --span: one picture of the layout's bounding box,
#                each monitor showing its part of it 1:1 (a seed whose
#                glows reach both).
#   extension    the same two monitors, the shell running chromulet-
#                wallpaper's extension (the build's, in the form the shell
#                takes): each monitor shows its own picture 1:1 and GNOME's
#                background settings stay the user's; SIGUSR1 five times in
#                a row leaves the shell answering, the pictures shown the
#                only files left; once the program ends, the user's own
#                picture shows again.
#
# The fractional and span scenarios then enable the extension while the
# shell runs, as a user would, and start the program again: the same
# pictures through it, exact; in span the settings the program had written
# before are given back to the user.
#
# CHROMULET_DESKTOP_SHOTS=FOLDER keeps the last screenshot of each check.
#
# Usage: gnome-shell.sh SCENARIO WALLPAPER RENDER SCREENSHOT
set -euo pipefail
source "$(dirname "$0")/../common/Scripts.sh"
source "$(dirname "$0")/DesktopSupport.sh"
scenario=$1 wallpaper=$2 render=$3 screenshot=$4

scratch_folder "chromulet-gnome-shell-$scenario"
work=$ScratchFolder
readonly Extension=chromulet-test-view@chromulet.test

case "$scenario" in
  one-monitor) monitors=(1280x720) Seed=40 ;;
  fractional) monitors=(2560x1440) Seed=41 ;;
  span) monitors=(1280x720 640x480) Seed=42 ;;
  extension) monitors=(1280x720 640x480) Seed=43 ;;
  *) fail_setup "no scenario $scenario" ;;
esac

# The user's folders, set before the buses start: the services they start
# take them from them.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" GSETTINGS_BACKEND=dconf
unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_ID DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" "$work/services" && mkdir -m 700 "$XDG_RUNTIME_DIR"
pictures="$XDG_DATA_HOME/chromulet/wallpaper"

# Both buses let everyone do everything. The session bus starts dconf-service
# and nothing else: no accessibility bus or other helper of the shell's that
# would outlive the scenario. The system bus has no services at all, so that
# the shell's questions to logind, GDM, polkit and the like fail at once.
cp /usr/share/dbus-1/services/ca.desrt.dconf.service "$work/services/" ||
  fail_setup "dconf's D-Bus service is not installed"
start_bus() { # TYPE
  local services=""
  [ "$1" = session ] && services="<servicedir>$work/services</servicedir>"
  cat >"$work/$1-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$1</type>
  <listen>unix:path=$work/.$1-bus</listen>
  <auth>EXTERNAL</auth>
  $services
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  dbus-daemon --config-file="$work/$1-bus.conf" --nofork --nopidfile --print-address=3 \
    3>"$work/.$1-bus-address" 2>"$work/.dbus-$1.log" &
  StartedPids+=($!)
  wait_until "$ScriptWaitSeconds" test -s "$work/.$1-bus-address" || fail_setup "the $1 bus did not start"
}
start_bus system
start_bus session
DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "$work/.system-bus-address")
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/.session-bus-address")
export DBUS_SYSTEM_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS

# The extension that clears the view (tests/wallpaper/shell-view/), and
# chromulet-wallpaper's own, the build's, both in the form the shell's major
# version takes. Ours is installed in every scenario, enabled where the
# scenario says.
shellVersion=$(gnome-shell --version | sed -n 's/^GNOME Shell \([0-9]*\).*/\1/p')
[ -n "$shellVersion" ] || fail_setup "gnome-shell does not say its version"
form=legacy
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
  cp "$(dirname "$0")/shell-view/extension.js" "$view/extension.js"
else
  cp "$(dirname "$0")/shell-view/extension-legacy.js" "$view/extension.js"
fi
ours=$(compgen -G "$(dirname "$wallpaper")/../share/gnome-shell/$form/*@*" | head -n1) ||
  fail_setup "the build made no GNOME Shell extension of the $form form next to $wallpaper"
Ours=${ours##*/}
cp -r "$ours" "$XDG_DATA_HOME/gnome-shell/extensions/"
enabled="'$Extension'"
[ "$scenario" != extension ] || enabled+=", '$Ours'"
gsettings set org.gnome.shell enabled-extensions "[$enabled]"
gsettings set org.gnome.desktop.interface enable-animations false
gsettings set org.gnome.desktop.notifications show-banners false
# Fractional scales need the layout in logical units, which Mutter 43 keeps
# behind an experimental feature.
[ "$scenario" != fractional ] ||
  gsettings set org.gnome.mutter experimental-features "['scale-monitor-framebuffer']"

# The user's own pictures, light and dark, as PNG files of the first
# monitor's size.
userLight="$work/user-light.png" userDark="$work/user-dark.png"
"$render" --seed 7 --size "${monitors[0]}" --out "$userLight" >/dev/null
"$render" --seed 8 --size "${monitors[0]}" --out "$userDark" >/dev/null
gsettings set org.gnome.desktop.background picture-uri "'file://$userLight'"
gsettings set org.gnome.desktop.background picture-uri-dark "'file://$userDark'"

shellArguments=(--headless --wayland --no-x11)
for monitor in "${monitors[@]}"; do shellArguments+=(--virtual-monitor "$monitor"); done
LIBGL_ALWAYS_SOFTWARE=1 gnome-shell "${shellArguments[@]}" >"$work/.gnome-shell.log" 2>&1 &
StartedPids+=($!)
shell_property() { # NAME: the value of a property of org.gnome.Shell, as gdbus prints it
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Get org.gnome.Shell "$1" 2>/dev/null
}
extension_state() { # UUID
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Extensions.GetExtensionInfo "$1" 2>/dev/null |
    sed -n "s/.*'state': <\([0-9.]*\)>.*/\1/p"
}
# Nothing is handed to the shell before its start-up is over: GNOME Shell 43
# keeps the background of every monitor but the primary one hidden for good
# when a new picture loads across the end of its start-up animation.
shell_ready() {
  [ -e "$XDG_RUNTIME_DIR/chromulet-shell-view" ] && [ "$(extension_state "$Extension")" = 1.0 ] &&
    [ "$(shell_property OverviewActive)" = "(<false>,)" ]
}
wait_until "$ScriptWaitSeconds" shell_ready ||
  fail_setup "GNOME Shell did not finish its start-up with the test extension enabled and the overview hidden (extension state '$(extension_state "$Extension")')"
for socket in "$XDG_RUNTIME_DIR"/wayland-*; do [ -S "$socket" ] && export WAYLAND_DISPLAY=${socket##*/}; done
echo "GNOME Shell $(shell_property ShellVersion | sed "s/[^0-9.]//g") on $WAYLAND_DISPLAY, monitors ${monitors[*]}"

# What the shell shows, and the pixels it differs from a picture in.
shots=0
shoot() { # FILE [X Y WIDTH HEIGHT]
  "$screenshot" "$@" 2>>"$work/.screenshots.log"
}
differing_pixels() { # SHOT PICTURE
  compare -metric AE "$1" "$2" null: 2>&1 || true
}
shows() { # PICTURE [X Y WIDTH HEIGHT]
  local picture=$1
  shift
  shoot "$work/shot.png" "$@" && [ "$(differing_pixels "$work/shot.png" "$picture")" = 0 ]
}
# Waits until the shell shows the picture (on the area), as it reads a new
# one in the background; says how far the last screenshot was from it.
shows_in_time() { # PICTURE [X Y WIDTH HEIGHT]
  local status=0
  wait_until "$ScriptWaitSeconds" shows "$@" || status=1
  shots=$((shots + 1))
  if [ -n "${CHROMULET_DESKTOP_SHOTS:-}" ]; then
    mkdir -p "$CHROMULET_DESKTOP_SHOTS"
    cp "$work/shot.png" "$CHROMULET_DESKTOP_SHOTS/gnome-shell-$scenario-$shots.png" 2>/dev/null || true
  fi
  [ "$status" -eq 0 ] ||
    echo "      (the last screenshot differs in $(differing_pixels "$work/shot.png" "$1") pixels)"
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

start_wallpaper() { # ARGUMENTS...
  XDG_CURRENT_DESKTOP=GNOME "$wallpaper" --duration 600 --seed "$Seed" "$@" 2>"$work/wallpaper.err" &
  WallpaperPid=$!
  StartedPids+=("$WallpaperPid")
  wait_until "$ScriptWaitSeconds" names_a_picture_of_ours ||
    fail_setup "chromulet-wallpaper named no picture: $(cat "$work/wallpaper.err")"
  shown=$(named_file picture-uri)
  echo "      (picture-uri: $shown; stderr: $(cat "$work/wallpaper.err"))"
}

# Through the extension: the program started, the shell told nothing in
# its settings.
start_through_extension() { # SEED ARGUMENTS...
  XDG_CURRENT_DESKTOP=GNOME "$wallpaper" --duration 600 --seed "$1" "${@:2}" >"$work/wallpaper.out" \
    2>"$work/wallpaper.err" &
  WallpaperPid=$!
  StartedPids+=("$WallpaperPid")
}
enable_ours() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Extensions.EnableExtension "$Ours" >/dev/null &&
    wait_until "$ScriptWaitSeconds" eval '[ "$(extension_state "$Ours")" = 1.0 ]' ||
    fail_setup "the shell did not enable $Ours (state '$(extension_state "$Ours")')"
}
settings_are_the_users() {
  [ "$(named_file picture-uri)" = "$userLight" ] && [ "$(named_file picture-uri-dark)" = "$userDark" ] &&
    [ ! -e "$XDG_STATE_HOME/chromulet/gnome.kept-settings" ]
}
# The pictures' files left, as "SEED WxH" lines.
files_left() {
  local file
  for file in "$pictures"/chromulet-*.png; do
    [ -e "$file" ] && echo "$(seed_of "$file") $(identify -format %wx%h "$file")"
  done
}
# No new picture for three seconds.
settled() {
  local before
  before=$(ls "$pictures")
  sleep 3
  [ "$(ls "$pictures")" = "$before" ]
}

if [ "$scenario" = one-monitor ]; then
  size=${monitors[0]}
  check "before: the shell shows the user's own picture (picture-uri), 1:1" shows_in_time "$userLight"
  gsettings set org.gnome.desktop.interface color-scheme "'prefer-dark'"
  check "in the dark style (color-scheme prefer-dark): the user's dark picture (picture-uri-dark)" \
    shows_in_time "$userDark"

  start_wallpaper
  check "the monitors came from Mutter's DisplayConfig: nothing on stderr" test ! -s "$work/wallpaper.err"
  check "the picture is a PNG of the monitor's own size, $size" \
    eval '[ "$(identify -format "%m %wx%h" "$shown")" = "PNG $size" ]'
  check "picture-uri-dark names the same picture" eval '[ "$(named_file picture-uri-dark)" = "$shown" ]'
  seed=$(seed_of "$shown")
  check "in the dark style the shell shows exactly chromulet-render --seed $seed --size $size" \
    shows_in_time "$(expected "$seed" "$size")"
  gsettings set org.gnome.desktop.interface color-scheme "'default'"
  check "in the light style too (picture-uri)" shows_in_time "$(expected "$seed" "$size")"

  # Two more pictures at once (SIGUSR1): the shell follows to the last one,
  # though the first one's file is removed meanwhile.
  first=$shown
  for next in $((seed + 1)) $((seed + 2)); do
    kill -USR1 "$WallpaperPid"
    wait_until "$ScriptWaitSeconds" named_seed_is "$next" || echo "      (no picture with seed $next was named)"
  done
  shown=$(named_file picture-uri)
  check "after SIGUSR1 twice the shell shows exactly chromulet-render --seed $((seed + 2)) --size $size" \
    shows_in_time "$(expected $((seed + 2)) "$size")"
  check "the first picture's file is gone, two are left" \
    eval '[ ! -e "$first" ] && [ "$(find "$pictures" -name "chromulet-*.png" | wc -l)" -eq 2 ]'
  check "SIGTERM ends chromulet-wallpaper with status 0" stop_wallpaper
  check "and the shell still shows its picture after it ended" shows_in_time "$(expected $((seed + 2)) "$size")"

  check "--restore ends with status 0 and says what it put back" \
    eval '"$wallpaper" --restore | grep -q "put back"'
  check "after --restore the shell shows the user's own picture again" shows_in_time "$userLight"
  gsettings set org.gnome.desktop.interface color-scheme "'prefer-dark'"
  check "and the user's dark picture in the dark style" shows_in_time "$userDark"
  exit 0
fi

display_config() { # METHOD [ARGUMENTS...]
  gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
    --method "org.gnome.Mutter.DisplayConfig.$1" "${@:2}"
}

if [ "$scenario" = fractional ]; then
  # The monitor at the scale Mutter offers nearest to 1.5, as the display
  # settings would set it.
  state=$(display_config GetCurrentState) || fail_setup "Mutter's DisplayConfig did not answer"
  grep -q "'layout-mode': <uint32 1>" <<<"$state" || fail_setup "Mutter's layout is not in logical units: $state"
  serial=$(sed -n 's/^(uint32 \([0-9]*\),.*/\1/p' <<<"$state")
  mode=$(grep -oE "\('[0-9]+x[0-9]+@[0-9.]+'" <<<"$state" | head -n1 | tr -d "('")
  scale=$(grep -oE "\[1\.0(, [0-9.]+)+\]" <<<"$state" | head -n1 | tr -d '[],' | tr ' ' '\n' |
    awk '{ d = $1 - 1.5; if (d < 0) d = -d; if (best == "" || d < bestD) { best = $1; bestD = d } } END { print best }')
  display_config ApplyMonitorsConfig "$serial" 1 "[(0, 0, $scale, uint32 0, true, [('Meta-0', '$mode', @a{sv} {})])]" \
    "@a{sv} {}" >/dev/null || fail_setup "Mutter did not take the scale $scale: $state"
  scaled() { display_config GetCurrentState | grep -q "\[(0, 0, $scale, uint32 0, true, \[('Meta-0'"; }
  wait_until "$ScriptWaitSeconds" scaled || fail_setup "Mutter did not apply the scale $scale"
  logical=$(awk -v s="$scale" -v w="${mode%%x*}" 'BEGIN { printf "%.0f", w / s }')
  echo "      (Meta-0: mode $mode at scale $scale, about $logical wide in the layout's logical units)"

  size=${monitors[0]}
  start_wallpaper
  check "the monitors came from Mutter's DisplayConfig: nothing on stderr" test ! -s "$work/wallpaper.err"
  check "the picture has the monitor's pixels, $size, not its logical size" \
    eval '[ "$(identify -format "%m %wx%h" "$shown")" = "PNG $size" ]'
  seed=$(seed_of "$shown")
  check "at scale $scale the shell shows exactly chromulet-render --seed $seed --size $size" \
    shows_in_time "$(expected "$seed" "$size")"
  check "SIGTERM ends chromulet-wallpaper with status 0" stop_wallpaper

  enable_ours
  start_through_extension 141
  check "through the extension at scale $scale: exactly chromulet-render --seed 141 --size $size" \
    shows_in_time "$(expected 141 "$size")"
  check "and nothing on stderr" said_nothing
  check "SIGTERM ends chromulet-wallpaper with status 0" stop_wallpaper
  exit 0
fi

# The layout as Mutter made it, each monitor's place and size.
layout=$(display_config GetCurrentState) || fail_setup "Mutter's DisplayConfig did not answer"
# Each logical monitor: "(X, Y, SCALE, [uint32 ]TRANSFORM, PRIMARY, [('CONNECTOR', ...".
mapfile -t places < <(grep -oE "\([0-9]+, [0-9]+, [0-9.]+, (uint32 )?[0-9]+, (true|false), \[\('[^']*'" <<<"$layout" |
  sed -E "s/\(([0-9]+), ([0-9]+), .*\('([^']*)'/\3 \1 \2/")
[ "${#places[@]}" -eq "${#monitors[@]}" ] || fail_setup "Mutter lists ${#places[@]} monitors: $layout"
right=0 bottom=0 areas=()
for i in "${!places[@]}"; do
  read -r connector x y <<<"${places[$i]}"
  # The virtual monitors are Meta-0, Meta-1, … in the order they were given.
  w=${monitors[${connector#Meta-}]%x*} h=${monitors[${connector#Meta-}]#*x}
  areas+=("$connector $x $y $w $h")
  right=$((x + w > right ? x + w : right)) bottom=$((y + h > bottom ? y + h : bottom))
done
size=${right}x$bottom
echo "      (the layout: ${areas[*]}; its bounding box $size)"


if [ "$scenario" = extension ]; then
  check "before: the shell shows the user's own picture" shows_in_time "$userLight" 0 0 1280 720
  wait_until "$ScriptWaitSeconds" eval '[ "$(extension_state "$Ours")" = 1.0 ]' ||
    fail_setup "the shell did not enable $Ours (state '$(extension_state "$Ours")')"
  start_through_extension "$Seed"
  k=0
  for area in "${areas[@]}"; do
    read -r connector x y w h <<<"$area"
    check "$connector (${w}x$h) shows exactly chromulet-render --seed $((Seed + k)) --size ${w}x$h" \
      shows_in_time "$(expected $((Seed + k)) "${w}x$h")" "$x" "$y" "$w" "$h"
    k=$((k + 1))
  done
  check "nothing on stderr" said_nothing
  check "GNOME's background settings stay the user's, and nothing of them is kept" settings_are_the_users

  for _ in 1 2 3 4 5; do kill -USR1 "$WallpaperPid" && sleep 0.2; done
  wait_until "$ScriptWaitSeconds" settled || echo "      (the pictures kept changing)"
  echo "      (the files left: $(files_left | tr '\n' ' '))"
  check "after SIGUSR1 five times in a row the shell answers" eval 'shell_property ShellVersion >/dev/null'
  check "only the two pictures shown are left" eval '[ "$(files_left | wc -l)" -eq 2 ]'
  for area in "${areas[@]}"; do
    read -r connector x y w h <<<"$area"
    newest=$(files_left | awk -v size="${w}x$h" '$2 == size { print $1 }' | sort -n | tail -n1)
    check "$connector shows exactly its newest picture, chromulet-render --seed $newest --size ${w}x$h" \
      shows_in_time "$(expected "$newest" "${w}x$h")" "$x" "$y" "$w" "$h"
  done
  check "SIGTERM ends chromulet-wallpaper with status 0" stop_wallpaper
  check "once it ended, the shell shows the user's own picture again" shows_in_time "$userLight" 0 0 1280 720
  check "and GNOME's background settings are still the user's" settings_are_the_users
  exit 0
fi

start_wallpaper --span
check "the monitors came from Mutter's DisplayConfig: nothing on stderr" test ! -s "$work/wallpaper.err"
check "picture-options is spanned" \
  eval '[ "$(gsettings get org.gnome.desktop.background picture-options)" = "'"'spanned'"'" ]'
check "the picture is a PNG of the layout's bounding box, $size" \
  eval '[ "$(identify -format "%m %wx%h" "$shown")" = "PNG $size" ]'
seed=$(seed_of "$shown")
for area in "${areas[@]}"; do
  read -r connector x y w h <<<"$area"
  convert "$(expected "$seed" "$size")" -crop "${w}x$h+$x+$y" +repage "$work/expected-$connector.bmp"
  check "$connector (${w}x$h at $x,$y) shows exactly its part of chromulet-render --seed $seed --size $size" \
    shows_in_time "$work/expected-$connector.bmp" "$x" "$y" "$w" "$h"
done
check "SIGTERM ends chromulet-wallpaper with status 0" stop_wallpaper

# The extension enabled while the shell runs: the same layout through it,
# and the settings written before given back.
check "the settings name our picture before the extension runs" names_a_picture_of_ours
enable_ours
start_through_extension 142 --span
for area in "${areas[@]}"; do
  read -r connector x y w h <<<"$area"
  convert "$(expected 142 "$size")" -crop "${w}x$h+$x+$y" +repage "$work/expected-142-$connector.bmp"
  check "through the extension $connector shows exactly its part of chromulet-render --seed 142 --size $size" \
    shows_in_time "$work/expected-142-$connector.bmp" "$x" "$y" "$w" "$h"
done
check "the user's own background settings are given back, and the record is gone" settings_are_the_users
check "which the program says on its standard output" grep -q "put back GNOME's background settings" "$work/wallpaper.out"
check "and nothing on stderr" said_nothing
check "SIGTERM ends chromulet-wallpaper with status 0" stop_wallpaper
