#!/usr/bin/env bash
# chromulet-wallpaper on KDE Plasma: the real KWin (kwin_wayland with two
# virtual outputs of 1280x720, the first left of the second) and the real
# plasmashell, on a session bus, runtime folder and home of the scenario's
# own; the panels removed first, so that each screen shows nothing but its
# desktop's background. Screens are read back and compared pixel for pixel
# with chromulet-render's pictures: where KWin composites with OpenGL (KWin
# 5.27 on llvmpipe) through its own screenshots (org.kde.KWin.ScreenShot2,
# through wallpaper_kwin_shot), which KWin offers only then; where it
# composites with QPainter (KWin 6 without a DRM render node) KWin runs
# again, nested in an Xvfb of the scenario's own (--x11-display), each
# output a window of its own placed side by side on the X screen, read back
# with ImageMagick's import. There the scale of an output is set as the
# display settings set it, through kscreen-doctor.
#
#   screens    the user's own picture (a path with a quote, double quotes and
#              a backslash) on screen 0, nothing set on screen 1; the pictures
#              go to a folder whose name has quotes and a backslash too. Each
#              screen shows exactly chromulet-render --seed S --size 1280x720,
#              the first output seed 40 and the second 41; SIGUSR1 brings the next
#              ones; only the pictures shown and the ones before them stay;
#              SIGTERM ends it with status 0; --restore brings back the
#              user's picture on screen 0 and the wallpaper's defaults where
#              the user had set nothing
#   hidpi      one output at scale 2 (2560x1440 pixels): the picture is made at
#              those pixels and shown pixel for pixel
#   x11        plasmashell on an X display (Xvfb, one screen, no KWin): the
#              picture has the X screen's size and shows on the root window
#   span       --span: both screens together show exactly chromulet-render
#              --seed S --size 2560x720, each its own part from a file of its own
#   refusals   Plasma not running (--desktop kde, and a KDE session): status
#              1 and one line; Plasma refusing scripts (a KIOSK restriction):
#              status 1 and one line, and the user's picture untouched
#   faults     faults that pass: plasmashell stopped (SIGSTOP) when the
#              program starts, past the time a script may take: one line,
#              nothing changed, and once Plasma answers the pictures come
#              through its scripts, the user's picture kept first; then
#              plasmashell ended and started again: one line, the program
#              goes on, and the next pictures come to the new shell
#
# Usage: plasma.sh SCENARIO WALLPAPER RENDER KWIN-SHOT
set -euo pipefail
source "$(dirname "$0")/../common/Scripts.sh"
source "$(dirname "$0")/DesktopSupport.sh"
scenario=$1 wallpaper=$2 render=$3 shot=$4

scratch_folder "chromulet-plasma-$scenario"
work=$ScratchFolder
readonly Seed=40 Width=1280 Height=720 Scale=2
# The outputs as KWin names them (the nested KWin names its own), and the
# size KWin is asked to give each.
Outputs=(Virtual-0 Virtual-1) OutputWidth=$Width OutputHeight=$Height

# Every process of the session carries this in its environment, also those
# the session bus starts on demand (kactivitymanagerd, kded5) and those
# plasmashell starts: on the way out each of them is ended by its id.
SessionMark="CHROMULET_PLASMA_SESSION=$work"
session_processes() {
  grep -l -z -x -F "$SessionMark" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}
end_session() {
  local pid
  for pid in $(session_processes); do kill "$pid" 2>/dev/null || true; done
  for pid in $(session_processes); do wait_until "$ScriptWaitSeconds" process_ended "$pid" || true; done
}
# errexit off first: the status handed on must not end the trap before end_scratch.
trap 'status=$?; set +e; end_session; (exit $status); end_scratch' EXIT

# The user's folders, set before the bus starts. The pictures' folder has a
# quote, double quotes and a backslash in its name: the path goes into the
# scripts the program sends.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data'\"\\" \
  XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Where scripts are refused or time out, plasma-apply-wallpaperimage may be
