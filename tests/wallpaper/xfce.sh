#!/usr/bin/env bash
# chromulet-wallpaper on XFCE's own desktop: xfdesktop drawing the background
# from xfconf, on an X server with two real RandR outputs. Xvfb has only one
# output, and xfdesktop keeps a backdrop per output, so the server is Xorg
# with the dummy video driver: DUMMY0 400x300 and DUMMY1 240x200 to its
# right. openbox keeps four workspaces; xfconfd is started by the session bus
# of the scenario's own; xfdesktop runs with its desktop icons off.
#
#   monitors   each monitor's screenshot equals its own picture
#              (chromulet-render --seed S --size WxH), named on every
#              workspace, centred; SIGUSR1 brings the next pictures; in single
#              workspace mode only the workspace it names changes; --restore
#              puts back the user's picture and removes what the user never
#              set. Before all that, a pictures' folder whose name is not
#              UTF-8 (which xfconf's text cannot hold) is refused with one
#              line, and nothing is changed
#   span       from xfdesktop's own backdrop to --span, ten times (--restore
#              and xfdesktop started again in between): each monitor shows its
#              part of the layout's render, image style 6 (spanning) on both
#
# Usage: xfce.sh SCENARIO WALLPAPER RENDER
set -euo pipefail
source "$(dirname "$0")/../common/Scripts.sh"
source "$(dirname "$0")/DesktopSupport.sh"
scenario=$1 wallpaper=$2 render=$3

scratch_folder "chromulet-xfce-$scenario"
work=$ScratchFolder
readonly Seed=60 Channel=xfce4-desktop Backdrop=/backdrop/screen0

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CURRENT_DESKTOP=XFCE
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
mkdir -p "$HOME" "$work/xorg.conf.d" && mkdir -m 700 "$XDG_RUNTIME_DIR"
pictures="$XDG_DATA_HOME/chromulet/wallpaper"

# --- The X server: Xorg with the dummy driver, no input devices, no system
# configuration; its number comes back on -displayfd once it takes clients.
cat >"$work/xorg.conf" <<'EOF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 1024 768
  EndSubSection
EndSection
EOF
Xorg -displayfd 3 -config "$work/xorg.conf" -configdir "$work/xorg.conf.d" -logfile "$work/.xorg.log" \
  -noreset -nolisten tcp -novtswitch -sharevts 3>"$work/display" >/dev/null 2>&1 &
StartedPids+=($!)
wait_until "$ScriptWaitSeconds" test -s "$work/display" || fail_setup "Xorg with the dummy driver gave no display"
export DISPLAY=":$(head -n1 "$work/display")"
xrandr --newmode A400x300 10 400 410 420 430 300 305 310 315 &&
  xrandr --newmode B240x200 5 240 250 260 270 200 205 210 215 &&
  xrandr --addmode DUMMY0 A400x300 && xrandr --addmode DUMMY1 B240x200 &&
  xrandr --output DUMMY0 --mode A400x300 --pos 0x0 --output DUMMY1 --mode B240x200 --pos 400x0 ||
  fail_setup "xrandr could not set up DUMMY0 and DUMMY1"

openbox --sm-disable >"$work/.openbox.log" 2>&1 &
StartedPids+=($!)
wait_until "$ScriptWaitSeconds" window_manager_running || fail_setup "openbox did not start on $DISPLAY"

start_session_bus
xfconf-query -c $Channel -p /desktop-icons/style -n -t int -s 0 || fail_setup "xfconf does not answer"
# xfdesktop is up once it answers on the session bus from its main loop,
# shows its desktop window over each monitor, and has written what it writes
# at start: 4.18 its defaults for the backdrops it lacks (and again for one
# whose setting is removed), 4.20 only the version of its settings.
Monitors=(DUMMY0 DUMMY1)
declare -A Area=([DUMMY0]="0 0 400 300" [DUMMY1]="400 0 240 200")
desktop_windows_shown() {
  local monitor windows
  windows=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' |
    while read -r id; do
      xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF } /Map State: IsViewable/ { print x, y, w, h }'
    done)
  # A window over the monitor's area: one per monitor (4.20), or one over the
  # whole screen (4.18).
  for monitor in "${Monitors[@]}"; do
    awk -v area="${Area[$monitor]}" 'BEGIN { split(area, a, " ") }
      $1 <= a[1] && $2 <= a[2] && $1 + $3 >= a[1] + a[3] && $2 + $4 >= a[2] + a[4] { found = 1 }
      END { exit !found }' <<<"$windows" || return 1
  done
}
xfdesktop_answers() {
  gdbus call --session --dest org.xfce.xfdesktop --object-path /org/xfce/xfdesktop \
    --method org.gtk.Actions.List >/dev/null 2>&1
}
XfdesktopVersion=$(xfdesktop --version | sed -n 's/^This is xfdesktop version \([0-9]*\.[0-9]*\).*/\1/p')
[ -n "$XfdesktopVersion" ] || fail_setup "xfdesktop does not say its version"
start_settings_written() {
  if [ "$XfdesktopVersion" = 4.18 ]; then
    property $Backdrop/monitorDUMMY1/workspace3/last-image >/dev/null
  else
    property /last-settings-migration-version >/dev/null
  fi
}
start_xfdesktop() {
  xfdesktop --disable-wm-check >"$work/.xfdesktop.log" 2>&1 &
  XfdesktopPid=$!
  StartedPids+=("$XfdesktopPid")
  wait_until "$ScriptWaitSeconds" eval 'xfdesktop_answers && desktop_windows_shown && start_settings_written' ||
    fail_setup "xfdesktop $XfdesktopVersion did not start: no answer, no desktop window over each monitor, or its settings not written"
}
echo "display $DISPLAY: $(xrandr --listmonitors | tail -n +2 | awk '{ print $4, $3 }' | paste -sd' '), \
$(xprop -root _NET_NUMBER_OF_DESKTOPS | awk '{ print $3 }') workspaces"

