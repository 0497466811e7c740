# Shared by every shell script of the tests, the package check and the
# measuring scripts (sourced): a scratch folder with the processes a script
# started, ended on the way out; pictures compared pixel for pixel; display
# servers of a script's own; steps run as an unprivileged user.
#
# --- Scratch folder and started processes
#
# scratch_folder NAME: makes ScratchFolder, a fresh folder under the temporary
# folder (open to every user, so that a step run as another user gets in),
# and an empty list StartedPids. On exit, also on failure or interruption,
# every process in the list is ended (the last started first) and waited for,
# and the folder is removed.
#
# check DESCRIPTION COMMAND...: runs the command and prints "ok    DESCRIPTION",
# or on its failure "FAIL  DESCRIPTION" on stderr; the script goes on, and
# ends with status 1 once its own steps are done.
#
# process_ended PID: true once the process has exited, also while it waits,
# a zombie, for a parent that is not this script to collect it (a process
# whose parent ended belongs to init, which may take its time).
#
# process_runs PID: "RUNS NANOSECONDS", how often the process's living threads
# ran and for how long, from /proc (the scheduler's own count).
#
# cpu_seconds PID: the process's processor time so far (all its threads,
# ended ones too), in seconds; cpu_settles PID: waits until it stays put for
# a second (the process has done what it had to do).
#
# fail_setup MESSAGE: the script could not set up what it checks: prints the
# message and the end of each log named .*.log in the scratch folder, and
# ends with status 2.
#
# wait_until SECONDS COMMAND...: true once the command succeeds in time.
#
# --- Pictures compared
#
# compare_pixels PICTURE EXPECTED [MASK]: compares two picture files pixel for
# pixel with ImageMagick's compare -metric AE (no fuzz: a pixel differs when
# any of its channels does), whose count it reads in this one place, as
# ImageMagick 6 prints it ("1234", "1.2345e+06") and as 7 does ("1234
# (0.0188)"). Status 0 when no pixel differs; 1 when some do
# (PixelsDiffering, a whole number) or when the two have different sizes
# (compare would look for the smaller one inside the larger); 2 when they
# cannot be compared (a file missing or not a picture, compare said no
# count). PixelsUnlike says why when there is no count. With MASK, the
# differing pixels are written there, white on black.
#
# same_pixels PICTURE EXPECTED: true when the two have exactly the same pixels.
#
# same_pixels_or_say PICTURE EXPECTED: the same; otherwise says on stderr how
# many pixels differ and where: the bounding box WxH+X+Y of the differing
# pixels (or why the two could not be compared).
#
# pixels_differ PICTURE EXPECTED: true when both are pictures and they differ
# in at least one pixel (or in size).
#
# wait_same_pixels SECONDS SHOT EXPECTED COMMAND...: runs COMMAND, which
# writes the screenshot SHOT, until SHOT has exactly EXPECTED's pixels; true
# once it does within SECONDS. Otherwise says why for the last screenshot,
# as same_pixels_or_say does, and fails.
#
# --- Displays
#
# start_xvfb LOG SECONDS XVFB-ARGUMENTS...: starts Xvfb on a free display with
# the given arguments (screens, extensions, -noreset), its output in LOG, and
# waits until it accepts clients. Adds it to StartedPids and sets XvfbPid and
# XvfbDisplay (":N"). Returns 1 when no display came in time.
#
# own_xvfb WHAT XVFB-ARGUMENTS...: the same, its log in the scratch folder;
# exports nothing, and fails the set-up naming WHAT when no display came.
#
# start_x11 [XVFB-ARGUMENTS...]: an Xvfb (-noreset, 1024x768 unless screens
# are given) with openbox on it; exports DISPLAY. Fails the set-up when either
# does not start.
#
# start_dummy_xorg WIDTH HEIGHT [RUNNER...]: Xorg with the dummy driver (real
# RandR outputs DUMMY0, DUMMY1, ..., which Xvfb cannot give), a screen of
# WIDTH x HEIGHT, no input devices and no system configuration, started
# through RUNNER; its number comes back on -displayfd once it takes clients.
# Exports DISPLAY, sets XorgPid; fails the set-up when no display came.
#
# start_weston [WESTON-ARGUMENTS...]: a headless weston (pixman) with a socket
# of its own; exports WAYLAND_DISPLAY and XDG_RUNTIME_DIR (a folder of the
# scratch folder, mode 0700), unsets DISPLAY.
#
# start_sway [OUTPUTS]: a headless sway (pixman) of the script's own with
# OUTPUTS headless outputs (2 unless given), a config file of its own (no bar,
# no background, no Xwayland: the scenario sets the outputs with swaymsg) and
# a runtime folder of its own (mode 0700). sway refuses to run as root, so a
# script run as root runs it, and whatever else must talk to it as its user,
# as user 65534: "${AsSwayUser[@]}" COMMAND... (empty when the script is not
# root). Exports WAYLAND_DISPLAY, XDG_RUNTIME_DIR and SWAYSOCK, unsets
# DISPLAY, sets SwayPid. Fails the set-up when it does not start in time.
# Call it after reach_build_as_nobody when the build's programs run on it.
#
# sway_outputs: the names of sway's outputs, one a line, in the order of
# their names.
#
# shoot_output OUTPUT FILE: a screenshot of the output at its own pixels
# (grim's image scale is the output's scale, fractional ones included), as PNG.
#
# start_session_bus [VARIABLE=VALUE...]: a D-Bus session bus of the script's
# own, its socket in the scratch folder, with the variables given in its
# environment; exports DBUS_SESSION_BUS_ADDRESS. The services it starts on
# demand (dconf, xfconf) take HOME and the XDG folders from it: set them
# before.
#
# own_session_bus NAME [VARIABLE=VALUE...]: the same, its socket and log
# named NAME, exporting nothing: its address is in SessionBusAddress.
#
# start_open_bus TYPE [RUNNER...]: a bus of TYPE (session or system) where
# everyone may do everything, its socket in the scratch folder, started
# through RUNNER; the session bus starts the services of
# $ScratchFolder/services, the system bus none. Its address is in
# $ScratchFolder/.TYPE-bus-address.
#
# start_runtime_bus [RUNNER...]: the session bus where a login session has
# it, $XDG_RUNTIME_DIR/bus, found there by the programs without
# DBUS_SESSION_BUS_ADDRESS; run through RUNNER (the session's user, such as
# "${AsNobody[@]}").
#
# --- Steps run as user 65534
#
# "${AsNobody[@]}" COMMAND...: runs the command as user and group 65534 with
# no other groups and no way to gain privileges (after reach_build_as_nobody,
# in its own mount namespace with the build folder in view). It keeps the
# caller's process id, so `"${AsNobody[@]}" ... &` gives the command's own in
# $!, and `exec env NAME=VALUE "${AsNobody[@]}" ...` works.
#
# That user cannot enter a checkout that lies in a private folder (a home, or
# a folder made by mktemp -d, both 0700), so such a step sees the build folder
# elsewhere: bound read-only onto a folder the user can reach, in a mount
# namespace of the step's own. Nothing outside the step sees that mount, so
# removing the scratch folder afterwards never reaches into the build.
#
# reach_build_as_nobody PROGRAM FOLDER: the build folder is the one above
# PROGRAM's bin/; FOLDER (made here, empty, in a folder the user can reach)
# is where the commands run by AsNobody see it from now on.
#
# seen_by_nobody PATH: a path of the build folder as those commands see it.

