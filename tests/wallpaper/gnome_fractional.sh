#!/usr/bin/env bash
# chromulet-wallpaper's pictures on a real GNOME Shell with one 2560x1440
# monitor at the fractional scale Mutter offers nearest to 1.5 (the layout in
# logical units): the picture has the monitor's pixels and shows 1:1. Then
# the extension enabled while the shell runs, as a user would, and the
# program started again: the same picture through it, exact.
#
# Usage: gnome_fractional.sh WALLPAPER RENDER SCREENSHOT
WALLPAPER=$1 RENDER=$2 SCREENSHOT=$3 Scenario=fractional Seed=41
source "$(dirname "$0")/GnomeShellSupport.sh"

start_gnome_shell --fractional 2560x1440
# The monitor at the scale Mutter offers nearest to 1.5, as the display
# settings would set it.
state=$(display_config GetCurrentState) || fail_setup "Mutter's DisplayConfig did not answer"
grep -q "'layout-mode': <uint32 1>" <<<"$state" || fail_setup "Mutter's layout is not in logical units: $state"
serial=$(sed -n 's/^(uint32 \([0-9]*\),.*/\1/p' <<<"$state")
mode=$(grep -oE "\('[0-9]+x[0-9]+@[0-9.]+'" <<<"$state" | head -n1 | tr -d "('")
scale=$(grep -oE "\[1\.0(, [0-9.]+)+\]" <<<"$state" | head -n1 | tr -d '[],' | tr ' ' '\n' |
  awk '{ d = $1 - 1.5; if (d < 0) d = -d; if (best == "" || d < bestD) { best = $1; bestD = d } } END { print best }')
display_config ApplyMonitorsConfig "$serial" 1 "[(0, 0, $scale, uint32 0, true, [('Meta-0', '$mode', @a{sv} {})])]" \
  "@a{sv} {}" >/dev/null || fail_setup "Mutter did not take the scale $scale: $state"
scaled() { display_config GetCurrentState | grep -q "\[(0, 0, $scale, uint32 0, true, \[('Meta-0'"; }
wait_until "$ScriptWaitSeconds" scaled || fail_setup "Mutter did not apply the scale $scale"
logical=$(awk -v s="$scale" -v w="${mode%%x*}" 'BEGIN { printf "%.0f", w / s }')
echo "      (Meta-0: mode $mode at scale $scale, about $logical wide in the layout's logical units)"

size=${monitors[0]}
turned_off_by_the_user
start_named
check "the monitors came from Mutter's DisplayConfig: nothing on stderr" said_nothing
check "the picture has the monitor's pixels, $size, not its logical size" shown_is_png_of "$size"
seed=$(seed_of "$shown")
check "at scale $scale the shell shows exactly chromulet-render --seed $seed --size $size" \
  shows_in_time "$(expected "$seed" "$size")"
check "SIGTERM ends chromulet-wallpaper with status 0" stop_wallpaper

enable_ours
start_through_extension 141
check "through the extension at scale $scale: exactly chromulet-render --seed 141 --size $size" \
  shows_in_time "$(expected 141 "$size")"
check "and nothing on stderr" said_nothing
check "SIGTERM ends chromulet-wallpaper with status 0" stop_wallpaper
