#!/usr/bin/env bash
# chromulet-wallpaper's history on a headless sway, driven by its commands
# and its interface on the session bus: with --seed 61 the first pictures are
# seeds 61 and 62, each "next" the next two seeds; "previous" twice shows the
# first pictures again exactly, and once more, at the oldest, fails with
# status 1 and one line while the pictures stay; "next" then steps forward
# through the history (the same pictures again, not fresh ones) and past its
# newest draws fresh seeds; "status" names each output's seed and size; the
# interface's Previous (gdbus) steps back too, and at the oldest fails with
# io.github.chromulet.Wallpaper1.Error.NoEarlierPicture; its Pictures
# property (busctl) names what is shown; a new run, with another seed,
# reaches the last pictures of the run before with "previous"; and a run
# that shows again the older pictures the run before was paused at steps
# back and forth from them.
#
# Usage: sway_history.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2
source "$(dirname "$0")/SwaySupport.sh"
sway_scenario

set_output HEADLESS-1 mode 1280x720 position 0 0 scale 1
set_output HEADLESS-2 mode 1024x768 position 1280 0 scale 1


start_wallpaper --seed 61 --duration 3600 --fade 0
show_seeds 61 62 || fail_setup "the first pictures did not come"

check "next: HEADLESS-1 seed 63, HEADLESS-2 seed 64" command_then_seeds next 63 64
check "next again: seeds 65 and 66" command_then_seeds next 65 66
check "previous: seeds 63 and 64 again, exactly" command_then_seeds previous 63 64
check "previous again: the first pictures, seeds 61 and 62, exactly" command_then_seeds previous 61 62

oldest_refused() {
  local status=0
  command_status previous || status=$?
  echo "      (status $status, stderr: $SaidErr)"
  [ "$status" -eq 1 ] && [ -z "$Said" ] && [ "$(wc -l <"$ScratchFolder/said-err")" -eq 1 ] &&
    grep -q '^chromulet-wallpaper: ' "$ScratchFolder/said-err"
}
check "previous at the oldest pictures: status 1 and one line on stderr" oldest_refused
bus_oldest_refused() {
  local said status=0
  said=$("${AsSwayUser[@]}" gdbus call --session --dest io.github.chromulet.Wallpaper \
    --object-path /io/github/chromulet/Wallpaper --method io.github.chromulet.Wallpaper1.Previous 2>&1) ||
    status=$?
  echo "      (gdbus: status $status, $said)"
  [ "$status" -ne 0 ] && grep -q 'io\.github\.chromulet\.Wallpaper1\.Error\.NoEarlierPicture' <<<"$said"
}
check "the interface's Previous there fails with the error NoEarlierPicture" bus_oldest_refused
check "the pictures stayed: seeds 61 and 62" show_seeds 61 62

check "next after previous steps forward through the history: seeds 63 and 64" command_then_seeds next 63 64
check "next again: seeds 65 and 66, from the history" command_then_seeds next 65 66
check "next past the newest: fresh seeds 67 and 68" command_then_seeds next 67 68

# "NAME: seed S, WxH, recipe PATH" for each output, then when the next comes.
status_names() {
  command_status status || { echo "      (status: $SaidErr)" >&2 && return 1; }
  grep -q '^HEADLESS-1: seed 67, 1280x720, recipe /' <<<"$Said" &&
    grep -q '^HEADLESS-2: seed 68, 1024x768, recipe /' <<<"$Said" &&
    grep -qE '^next picture in [0-9]+ s \(at [0-9]{2}:[0-9]{2}:[0-9]{2}\)$' <<<"$Said" ||
    { echo "      (status said: $Said)" >&2 && return 1; }
}
check "status names each output's seed, size and recipe, and when the next picture comes" status_names

bus_previous() {
  "${AsSwayUser[@]}" gdbus call --session --dest io.github.chromulet.Wallpaper \
    --object-path /io/github/chromulet/Wallpaper --method io.github.chromulet.Wallpaper1.Previous >/dev/null &&
    show_seeds 65 66
}
check "the interface's Previous (gdbus): seeds 65 and 66" bus_previous

# The Pictures property as busctl reads it: the outputs' names, seeds and
# sizes in order, and a recipe each.
pictures_property() {
  local said
  said=$("${AsSwayUser[@]}" busctl --user --json=short get-property io.github.chromulet.Wallpaper \
    /io/github/chromulet/Wallpaper io.github.chromulet.Wallpaper1 Pictures) || return 1
  echo "      (Pictures: $said)"
  [ "$(jq -c '.type' <<<"$said")" = '"a(stuuss)"' ] &&
    [ "$(jq -c '[.data[] | [.[0], .[1], .[2], .[3]]]' <<<"$said")" = \
      '[["HEADLESS-1",65,1280,720],["HEADLESS-2",66,1024,768]]' ] &&
    [ "$(jq '[.data[] | select(.[4] | startswith("/"))] | length' <<<"$said")" -eq 2 ]
}
check "the Pictures property (busctl) names HEADLESS-1 seed 65 1280x720 and HEADLESS-2 seed 66 1024x768" \
  pictures_property
check "next: the newest pictures of the history again, seeds 67 and 68" command_then_seeds next 67 68

check "SIGTERM ends it" ended_by TERM
firstLog=$WallpaperLog
start_wallpaper --seed 91 --duration 3600 --fade 0
check "a new run with --seed 91 shows seeds 91 and 92" show_seeds 91 92
check "its previous reaches the last pictures of the run before, seeds 67 and 68" \
  command_then_seeds previous 67 68
check "and the ones before them, seeds 65 and 66" command_then_seeds previous 65 66
command_status pause || fail_setup "pause failed"
check "SIGTERM ends it" ended_by TERM
secondLog=$WallpaperLog
start_wallpaper --seed 95 --duration 3600 --fade 0
check "a run after a pause at those older pictures shows them again, seeds 65 and 66" show_seeds 65 66
check "and its previous is the change before them, seeds 63 and 64" command_then_seeds previous 63 64
check "and next after it seeds 65 and 66 again" command_then_seeds next 65 66
command_status resume || fail_setup "resume failed"
check "SIGTERM ends it" ended_by TERM
check "no run said anything on stderr" test ! -s "$firstLog" -a ! -s "$secondLog" -a ! -s "$WallpaperLog"