# asked, which takes no path with a quote: a plain folder there.
[[ "$scenario" != @(refusals|faults) ]] || export XDG_DATA_HOME="$work/data"
pictures="$XDG_DATA_HOME/chromulet/wallpaper"

# start_session [kiosk | x11 | KWIN-OUTPUT-ARGUMENTS...]: the bus, KWin with
# two outputs (or as the arguments say) and plasmashell; kiosk: scripts
# refused by a restriction in kdeglobals; x11: plasmashell on an Xvfb of
# its own (one screen of Width x Height, no window manager) instead of KWin.
start_session() {
  local outputs=(--output-count 2) x11=0
  if [ "${1:-}" = kiosk ]; then
    printf '%s\n' '[KDE Action Restrictions][$i]' 'plasma-desktop/scripting_console=false' \
      >"$XDG_CONFIG_HOME/kdeglobals"
  elif [ "${1:-}" = x11 ]; then
    x11=1
  elif [ $# -gt 0 ]; then
    outputs=("$@")
  fi
  export LIBGL_ALWAYS_SOFTWARE=1 QT_QUICK_BACKEND=software
  if [ "$x11" -eq 1 ]; then
    own_xvfb "Xvfb" -noreset -screen 0 "${Width}x${Height}x24"
    export DISPLAY=$XvfbDisplay QT_QPA_PLATFORM=xcb XDG_SESSION_TYPE=x11
  else
    export WAYLAND_DISPLAY="chromulet-plasma" QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland
  fi
  start_session_bus "$SessionMark"
  dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE LIBGL_ALWAYS_SOFTWARE \
    QT_QUICK_BACKEND HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR ||
    fail_setup "the session bus did not take the session's environment"
  if [ "$x11" -eq 0 ]; then
    # The installed kwin_wayland carries a file capability that a sandbox may
    # refuse to run: a plain copy runs anywhere.
    cp /usr/bin/kwin_wayland "$work/kwin_wayland"
    start_kwin --virtual "${outputs[@]}"
    if [ "$(kwin_compositing compositingType)" != gl2 ]; then
      echo "      (KWin composites with $(kwin_compositing compositingType), not OpenGL: it runs again nested in an Xvfb)"
      kill "$KWinPid" && wait "$KWinPid" 2>/dev/null || true
      start_nested_kwin "${outputs[@]}"
    fi
  fi
  start_plasmashell
  echo "bus $DBUS_SESSION_BUS_ADDRESS, ${WAYLAND_DISPLAY:+KWin on $WAYLAND_DISPLAY}${DISPLAY:+Xvfb $DISPLAY}, plasmashell"
}

# start_kwin BACKEND-ARGUMENTS...: KWin at Width x Height an output, its id
# in KWinPid, once its compositor runs.
start_kwin() {
  env "$SessionMark" KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 "$work/kwin_wayland" "$@" --width "$OutputWidth" \
    --height "$OutputHeight" --no-lockscreen --socket "$WAYLAND_DISPLAY" >>"$work/.kwin.log" 2>&1 &
  KWinPid=$!
  StartedPids+=("$KWinPid")
  wait_until "$ScriptWaitSeconds" test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail_setup "KWin did not start"
  wait_until "$ScriptWaitSeconds" eval '[ "$(kwin_compositing active)" = true ]' ||
    fail_setup "KWin's compositor does not run"
}
# A property of KWin's compositor, as its value alone (true, gl2, qpainter).
kwin_compositing() {
  gdbus call --session --dest org.kde.KWin --object-path /Compositor \
    --method org.freedesktop.DBus.Properties.Get org.kde.kwin.Compositing "$1" 2>/dev/null |
    sed -n "s/^(<'\{0,1\}\([^'>]*\)'\{0,1\}>,)\$/\1/p"
}

# start_nested_kwin [--output-count N] [--scale S]: KWin nested in an Xvfb
# wide enough for its outputs side by side; its outputs' windows in
# NestedWindows, placed there. A scale is set on the output once it runs.
start_nested_kwin() {
  local count=1 scale=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --output-count) count=$2 ;;
      --scale) scale=$2 ;;
    esac
    shift 2
  done
  # The nested KWin's outputs are the windows' pixels: a scaled one's are
  # the scale times its size in the layout.
  OutputWidth=$((Width * ${scale:-1})) OutputHeight=$((Height * ${scale:-1}))
  own_xvfb "Xvfb for the nested KWin" -noreset -screen 0 "$((OutputWidth * count))x${OutputHeight}x24"
  NestedDisplay=$XvfbDisplay
  rm -f "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
  start_kwin --x11-display "$NestedDisplay" --output-count "$count"
  nested_windows() { xwininfo -display "$NestedDisplay" -root -children | grep -c '"KDE Wayland Compositor'; }
  wait_until "$ScriptWaitSeconds" eval '[ "$(nested_windows)" -eq "$count" ]' ||
    fail_setup "the nested KWin made no window for each of its $count outputs"
  # The outputs' windows in the order KWin made them, which is its outputs' order.
  mapfile -t NestedWindows < <(xwininfo -display "$NestedDisplay" -root -children |
    sed -n 's/^ *\(0x[0-9a-f]*\) "KDE Wayland Compositor.*/\1/p' | sort)
  local k
  for k in "${!NestedWindows[@]}"; do
    DISPLAY=$NestedDisplay xdotool windowmove "${NestedWindows[$k]}" $((k * OutputWidth)) 0 ||
      fail_setup "the nested KWin's window ${NestedWindows[$k]} could not be placed"
  done
  # The outputs' names as KWin gives them, left to right as it lays them out.
  mapfile -t Outputs < <(kscreen-doctor -j 2>/dev/null | jq -r '.outputs | sort_by(.pos.x) | .[].name')
  [ "${#Outputs[@]}" -eq "$count" ] || fail_setup "kscreen-doctor lists the outputs ${Outputs[*]}, not $count"
  if [ -n "$scale" ]; then
    kscreen-doctor "output.${Outputs[0]}.scale.$scale" >"$work/.kscreen-doctor.log" 2>&1 ||
      fail_setup "kscreen-doctor did not set the scale $scale: $(cat "$work/.kscreen-doctor.log")"
    scaled() { kscreen-doctor -j 2>/dev/null | jq -e --arg o "${Outputs[0]}" --argjson s "$scale" \
      '.outputs[] | select(.name == $o) | .scale == $s' >/dev/null; }
    wait_until "$ScriptWaitSeconds" scaled || fail_setup "${Outputs[0]} did not take the scale $scale"
  fi
}

