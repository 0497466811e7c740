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
#              xfconf, an LXQt session, and MATE with a pictures' folder whose
#              name is not UTF-8: status 1 and one line, nothing changed
#   service    GNOME as the user's service runs it: a second one refused;
#              SIGUSR1 pressed again and again no faster than the shell
#              takes pictures; the user changing the picture by hand; --restore
#              ending the running one before it puts back the picture the
#              user chose last, which stays; a picture of ours never kept as
#              the user's; a --restore whose writes dconf cannot make keeps
#              the record and says so
#   faults     GNOME with its pictures' folder on a full file system (a small
#              tmpfs in the program's own mount namespace): the pictures wait,
#              the program goes on, and once there is room they come; a folder
#              whose name is not UTF-8, named by an escaped file URI
#
# For each desktop: a few pictures at --duration 1 (GNOME and Cinnamon take
# them no faster than their shells free them), then SIGTERM (status 0). The
# picture named is a PNG of the expected size whose recipe draws exactly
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
  check "--desktop xfce where the session bus cannot be reached: its one line, and no picture written" \
    eval 'refused "cannot reach the session bus" \
      env DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$wallpaper" --desktop xfce && [ ! -e "$pictures" ]'
  check "an LXQt session: refused as a desktop that draws its own background" \
    refused "the desktop LXQt draws its own background" env XDG_CURRENT_DESKTOP=LXQt "$wallpaper"
  check "--restore with nothing kept says so and ends with status 0" \
    eval '"$wallpaper" --restore | grep -q "nothing to put back"'
  gsettings set org.mate.background picture-filename "'/usr/share/backgrounds/mine.png'"
  check "MATE with a pictures' folder whose name is not UTF-8: refused, one line, no GLib critical" \
    refused "is not UTF-8 text, which MATE.s settings cannot name" \
    env XDG_DATA_HOME="$work/data"$'\xe9' "$wallpaper" --desktop mate
  check "and MATE's picture and the record are untouched" \
    eval '[ "$(gsettings get org.mate.background picture-filename)" = "'"'/usr/share/backgrounds/mine.png'"'" ] &&
      [ ! -e "$XDG_STATE_HOME/chromulet/mate.kept-settings" ]'
  exit 0
fi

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
start_gnome() { # ARGUMENTS...: the program in a GNOME session, its id in WallpaperPid
  env XDG_CURRENT_DESKTOP=GNOME "$wallpaper" --duration 1 "$@" 2>"$work/wallpaper.err" &
  WallpaperPid=$!
  StartedPids+=("$WallpaperPid")
}
kept="$XDG_STATE_HOME/chromulet/gnome.kept-settings"

if [ "$scenario" = service ]; then
  mine="'file:///usr/share/backgrounds/mine.png'" newer="'file:///usr/share/backgrounds/newer.png'"
  gsettings set $GnomeSchema picture-uri "$mine"
  start_gnome --seed "$Seed"
  wait_until "$ScriptWaitSeconds" gnome_seed_at_least "$Seed" || fail_setup "no picture was named"
  check "a second chromulet-wallpaper is refused with status 3 and one line naming the running one" \
    eval 'timeout 20 "$wallpaper" --desktop gnome >"$work/second.out" 2>"$work/second.err"; [ $? -eq 3 ] &&
      [ "$(wc -l <"$work/second.err")" -eq 1 ] && grep -q "already runs in this session (process $WallpaperPid)" "$work/second.err"'
  echo "      ($(cat "$work/second.err"))"
  gsettings set $GnomeSchema picture-uri "$newer"
  check "the user sets a picture by hand; the running one goes on with its next" \
    wait_until "$ScriptWaitSeconds" gnome_seed_at_least $((Seed + 1))
  for press in 1 2 3 4 5; do kill -USR1 "$WallpaperPid"; done
  sleep 5
  check "SIGUSR1 pressed five times brings no picture sooner than GNOME Shell takes them" \
    eval '! gnome_seed_at_least $((Seed + 2))'
  check "and the next one comes once that time has passed" \
    wait_until "$ScriptWaitSeconds" gnome_seed_at_least $((Seed + 2))
  check "--restore ends the running one first, then puts back GNOME's settings: status 0" \
    eval '"$wallpaper" --restore >"$work/restore.out" && cat "$work/restore.out" &&
      grep -q "ended the chromulet-wallpaper that ran here (process $WallpaperPid)" "$work/restore.out" &&
      grep -q "put back GNOME" "$work/restore.out"'
  check "the running one ended with status 0" \
    eval 'wait_until "$ScriptWaitSeconds" process_ended "$WallpaperPid" && wait "$WallpaperPid"'
  check "the picture back is the one the user chose last, and it stays" \
    eval '[ "$(gnome_picture)" = "$newer" ] && sleep 3 && [ "$(gnome_picture)" = "$newer" ]'
  check "the record is consumed" test ! -e "$kept"

  # A picture of ours shown with no record (lost with the folder it was in):
  # it is never kept as the user's.
  gsettings set $GnomeSchema picture-uri "'file://$work/data/chromulet/wallpaper/chromulet-00000000000000000001-7.png'"
  start_gnome --seed $((Seed + 10))
  check "a run that finds a picture of ours shown names its own" \
    wait_until "$ScriptWaitSeconds" gnome_seed_at_least $((Seed + 10))
  check "SIGTERM ends it with status 0" stop_wallpaper
  check "the picture of ours was not kept as the user's: kept as never set" \
    grep -qx "$GnomeSchema picture-uri unset" "$kept"

  # A restore whose writes dconf cannot make: no session bus to reach it.
  check "--restore where dconf cannot be reached: status 1, and it says what did not take" \
    eval '! env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/no-runtime" "$wallpaper" --restore \
      >"$work/restore.out" 2>"$work/restore.err"; sed "s/^/      (/; s/\$/)/" "$work/restore.err";
      grep -q "^chromulet-wallpaper: GNOME.s background settings were not put back: did not take (.*picture-uri.*); they stay kept in $kept" "$work/restore.err"'
  check "the record stays, and the desktop still names the picture of ours" \
    eval '[ -s "$kept" ] && gnome_seed_at_least $((Seed + 10))'
  check "--restore with dconf there puts it back: picture-uri reset to the default" \
    eval '"$wallpaper" --restore | grep -q "put back GNOME" && [ -z "$(dconf read /org/gnome/desktop/background/picture-uri)" ]'
  exit 0