readonly ScriptWaitSeconds=40 # generous: the machine may be busy with other tests
readonly UnprivilegedId=65534

# --- Scratch folder and started processes ---------------------------------

scratch_folder() {
  ScratchFolder=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
  chmod 755 "$ScratchFolder"
  StartedPids=()
  trap end_scratch EXIT
  trap 'exit 2' INT TERM
}

stop_started() {
  local i
  for ((i = ${#StartedPids[@]} - 1; i >= 0; i--)); do kill "${StartedPids[$i]}" 2>/dev/null || true; done
  for i in "${StartedPids[@]}"; do wait "$i" 2>/dev/null || true; done
  StartedPids=()
}

end_scratch() {
  local status=$?
  stop_started
  rm -rf "$ScratchFolder"
  if [ "$status" -eq 0 ] && [ "$Failures" -gt 0 ]; then status=1; fi
  exit "$status"
}

Failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok    $what"
  else
    echo "FAIL  $what" >&2
    Failures=$((Failures + 1))
  fi
}

process_ended() {
  local state
  state=$(sed -n 's/^[0-9]* (.*) \([A-Za-z]\) .*/\1/p' "/proc/$1/stat" 2>/dev/null) || return 0
  [ -z "$state" ] || [ "$state" = Z ] || [ "$state" = X ]
}

process_runs() {
  local task run=0 count=0 ran slices
  for task in /proc/"$1"/task/*/schedstat; do
    read -r ran _ slices <"$task" || continue
    run=$((run + ran)) count=$((count + slices))
  done
  echo "$count $run"
}

cpu_seconds() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f\n", ($14 + $15) / hz }' "/proc/$1/stat"; }

cpu_settles() {
  local before after
  sleep 1
  after=$(cpu_seconds "$1")
  while before=$after && sleep 1 && after=$(cpu_seconds "$1") && [ "$before" != "$after" ]; do :; done
}

fail_setup() {
  echo "SET-UP FAILED: $*" >&2
  local log
  for log in "$ScratchFolder"/.*.log; do
    [ -s "$log" ] && { echo "--- ${log##*/}"; tail -n 20 "$log"; } >&2
  done
  exit 2
}

wait_until() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  while ! "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# --- Pictures compared -------------------------------------------------------

compare_pixels() {
  local picture=$1 expected=$2 sizes said
  local mask=(null:)
  [ -z "${3:-}" ] || mask=(-compose src -highlight-color white -lowlight-color black "$3")
  PixelsDiffering="" PixelsUnlike=""
  if ! sizes=$(identify -ping -format '%wx%h\n' "$picture" "$expected" 2>&1); then
    PixelsUnlike="not both pictures: $(grep -v '^[0-9]*x[0-9]*$' <<<"$sizes" | head -n 1)"
    return 2
  fi
  sizes=$(paste -sd' ' <<<"$sizes")
  if [ "${sizes% *}" != "${sizes#* }" ]; then
    PixelsUnlike="of different sizes, $sizes"
    return 1
  fi
  said=$(compare -metric AE "$picture" "$expected" "${mask[@]}" 2>&1)
  # The count alone, or followed by its share in brackets; a number perhaps
  # in exponent form.
  PixelsDiffering=$(awk '$1 ~ /^[0-9]+([.][0-9]+)?([eE][-+]?[0-9]+)?$/ && (NF == 1 || $2 ~ /^[(]/) { n = $1 }
    END { if (n != "") printf "%.0f\n", n }' <<<"$said")
  if [ -z "$PixelsDiffering" ]; then
    PixelsUnlike="compare gave no count: $said"
    return 2
  fi
  [ "$PixelsDiffering" -eq 0 ] || return 1
}

same_pixels() { compare_pixels "$1" "$2"; }

same_pixels_or_say() {
  local mask="$ScratchFolder/.differing-pixels.png" box status=0
  compare_pixels "$1" "$2" "$mask" || status=$?
  [ "$status" -ne 0 ] || return 0
  if [ -n "$PixelsDiffering" ]; then
    # The box of the white pixels, found on a black border (the corners
    # decide what the background is); one pixel less on each side.
    box=$(convert "$mask" -bordercolor black -border 1 -format '%@' info: 2>/dev/null) || box=""
    if [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]; then
      box="${BASH_REMATCH[1]}x${BASH_REMATCH[2]}+$((BASH_REMATCH[3] - 1))+$((BASH_REMATCH[4] - 1))"
    else
      box="(no bounding box)"
    fi
    echo "      (${1##*/} differs from ${2##*/} in $PixelsDiffering pixels, within $box)" >&2
  else
    echo "      (${1##*/} and ${2##*/} are not alike: $PixelsUnlike)" >&2
  fi
  return 1
}

pixels_differ() {
  local status=0
  compare_pixels "$1" "$2" || status=$?
  [ "$status" -eq 1 ]
}

wait_same_pixels() {
  local seconds=$1 shot=$2 expected=$3
  shift 3
  wait_until "$seconds" shot_has_pixels "$shot" "$expected" "$@" && return 0
  if [ -e "$shot" ]; then
    same_pixels_or_say "$shot" "$expected"
  else
    echo "      (no screenshot ${shot##*/}: $* failed)" >&2
  fi
  return 1
}

# A fresh screenshot with exactly those pixels.
shot_has_pixels() {
  local shot=$1 expected=$2
  shift 2
  rm -f "$shot"
  "$@" && same_pixels "$shot" "$expected"
}

# --- Displays ----------------------------------------------------------------

start_xvfb() {
  local log=$1 seconds=$2
  shift 2
  local numberFile
  numberFile=$(mktemp "${TMPDIR:-/tmp}/chromulet-xvfb-display.XXXXXX")
  # Xvfb writes the display's number once it accepts clients.
  Xvfb -displayfd 3 -nolisten tcp "$@" 3>"$numberFile" 2>"$log" &
  XvfbPid=$!
  StartedPids+=("$XvfbPid")
  local deadline=$((SECONDS + seconds))
  while [ ! -s "$numberFile" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  XvfbDisplay=":$(head -n1 "$numberFile")"
  rm -f "$numberFile"
  [ "$XvfbDisplay" != ":" ]
}

own_xvfb() {
  local what=$1
  shift
  start_xvfb "$ScratchFolder/.xvfb-${#StartedPids[@]}.log" "$ScriptWaitSeconds" "$@" ||
    fail_setup "$what gave no display"
}

# -noreset: the short-lived clients that poll for the window manager must not
# reset the server under openbox's connection attempt when they leave.
start_x11() {
  local screens=("$@")
  [ ${#screens[@]} -gt 0 ] || screens=(-screen 0 1024x768x24)
  own_xvfb "Xvfb" -noreset "${screens[@]}"
  export DISPLAY="$XvfbDisplay"
  openbox --sm-disable >"$ScratchFolder/.openbox.log" 2>&1 &
  StartedPids+=($!)
  wait_until "$ScriptWaitSeconds" window_manager_running || fail_setup "openbox did not start on $DISPLAY"
  echo "display $DISPLAY with openbox"
}

own_session_bus() {
  local name=$1
  shift
  env "$@" dbus-daemon --session --nofork --nopidfile --address="unix:path=$ScratchFolder/.$name" \
    --print-address=3 3>"$ScratchFolder/.$name-address" 2>"$ScratchFolder/.$name.log" &
  StartedPids+=($!)
  wait_until "$ScriptWaitSeconds" test -s "$ScratchFolder/.$name-address" || fail_setup "dbus-daemon did not start"
  SessionBusAddress=$(head -n1 "$ScratchFolder/.$name-address")
}

start_session_bus() {
  own_session_bus bus "$@"
  export DBUS_SESSION_BUS_ADDRESS=$SessionBusAddress
}

start_open_bus() {
  local type=$1 services=""
  shift
  [ "$type" = session ] && services="<servicedir>$ScratchFolder/services</servicedir>"
  cat >"$ScratchFolder/$type-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$type</type>
  <listen>unix:path=$ScratchFolder/.$type-bus</listen>
  <auth>EXTERNAL</auth>
  $services
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  "$@" dbus-daemon --config-file="$ScratchFolder/$type-bus.conf" --nofork --nopidfile --print-address=3 \
    3>"$ScratchFolder/.$type-bus-address" 2>"$ScratchFolder/.dbus-$type.log" &
  StartedPids+=($!)
  wait_until "$ScriptWaitSeconds" test -s "$ScratchFolder/.$type-bus-address" || fail_setup "the $type bus did not start"
}

start_runtime_bus() {
  "$@" dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" \
    2>"$ScratchFolder/.runtime-bus.log" &
  StartedPids+=($!)
  wait_until "$ScriptWaitSeconds" test -S "$XDG_RUNTIME_DIR/bus" || fail_setup "dbus-daemon did not start"
  unset DBUS_SESSION_BUS_ADDRESS
}

window_manager_running() { [[ "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)" == *"window id"* ]]; }

start_dummy_xorg() {
  local width=$1 height=$2
  shift 2
  mkdir -p "$ScratchFolder/xorg.conf.d"
  cat >"$ScratchFolder/xorg.conf" <<EOF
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
    Virtual $width $height
  EndSubSection
EndSection
EOF
  "$@" Xorg -displayfd 3 -config "$ScratchFolder/xorg.conf" -configdir "$ScratchFolder/xorg.conf.d" \
    -logfile "$ScratchFolder/.xorg.log" -noreset -nolisten tcp -novtswitch -sharevts 3>"$ScratchFolder/display" \
    >/dev/null 2>&1 &
  XorgPid=$!
  StartedPids+=("$XorgPid")
  wait_until "$ScriptWaitSeconds" test -s "$ScratchFolder/display" || fail_setup "Xorg with the dummy driver gave no display"
  export DISPLAY=":$(head -n1 "$ScratchFolder/display")"
}

start_weston() {
  export XDG_RUNTIME_DIR="$ScratchFolder/.run"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export WAYLAND_DISPLAY="chromulet-$$"
  weston --backend=headless-backend.so --use-pixman --socket="$WAYLAND_DISPLAY" --idle-time=0 \
    --width=1024 --height=768 --debug "$@" >"$ScratchFolder/.weston.log" 2>&1 &
  StartedPids+=($!)
  wait_until "$ScriptWaitSeconds" test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail_setup "weston did not start"
  unset DISPLAY
  echo "headless weston on $WAYLAND_DISPLAY"
}

start_sway() {
  local outputs=${1:-2}
  AsSwayUser=()
  [ "$(id -u)" -ne 0 ] || AsSwayUser=("${AsNobody[@]}")
  export XDG_RUNTIME_DIR="$ScratchFolder/.sway-run"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  [ "$(id -u)" -ne 0 ] || chown "$UnprivilegedId:$UnprivilegedId" "$XDG_RUNTIME_DIR"
  local config="$ScratchFolder/.sway-config"
  printf '%s\n' "# A headless sway of a test's own: no bar, no background, no Xwayland." \
    "xwayland disable" >"$config"
  chmod 644 "$config"
  env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK HOME="$XDG_RUNTIME_DIR" WLR_BACKENDS=headless \
    WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS="$outputs" WLR_LIBINPUT_NO_DEVICES=1 \
    "${AsSwayUser[@]}" sway --config "$config" >"$ScratchFolder/.sway.log" 2>&1 &
  SwayPid=$!
  StartedPids+=("$SwayPid")
  wait_until "$ScriptWaitSeconds" sway_listening || fail_setup "sway did not start"
  unset DISPLAY
  export WAYLAND_DISPLAY SWAYSOCK
  wait_until "$ScriptWaitSeconds" sway_has_outputs "$outputs" || fail_setup "sway did not make $outputs outputs"
  echo "headless sway on $WAYLAND_DISPLAY with outputs $(sway_outputs | tr '\n' ' ')"
}

# sway's Wayland socket and its IPC socket, once both are there.
sway_listening() {
  local socket
  WAYLAND_DISPLAY="" SWAYSOCK=""
  for socket in "$XDG_RUNTIME_DIR"/wayland-*; do
    [ -S "$socket" ] && WAYLAND_DISPLAY=${socket##*/}
  done
  for socket in "$XDG_RUNTIME_DIR"/sway-ipc.*.sock; do
    [ -S "$socket" ] && SWAYSOCK=$socket
  done
  [ -n "$WAYLAND_DISPLAY" ] && [ -n "$SWAYSOCK" ]
}

sway_has_outputs() { [ "$(sway_outputs | wc -l)" -eq "$1" ]; }

sway_outputs() { swaymsg -r -t get_outputs 2>/dev/null | jq -r '.[].name' | LC_ALL=C sort; }

shoot_output() {
  local scale
  scale=$(swaymsg -r -t get_outputs | jq -r --arg name "$1" '.[] | select(.name == $name) | .scale') || return 1
  grim -s "$scale" -o "$1" "$2"
}

# --- Steps run as user 65534 -------------------------------------------------

AsNobody=(setpriv --reuid="$UnprivilegedId" --regid="$UnprivilegedId" --clear-groups --no-new-privs)

reach_build_as_nobody() {
  local program=$1
  NobodyBuild=$(cd "$(dirname "$program")/.." && pwd)
  NobodyBuildView=$2
  mkdir -p "$NobodyBuildView"
  # shellcheck disable=SC2016 # expanded by the inner shell
  AsNobody=(unshare --mount --propagation private -- sh -c '
    mount --bind "$1" "$2" && mount -o remount,bind,ro "$2" || exit 125
    shift 2
    exec "$@"' as_nobody "$NobodyBuild" "$NobodyBuildView"
    setpriv --reuid="$UnprivilegedId" --regid="$UnprivilegedId" --clear-groups --no-new-privs)
}

seen_by_nobody() {
  local path
  path=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  echo "$NobodyBuildView/${path#"$NobodyBuild"/}"
}
