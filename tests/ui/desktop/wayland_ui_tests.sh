#!/usr/bin/env bash
# The window tests on Qt's wayland platform under a headless weston: every
# ui test program in the folder given, with CHROMULET_TEST_PLATFORM=wayland
# (its test support refuses to run on any other platform than the one asked
# for), all its cases but those that cannot hold on Wayland:
#
#   WindowTest shownAtDesignedPlace          a Wayland client cannot place its
#                                            window (the compositor does)
#   WindowTest pauseByKeyboardAndItsExpiry   a headless compositor has no
#   WindowTest helpShowsHelpWindow           keyboard, so no window gets the
#                                            keyboard focus the shortcuts need
TESTS_DIR="$(cd "$1" && pwd)"
CHROMULET=""
source "$(dirname "$0")/DesktopSupport.sh"

LeftOut="WindowTest:shownAtDesignedPlace WindowTest:pauseByKeyboardAndItsExpiry WindowTest:helpShowsHelpWindow"
Programs="WindowTest WindowComponentsTest SavingTest OptionsTest SoundCueTest ProgramFrameTest"

start_weston
cd "$ScratchFolder" || fail_setup "no scenario folder"
for program in $Programs; do
  binary="$TESTS_DIR/ui_$program"
  [ -x "$binary" ] || fail_setup "no test program $binary"
  cases=()
  skipped=()
  while read -r name; do
    name="${name%()}"
    [ -n "$name" ] || continue
    if [[ " $LeftOut " == *" $program:$name "* ]]; then skipped+=("$name"); else cases+=("$name"); fi
  done < <(CHROMULET_TEST_PLATFORM=offscreen "$binary" -functions 2>/dev/null)
  [ ${#cases[@]} -gt 0 ] || fail_setup "ui_$program lists no cases"
  log="$ScratchFolder/ui_$program.log"
  CHROMULET_TEST_PLATFORM=wayland QT_QPA_PLATFORM=wayland SDL_AUDIODRIVER=dummy \
    timeout 300 "$binary" "${cases[@]}" >"$log" 2>&1
  result=$?
  [ $result -eq 0 ] || grep -E '^(FAIL|QFATAL)|Loc:|asked for' "$log" >&2
  check "ui_$program on wayland: ${#cases[@]} cases$([ ${#skipped[@]} -gt 0 ] && echo ", left out: ${skipped[*]}")" \
    test $result -eq 0
done