plasma_on_bus() { qdbus org.kde.plasmashell /PlasmaShell >/dev/null 2>&1; }
# Plasma's desktop program, its id in PlasmaPid.
start_plasmashell() {
  env "$SessionMark" XDG_CURRENT_DESKTOP=KDE plasmashell --no-respawn >>"$work/.plasmashell.log" 2>&1 &
  PlasmaPid=$!
  StartedPids+=("$PlasmaPid")
  wait_until "$ScriptWaitSeconds" plasma_on_bus || fail_setup "plasmashell did not start"
}
plasma_eval() { qdbus org.kde.plasmashell /PlasmaShell org.kde.PlasmaShell.evaluateScript "$1"; }
# A JavaScript string literal of the text.
js_string() { jq -Rn --arg text "$1" '$text'; }
# Statements on D, the desktop of screen N (once Plasma has one there).
on_screen() { plasma_eval "desktops().filter(function (d) { return d.screen == $1; }).forEach(function (D) { $2 });"; }
# The value of a setting of the image wallpaper on screen N, "(unset)" for one never set.
image_setting() {
  on_screen "$1" "D.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];
    print(D.configKeys.indexOf('$2') < 0 ? '(unset)' : D.readConfig('$2'));"
}
# The desktops on the two screens, and the panels gone.
desktops_ready() { # COUNT
  [ "$(plasma_eval 'print(desktops().filter(function (d) { return d.screen >= 0; }).length)' 2>/dev/null)" = "$1" ]
}

