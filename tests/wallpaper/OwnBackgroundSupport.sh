# Shared by the scenarios of chromulet-wallpaper on the desktops that draw
# their own background (sourced by the support file of each: GNOME, Cinnamon
# and MATE through GSettings, GNOME Shell, KDE Plasma, XFCE). Sources
# WallpaperSupport.sh. The scenario's scratch folder is made first, and
# RENDER names the built chromulet-render; the program started with
# start_wallpaper has its standard error in $WallpaperLog and its id in
# WallpaperPid.
#
# seed_of FILE: the seed of a picture file the program wrote (its name ends
#   in -SEED.png).
# expected SEED WxH: the file of chromulet-render --seed SEED --size WxH, as
#   BMP, rendered once.
# refused PATTERN COMMAND...: the command ends with status 1, one line on
#   stderr matching "chromulet-wallpaper: .*PATTERN", nothing on stdout.
# stop_wallpaper: sends SIGTERM to the program; true when it ends with
#   status 0. Prints its status and what it said.
# said_nothing: the program said nothing on stderr.
# stopped_silent: both: SIGTERM ends it with status 0, and it had said
#   nothing on stderr.

source "$(dirname "${BASH_SOURCE[0]}")/WallpaperSupport.sh"

seed_of() { local name=${1##*-}; echo "${name%.png}"; }

expected() {
  local file="$ScratchFolder/expected-$1-$2.bmp"
  [ -f "$file" ] || "$RENDER" --seed "$1" --size "$2" --out "$file" >/dev/null
  echo "$file"
}

refused() {
  local says=$1 status=0
  shift
  "$@" >"$ScratchFolder/refused.out" 2>"$ScratchFolder/refused.err" || status=$?
  echo "      (status $status: $(cat "$ScratchFolder/refused.err"))"
  [ "$status" -eq 1 ] && [ "$(wc -l <"$ScratchFolder/refused.err")" -eq 1 ] && [ ! -s "$ScratchFolder/refused.out" ] &&
    grep -q "^chromulet-wallpaper: .*$says" "$ScratchFolder/refused.err"
}

stop_wallpaper() {
  local status=0
  kill -TERM "$WallpaperPid"
  wait "$WallpaperPid" || status=$?
  echo "      (status $status; stderr: $(cat "$WallpaperLog"))"
  [ "$status" -eq 0 ]
}

said_nothing() { [ ! -s "$WallpaperLog" ]; }

stopped_silent() { stop_wallpaper && said_nothing; }
