#!/usr/bin/env bash
# Runs the X drawing tests on real X servers of their own: Xvfb at depth 24
# with MIT-SHM, at depth 24 without it (the pixels in requests), and at
# depth 16 (packed to 5-6-5).
#
# Usage: xdraw-xvfb-test.sh TEST-PROGRAM
set -euo pipefail
source "$(dirname "$0")/../common/Scripts.sh"

program=$1
scratch_folder chromulet-xdraw
status=0
# -noreset: each test connects anew, and a server that resets when its last
# client leaves would refuse the next one meanwhile.
for server in "24 with MIT-SHM|1|-noreset -screen 0 1600x1200x24" \
  "24 without MIT-SHM|0|-noreset -extension MIT-SHM -screen 0 1600x1200x24" \
  "16|1|-noreset -screen 0 1600x1200x16"; do
  IFS='|' read -r what shared arguments <<<"$server"
  # shellcheck disable=SC2086 # the arguments are words
  own_xvfb "Xvfb at depth $what" $arguments
  echo "== depth $what: display $XvfbDisplay"
  if DISPLAY=$XvfbDisplay XDRAW_EXPECT_SHARED=$shared "$program"; then
    echo "ok: depth $what"
  else
    echo "FAIL: depth $what"
    status=1
  fi
  stop_started
done
exit "$status"
