#!/usr/bin/env bash
# chromulet-wallpaper's commands on XFCE's own desktop, a picture per
# monitor: `next` shows the next seeds on each monitor, `previous` exactly the
# first pictures again, and each time xfconf's last-image names on every
# workspace the one file the Pictures property and `status` name for that
# monitor; `keep` writes each monitor's picture as a PNG into the pictures
# folder a user-dirs.dirs of the scenario's names, its pixels the monitor's
# and its recipe drawing them again (chromulet-render --sources FILE.png);
# keeping again prints the same paths and writes nothing. The program starts
# on a channel xfdesktop has not written yet (no backdrop at all), as at a
# first login, and names its pictures there.
#
# Usage: xfce_voice.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2 Scenario=voice
source "$(dirname "$0")/XfceSupport.sh"

declare -A Size=([DUMMY0]=400x300 [DUMMY1]=240x200)
kept="$HOME/Own pictures/Chromulet"
mkdir -p "$XDG_CONFIG_HOME"
# shellcheck disable=SC2016 # $HOME as xdg-user-dirs writes it, for the program to expand
printf '%s\n' 'XDG_DESKTOP_DIR="$HOME/Desktop"' 'XDG_PICTURES_DIR="$HOME/Own pictures"' \
  >"$XDG_CONFIG_HOME/user-dirs.dirs"

# The file xfconf names for MONITOR: the same on every workspace; fails where
# the workspaces name different files.
named_file() {
  local w file first=""
  for w in 0 1 2 3; do
    file=$(property "$(key "$1" $w last-image)") || return 1
    [ -n "$first" ] || first=$file
    [ "$file" = "$first" ] || return 1
  done
  echo "$first"
}
# Every monitor's backdrop names its seed's file: DUMMY0 FIRST, DUMMY1 the next.
names_seeds() {
  local file
  file=$(named_file DUMMY0) && [ "$(seed_of "$file")" = "$1" ] && [ -f "$file" ] &&
    file=$(named_file DUMMY1) && [ "$(seed_of "$file")" = $(($1 + 1)) ] && [ -f "$file" ]
}
# Each monitor shows exactly its seed's picture: DUMMY0 FIRST, DUMMY1 the next.
shows_seeds() {
  local monitor x y w h seed=$1
  for monitor in "${Monitors[@]}"; do
    read -r x y w h <<<"${Area[$monitor]}"
    shows "$x" "$y" "$w" "$h" "$(expected "$seed" "${Size[$monitor]}")" || return 1
    seed=$((seed + 1))
  done
}
# The Pictures property, one line an output: NAME SEED WxH FILE.
pictures_property() {
  busctl --address="$DBUS_SESSION_BUS_ADDRESS" --json=short get-property io.github.chromulet.Wallpaper \
    /io/github/chromulet/Wallpaper io.github.chromulet.Wallpaper1 Pictures |
    jq -r '.data[] | "\(.[0]) \(.[1]) \(.[2])x\(.[3]) \(.[5])"'
}
# The property and `status` name, for each monitor, its seed, its size and
# the file xfconf names for it.
voice_names_files() {
  local monitor file property status seed=$1
  property=$(pictures_property) && status=$("$WALLPAPER" status) || return 1
  echo "      (Pictures: $(paste -sd';' <<<"$property"))"
  for monitor in "${Monitors[@]}"; do
    file=$(named_file "$monitor") || return 1
    grep -qxF "$monitor $seed ${Size[$monitor]} $file" <<<"$property" || return 1
    if ! grep -qxF "$monitor: seed $seed, ${Size[$monitor]}, recipe $XDG_STATE_HOME/chromulet/$monitor.sources, picture $file" \
      <<<"$status"; then
      echo "      (status: $status)" >&2
      return 1
    fi
    seed=$((seed + 1))
  done
}
# A command of the program's that ends with status 0 and says nothing.
quietly() { "$WALLPAPER" "$1" >"$ScratchFolder/command.out" 2>"$ScratchFolder/command.err" && [ ! -s "$ScratchFolder/command.err" ]; }
# `next` or `previous`, then every monitor named with the seeds from FIRST.
command_brings() { quietly "$1" && wait_until "$ScriptWaitSeconds" names_seeds "$2"; }

