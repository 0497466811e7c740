#!/usr/bin/env bash
# chromulet-wallpaper's settings file in a real run on the X back end: its
# lines apply under the command line (span from the file, the seed from the
# command line over the file's), a bad line is told once with its number and
# the others apply; --help and a command do not read it.
#
# Usage: x11_config.sh WALLPAPER RENDER PROBE
WALLPAPER=$1 RENDER=$2 PROBE=$3 Scenario=config
source "$(dirname "$0")/RootWindowSupport.sh"

export XDG_CONFIG_HOME="$ScratchFolder/config"
config="$XDG_CONFIG_HOME/chromulet/wallpaper.conf"
mkdir -p "$(dirname "$config")"
printf '# the scenario'"'"'s settings\nseed = 300\ncolour = red\nspan\nfade = 0\n' >"$config"

start_display
render whole 310 "${Width}x$Height"
start_wallpaper --seed 310 --duration 3600
expect_root whole "span from the file and the command line's seed: chromulet-render --seed 310 --size ${Width}x$Height"
check "each monitor's record names the one seed" records_name 310 310
check "the bad line told once, with its number: $(cat "$WallpaperLog")" \
  one_line_saying "$config:3: unknown option \"colour\" (see --help)"
check "SIGTERM ends it within a second with exit status 0" ends_on_sigterm

# reads_nothing ARGUMENTS...: the program says nothing of the file on stderr
# (a folder where the file should be would be told by a running one).
reads_nothing() {
  "$WALLPAPER" "$@" >/dev/null 2>"$ScratchFolder/unread.err" || true
  ! grep -q "wallpaper.conf" "$ScratchFolder/unread.err"
}
told_folder() {
  env -u DISPLAY "$WALLPAPER" >/dev/null 2>"$ScratchFolder/folder.err" || true
  grep -qxF "chromulet-wallpaper: $config: cannot be read: Is a directory; going on without it" \
    "$ScratchFolder/folder.err"
}
rm "$config" && mkdir "$config"
check "a folder in the file's place is told by a running one" told_folder
check "--help does not read the file" reads_nothing --help
check "a command does not read the file" reads_nothing status
checks_summary
