#!/usr/bin/env bash
# A soak of chromulet-wallpaper on a real desktop that draws its own
# background (run by hand; a measuring script, not a test): many pictures one
# after the other, at the pace the program allows there, while the desktop's
# own processes are watched.
#
#   gnome  a headless GNOME Shell (software rendering, one virtual monitor,
#          Wayland only) on a session bus and a stand-in system bus of the
#          soak's own, with the soak's extension clearing the view down to
#          the background (tests/wallpaper/shell-view/: a module for GNOME 45
#          and later, the old form before); watched: gnome-shell and dconf-service
#   kde    kwin_wayland --virtual with one output and plasmashell, the panels
#          removed; watched: plasmashell and kwin_wayland
#   xfce   Xorg with the dummy driver (one output), openbox, xfconfd and
#          xfdesktop; watched: xfdesktop and Xorg
#
# The program runs with --duration 3600 --fade 0 --seed SEED. For each picture
# the soak sends SIGUSR1 (the first one comes at the start), waits until the
# desktop is told of picture SEED+n (GNOME: picture-uri names it, or with
# --extension the program wrote its file; XFCE: the last workspace's backdrop
# names it; Plasma: the program wrote its file) and
# then until the desktop has taken it: has read its file to the end (inotify
# sees it closed by a reader), or with --shown, shows it (a 64x64 patch in
# the middle of the screen equals the file's, looked at every half second
# through the desktop's screenshots). Where the program holds a picture back
# until its minimum gap has passed, the soak just waits. A desktop that stops
# answering (three times in a row, 10 s each, its D-Bus name does not answer
# org.freedesktop.DBus.Peer.Ping, which GLib's D-Bus answers from a thread of
# its own, or a call its main thread answers: a property of org.gnome.Shell
# or of org.kde.PlasmaShell, xfdesktop's org.gtk.Actions.List), that ends,
# or that does not take a picture within 120 s of being told of it, is
# reported as hung, with its threads and its main thread's stack (gdb), and
# the soak fails.
#
# Printed: the resident memory (VmRSS) of the watched processes before the
# first picture, at the first and at every tenth (--check-every), with
# whether the whole screen then equals chromulet-render --seed S --size WxH
# pixel for pixel;
# at the end each one's growth from the first picture to the last, and the
# most it was above the first picture's on the way (the memory of every
# picture counts). Status 1 where one grew by more than 100 MB (10^6 bytes)
# either way, a screenshot was not exact or the desktop hung; 2 when the
# set-up failed.
#
# Options:
#   --seed S           the first picture's seed (100)
#   --size WxH         the monitor's size (1920x1080)
#   --root DIR         gnome: the desktop's processes (the buses, dconf and the
#                      shell) run in the Debian root DIR (chroot, in a mount
#                      namespace of their own with /dev, /proc, /sys, the
#                      machine id and the soak's scratch folder bound in, and
#                      a fresh /run); everything else runs here. The root
#                      scripts/debian-root.sh 13 keeps (~/.cache/chromulet/
#                      debian-13/root) has GNOME Shell 48; a smaller one is
#                      made by
#                        mmdebstrap --variant=apt --include=gnome-shell,mutter,\
#                          dbus-daemon,dbus,dconf-service,dconf-cli,\
#                          gsettings-desktop-schemas,libgl1-mesa-dri,\
#                          libglib2.0-bin,fonts-cantarell \
#                          trixie DIR http://deb.debian.org/debian
#   --desktop-env V=X  an environment variable of the desktop's processes
#                      (e.g. MALLOC_ARENA_MAX=2); may be repeated
#   --rest SECONDS     after the last picture, the memory every 10 s while
#                      nothing changes
#   --probe            gnome, after the rest: the memory after the shell's
#                      JavaScript garbage collector has run (asked through
#                      org.gnome.Shell.Eval), and after malloc_trim(0) in the
#                      shell (through gdb)
#   --trace FILE       every picture's seconds and memory, as CSV
#   --shown            a picture is taken once the screen shows it
#   --extension        gnome: the shell runs chromulet-wallpaper's extension
#                      (the build's, next to WALLPAPER: share/gnome-shell/),
#                      which the program hands the pictures to
#   --check-every N    the memory and the whole screen at every Nth picture
#                      (10); 0: at the first and the last only (a screenshot
#                      of the whole screen makes the desktop allocate too)
#
# Usage: bench/desktop-soak.sh [OPTIONS] gnome|kde|xfce WALLPAPER RENDER SHOT [PICTURES]
# (SHOT: wallpaper_shell_screenshot for gnome, wallpaper_kwin_shot for kde,
# ignored for xfce; PICTURES: 100 unless given). Besides each desktop's own
# programs it needs inotifywait (inotify-tools), ImageMagick, xwd for xfce,
# and gdb for --probe and for the stack of a hung desktop.
set -euo pipefail
bench=$(cd "$(dirname "$0")" && pwd)
source "$bench/../tests/common/Scripts.sh"