# The kept files as `keep` printed them: one a monitor, in the pictures
# folder, named by the day (the one `keep` started on, or the next where it
# ran over midnight), the seed, the size and a digest of the recipe.
kept_as_named() {
  local monitor path seed=$1 day
  day="($KeepDay|$(date +%Y-%m-%d))"
  [ "$(wc -l <"$ScratchFolder/command.out")" -eq ${#Monitors[@]} ] || return 1
  for monitor in "${Monitors[@]}"; do
    path=$(grep -F -- "-$seed-${Size[$monitor]}-" "$ScratchFolder/command.out") &&
      [[ "$path" =~ ^"$kept"/chromulet-$day-$seed-${Size[$monitor]}-[0-9a-f]{8}[.]png$ ]] && [ -f "$path" ] || return 1
    seed=$((seed + 1))
  done
}
# Each kept file (PNG) has its monitor's pixels, and its recipe renders them.
kept_draws_again() {
  local monitor path seed=$1
  for monitor in "${Monitors[@]}"; do
    path=$(grep -F -- "-$seed-${Size[$monitor]}-" "$ScratchFolder/command.out") || return 1
    [ "$(identify -format %m "$path")" = PNG ] &&
      "$RENDER" --sources "$path" --out "$ScratchFolder/again-$monitor.bmp" >/dev/null &&
      same_pixels_or_say "$path" "$(expected "$seed" "${Size[$monitor]}")" &&
      same_pixels_or_say "$ScratchFolder/again-$monitor.bmp" "$path" || return 1
    seed=$((seed + 1))
  done
}
# The kept folder's entries with their inodes and times of change.
kept_entries() { find "$kept" -mindepth 1 -printf '%P %i %C@\n' | sort; }
keep_again_writes_nothing() {
  cp "$ScratchFolder/command.out" "$ScratchFolder/first-keep.out" && kept_entries >"$ScratchFolder/kept-before" &&
    quietly keep && cmp -s "$ScratchFolder/command.out" "$ScratchFolder/first-keep.out" &&
    kept_entries | cmp -s - "$ScratchFolder/kept-before"
}

start_wallpaper --seed $Seed --duration 3600
check "on a channel without any backdrop yet, each monitor's first picture is named at once" \
  wait_until "$ScriptWaitSeconds" names_seeds $Seed
start_xfdesktop
check "at start: DUMMY0 shows seed $Seed, DUMMY1 seed $((Seed + 1)), each chromulet-render's at its size" \
  shows_seeds $Seed
check "the Pictures property and status name each monitor's seed, size and the file xfconf names" \
  voice_names_files $Seed
first=$(named_file DUMMY0)

check "next: every workspace of each monitor names the next seeds' files" command_brings next $((Seed + 2))
check "and DUMMY0 shows seed $((Seed + 2)), DUMMY1 seed $((Seed + 3))" shows_seeds $((Seed + 2))
check "the Pictures property and status name the new files" voice_names_files $((Seed + 2))

check "previous: each monitor's backdrop names the first seeds' files again" command_brings previous $Seed
check "and each monitor shows exactly its first picture again" shows_seeds $Seed
check "the Pictures property and status name those files" voice_names_files $Seed
echo "      (DUMMY0's file at start: ${first##*/}; now: $(named_file DUMMY0 | sed 's,.*/,,'))"

KeepDay=$(date +%Y-%m-%d)
check "keep: ends with status 0 and prints nothing on stderr" quietly keep
check "it prints a path a monitor, in the user-dirs.dirs folder, named by day, seed, size and recipe" \
  kept_as_named $Seed
check "each kept PNG has its monitor's pixels, and chromulet-render --sources FILE.png renders them" \
  kept_draws_again $Seed
check "keeping again prints the same paths and writes nothing" keep_again_writes_nothing
check "the kept pictures are not the desktop's: xfconf still names its own files" names_seeds $Seed
check "SIGTERM ends it with status 0 and nothing said" stopped_silent
