# Shared by every scenario of chromulet-wallpaper (sourced, by the support
# file of its desktop): tests/common/Scripts.sh, and the program started as
# each scenario needs it.
#
# The scenario sets WALLPAPER (the built program) before it starts it.
#
# start_wallpaper [--stderr FILE] [--stdout FILE] [VARIABLE=VALUE...] ARGUMENTS...:
#   starts $WALLPAPER with the arguments in the background, with the
#   variables in its environment, through the command in the array
#   WallpaperRunner when the scenario sets one (the program as another
#   user, or in a mount namespace of its own). Its standard error goes to
#   FILE, or to a fresh log in the scratch folder (which fail_setup shows);
#   WallpaperLog names it. Its standard output goes to the --stdout file, or
#   where the scenario's goes. Sets WallpaperPid; the program is ended with
#   the scenario, by its process id. Its settings file is looked for in the
#   scratch folder's config/ unless XDG_CONFIG_HOME is set: never the
#   user's, and a folder user 65534 may search too.

source "$(dirname "${BASH_SOURCE[0]}")/../common/Scripts.sh"

WallpaperRunner=()

start_wallpaper() {
  local environment=("XDG_CONFIG_HOME=${XDG_CONFIG_HOME:-$ScratchFolder/config}") output=""
  WallpaperLog="$ScratchFolder/.wallpaper-${#StartedPids[@]}.log"
  while [ $# -gt 0 ]; do
    case "$1" in
      --stderr) WallpaperLog=$2 && shift 2 ;;
      --stdout) output=$2 && shift 2 ;;
      [A-Za-z_]*=*) environment+=("$1") && shift ;;
      *) break ;;
    esac
  done
  if [ -n "$output" ]; then
    env "${environment[@]}" "${WallpaperRunner[@]}" "$WALLPAPER" "$@" >"$output" 2>"$WallpaperLog" &
  else
    env "${environment[@]}" "${WallpaperRunner[@]}" "$WALLPAPER" "$@" 2>"$WallpaperLog" &
  fi
  WallpaperPid=$!
  StartedPids+=("$WallpaperPid")
}