property() { xfconf-query -c $Channel -p "$1" 2>/dev/null; }
key() { echo "$Backdrop/monitor$1/workspace$2/$3"; }

# The screen's area X Y W H as PNG.
shoot() {
  xwd -root -silent | convert xwd:- -crop "${3}x${4}+$1+$2" +repage "$5"
}
# shows X Y W H EXPECTED: the area shows exactly the picture, once xfdesktop has drawn it.
area_is() {
  shoot "$1" "$2" "$3" "$4" "$work/shot.png" && [ "$(compare -metric AE "$work/shot.png" "$5" null: 2>&1)" = 0 ]
}
shows() { wait_until 10 area_is "$@"; }

# DUMMY1's picture on WORKSPACE has seed SEED or later: the program names it
# last, after DUMMY0's and after those on the workspaces before.
named_from() {
  local file
  file=$(property "$(key DUMMY1 "$1" last-image)") || return 1
  [[ "$file" == "$pictures"/* ]] && [ "$(seed_of "$file")" -ge "$2" ]
}

start_wallpaper() {
  "$wallpaper" "$@" 2>"$work/wallpaper.err" &
  WallpaperPid=$!
  StartedPids+=("$WallpaperPid")
}

if [ "$scenario" = span ]; then
  # From xfdesktop's own backdrop to spanning, ten times, xfdesktop started
  # afresh each time on the settings --restore left: xfdesktop 4.20 redraws
  # each monitor from its own settings as they change, and a monitor switched
  # to spanning before the picture came to every other one could keep its
  # own backdrop.
  for round in $(seq 10); do
    start_xfdesktop
    seed=$((Seed + 10 * round))
    start_wallpaper --seed $seed --span --duration 600
    wait_until "$ScriptWaitSeconds" named_from 3 $seed || fail_setup "no picture was named"
    # Each monitor shows its part of the layout; the layout's corner that no
    # monitor shows is no one's (xfdesktop 4.18 draws it too, 4.20 leaves it).
    for monitor in "${Monitors[@]}"; do
      read -r x y w h <<<"${Area[$monitor]}"
      convert "$(expected $seed 640x300)" -crop "${w}x$h+$x+$y" +repage "$work/expected-$monitor.bmp"
      check "round $round: $monitor shows exactly its part of chromulet-render --seed $seed --size 640x300" \
        shows "$x" "$y" "$w" "$h" "$work/expected-$monitor.bmp"
    done
    for monitor in "${Monitors[@]}"; do
      check "round $round: $monitor has image style 6 (spanning), naming the one picture" \
        eval '[ "$(property "$(key $monitor 0 image-style)")" = 6 ] &&
          [ "$(property "$(key $monitor 0 last-image)")" = "$(property "$(key DUMMY0 0 last-image)")" ]'
    done
    check "round $round: SIGTERM ends it with status 0 and nothing said" eval 'stop_wallpaper && said_nothing'
    "$wallpaper" --restore >/dev/null || fail_setup "--restore failed"
    kill "$XfdesktopPid" && wait "$XfdesktopPid" 2>/dev/null || true
  done
  exit 0
fi
[ "$scenario" = monitors ] || fail_setup "no scenario $scenario"

# What the user had: a picture of their own on DUMMY0's first workspace and
# nothing else, as before xfdesktop's first start. chromulet-wallpaper comes
# first, as it may at login, and xfdesktop shows what it finds.
xfconf-query -c $Channel -p "$(key DUMMY0 0 last-image)" -n -t string -s /usr/share/backgrounds/mine.png
xfconf-query -c $Channel -p "$(key DUMMY0 0 image-style)" -n -t int -s 4
check "a pictures' folder whose name is not UTF-8: refused with one line, no GLib critical" \
  refused "is not UTF-8 text, which XFCE.s settings cannot name" env XDG_DATA_HOME="$work/data"$'\xe9' "$wallpaper"
check "and nothing was changed: the user's picture and style stay, nothing kept" \
  eval '[ "$(property "$(key DUMMY0 0 last-image)")" = /usr/share/backgrounds/mine.png ] &&
    [ "$(property "$(key DUMMY0 0 image-style)")" = 4 ] && ! property "$(key DUMMY1 0 image-style)" &&
    [ ! -e "$XDG_STATE_HOME/chromulet/xfce.kept-settings" ]'
start_wallpaper --seed $Seed --duration 600
wait_until "$ScriptWaitSeconds" named_from 3 $Seed || fail_setup "no picture was named"
start_xfdesktop
check "DUMMY0 (400x300) shows chromulet-render --seed $Seed --size 400x300" \
  shows 0 0 400 300 "$(expected $Seed 400x300)"
check "DUMMY1 (240x200) shows chromulet-render --seed $((Seed + 1)) --size 240x200" \
  shows 400 0 240 200 "$(expected $((Seed + 1)) 240x200)"
named() { # MONITOR WORKSPACE SEED: the monitor's backdrop there is that seed's picture, centred
  local file
  file=$(property "$(key "$1" "$2" last-image)") &&
    [[ "$file" == "$pictures"/chromulet-*-"$3".png ]] && [ -f "$file" ] &&
    [ "$(property "$(key "$1" "$2" image-style)")" = 1 ]
}
check "every workspace of each monitor names its picture, centred (image style 1)" \
  eval 'for w in 0 1 2 3; do named DUMMY0 $w $Seed && named DUMMY1 $w $((Seed + 1)) || exit 1; done'
shown=$(property "$(key DUMMY0 0 last-image)")
"$render" --sources "$shown" --out "$work/again.bmp" >/dev/null 2>&1 || true
check "the file's recipe draws the picture again" cmp -s "$work/again.bmp" "$(expected $Seed 400x300)"

kill -USR1 "$WallpaperPid"
wait_until "$ScriptWaitSeconds" named_from 3 $((Seed + 2)) || echo "      (no picture with seed $((Seed + 2)))"
check "SIGUSR1: DUMMY0 shows the next picture, seed $((Seed + 2))" \
  shows 0 0 400 300 "$(expected $((Seed + 2)) 400x300)"
check "and DUMMY1 seed $((Seed + 3))" shows 400 0 240 200 "$(expected $((Seed + 3)) 240x200)"
check "only these pictures and the ones before them are left" \
  eval '[ "$(ls -A "$pictures" | sort | sed "s/.*-//" | paste -sd" ")" = "60.png 61.png 62.png 63.png" ]'
check "SIGTERM ends it with status 0 and nothing said" eval 'stop_wallpaper && said_nothing'

# Single workspace mode: only the workspace named changes.
xfconf-query -c $Channel -p /backdrop/single-workspace-mode -n -t bool -s true
xfconf-query -c $Channel -p /backdrop/single-workspace-number -n -t int -s 2
start_wallpaper --seed $((Seed + 10)) --duration 600
check "single workspace mode: workspace 2 gets the new pictures" \
  wait_until "$ScriptWaitSeconds" named_from 2 $((Seed + 10))
check "and the others keep theirs" eval 'named DUMMY0 0 $((Seed + 2)) && named DUMMY1 3 $((Seed + 3))'
check "SIGTERM ends it with status 0 and nothing said" eval 'stop_wallpaper && said_nothing'

check "the user's values are kept, DUMMY1's last workspace as never set" \
  eval 'grep -qx "$Channel $(key DUMMY0 0 last-image) '"'/usr/share/backgrounds/mine.png'"'" "$XDG_STATE_HOME/chromulet/xfce.kept-settings" &&
    grep -qx "$Channel $(key DUMMY1 3 image-style) unset" "$XDG_STATE_HOME/chromulet/xfce.kept-settings"'
check "--restore ends with status 0 and says it put back XFCE's settings" \
  eval '"$wallpaper" --restore | grep -q "put back XFCE"'
check "DUMMY0's first workspace has the user's picture and style again" \
  eval '[ "$(property "$(key DUMMY0 0 last-image)")" = /usr/share/backgrounds/mine.png ] &&
    [ "$(property "$(key DUMMY0 0 image-style)")" = 4 ]'
# A reset setting is gone, or xfdesktop's default again where xfdesktop
# wrote that back at once.
reset_or_default() {
  local value
  ! value=$(property "$1") || [[ "$value" == /usr/share/backgrounds/xfce/* || "$value" == 5 ]]
}
check "what the user never set, DUMMY1's last workspace, is reset: gone or xfdesktop's default" \
  eval 'reset_or_default "$(key DUMMY1 3 last-image)" && reset_or_default "$(key DUMMY1 3 image-style)"'
check "no workspace names a picture of chromulet-wallpaper" \
  eval '! xfconf-query -c $Channel -lv | grep -q "$pictures"'
check "xfdesktop still runs" eval '! process_ended "$XfdesktopPid"'
