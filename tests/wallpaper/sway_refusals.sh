#!/usr/bin/env bash
# Where chromulet-wallpaper cannot work on Wayland it says why in one line on
# stderr and ends with status 1: a compositor without the layer shell (a
# headless weston), and a WAYLAND_DISPLAY that leads nowhere.
#
# Usage: sway_refusals.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2
source "$(dirname "$0")/SwaySupport.sh"

# refused WHAT EXPECTED-LINE COMMAND...: status 1 and exactly that line on stderr.
refused() {
  local expected=$1 status=0
  shift
  "$@" >"$ScratchFolder/refused.out" 2>"$ScratchFolder/refused.err" || status=$?
  echo "status $status, stderr: $(cat "$ScratchFolder/refused.err")"
  [ "$status" -eq 1 ] && [ "$(cat "$ScratchFolder/refused.err")" = "$expected" ] && [ ! -s "$ScratchFolder/refused.out" ]
}

start_weston
check "on weston, which offers no layer shell" refused \
  "chromulet-wallpaper: the Wayland compositor offers no layer-shell (zwlr_layer_shell_v1)" \
  "$WALLPAPER" --seed 1
check "with WAYLAND_DISPLAY naming no socket" refused \
  "chromulet-wallpaper: cannot connect to the Wayland display (WAYLAND_DISPLAY=chromulet-nowhere): No such file or directory" \
  env WAYLAND_DISPLAY=chromulet-nowhere "$WALLPAPER" --seed 1
