# Shared by the scenarios of chromulet-wallpaper on KDE Plasma (sourced): the
# real KWin (kwin_wayland with two virtual outputs of 1280x720, the first
# left of the second) and the real plasmashell, on a session bus, runtime
# folder and home of the scenario's own; the panels removed first, so that
# each screen shows nothing but its desktop's background. Screens are read
# back and compared pixel for pixel with chromulet-render's pictures: where
# KWin composites with OpenGL (KWin 5.27 on llvmpipe) through its own
# screenshots (org.kde.KWin.ScreenShot2, through wallpaper_kwin_shot), which
# KWin offers only then; where it composites with QPainter (KWin 6 without a
# DRM render node) KWin runs again, nested in an Xvfb of the scenario's own
# (--x11-display), each output a window of its own placed side by side on the
# X screen, read back with ImageMagick's import. There the scale of an output
# is set as the display settings set it, through kscreen-doctor. Sources
# OwnBackgroundSupport.sh.
#
# The scenario sets Scenario (its name), WALLPAPER, RENDER and SHOT (the
# built programs) before sourcing.
#
# start_session [kiosk | x11 | KWIN-OUTPUT-ARGUMENTS...]: the bus, KWin and
#   plasmashell (below).
# plasma_scenario [hidpi | x11]: the session, the desktops on the screens
#   (screens: their number) and the panels gone.
# plasma_eval SCRIPT, on_screen N STATEMENTS, image_setting N KEY: Plasma's
#   scripts, and what they tell.
# shown_file N: the picture screen N shows, as the path its Image names;
#   shows_seed N SEED: it is the program's picture of that seed.
# shows_picture OUTPUT|area FILE [X Y WIDTH HEIGHT]: the screenshot equals
#   the picture, once it does (Plasma fades a new picture in); says how far
#   it was when it does not.
# run_until SCREEN SEED OPTIONS...: starts the program in a KDE session,
#   until screen SCREEN names the picture of SEED.
# left_pictures: the program's pictures left.
# set_users_picture: the user's own picture on screen 0 ($userPicture), with
#   its fill mode; nothing on screen 1; kept names the program's record.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/OwnBackgroundSupport.sh"

scratch_folder "chromulet-plasma-$Scenario"
readonly Seed=40 Width=1280 Height=720 Scale=2
# The outputs as KWin names them (the nested KWin names its own), and the
# size KWin is asked to give each.
Outputs=(Virtual-0 Virtual-1) OutputWidth=$Width OutputHeight=$Height

# Every process of the session carries this in its environment, also those
# the session bus starts on demand (kactivitymanagerd, kded5) and those
# plasmashell starts: on the way out each of them is ended by its id.
SessionMark="CHROMULET_PLASMA_SESSION=$ScratchFolder"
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
export HOME="$ScratchFolder/home" XDG_CONFIG_HOME="$ScratchFolder/config" XDG_DATA_HOME="$ScratchFolder/data'\"\\" \
  XDG_STATE_HOME="$ScratchFolder/state" XDG_CACHE_HOME="$ScratchFolder/cache" XDG_RUNTIME_DIR="$ScratchFolder/runtime"
unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Where scripts are refused or time out, plasma-apply-wallpaperimage may be
# asked, which takes no path with a quote: a plain folder there.
[[ "$Scenario" != @(refusals|faults) ]] || export XDG_DATA_HOME="$ScratchFolder/data"
pictures="$XDG_DATA_HOME/chromulet/wallpaper"

# kiosk: scripts refused by a restriction in kdeglobals; x11: plasmashell on
# an Xvfb of its own (one screen of Width x Height, no window manager)
# instead of KWin; otherwise KWin with two outputs, or as the arguments say.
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
    cp /usr/bin/kwin_wayland "$ScratchFolder/kwin_wayland"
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
  env "$SessionMark" KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 "$ScratchFolder/kwin_wayland" "$@" --width "$OutputWidth" \
    --height "$OutputHeight" --no-lockscreen --socket "$WAYLAND_DISPLAY" >>"$ScratchFolder/.kwin.log" 2>&1 &
  KWinPid=$!
  StartedPids+=("$KWinPid")
  wait_until "$ScriptWaitSeconds" test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail_setup "KWin did not start"
  wait_until "$ScriptWaitSeconds" kwin_compositor_active || fail_setup "KWin's compositor does not run"
}
# A property of KWin's compositor, as its value alone (true, gl2, qpainter).
kwin_compositing() {
  gdbus call --session --dest org.kde.KWin --object-path /Compositor \
    --method org.freedesktop.DBus.Properties.Get org.kde.kwin.Compositing "$1" 2>/dev/null |
    sed -n "s/^(<'\{0,1\}\([^'>]*\)'\{0,1\}>,)\$/\1/p"
}
kwin_compositor_active() { [ "$(kwin_compositing active)" = true ]; }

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
  window_for_each_output() { [ "$(nested_windows)" -eq "$count" ]; }
  wait_until "$ScriptWaitSeconds" window_for_each_output ||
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
    kscreen-doctor "output.${Outputs[0]}.scale.$scale" >"$ScratchFolder/.kscreen-doctor.log" 2>&1 ||
      fail_setup "kscreen-doctor did not set the scale $scale: $(cat "$ScratchFolder/.kscreen-doctor.log")"
    scaled() { kscreen-doctor -j 2>/dev/null | jq -e --arg o "${Outputs[0]}" --argjson s "$scale" \
      '.outputs[] | select(.name == $o) | .scale == $s' >/dev/null; }
    wait_until "$ScriptWaitSeconds" scaled || fail_setup "${Outputs[0]} did not take the scale $scale"
  fi
}

