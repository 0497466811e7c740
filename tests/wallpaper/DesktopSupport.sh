# Shared by the scenarios of chromulet-wallpaper on the desktops that draw
# their own background (sourced after tests/common/Scripts.sh). The scenario
# sets `work` (its scratch folder), `wallpaper` and `render` (the built
# programs) first; the program it starts runs with its standard error in
# $work/wallpaper.err and its id in WallpaperPid.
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

seed_of() { local name=${1##*-}; echo "${name%.png}"; }

expected() {
  local file="$work/expected-$1-$2.bmp"
  [ -f "$file" ] || "$render" --seed "$1" --size "$2" --out "$file" >/dev/null
  echo "$file"
}

refused() {
  local says=$1 status=0
  shift
  "$@" >"$work/refused.out" 2>"$work/refused.err" || status=$?
  echo "      (status $status: $(cat "$work/refused.err"))"
  [ "$status" -eq 1 ] && [ "$(wc -l <"$work/refused.err")" -eq 1 ] && [ ! -s "$work/refused.out" ] &&
    grep -q "^chromulet-wallpaper: .*$says" "$work/refused.err"
}

stop_wallpaper() {
  local status=0
  kill -TERM "$WallpaperPid"
  wait "$WallpaperPid" || status=$?
  echo "      (status $status; stderr: $(cat "$work/wallpaper.err"))"
  [ "$status" -eq 0 ]
}

said_nothing() { [ ! -s "$work/wallpaper.err" ]; }