# The picture a screen shows as the path its Image names (URI-decoded).
shown_file() {
  local uri
  uri=$(image_setting "$1" Image) || return 1
  [[ "$uri" == file://* ]] || return 1
  printf '%b' "$(sed 's/%/\\x/g' <<<"${uri#file://}")"
}
shows_seed() { # SCREEN SEED
  local file
  file=$(shown_file "$1") || return 1
  [[ "$file" == "$pictures"/* ]] && [ "$(seed_of "$file")" = "$2" ]
}

# Whether the screenshot of OUTPUT (or "area") equals the picture FILE; the
# differing pixels are left in $work/differing. Plasma fades a new picture in:
# callers wait until it does.
screen_shows() { # OUTPUT FILE [AREA-ARGUMENTS...]
  local output=$1 file=$2
  shift 2
  shoot "$output" "$work/shot.ppm" "$@" 2>"$work/shot.err" || return 1
  local differing
  differing=$(compare -metric AE "$work/shot.ppm" "$file" null: 2>&1) || true
  echo "$differing" >"$work/differing"
  [ "$differing" = 0 ]
}
# shoot OUTPUT|area FILE [X Y WIDTH HEIGHT]: what an output, or an area of
# the layout, shows: KWin's own screenshot, or the nested KWin's X screen.
shoot() {
  local output=$1 file=$2
  shift 2
  if [ -z "${NestedDisplay:-}" ]; then
    if [ "$output" = area ]; then "$shot" area "$@" "$file"; else "$shot" screen "$output" "$file"; fi
    return
  fi
  local crop
  if [ "$output" = area ]; then
    crop="${3}x$4+$1+$2"
  else
    local k
    for k in "${!Outputs[@]}"; do [ "${Outputs[$k]}" != "$output" ] || crop="${OutputWidth}x$OutputHeight+$((k * OutputWidth))+0"; done
    [ -n "$crop" ] || { echo "no output $output" >&2 && return 1; }
  fi
  import -display "$NestedDisplay" -window root -crop "$crop" +repage "$file"
}
ShotCount=0
shows_picture() { # OUTPUT FILE [AREA...]: waits until it does, or tells how far it was
  local ok=0
  wait_until "$ScriptWaitSeconds" screen_shows "$@" || ok=1
  [ "$ok" -eq 0 ] ||
    echo "      (the screenshot of $1 differs from ${2##*/} in $(cat "$work/differing") pixels $(cat "$work/shot.err"))"
  # CHROMULET_DESKTOP_SHOTS=folder keeps every screenshot compared, to look at.
  if [ -n "${CHROMULET_DESKTOP_SHOTS:-}" ]; then
    ShotCount=$((ShotCount + 1))
    convert "$work/shot.ppm" "$CHROMULET_DESKTOP_SHOTS/plasma-$scenario-$ShotCount-$1.png" || true
  fi
  return "$ok"
}

if [ "$scenario" = refusals ]; then
  own_session_bus lonely-bus
  lonely=$SessionBusAddress
  check "--desktop kde on a session bus without Plasma: refused, Plasma is not running" \
    refused "KDE Plasma is not running here" env DBUS_SESSION_BUS_ADDRESS="$lonely" "$wallpaper" --desktop kde
  check "a KDE session (XDG_CURRENT_DESKTOP=KDE) takes the kde back end: the same refusal" \
    refused "KDE Plasma is not running here" env DBUS_SESSION_BUS_ADDRESS="$lonely" XDG_CURRENT_DESKTOP=KDE \
    "$wallpaper"
  check "--desktop kde without a session bus: refused, the bus cannot be reached" \
    refused "cannot reach the session bus" env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/empty" \
    "$wallpaper" --desktop kde

  start_session kiosk
  # Scripts cannot tell when the desktops are there: their settings file can.
  appletsrc="$XDG_CONFIG_HOME/plasma-org.kde.plasma.desktop-appletsrc"
  wait_until "$ScriptWaitSeconds" grep -q "^wallpaperplugin=org.kde.image" "$appletsrc" ||
    fail_setup "Plasma made no desktop"
  check "Plasma refuses scripts here (the KIOSK restriction holds)" \
    eval '! plasma_eval "print(1)" >/dev/null 2>&1'
  check "scripts refused, and plasma-apply-wallpaperimage refused too: status 1, one line" \
    refused "KDE Plasma refuses scripts (Administrative policies prevent script execution) and plasma-apply-wallpaperimage failed too" \
    env XDG_CURRENT_DESKTOP=KDE "$wallpaper" --seed "$Seed"
  check "nothing of the user's was kept, and no desktop names a picture of the program" \
    eval '[ ! -e "$XDG_STATE_HOME/chromulet/kde.kept-settings" ] &&
      grep -q "^wallpaperplugin=org.kde.image" "$appletsrc" && ! grep -q chromulet "$appletsrc"'
  exit 0
fi

screens=2
case "$scenario" in
  hidpi) start_session --output-count 1 --scale "$Scale" && screens=1 ;;
  x11) start_session x11 && screens=1 ;;
  *) start_session ;;
