#!/usr/bin/env bash
# chromulet-wallpaper on a headless labwc, the wlroots compositor several
# desktops are now built on: every output shows exactly chromulet-render's
# picture of its seed at the output's own pixels (output k in the order of
# names gets --seed N + k - 1), at scale 2 (a 1280x720 mode shown as
# 640x360) and at the fractional scale 1.5 (a 1920x1080 mode shown as
# 1280x720), the latter through the compositor's preferred scale
# (wp_fractional_scale_v1) and a viewport's destination, as the program's
# Wayland log shows. The outputs are set with wlr-randr (labwc takes
# wlr-output-management); the pointer, which headless labwc draws into the
# outputs' pictures, has a cursor theme of the scenario's own whose every
# cursor is one transparent pixel. labwc and the program run as user 65534
# when the scenario runs as root, as on sway.
#
# Usage: labwc_pictures.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2
source "$(dirname "$0")/SwaySupport.sh"
reach_build_as_nobody "$WALLPAPER" "$ScratchFolder/build"
if [ "$(id -u)" -eq 0 ]; then
  AsSwayUser=("${AsNobody[@]}")
  chown "$UnprivilegedId:$UnprivilegedId" "$StateFolder"
  WALLPAPER=$(seen_by_nobody "$WALLPAPER")
fi
wallpaper_as_sway_user

# --- labwc of the scenario's own -------------------------------------------------
export XDG_RUNTIME_DIR="$ScratchFolder/.labwc-run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
[ "${#AsSwayUser[@]}" -eq 0 ] || chown "$UnprivilegedId:$UnprivilegedId" "$XDG_RUNTIME_DIR"
icons="$ScratchFolder/icons" config="$ScratchFolder/labwc"
mkdir -p "$icons/chromulet-none/cursors" "$config"
convert -size 1x1 xc:none "png32:$ScratchFolder/none.png"
echo "1 0 0 $ScratchFolder/none.png" >"$ScratchFolder/none.cursor"
xcursorgen "$ScratchFolder/none.cursor" "$icons/chromulet-none/cursors/left_ptr" ||
  fail_setup "xcursorgen made no cursor"
for name in default arrow top_left_arrow; do ln -s left_ptr "$icons/chromulet-none/cursors/$name"; done
printf '%s\n' '<?xml version="1.0"?>' '<labwc_config/>' >"$config/rc.xml"
chmod -R a+rX "$icons" "$config"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$XDG_RUNTIME_DIR" XCURSOR_PATH="$icons" XCURSOR_THEME=chromulet-none \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1 \
  "${AsSwayUser[@]}" labwc -C "$config" >"$ScratchFolder/.labwc.log" 2>&1 &
StartedPids+=($!)
labwc_listening() {
  local socket
  WAYLAND_DISPLAY=""
  for socket in "$XDG_RUNTIME_DIR"/wayland-*; do [ -S "$socket" ] && WAYLAND_DISPLAY=${socket##*/}; done
  [ -n "$WAYLAND_DISPLAY" ] && wlr-randr >/dev/null 2>&1
}
wait_until "$ScriptWaitSeconds" labwc_listening || fail_setup "labwc did not start: $(tail -n 3 "$ScratchFolder/.labwc.log")"
export WAYLAND_DISPLAY
echo "headless $(labwc --version) on $WAYLAND_DISPLAY with outputs $(wlr-randr --json | jq -r '.[].name' | tr '\n' ' ')"

set_output() { # OUTPUT WLR-RANDR-ARGUMENTS...
  wlr-randr --output "$1" "${@:2}" || fail_setup "wlr-randr --output $* failed"
}
# grim at the output's own scale, as wlr-randr tells it.
shoot_output() { # OUTPUT FILE
  local scale
  scale=$(wlr-randr --json | jq -r --arg name "$1" '.[] | select(.name == $name) | .scale') || return 1
  grim -s "$scale" -o "$1" "$2"
}

set_output HEADLESS-1 --custom-mode 1280x720 --pos 0,0 --scale 2
set_output HEADLESS-2 --custom-mode 1920x1080 --pos 640,0 --scale 1.5
export WAYLAND_DEBUG=1
start_wallpaper --seed 51
unset WAYLAND_DEBUG
check "HEADLESS-1 (scale 2, 640x360 logical) shows seed 51 at 1280x720" \
  wait_shows HEADLESS-1 "$(reference 51 1280x720)"
keep_shot "$Shots/HEADLESS-1.png" wallpaper-labwc-scale2.png
check "HEADLESS-2 (scale 1.5, 1280x720 logical) shows seed 52 at 1920x1080" \
  wait_shows HEADLESS-2 "$(reference 52 1920x1080)"
keep_shot "$Shots/HEADLESS-2.png" wallpaper-labwc-scale1.5.png
fractional_through_viewport() {
  grep -q "preferred_scale(180)" "$WallpaperLog" && grep -q "set_destination(1280, 720)" "$WallpaperLog"
}
check "labwc offered the fractional scale 1.5 (preferred_scale 180) and the picture went to a 1280x720 viewport" \
  fractional_through_viewport
records_name_seeds() {
  grep -q "seed 51\$" "$StateFolder/chromulet/HEADLESS-1.sources" &&
    grep -q "seed 52\$" "$StateFolder/chromulet/HEADLESS-2.sources"
}
check "the records name seeds 51 and 52" records_name_seeds
check "SIGTERM ends it" ended_by TERM
