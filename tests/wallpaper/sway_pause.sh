#!/usr/bin/env bash
# chromulet-wallpaper paused and kept on a headless sway, a picture every 2 s
# (--duration 2 --fade 0): after "pause" nothing changes for 5 s, "status"
# says paused and the pause is kept in the state folder; a new run started
# while it is kept shows exactly the paused pictures again and stays paused;
# "resume" brings a new picture within seconds and drops the kept pause;
# "next" while paused changes the pictures and stays paused; "keep" writes
# each output's picture into the pictures folder user-dirs.dirs names (its
# Chromulet folder), named by the date, seed, size and recipe, each file
# exactly what the output shows and what chromulet-render draws from the
# file's own recipe; keeping again gives the same paths and writes nothing.
#
# Usage: sway_pause.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2
source "$(dirname "$0")/SwaySupport.sh"
sway_scenario

set_output HEADLESS-1 mode 1280x720 position 0 0 scale 1
set_output HEADLESS-2 mode 1024x768 position 1280 0 scale 1
declare -A Size=([HEADLESS-1]=1280x720 [HEADLESS-2]=1024x768)

# The user's pictures folder, which user-dirs.dirs names, in the scratch
# folder where sway's user may write.
mkdir -p "$ScratchFolder/config" "$ScratchFolder/pictures"
echo "XDG_PICTURES_DIR=\"$ScratchFolder/pictures\"" >"$ScratchFolder/config/user-dirs.dirs"
[ "$(id -u)" -ne 0 ] || chown "$UnprivilegedId:$UnprivilegedId" "$ScratchFolder/pictures"
Kept="$ScratchFolder/pictures/Chromulet"

# A command of the running program, as its user; its output in $Said.
command_says() {
  Said=$("${AsSwayUser[@]}" "$WALLPAPER" "$@" 2>"$ScratchFolder/said-err") ||
    { echo "      ($*: $(cat "$ScratchFolder/said-err"))" >&2 && return 1; }
}
# The seed "status" names for the output.
seed_of() { sed -n "s/^$1: seed \([0-9]*\), .*/\1/p" <<<"$Said"; }
# Every output shows the picture of the seed "status" names for it; the
# seeds in $Seeds ("S1 S2").
shows_status_seeds() {
  local output seeds=()
  command_says status || return 1
  for output in HEADLESS-1 HEADLESS-2; do
    seeds+=("$(seed_of "$output")")
    [ -n "${seeds[-1]}" ] && shows "$output" "$(reference "${seeds[-1]}" "${Size[$output]}")" || return 1
  done
  Seeds="${seeds[*]}"
}
# Screenshots of both outputs, kept as BASE-OUTPUT.png.
shoot_both() {
  shoot_output HEADLESS-1 "$Shots/$1-HEADLESS-1.png" && shoot_output HEADLESS-2 "$Shots/$1-HEADLESS-2.png"
}
same_shots() {
  same_pixels_or_say "$Shots/$1-HEADLESS-1.png" "$Shots/$2-HEADLESS-1.png" &&
    same_pixels_or_say "$Shots/$1-HEADLESS-2.png" "$Shots/$2-HEADLESS-2.png"
}
says_paused() { command_says status && grep -q '^paused (' <<<"$Said" || { echo "      (status: $Said)" >&2 && return 1; }; }
stays_paused_for() {
  shoot_both before && sleep "$1" && shoot_both after && same_shots before after && says_paused
}

start_wallpaper --seed 71 --duration 2 --fade 0
wait_shows HEADLESS-1 "$(reference 71 1280x720)" || fail_setup "the first pictures did not come"
check "the timer brings the next pictures after 2 s: seeds 73 and 74" \
  eval 'wait_shows HEADLESS-1 "$(reference 73 1280x720)" && wait_shows HEADLESS-2 "$(reference 74 1024x768)"'