esac
wait_until "$ScriptWaitSeconds" desktops_ready "$screens" || fail_setup "Plasma has no desktop on each of the two screens"
plasma_eval 'panels().forEach(function (p) { p.remove(); });' >/dev/null || fail_setup "the panels stay"
[ "$(plasma_eval 'print(panels().length)')" = 0 ] || fail_setup "the panels stay"
echo "Plasma's screens: $(plasma_eval 'for (var s = 0; s < screenCount; ++s) { var g = screenGeometry(s);
  print(s + ": " + g.width + "x" + g.height + "+" + g.x + "+" + g.y + "  "); }')"

# run_until SCREEN SEED OPTIONS...: starts the program in a KDE session,
# until screen SCREEN names the picture of SEED.
run_until() {
  local screen=$1 seed=$2
  shift 2
  env XDG_CURRENT_DESKTOP=KDE "$wallpaper" --duration 3600 "$@" 2>"$work/wallpaper.err" &
  WallpaperPid=$!
  StartedPids+=("$WallpaperPid")
  wait_until "$ScriptWaitSeconds" shows_seed "$screen" "$seed"
}
left_pictures() { find "$pictures" -name 'chromulet-*.png' | sort; }

if [ "$scenario" = hidpi ]; then
  pixels=$((Width * Scale))x$((Height * Scale))
  check "a screen at scale $Scale: ${Outputs[0]} names the picture of seed $Seed" run_until 0 "$Seed" --seed "$Seed"
  check "it is a PNG of the output's own pixels, $pixels" \
    eval '[ "$(identify -format "%m %wx%h" "$(shown_file 0)")" = "PNG $pixels" ]'
  check "the screen at its own pixels shows exactly chromulet-render --seed $Seed --size $pixels" \
    shows_picture "${Outputs[0]}" "$(expected "$Seed" "$pixels")"
  check "SIGTERM ends it with status 0 and nothing on stderr" eval 'stop_wallpaper && said_nothing'
  exit 0
fi