seed=100 size=1920x1080 root="" rest=0 probe=0 trace="" desktopEnv=() pace=read every=10 shellExtension=0
while [ $# -gt 0 ] && [[ "$1" == --* ]]; do
  case "$1" in
    --seed) seed=$2 ;;
    --size) size=$2 ;;
    --root) root=$(cd "$2" && pwd) ;;
    --desktop-env) desktopEnv+=("$2") ;;
    --rest) rest=$2 ;;
    --trace) trace=$2 ;;
    --check-every) every=$2 ;;
    --probe) probe=1 && shift && continue ;;
    --shown) pace=shown && shift && continue ;;
    --extension) shellExtension=1 && shift && continue ;;
    *) echo "unknown option $1" >&2 && exit 2 ;;
  esac
  shift 2
done
[ $# -ge 3 ] || { sed -n 's/^# Usage: //p' "$0" >&2 && exit 2; }
desktop=$1 wallpaper=$(realpath "$2") render=$(realpath "$3") shot=${4:-} pictures=${5:-100}
[ "$desktop" = xfce ] || shot=$(realpath "$shot")
[ -z "$root" ] || [ "$desktop" = gnome ] || { echo "--root is for gnome" >&2 && exit 2; }
# A root that scripts/debian-root.sh keeps is not made again while the soak
# runs in it: its lock, held shared, as the runs there hold it.
if [ -n "$root" ] && [ -e "$root/../lock" ]; then
  exec 8<"$root/../lock"
  flock -s 8
fi
[ "$shellExtension" = 0 ] || [ "$desktop" = gnome ] || { echo "--extension is for gnome" >&2 && exit 2; }
width=${size%x*} height=${size#*x}
readonly PatchSize=64 HangSeconds=120 NameSeconds=600 PingSeconds=10 PingEvery=5 PingMisses=3
readonly LimitBytes=100000000
patchX=$((width / 2 - PatchSize / 2)) patchY=$((height / 2 - PatchSize / 2))

command -v inotifywait >/dev/null || { echo "inotifywait (inotify-tools) is not installed" >&2 && exit 2; }
scratch_folder "chromulet-soak-$desktop"
work=$ScratchFolder

# Every process of the desktop carries this in its environment, also those
# its session bus starts on demand: on the way out each is ended by its id,
# with SIGKILL where SIGTERM does not end it within 15 s.
SessionMark="CHROMULET_SOAK_SESSION=$work"
session_processes() {
  grep -l -z -x -F "$SessionMark" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}
end_processes() { # PID...
  local pid
  for pid in "$@"; do kill "$pid" 2>/dev/null || true; done
  for pid in "$@"; do
    if ! wait_until 15 process_ended "$pid"; then
      echo "process $pid ($(cat "/proc/$pid/comm" 2>/dev/null)) did not end on SIGTERM: SIGKILL" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  done
}
end_soak() {
  local status=$? i reversed=()
  # The status is handed on to end_scratch as $?: nothing here ends the
  # script early.
  set +e
  for ((i = ${#StartedPids[@]} - 1; i >= 0; i--)); do reversed+=("${StartedPids[$i]}"); done
  end_processes "${reversed[@]}"
  StartedPids=()
  # shellcheck disable=SC2046 # one id a word
  end_processes $(session_processes)
  [ -z "$root" ] || rmdir "$root$work" 2>/dev/null || true
  (exit "$status")
  end_scratch
}
trap end_soak EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_ID DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$work/services"
mkdir -m 700 "$XDG_RUNTIME_DIR"
picturesFolder="$XDG_DATA_HOME/chromulet/wallpaper"

# "${Desktop[@]}" COMMAND...: runs a process of the desktop, with the
# session mark and the --desktop-env variables; in the Debian root with
# --root. It keeps the caller's process id.
Desktop=(env "$SessionMark" "${desktopEnv[@]}")
if [ -n "$root" ]; then
  # The mount points: the soak's folder, and the machine id (mmdebstrap
  # leaves none in the root).
  mkdir -p "$root$work"
  [ -e "$root/etc/machine-id" ] || touch "$root/etc/machine-id"
  # shellcheck disable=SC2016 # expanded by the inner shell
  Desktop+=(unshare --mount --propagation private -- sh -c '
    root=$1 scratch=$2
    shift 2
    mount --rbind /dev "$root/dev" && mount --bind /proc "$root/proc" && mount --rbind /sys "$root/sys" &&
      mount -t tmpfs -o mode=755 tmpfs "$root/run" && mount --bind /etc/machine-id "$root/etc/machine-id" &&
      mount --bind "$scratch" "$root$scratch" || exit 125
    exec chroot "$root" "$@"' desktop_root "$root" "$work")
fi

# --- Memory and liveness -------------------------------------------------------

Watched=() WatchedNames=()
watch_process() { Watched+=("$2") WatchedNames+=("$1"); }
rss_kib() { awk '$1 == "VmRSS:" { print $2; found = 1 } END { if (!found) print 0 }' "/proc/$1/status" 2>/dev/null || echo 0; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k * 1024 / 1e6 }'; }
memory_line() {
  local i line=""
  for i in "${!Watched[@]}"; do line+="$(printf '  %s %7s MB' "${WatchedNames[$i]}" "$(mb "$(rss_kib "${Watched[$i]}")")")"; done
  echo "$line"
}

# The D-Bus name that tells whether the desktop answers, a call its main
# thread answers ("OBJECT METHOD ARGUMENTS..."); the main process.
PingName="" MainCall="" MainPid="" WallpaperPid=""
answers() {
  local call
  read -r -a call <<<"$MainCall"
  timeout $((PingSeconds + 5)) gdbus call --session --dest "$PingName" --object-path / \
    --method org.freedesktop.DBus.Peer.Ping --timeout "$PingSeconds" >/dev/null 2>&1 &&
    timeout $((PingSeconds + 5)) gdbus call --session --dest "$PingName" --object-path "${call[0]}" \
      --method "${call[@]:1}" --timeout "$PingSeconds" >/dev/null 2>&1
}
# The threads of a process, their state and processor time; its main
# thread's stack.
hang_report() { # PID
  local task
  for task in /proc/"$1"/task/*; do
    # The fields after the name, which may hold spaces and parentheses.
    awk -v task="${task##*/}" -v name="$(cat "$task/comm" 2>/dev/null)" \
      '{ sub(/^.*\) /, ""); printf "    thread %s (%s): state %s, processor %.1f s\n", task, name, $1, ($12 + $13) / 100 }' \
      "$task/stat" 2>/dev/null
  done
  local gdbArguments=(-batch)
  [ -z "$root" ] || gdbArguments+=(-ex "set sysroot /proc/$1/root" -ex "file /proc/$1/exe")
  echo "    main thread's stack:"
  timeout 120 gdb "${gdbArguments[@]}" -ex "attach $1" -ex "thread 1" -ex "bt 25" -ex detach 2>/dev/null |
    grep '^#' | awk '!seen[$0]++ { print "      " $0 }' || true
}

Hung=""
# await SECONDS WHAT COMMAND...: waits until the command succeeds, asking the
# desktop whether it answers every PingEvery seconds; sets Hung and fails
# when the desktop ended, did not answer PingMisses times in a row, or the
# time ran out.
await() {
  local limit=$1 what=$2
  shift 2
  local deadline=$((SECONDS + limit)) nextPing=$((SECONDS + PingEvery)) misses=0
  until "$@"; do
    if process_ended "$MainPid"; then
      Hung="the desktop's process $MainPid ended while waiting for $what"
      return 1
    fi
    if process_ended "$WallpaperPid"; then
      Hung="chromulet-wallpaper ended while waiting for $what: $(tail -n 3 "$work/wallpaper.err")"
      return 1
    fi
    if [ "$SECONDS" -ge "$nextPing" ]; then
      if answers; then misses=0; else misses=$((misses + 1)); fi
      if [ "$misses" -ge "$PingMisses" ]; then
        Hung="$PingName did not answer $misses times in a row while waiting for $what"
        return 1
      fi
      nextPing=$((SECONDS + PingEvery))
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      Hung="no $what within $limit s"
      return 1
    fi
    sleep 0.5
  done
}

seed_of() { local name=${1##*-}; echo "${name%.png}"; }

# --- The desktops ----------------------------------------------------------------

start_gnome() {
  local type
  cp "$root/usr/share/dbus-1/services/ca.desrt.dconf.service" "$work/services/" ||
    fail_setup "dconf's D-Bus service is not installed"
  # Both buses let everyone do everything; the session bus starts dconf
  # and nothing else, the system bus has no services, so that the shell's
  # questions to logind, GDM, polkit and the like fail at once.
  start_open_bus system "${Desktop[@]}"
  start_open_bus session "${Desktop[@]}"
  DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "$work/.system-bus-address")
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/.session-bus-address")
  export DBUS_SYSTEM_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS GSETTINGS_BACKEND=dconf

  local version uuid=chromulet-shell-view@chromulet.test
  version=$("${Desktop[@]}" gnome-shell --version | sed -n 's/^GNOME Shell \([0-9]*\).*/\1/p')
  [ -n "$version" ] || fail_setup "gnome-shell does not say its version"
  local extension="$XDG_DATA_HOME/gnome-shell/extensions/$uuid"
  mkdir -p "$extension"
  printf '{\n  "uuid": "%s",\n  "name": "Chromulet soak view",\n  "description": "%s",\n  "shell-version": ["%s"]\n}\n' \
    "$uuid" "Only the background: no overview, no top bar, no notifications." "$version" >"$extension/metadata.json"
  local form=legacy enabled="'$uuid'"
  [ "$version" -lt 45 ] || form=module
  if [ "$form" = module ]; then
    cp "$bench/../tests/wallpaper/shell-view/extension.js" "$extension/extension.js"
  else
    cp "$bench/../tests/wallpaper/shell-view/extension-legacy.js" "$extension/extension.js"
  fi
  if [ "$shellExtension" = 1 ]; then
    local ours
    ours=$(compgen -G "$(dirname "$wallpaper")/../share/gnome-shell/$form/*@*" | head -n1) ||
      fail_setup "no extension of the $form form next to $wallpaper"
    cp -r "$ours" "$XDG_DATA_HOME/gnome-shell/extensions/"
    enabled+=", '${ours##*/}'"
  fi
  "${Desktop[@]}" gsettings set org.gnome.shell enabled-extensions "[$enabled]" &&
    "${Desktop[@]}" gsettings set org.gnome.desktop.interface enable-animations false &&
    "${Desktop[@]}" gsettings set org.gnome.desktop.notifications show-banners false ||
    fail_setup "the shell's settings could not be written"

  "${Desktop[@]}" env LIBGL_ALWAYS_SOFTWARE=1 gnome-shell --headless --wayland --no-x11 --virtual-monitor "$size" \
    >"$work/.gnome-shell.log" 2>&1 &
  MainPid=$!
  StartedPids+=("$MainPid")
  wait_until 90 gnome_ready || fail_setup "GNOME Shell did not finish its start-up with the soak's extension"
  PingName=org.gnome.Shell MainCall="/org/gnome/Shell org.freedesktop.DBus.Properties.Get org.gnome.Shell ShellVersion"
  watch_process gnome-shell "$MainPid"
  local dconf
  for dconf in $(session_processes); do
    [ "$(cat "/proc/$dconf/comm" 2>/dev/null)" != dconf-service ] || watch_process dconf-service "$dconf"
  done
  echo "GNOME Shell $(shell_property ShellVersion | sed "s/[^0-9.]//g")${root:+ in $root}, monitor $size"
}
shell_property() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Get org.gnome.Shell "$1" 2>/dev/null
}
gnome_ready() {
  [ -e "$XDG_RUNTIME_DIR/chromulet-shell-view" ] && [ "$(shell_property OverviewActive)" = "(<false>,)" ]
}
gnome_named() { # SEED
  [ "$shellExtension" = 0 ] || { kde_named "$1" && return; }
  local value
  value=$(gsettings get org.gnome.desktop.background picture-uri 2>/dev/null) || return 1
  value=${value#\'} value=${value%\'}
  [[ "$value" == "file://$picturesFolder"/* ]] && [ "$(seed_of "$value")" = "$1" ]
}
gnome_shoot() { # FILE [X Y W H]
  "$shot" "$work/shot.png" "${@:2}" 2>>"$work/.screenshots.log" && convert "$work/shot.png" "$1"
}

start_kde() {
  export LIBGL_ALWAYS_SOFTWARE=1 QT_QUICK_BACKEND=software WAYLAND_DISPLAY=chromulet-soak QT_QPA_PLATFORM=wayland
  export XDG_SESSION_TYPE=wayland
  start_session_bus "$SessionMark"
  dbus-update-activation-environment WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE LIBGL_ALWAYS_SOFTWARE \
    QT_QUICK_BACKEND HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR ||
    fail_setup "the session bus did not take the session's environment"
  # The installed kwin_wayland carries a file capability that a sandbox may
  # refuse to run: a plain copy runs anywhere.
  cp /usr/bin/kwin_wayland "$work/kwin_wayland"
  "${Desktop[@]}" KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 "$work/kwin_wayland" --virtual --width "$width" \
    --height "$height" --output-count 1 --no-lockscreen --socket "$WAYLAND_DISPLAY" >"$work/.kwin.log" 2>&1 &
  local kwin=$!
  StartedPids+=("$kwin")
  wait_until "$ScriptWaitSeconds" test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail_setup "KWin did not start"
  "${Desktop[@]}" XDG_CURRENT_DESKTOP=KDE plasmashell --no-respawn >"$work/.plasmashell.log" 2>&1 &
  MainPid=$!
  StartedPids+=("$MainPid")
  wait_until "$ScriptWaitSeconds" plasma_eval 'print(1)' >/dev/null 2>&1 || fail_setup "plasmashell did not start"
  wait_until "$ScriptWaitSeconds" plasma_has_desktop || fail_setup "Plasma has no desktop on its screen"
  plasma_eval 'panels().forEach(function (p) { p.remove(); });' >/dev/null || fail_setup "the panels stay"
  PingName=org.kde.plasmashell MainCall="/PlasmaShell org.freedesktop.DBus.Properties.Get org.kde.PlasmaShell editMode"
  watch_process plasmashell "$MainPid"
  watch_process kwin_wayland "$kwin"
  echo "KWin $("$work/kwin_wayland" --version 2>&1 | awk '{ print $2 }') on $WAYLAND_DISPLAY with plasmashell" \
    "$(plasmashell --version 2>/dev/null | awk '{ print $2 }'), output $size"
}
plasma_eval() { qdbus org.kde.plasmashell /PlasmaShell org.kde.PlasmaShell.evaluateScript "$1"; }
plasma_has_desktop() {
  [ "$(plasma_eval 'print(desktops().filter(function (d) { return d.screen >= 0; }).length)' 2>/dev/null)" = 1 ]
}
# Plasma is told through a script of the program's; its file is the sign.
kde_named() { compgen -G "$picturesFolder/chromulet-*-$1.png" >/dev/null; }
kde_shoot() { # FILE [X Y W H]
  if [ $# -eq 1 ]; then
    "$shot" screen Virtual-0 "$1" 2>>"$work/.screenshots.log"
  else
    "$shot" area "${@:2}" "$1" 2>>"$work/.screenshots.log"
  fi
}

readonly XfceChannel=xfce4-desktop XfceBackdrop=/backdrop/screen0/monitorDUMMY0
start_xfce() {
  start_dummy_xorg "$width" "$height" "${Desktop[@]}"
  export XDG_CURRENT_DESKTOP=XFCE
  # A mode of exactly the size asked, on the first output only.
  xrandr --newmode Soak 60 "$width" $((width + 8)) $((width + 16)) $((width + 24)) \
    "$height" $((height + 1)) $((height + 2)) $((height + 3)) &&
    xrandr --addmode DUMMY0 Soak && xrandr --output DUMMY0 --mode Soak --pos 0x0 ||
    fail_setup "xrandr could not give DUMMY0 the size $size"
  "${Desktop[@]}" openbox --sm-disable >"$work/.openbox.log" 2>&1 &
  StartedPids+=($!)
  wait_until "$ScriptWaitSeconds" window_manager_running || fail_setup "openbox did not start on $DISPLAY"
  start_session_bus "$SessionMark"
  xfconf-query -c $XfceChannel -p /desktop-icons/style -n -t int -s 0 || fail_setup "xfconf does not answer"
  "${Desktop[@]}" xfdesktop --disable-wm-check >"$work/.xfdesktop.log" 2>&1 &
  MainPid=$!
  StartedPids+=("$MainPid")
  wait_until "$ScriptWaitSeconds" xfconf-query -c $XfceChannel -p "$XfceBackdrop/workspace3/last-image" \
    >/dev/null 2>&1 || fail_setup "xfdesktop did not set up its backdrops"
  PingName=org.xfce.xfdesktop MainCall="/org/xfce/xfdesktop org.gtk.Actions.List"
  wait_until "$ScriptWaitSeconds" answers || fail_setup "xfdesktop does not own $PingName"
  watch_process xfdesktop "$MainPid"
  watch_process Xorg "$XorgPid"
  echo "xfdesktop $(xfdesktop --version 2>/dev/null | sed -n 's/^This is xfdesktop version \([^ ,]*\).*/\1/p')" \
    "on Xorg $DISPLAY (dummy driver), output DUMMY0 $size"
}
# The program names the last workspace's backdrop last.
xfce_named() {
  local file
  file=$(xfconf-query -c $XfceChannel -p "$XfceBackdrop/workspace3/last-image" 2>/dev/null) || return 1
  [[ "$file" == "$picturesFolder"/* ]] && [ "$(seed_of "$file")" = "$1" ]
}
xfce_shoot() { # FILE [X Y W H]
  if [ $# -eq 1 ]; then
    xwd -root -silent | convert xwd:- "$1"
  else
    xwd -root -silent | convert xwd:- -crop "${4}x${5}+$2+$3" +repage "$1"
  fi
}

# --- The soak --------------------------------------------------------------------

# The pixels a screenshot differs from a picture in.
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
patch_shown() { # EXPECTED-PATCH
  "${desktop}_shoot" "$work/patch.ppm" "$patchX" "$patchY" "$PatchSize" "$PatchSize" &&
    [ "$(differing "$work/patch.ppm" "$1")" = 0 ]
}
# The desktop has read the picture's file to the end.
picture_read() { grep -q -- "-$1\.png\$" "$work/reads"; }
# Whether the whole screen equals chromulet-render's picture: "exact", or
# how far it is, after looking for up to 30 s (a desktop that has read the
# file may still be making it ready to show).
screen_check() { # SEED
  "$render" --seed "$1" --size "$size" --out "$work/expected.bmp" >/dev/null
  local result
  for _ in $(seq 30); do
    if "${desktop}_shoot" "$work/screen.ppm"; then
      result=$(differing "$work/screen.ppm" "$work/expected.bmp")
      [ "$result" = 0 ] && echo exact && return 0
      result="differs in $result pixels"
    else
      result="no screenshot"
    fi
    sleep 1
  done
  echo "$result"
  return 1
}

"start_$desktop"
case "$desktop" in gnome) Session=GNOME ;; kde) Session=KDE ;; xfce) Session=XFCE ;; esac
echo "chromulet-wallpaper: $wallpaper ($("$wallpaper" --version 2>/dev/null || echo "no --version"))"
echo "$pictures pictures from seed $seed; load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
[ -z "$trace" ] || { printf 'picture,seconds%s\n' "$(printf ',%s_kib' "${WatchedNames[@]}")" >"$trace"; }

mkdir -p "$picturesFolder"
inotifywait -m -q -e close_nowrite --format %f "$picturesFolder" >"$work/reads" 2>"$work/.inotifywait.log" &
StartedPids+=($!)
sleep 5
echo "before the first picture:$(memory_line)"
First=() Last=() Peak=()
exactShots=0 checkedShots=0 shown=0 begin=$SECONDS
XDG_CURRENT_DESKTOP=$Session "$wallpaper" --duration 3600 --fade 0 --seed "$seed" >"$work/wallpaper.out" 2>"$work/wallpaper.err" &
WallpaperPid=$!
StartedPids+=("$WallpaperPid")
for ((k = 1; k <= pictures; k++)); do
  want=$((seed + k - 1)) asked=$SECONDS
  [ "$k" -eq 1 ] || kill -USR1 "$WallpaperPid"
  await "$NameSeconds" "picture $k (seed $want) to be named" "${desktop}_named" "$want" || break
  named=$SECONDS
  if [ "$pace" = read ]; then
    await "$HangSeconds" "picture $k (seed $want) to be read" picture_read "$want" || break
  else
    file=$(compgen -G "$picturesFolder/chromulet-*-$want.png" | head -n1)
    convert "$file" -crop "${PatchSize}x$PatchSize+$patchX+$patchY" +repage "$work/expected-patch.ppm"
    await "$HangSeconds" "picture $k (seed $want) to be shown" patch_shown "$work/expected-patch.ppm" || break
  fi
  shown=$k taken=$SECONDS
  for i in "${!Watched[@]}"; do
    Last[$i]=$(rss_kib "${Watched[$i]}")
    [ "$k" -gt 1 ] || First[$i]=${Last[$i]} Peak[$i]=${Last[$i]}
    [ "${Last[$i]}" -le "${Peak[$i]}" ] || Peak[$i]=${Last[$i]}
  done
  [ -z "$trace" ] || echo "$k,$((SECONDS - begin))$(printf ',%s' "${Last[@]}")" >>"$trace"
  if [ "$k" -eq 1 ] || { [ "$every" -gt 0 ] && [ $((k % every)) -eq 0 ]; } || [ "$k" -eq "$pictures" ]; then
    line=""
    for i in "${!Watched[@]}"; do line+="$(printf '  %s %7s MB' "${WatchedNames[$i]}" "$(mb "${Last[$i]}")")"; done
    checkedShots=$((checkedShots + 1))
    if result=$(screen_check "$want"); then exactShots=$((exactShots + 1)); fi
    printf 'picture %3d  %5d s (named after %d s, %s %d s later):%s  screen %s\n' "$k" $((SECONDS - begin)) \
      $((named - asked)) "$pace" $((taken - named)) "$line" "$result"
  fi
done

failed=0
if [ -n "$Hung" ]; then
  failed=1
  echo "HUNG after $shown pictures: $Hung"
  echo "at that time:$(memory_line)"
  for i in "${!Watched[@]}"; do
    pid=${Watched[$i]}
    echo "  ${WatchedNames[$i]} $pid: state $(sed -n 's/^State:\s*//p' "/proc/$pid/status" 2>/dev/null)," \
      "processor $(awk '{ printf "%.1f s", ($14 + $15) / 100 }' "/proc/$pid/stat" 2>/dev/null)"
  done
  echo "  $PingName answers on D-Bus now: $(answers && echo yes || echo no)"
  hang_report "$MainPid"
fi
[ -s "$work/wallpaper.err" ] && echo "chromulet-wallpaper said: $(sort "$work/wallpaper.err" | uniq -c | head -n 5)"

if [ "$shown" -ge 1 ]; then
  for i in "${!Watched[@]}"; do
    grown=$(((${Last[$i]} - ${First[$i]}) * 1024)) peak=$(((${Peak[$i]} - ${First[$i]}) * 1024))
    verdict=ok
    [ "$grown" -le "$LimitBytes" ] && [ "$peak" -le "$LimitBytes" ] || { verdict="OVER 100 MB" && failed=1; }
    echo "growth of ${WatchedNames[$i]} from picture 1 to $shown: $(awk -v b="$grown" 'BEGIN { printf "%+.1f MB", b / 1e6 }')," \
      "at most $(awk -v b="$peak" 'BEGIN { printf "%+.1f MB", b / 1e6 }') on the way ($verdict)"
  done
fi
echo "screenshots exact: $exactShots of $checkedShots"
[ "$exactShots" -eq "$checkedShots" ] || failed=1
[ "$shown" -eq "$pictures" ] || failed=1

if [ "$rest" -gt 0 ] && [ -z "$Hung" ]; then
  for ((t = 10; t <= rest; t += 10)); do
    sleep 10
    echo "rest +${t} s:$(memory_line)"
  done
fi
if [ "$probe" -eq 1 ] && [ "$desktop" = gnome ] && [ -z "$Hung" ]; then
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell --method org.gnome.Shell.Eval \
    'imports.system.gc(); "collected"' >"$work/eval.out" 2>&1 || true
  sleep 5
  echo "after the JavaScript garbage collector ($(tr -d '\n' <"$work/eval.out")), 5 s:$(memory_line)"
  gdbArguments=(-batch)
  [ -z "$root" ] || gdbArguments+=(-ex "set sysroot /proc/$MainPid/root" -ex "file /proc/$MainPid/exe")
  trimmed=$(gdb "${gdbArguments[@]}" -ex "attach $MainPid" -ex 'print (int) malloc_trim(0)' -ex detach 2>&1 |
    sed -n 's/^\$1 = //p')
  sleep 2
  echo "after malloc_trim(0) (returned '${trimmed}'):$(memory_line)"
fi
exit "$failed"