fi

if [ "$scenario" = faults ]; then
  gsettings set $GnomeSchema picture-uri "'file:///usr/share/backgrounds/mine.png'"
  # The pictures' folder on a tmpfs of 1 MiB in the program's own mount
  # namespace, filled but for a few bytes; the scenario reaches it through
  # /proc/PID/root.
  mkdir -p "$XDG_DATA_HOME"
  env XDG_CURRENT_DESKTOP=GNOME unshare -m --propagation private sh -c \
    'mount -t tmpfs -o size=1m chromulet-full "$XDG_DATA_HOME" &&
     head -c 1040000 /dev/zero >"$XDG_DATA_HOME/filler" && exec "$@"' sh \
    "$wallpaper" --duration 1 --seed "$Seed" 2>"$work/wallpaper.err" &
  WallpaperPid=$!
  StartedPids+=("$WallpaperPid")
  check "a full file system: one line says the picture cannot be written, and the program goes on" \
    eval 'wait_until "$ScriptWaitSeconds" grep -q "cannot write the picture.*No space left on device; the pictures wait" "$work/wallpaper.err" &&
      sleep 2 && ! process_ended "$WallpaperPid"'
  check "nothing changed meanwhile: the user's picture stays, nothing kept" \
    eval '[ "$(gnome_picture)" = "'"'file:///usr/share/backgrounds/mine.png'"'" ] && [ ! -e "$kept" ]'
  rm -f "/proc/$WallpaperPid/root$XDG_DATA_HOME/filler"
  check "once there is room, the pictures come" wait_until "$ScriptWaitSeconds" gnome_seed_at_least "$Seed"
  check "SIGTERM ends it with status 0" stop_wallpaper
  "$wallpaper" --restore >/dev/null

  odd="$work/data"$'\xe9'
  XDG_DATA_HOME=$odd start_gnome --seed $((Seed + 20))
  check "a pictures' folder whose name is not UTF-8: GNOME is handed an escaped file URI" \
    eval 'wait_until "$ScriptWaitSeconds" gnome_seed_at_least $((Seed + 20)) &&
      gnome_picture | grep -q "^.file://$work/data%E9/chromulet/wallpaper/chromulet-[0-9]*-$((Seed + 20)).png.\$" &&
      [ -f "$(gnome_file)" ]'
  check "SIGTERM ends it with status 0, and nothing said but where the monitors came from" \
    eval 'stop_wallpaper && ! grep -v "Mutter.DisplayConfig) did not answer" "$work/wallpaper.err"'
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

# A picture of an earlier run, for the pruning to remove.
mkdir -p "$pictures" && cp /dev/null "$pictures/chromulet-00000000000000000001-7.png"
check "XDG_CURRENT_DESKTOP=$session --duration 1 shows pictures, then SIGTERM ends it with status 0" \
  run_for_pictures "$session" $((Seed + 1)) --seed "$Seed" "${options[@]}"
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