if [ "$scenario" = x11 ]; then
  check "a KDE session on X: screen 0 names the picture of seed $Seed" run_until 0 "$Seed" --seed "$Seed"
  check "it is a PNG of the X screen's size, ${Width}x$Height" \
    eval '[ "$(identify -format "%m %wx%h" "$(shown_file 0)")" = "PNG ${Width}x$Height" ]'
  x_screen_shows() {
    import -display "$DISPLAY" -window root "$work/shot.ppm" 2>"$work/shot.err" &&
      [ "$(compare -metric AE "$work/shot.ppm" "$1" null: 2>&1)" = 0 ]
  }
  check "the X screen shows exactly chromulet-render --seed $Seed --size ${Width}x$Height" \
    wait_until "$ScriptWaitSeconds" x_screen_shows "$(expected "$Seed" ${Width}x$Height)"
  check "SIGTERM ends it with status 0 and nothing on stderr" eval 'stop_wallpaper && said_nothing'
  exit 0
fi

if [ "$scenario" = span ]; then
  check "--span: ${Outputs[0]} names a picture of seed $Seed" run_until 0 "$Seed" --seed "$Seed" --span
  check "and ${Outputs[1]} its other part, from a file of its own" \
    eval 'shows_seed 1 "$Seed" && [ "$(shown_file 0)" != "$(shown_file 1)" ]'
  layout=$(expected "$Seed" $((2 * Width))x$Height)
  check "both screens together show exactly chromulet-render --seed $Seed --size $((2 * Width))x$Height" \
    shows_picture area "$layout" 0 0 $((2 * Width)) "$Height"
  check "each part is a PNG of ${Width}x$Height" \
    eval '[ "$(identify -format "%m %wx%h;" "$(shown_file 0)" "$(shown_file 1)")" = "PNG ${Width}x$Height;PNG ${Width}x$Height;" ]'
  kill -USR1 "$WallpaperPid"
  check "SIGUSR1: the next layout picture, seed $((Seed + 1)), on both screens" \
    eval 'wait_until "$ScriptWaitSeconds" shows_seed 0 $((Seed + 1)) && shows_seed 1 $((Seed + 1)) &&
      shows_picture area "$(expected $((Seed + 1)) $((2 * Width))x$Height)" 0 0 $((2 * Width)) "$Height"'
  check "SIGTERM ends it with status 0 and nothing on stderr" eval 'stop_wallpaper && said_nothing'
  check "the parts shown and the ones before them are the only pictures left" \
    eval '[ "$(left_pictures | wc -l)" -eq 4 ] && [ "$(left_pictures | grep -c -- "-$Seed.png\$")" -eq 2 ]'
  exit 0
fi

# The user's own picture on screen 0, with its fill mode; nothing on screen 1.
userFolder="$work/user's \"pictures\"\\"
userPicture="$userFolder/mine.png"
mkdir -p "$userFolder"
convert -size "${Width}x$Height" 'xc:#3a5f8c' "$userPicture"
on_screen 0 "D.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];
  D.writeConfig('Image', $(js_string "$userPicture")); D.writeConfig('FillMode', 1);" >/dev/null
kept="$XDG_STATE_HOME/chromulet/kde.kept-settings"

