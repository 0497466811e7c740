#!/usr/bin/env bash
# chromulet-wallpaper on a headless sway: every output shows exactly
# chromulet-render's picture of its seed at the output's own pixels (output k
# in the order of names gets --seed N + k - 1), whatever its scale: 1, 2 (a
# 1280x720 mode shown as 640x360) and 1.5 (a 1920x1080 mode shown as
# 1280x720); a buffer at the wrong scale would show 2x2 blocks or a resampled
# picture. The record of each output's picture draws it again. A bar's
# exclusive zone leaves the picture over the whole output.
#
# Usage: sway_pictures.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2
source "$(dirname "$0")/SwaySupport.sh"
sway_scenario

echo "sway offers: $(wayland-info | grep -oE "'(wp_viewporter|wp_fractional_scale_manager_v1|zxdg_output_manager_v1|zwlr_layer_shell_v1)'" | tr -d "'" | tr '\n' ' ')"
echo "== scale 1, outputs of two sizes"
set_output HEADLESS-1 mode 1280x720 position 0 0 scale 1
set_output HEADLESS-2 mode 1024x768 position 1280 0 scale 1
start_wallpaper --seed 11
check "HEADLESS-1 shows seed 11 at 1280x720" wait_shows HEADLESS-1 "$(reference 11 1280x720)"
keep_shot "$Shots/HEADLESS-1.png" wallpaper-scale1-HEADLESS-1.png
check "HEADLESS-2 shows seed 12 at 1024x768" wait_shows HEADLESS-2 "$(reference 12 1024x768)"
keep_shot "$Shots/HEADLESS-2.png" wallpaper-scale1-HEADLESS-2.png
record_draws_again() {
  local record="$StateFolder/chromulet/$1.sources"
  grep -q "seed $2\$" "$record" &&
    "$RENDER" --sources "$record" --size "$3" --out "$ScratchFolder/from-record.png" --quiet &&
    same_pixels_or_say "$ScratchFolder/from-record.png" "$Shots/$1.png"
}
check "HEADLESS-1's record names seed 11 and draws its picture again" record_draws_again HEADLESS-1 11 1280x720
check "HEADLESS-2's record names seed 12 and draws its picture again" record_draws_again HEADLESS-2 12 1024x768
check "SIGTERM ends it" ended_by TERM

echo "== scale 2 and scale 1.5: pictures at the modes' pixels"
set_output HEADLESS-1 mode 1280x720 position 0 0 scale 2
set_output HEADLESS-2 mode 1920x1080 position 640 0 scale 1.5
start_wallpaper --seed 21
check "HEADLESS-1 (scale 2, 640x360 logical) shows seed 21 at 1280x720" \
  wait_shows HEADLESS-1 "$(reference 21 1280x720)"
keep_shot "$Shots/HEADLESS-1.png" wallpaper-scale2.png
check "HEADLESS-2 (scale 1.5, 1280x720 logical) shows seed 22 at 1920x1080" \
  wait_shows HEADLESS-2 "$(reference 22 1920x1080)"
keep_shot "$Shots/HEADLESS-2.png" wallpaper-scale1.5.png
check "SIGTERM ends it" ended_by TERM

echo "== a bar's exclusive zone: the picture still covers the whole output"
set_output HEADLESS-1 mode 1280x720 position 0 0 scale 1
set_output HEADLESS-2 mode 1280x720 position 1280 0 scale 1
swaymsg 'bar chromulet-test position top' >/dev/null || fail_setup "no bar"
swaymsg 'bar chromulet-test mode dock' >/dev/null || fail_setup "no bar"
# The bar's strip: the top rows of the output, once swaybar draws them.
bar_drawn() {
  shoot_output HEADLESS-1 "$Shots/bar.png" && [ "$(convert "$Shots/bar.png" -crop 1280x8+0+0 -format '%k' info:)" -gt 1 ]
}
wait_until "$ScriptWaitSeconds" bar_drawn || fail_setup "swaybar drew no bar"
start_wallpaper --seed 31
below_bar() {
  shoot_output HEADLESS-1 "$Shots/HEADLESS-1.png" &&
    convert "$Shots/HEADLESS-1.png" -crop 1280x620+0+100 +repage "$Shots/below.png" &&
    convert "$(reference 31 1280x720)" -crop 1280x620+0+100 +repage "$Shots/below-reference.png" &&
    same_pixels "$Shots/below.png" "$Shots/below-reference.png"
}
check "below the bar, HEADLESS-1 shows seed 31 made at the output's full 1280x720" \
  wait_until "$ScriptWaitSeconds" below_bar
keep_shot "$Shots/HEADLESS-1.png" wallpaper-under-bar.png
check "SIGTERM ends it" ended_by TERM