plasma_on_bus() { qdbus org.kde.plasmashell /PlasmaShell >/dev/null 2>&1; }
# Plasma's desktop program, its id in PlasmaPid.
start_plasmashell() {
  env "$SessionMark" XDG_CURRENT_DESKTOP=KDE plasmashell --no-respawn >>"$ScratchFolder/.plasmashell.log" 2>&1 &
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
# The picture screen 0 shows is a PNG of that size.
shown_is_png_of() { [ "$(identify -format "%m %wx%h" "$(shown_file 0)")" = "PNG $1" ]; }

# shoot OUTPUT|area FILE [X Y WIDTH HEIGHT]: what an output, or an area of
# the layout, shows: KWin's own screenshot, or the nested KWin's X screen.
shoot() {
  local output=$1 file=$2
  shift 2
  if [ -z "${NestedDisplay:-}" ]; then
    if [ "$output" = area ]; then "$SHOT" area "$@" "$file"; else "$SHOT" screen "$output" "$file"; fi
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
# The screenshot as $ScratchFolder/shot.ppm, what the tool said in shot.err.
shoot_to_shot() { # OUTPUT|area [X Y WIDTH HEIGHT]
  local output=$1
  shift
  shoot "$output" "$ScratchFolder/shot.ppm" "$@" 2>"$ScratchFolder/shot.err"
}
ShotCount=0
shows_picture() { # OUTPUT FILE [AREA...]
  local output=$1 file=$2 ok=0
  shift 2
  wait_same_pixels "$ScriptWaitSeconds" "$ScratchFolder/shot.ppm" "$file" shoot_to_shot "$output" "$@" || ok=1
  [ "$ok" -eq 0 ] || echo "      (that was the screenshot of $output $(cat "$ScratchFolder/shot.err"))"
  # CHROMULET_DESKTOP_SHOTS=folder keeps every screenshot compared, to look at.
  if [ -n "${CHROMULET_DESKTOP_SHOTS:-}" ]; then
    ShotCount=$((ShotCount + 1))
    convert "$ScratchFolder/shot.ppm" "$CHROMULET_DESKTOP_SHOTS/plasma-$Scenario-$ShotCount-$output.png" || true
  fi
  return "$ok"
}

plasma_scenario() {
  screens=2
  case "${1:-}" in
    hidpi) start_session --output-count 1 --scale "$Scale" && screens=1 ;;
    x11) start_session x11 && screens=1 ;;
    *) start_session ;;
  esac
  wait_until "$ScriptWaitSeconds" desktops_ready "$screens" ||
    fail_setup "Plasma has no desktop on each of the two screens"
  plasma_eval 'panels().forEach(function (p) { p.remove(); });' >/dev/null || fail_setup "the panels stay"
  [ "$(plasma_eval 'print(panels().length)')" = 0 ] || fail_setup "the panels stay"
  echo "Plasma's screens: $(plasma_eval 'for (var s = 0; s < screenCount; ++s) { var g = screenGeometry(s);
    print(s + ": " + g.width + "x" + g.height + "+" + g.x + "+" + g.y + "  "); }')"
}

run_until() {
  local screen=$1 seed=$2
  shift 2
  start_wallpaper XDG_CURRENT_DESKTOP=KDE --duration 3600 "$@"
  wait_until "$ScriptWaitSeconds" shows_seed "$screen" "$seed"
}
left_pictures() { find "$pictures" -name 'chromulet-*.png' | sort; }

set_users_picture() {
  userFolder="$ScratchFolder/user's \"pictures\"\\"
  userPicture="$userFolder/mine.png"
  mkdir -p "$userFolder"
  convert -size "${Width}x$Height" 'xc:#3a5f8c' "$userPicture"
  on_screen 0 "D.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];
    D.writeConfig('Image', $(js_string "$userPicture")); D.writeConfig('FillMode', 1);" >/dev/null
  kept="$XDG_STATE_HOME/chromulet/kde.kept-settings"
}
# Screen 0 has the user's picture and fill mode.
users_picture_on_0() { [ "$(image_setting 0 Image)" = "$userPicture" ] && [ "$(image_setting 0 FillMode)" = 1 ]; }