command_says pause || fail_setup "pause failed"
wait_until "$ScriptWaitSeconds" shows_status_seeds || fail_setup "the outputs do not show what status names"
paused=$Seeds
echo "paused at seeds $paused"
shoot_both paused
check "paused: no change for 5 s, and status says paused" stays_paused_for 5
check "the pause is kept in the state folder" test -s "$StateFolder/chromulet/paused"

check "SIGTERM ends it" ended_by TERM
firstLog=$WallpaperLog
start_wallpaper --seed 71 --duration 2 --fade 0
# The kept pictures come; a run that did not keep the pause would show
# seeds 71 and 72.
check "a new run shows exactly the paused pictures again (seeds $paused)" \
  eval 'wait_shows HEADLESS-1 "$Shots/paused-HEADLESS-1.png" && wait_shows HEADLESS-2 "$Shots/paused-HEADLESS-2.png"'
check "and stays paused: no change for 5 s, status says paused" stays_paused_for 5

command_says resume || fail_setup "resume failed"
check "resume: a new picture on HEADLESS-1 within seconds" \
  wait_until "$ScriptWaitSeconds" eval 'shoot_quietly HEADLESS-1 && pixels_differ "$Shots/HEADLESS-1.png" "$Shots/paused-HEADLESS-1.png"'
check "resume drops the kept pause" test ! -e "$StateFolder/chromulet/paused"
says_next() { command_says status && grep -qE '^next picture in [0-9]+ s' <<<"$Said"; }
check "status says when the next picture comes" says_next

command_says pause || fail_setup "pause failed"
wait_until "$ScriptWaitSeconds" shows_status_seeds || fail_setup "the outputs do not show what status names"
before=$Seeds
shoot_both paused
command_says next || fail_setup "next failed"
changed_by_next() { shoot_quietly HEADLESS-1 && pixels_differ "$Shots/HEADLESS-1.png" "$Shots/paused-HEADLESS-1.png"; }
check "next while paused changes the pictures (from seeds $before)" wait_until "$ScriptWaitSeconds" changed_by_next
check "they are the pictures status names" wait_until "$ScriptWaitSeconds" shows_status_seeds
shoot_both next
check "and it stays paused: no change for 3 s" stays_paused_for 3

# The kept files: one an output, in the Chromulet folder of the pictures
# folder, "chromulet-DATE-SEED-WxH-DIGEST.png", each exactly what the output
# shows and what chromulet-render draws from its recipe.
kept_as_shown() {
  local seeds paths=() output i=0 file name
  read -ra seeds <<<"$Seeds"
  mapfile -t paths <<<"$Said"
  echo "      (kept: ${paths[*]})"
  [ "${#paths[@]}" -eq 2 ] || return 1
  for output in HEADLESS-1 HEADLESS-2; do
    file=${paths[$i]} name=${paths[$i]##*/}
    [ "${file%/*}" = "$Kept" ] && [ -s "$file" ] &&
      [[ "$name" =~ ^chromulet-[0-9]{4}-[0-9]{2}-[0-9]{2}-${seeds[$i]}-${Size[$output]}-[0-9a-f]+\.png$ ]] &&
      "$RENDER" --sources "$file" --size "${Size[$output]}" --out "$ScratchFolder/redrawn.png" --quiet &&
      same_pixels_or_say "$file" "$ScratchFolder/redrawn.png" &&
      same_pixels_or_say "$file" "$Shots/next-$output.png" || return 1
    i=$((i + 1))
  done
}
listing() { find "$Kept" -printf '%P %i %s %T@\n' | LC_ALL=C sort; }
command_says keep || fail_setup "keep failed"
firstKeep=$Said
check "keep writes each output's picture, exactly as shown, into the pictures folder's Chromulet" kept_as_shown
listed=$(listing)
keep_again() {
  command_says keep && [ "$Said" = "$firstKeep" ] && [ "$(listing)" = "$listed" ] &&
    [ "$(find "$Kept" -type f | wc -l)" -eq 2 ]
}
check "keeping again prints the same paths and writes nothing new" keep_again

check "SIGTERM ends it" ended_by TERM
check "neither run said anything on stderr" test ! -s "$firstLog" -a ! -s "$WallpaperLog"