if [ "$scenario" = faults ]; then
  kill -STOP "$PlasmaPid"
  env XDG_CURRENT_DESKTOP=KDE "$wallpaper" --duration 3600 --seed "$Seed" 2>"$work/wallpaper.err" &
  WallpaperPid=$!
  StartedPids+=("$WallpaperPid")
  check "plasmashell stopped past a script's time: one line says Plasma did not take the pictures, the program goes on" \
    eval 'wait_until 60 grep -q "KDE Plasma did not take the pictures" "$work/wallpaper.err" && ! process_ended "$WallpaperPid"'
  echo "      ($(cat "$work/wallpaper.err"))"
  check "nothing was changed meanwhile: no record yet, no picture of ours named" \
    eval '[ ! -e "$kept" ] && ! grep -q chromulet/wallpaper "$XDG_CONFIG_HOME/plasma-org.kde.plasma.desktop-appletsrc"'
  kill -CONT "$PlasmaPid"
  check "once Plasma answers, its scripts get the pictures: screen 0 names seed $Seed, fill mode 2" \
    eval 'wait_until "$ScriptWaitSeconds" shows_seed 0 "$Seed" && [ "$(image_setting 0 FillMode)" = 2 ]'
  check "the user's picture was kept before it was changed" \
    grep -q "^desktop-[0-9]* Image .*mine.png.\$" "$kept"
  kill -TERM "$PlasmaPid"
  wait_until "$ScriptWaitSeconds" process_ended "$PlasmaPid" || fail_setup "plasmashell did not end"
  kill -USR1 "$WallpaperPid"
  check "plasmashell gone: one line says it is not on the session bus, and the program goes on" \
    eval 'wait_until "$ScriptWaitSeconds" grep -q "plasmashell, org.kde.plasmashell) is not on the session bus" "$work/wallpaper.err" &&
      ! process_ended "$WallpaperPid"'
  start_plasmashell
  wait_until "$ScriptWaitSeconds" desktops_ready 2 || fail_setup "the new plasmashell has no desktop on each screen"
  kill -USR1 "$WallpaperPid"
  newer_than() { # SCREEN SEED
    local file
    file=$(shown_file "$1") && [[ "$file" == "$pictures"/* ]] && [ "$(seed_of "$file")" -gt "$2" ]
  }
  check "plasmashell back: the next pictures come to it" \
    wait_until "$ScriptWaitSeconds" newer_than 1 $((Seed + 1))
  seed=$(seed_of "$(shown_file 1)")
  check "and ${Outputs[1]} shows exactly chromulet-render --seed $seed" \
    shows_picture "${Outputs[1]}" "$(expected "$seed" ${Width}x$Height)"
  check "SIGTERM ends it with status 0" stop_wallpaper
  check "--restore puts back the user's picture on screen 0" \
    eval '"$wallpaper" --restore | grep -q "put back KDE Plasma" && [ "$(image_setting 0 Image)" = "$userPicture" ]'
  exit 0
fi

[ "$scenario" = screens ] || fail_setup "no scenario $scenario"

check "before: screen 0 has the user's picture and fill mode" \
  eval '[ "$(image_setting 0 Image)" = "$userPicture" ] && [ "$(image_setting 0 FillMode)" = 1 ]'
check "before: screen 1 has neither set" \
  eval '[ "$(image_setting 1 Image)" = "(unset)" ] && [ "$(image_setting 1 FillMode)" = "(unset)" ]'
check "before: ${Outputs[0]} shows the user's picture" shows_picture "${Outputs[0]}" "$userPicture"
# What screen 1 shows with nothing set: Plasma's default picture, once it stands.
steady_default() {
  shoot "${Outputs[1]}" "$work/default.ppm" && sleep 1 && shoot "${Outputs[1]}" "$work/default-again.ppm" &&
    cmp -s "$work/default.ppm" "$work/default-again.ppm" &&
    [ "$(compare -metric AE "$work/default.ppm" "$(expected "$Seed" ${Width}x$Height)" null: 2>&1)" != 0 ]
}
wait_until "$ScriptWaitSeconds" steady_default || fail_setup "${Outputs[1]} shows no steady picture of its own"

check "XDG_CURRENT_DESKTOP=KDE --seed $Seed: ${Outputs[0]} names the picture of seed $Seed" \
  run_until 0 "$Seed" --seed "$Seed"
check "and ${Outputs[1]} the picture of seed $((Seed + 1))" shows_seed 1 $((Seed + 1))
echo "      (shown: $(shown_file 0); $(shown_file 1))"
check "each in the pictures' folder (its name has quotes and a backslash)" \
  eval '[[ "$(shown_file 0)" == "$pictures"/* ]] && [ -f "$(shown_file 0)" ] && [ -f "$(shown_file 1)" ]'
check "the fill mode is 2 (scaled and cropped) on both screens" \
  eval '[ "$(image_setting 0 FillMode)" = 2 ] && [ "$(image_setting 1 FillMode)" = 2 ]'
for screen in 0 1; do
  check "${Outputs[$screen]} shows exactly chromulet-render --seed $((Seed + screen)) --size ${Width}x$Height" \
    shows_picture "${Outputs[$screen]}" "$(expected $((Seed + screen)) ${Width}x$Height)"
done
"$render" --sources "$(shown_file 1)" --out "$work/again.bmp" >/dev/null 2>&1 || true
check "the picture's recipe draws it again (chromulet-render --sources)" \
  cmp -s "$work/again.bmp" "$(expected $((Seed + 1)) ${Width}x$Height)"

next=$((Seed + 2))
for round in 1 2; do
  kill -USR1 "$WallpaperPid"
  check "SIGUSR1: the next pictures, seeds $next and $((next + 1)), named" \
    eval 'wait_until "$ScriptWaitSeconds" shows_seed 0 $next && shows_seed 1 $((next + 1))'
  next=$((next + 2))
done
for screen in 0 1; do
  check "and shown: ${Outputs[$screen]} is exactly chromulet-render --seed $((Seed + 4 + screen))" \
    shows_picture "${Outputs[$screen]}" "$(expected $((Seed + 4 + screen)) ${Width}x$Height)"
done
check "the recipes of the pictures shown are recorded per output" \
  eval 'grep -q "seed $((Seed + 4))" "$XDG_STATE_HOME/chromulet/${Outputs[0]}.sources" &&
    grep -q "seed $((Seed + 5))" "$XDG_STATE_HOME/chromulet/${Outputs[1]}.sources"'
check "SIGTERM ends it with status 0 and nothing on stderr" eval 'stop_wallpaper && said_nothing'
echo "      (left: $(left_pictures | sed 's|.*/||' | tr '\n' ' '))"
check "only the pictures shown and the ones before them are left (seeds $((Seed + 2))..$((Seed + 5)))" \
  eval '[ "$(left_pictures | wc -l)" -eq 4 ] && ! left_pictures | grep -q -- "-4[01].png\$"'
check "the user's settings are kept: both desktops' Image, FillMode and wallpaper, screen 1's as never set" \
  eval '[ "$(grep -c "^desktop-[0-9]* \(Image\|FillMode\|wallpaperPlugin\) " "$kept")" -eq 6 ] &&
    [ "$(grep -c "^desktop-[0-9]* \(Image\|FillMode\) unset\$" "$kept")" -eq 2 ]'

check "--restore ends with status 0 and says what it put back" \
  eval '"$wallpaper" --restore | grep -q "put back KDE Plasma"'
check "screen 0 has the user's picture and fill mode again" \
  eval '[ "$(image_setting 0 Image)" = "$userPicture" ] && [ "$(image_setting 0 FillMode)" = 1 ]'
echo "      (screen 1: Image \"$(image_setting 1 Image)\", FillMode \"$(image_setting 1 FillMode)\")"
# Plasma drops an Image written as the wallpaper's default (empty) from its
# settings; a FillMode written as the default stays written.
check "screen 1, where the user had set nothing, has the image wallpaper's defaults (no picture, fill mode 2)" \
  eval '[[ "$(image_setting 1 Image)" == @(|"(unset)") ]] && [ "$(image_setting 1 FillMode)" = 2 ]'
check "${Outputs[1]} shows Plasma's default picture again, as before" shows_picture "${Outputs[1]}" "$work/default.ppm"
check "the wallpaper on both screens is the image wallpaper, as before" \
  eval '[ "$(on_screen 0 "print(D.wallpaperPlugin)")" = org.kde.image ] &&
    [ "$(on_screen 1 "print(D.wallpaperPlugin)")" = org.kde.image ]'
check "${Outputs[0]} shows the user's picture again" shows_picture "${Outputs[0]}" "$userPicture"
check "the kept record is consumed" test ! -e "$XDG_STATE_HOME/chromulet/kde.kept-settings"
