# Shared by the scenarios of chromulet-wallpaper on XFCE's own desktop
# (sourced): xfdesktop drawing the background from xfconf, on an X server
# with two real RandR outputs. Xvfb has only one output, and xfdesktop keeps
# a backdrop per output, so the server is Xorg with the dummy video driver:
# DUMMY0 400x300 and DUMMY1 240x200 to its right. openbox keeps four
# workspaces; xfconfd is started by the session bus of the scenario's own;
# xfdesktop runs with its desktop icons off. Sources OwnBackgroundSupport.sh.
#
# The scenario sets Scenario (its name), WALLPAPER and RENDER (the built
# programs) before sourcing.
#
# start_xfdesktop: xfdesktop, its id in XfdesktopPid, once it answers, shows
#   its desktop window over each monitor and has written what it writes at
#   start.
# property PROPERTY: its value in the channel; key MONITOR WORKSPACE NAME: the
#   property of a backdrop.
# shows X Y W H EXPECTED: the area shows exactly the picture, once xfdesktop
#   has drawn it (says why not).
# named_from WORKSPACE SEED: DUMMY1's picture there has seed SEED or later.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/OwnBackgroundSupport.sh"

scratch_folder "chromulet-xfce-$Scenario"
readonly Seed=60 Channel=xfce4-desktop Backdrop=/backdrop/screen0

export HOME="$ScratchFolder/home" XDG_CONFIG_HOME="$ScratchFolder/config" XDG_DATA_HOME="$ScratchFolder/data"
export XDG_STATE_HOME="$ScratchFolder/state" XDG_RUNTIME_DIR="$ScratchFolder/runtime" XDG_CURRENT_DESKTOP=XFCE
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
pictures="$XDG_DATA_HOME/chromulet/wallpaper"

# --- The X server: Xorg with the dummy driver; its two outputs get sizes of
# their own.
start_dummy_xorg 1024 768
xrandr --newmode A400x300 10 400 410 420 430 300 305 310 315 &&
  xrandr --newmode B240x200 5 240 250 260 270 200 205 210 215 &&
  xrandr --addmode DUMMY0 A400x300 && xrandr --addmode DUMMY1 B240x200 &&
  xrandr --output DUMMY0 --mode A400x300 --pos 0x0 --output DUMMY1 --mode B240x200 --pos 400x0 ||
  fail_setup "xrandr could not set up DUMMY0 and DUMMY1"

openbox --sm-disable >"$ScratchFolder/.openbox.log" 2>&1 &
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
xfdesktop_up() { xfdesktop_answers && desktop_windows_shown && start_settings_written; }
start_xfdesktop() {
  xfdesktop --disable-wm-check >"$ScratchFolder/.xfdesktop.log" 2>&1 &
  XfdesktopPid=$!
  StartedPids+=("$XfdesktopPid")
  wait_until "$ScriptWaitSeconds" xfdesktop_up ||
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
shows() { wait_same_pixels 10 "$ScratchFolder/shot.png" "$5" shoot "$1" "$2" "$3" "$4" "$ScratchFolder/shot.png"; }

# DUMMY1's picture on WORKSPACE has seed SEED or later: the program names it
# last, after DUMMY0's and after those on the workspaces before.
named_from() {
  local file
  file=$(property "$(key DUMMY1 "$1" last-image)") || return 1
  [[ "$file" == "$pictures"/* ]] && [ "$(seed_of "$file")" -ge "$2" ]
}
