# Shared by the sway scenarios of chromulet-wallpaper (sourced): a scratch
# folder of the scenario's own with a headless sway in it, the program run
# on it as sway's user, its pictures compared with chromulet-render's, and
# checks that print what they checked. Every process the scenario started
# ends with it, by its process id.
#
# The scenario sets WALLPAPER and RENDER (the built programs) before sourcing.
#
# sway_scenario: starts the headless sway (two outputs) the program runs on,
#   and the session's bus in its runtime folder, as user 65534 when the
#   scenario runs as root.
# check DESCRIPTION COMMAND...: runs the command, prints ok or FAIL; the
#   scenario fails at its end when one check did.
# start_wallpaper ARGUMENTS...: WallpaperSupport.sh's, the program run on
#   sway as sway's user (once sway_scenario, or wallpaper_as_sway_user, set
#   that), its standard error (with WAYLAND_DEBUG when exported) in
#   $WallpaperLog; sets WallpaperPid. Its state folder (the record) is
#   $StateFolder.
# wallpaper_as_sway_user: the program runs as the compositor's user
#   (AsSwayUser) from now on.
# reference SEED WxH: the file of chromulet-render --seed SEED --size WxH
#   (made once, as PNG).
# shows OUTPUT PICTURE: the output shows exactly that picture (a screenshot,
#   kept as $Shots/OUTPUT.png, compared pixel for pixel).
# wait_shows OUTPUT PICTURE: the same, once it comes; when it does not, says
#   how the last screenshot differs.
# keep_shot FILE NAME: keeps a screenshot in $CHROMULET_DESKTOP_SHOTS, when set.
# set_output OUTPUT SWAYMSG-OUTPUT-ARGUMENTS...: swaymsg output OUTPUT ...
# ended_by SIGNAL: sends the signal to the program; it ends within a second
#   with exit status 0.

set -u
source "$(dirname "${BASH_SOURCE[0]}")/WallpaperSupport.sh"

scratch_folder chromulet-wallpaper-sway
Shots="$ScratchFolder/shots"
References="$ScratchFolder/references"
StateFolder="$ScratchFolder/state"
mkdir -p "$Shots" "$References" "$StateFolder"
AsSwayUser=()

sway_scenario() {
  reach_build_as_nobody "$WALLPAPER" "$ScratchFolder/build"
  start_sway 2
  # The session's bus, as a login session has it, for the program's interface.
  start_runtime_bus "${AsSwayUser[@]}"
  # The program runs as sway's user, who keeps its record in the state folder.
  if [ "$(id -u)" -eq 0 ]; then
    chown "$UnprivilegedId:$UnprivilegedId" "$StateFolder"
    WALLPAPER=$(seen_by_nobody "$WALLPAPER")
  fi
  wallpaper_as_sway_user
}

wallpaper_as_sway_user() { WallpaperRunner=(env XDG_STATE_HOME="$StateFolder" "${AsSwayUser[@]}"); }

reference() {
  local file="$References/$1-$2.png"
  [ -s "$file" ] || "$RENDER" --seed "$1" --size "$2" --out "$file" --quiet || fail_setup "chromulet-render failed"
  echo "$file"
}

shows() { shoot_quietly "$1" && same_pixels "$Shots/$1.png" "$2"; }

wait_shows() { wait_same_pixels "$ScriptWaitSeconds" "$Shots/$1.png" "$2" shoot_quietly "$1"; }

shoot_quietly() { shoot_output "$1" "$Shots/$1.png" 2>/dev/null; }

keep_shot() {
  [ -n "${CHROMULET_DESKTOP_SHOTS:-}" ] || return 0
  mkdir -p "$CHROMULET_DESKTOP_SHOTS" && cp "$1" "$CHROMULET_DESKTOP_SHOTS/$2"
}

set_output() {
  local output=$1
  shift
  swaymsg output "$output" "$@" >/dev/null || fail_setup "swaymsg output $output $* failed"
}

ended_by() {
  local status=0
  kill "-$1" "$WallpaperPid"
  sleep 1
  if kill -0 "$WallpaperPid" 2>/dev/null; then
    echo "still running one second after SIG$1" >&2
    return 1
  fi
  wait "$WallpaperPid" || status=$?
  [ "$status" -eq 0 ] || echo "exit status $status after SIG$1" >&2
  [ "$status" -eq 0 ]
}

# The scenarios of the program's commands, on outputs HEADLESS-1 at 1280x720
# and HEADLESS-2 at 1024x768:
# show_seeds S1 S2: they show the pictures of these seeds, once they come.
show_seeds() { wait_shows HEADLESS-1 "$(reference "$1" 1280x720)" && wait_shows HEADLESS-2 "$(reference "$2" 1024x768)"; }
# command_status COMMAND...: a command of the running program, as its user
#   in its session; its standard output and error kept in $Said and $SaidErr.
command_status() {
  local status=0
  "${AsSwayUser[@]}" "$WALLPAPER" "$@" >"$ScratchFolder/said" 2>"$ScratchFolder/said-err" || status=$?
  Said=$(cat "$ScratchFolder/said") SaidErr=$(cat "$ScratchFolder/said-err")
  return "$status"
}
# command_then_seeds COMMAND S1 S2: the command succeeds and the outputs
#   then show those seeds' pictures.
command_then_seeds() {
  local command=$1
  shift
  command_status "$command" || { echo "      ($command: $SaidErr)" >&2 && return 1; }
  show_seeds "$@"
}
