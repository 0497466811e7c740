#!/usr/bin/env bash
# Run as an unprivileged user (nobody; root reads any file), the program
# finds a settings file it may write but not read, holding other values than
# the defaults: start-up leaves it as it is (its values survive, nothing is
# put beside it), and the options, which would replace it, are disabled.
CHROMULET="$1"
source "$(dirname "$0")/DesktopSupport.sh"

[ "$(id -u)" -eq 0 ] || fail_setup "runs as root to become nobody"
UserValues="  5 10  3  2  1  0  1"
start_x11
work="$ScratchFolder/work"
mkdir "$work" && printf '%s' "$UserValues" >"$work/Chromulet.dat" || fail_setup "no working folder"
mkdir -p "$ScratchFolder/.home" "$ScratchFolder/.run"
chown -R nobody:nogroup "$work" "$ScratchFolder/.home" "$ScratchFolder/.run"
chmod 700 "$ScratchFolder/.run"
chmod 0200 "$work/Chromulet.dat"
chmod 755 "$ScratchFolder"
reach_build_as_nobody "$CHROMULET" "$ScratchFolder/.build"
"${AsNobody[@]}" sh -c "cat '$work/Chromulet.dat'" >/dev/null 2>&1 &&
  fail_setup "nobody can read the write-only file"
"${AsNobody[@]}" sh -c "test -w '$work/Chromulet.dat'" || fail_setup "nobody cannot write the file"

(cd "$work" && exec env QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy HOME="$ScratchFolder/.home" \
  XDG_RUNTIME_DIR="$ScratchFolder/.run" "${AsNobody[@]}" "$(seen_by_nobody "$CHROMULET")") >"$ScratchFolder/.chromulet.log" 2>&1 &
ChromuletPid=$!
StartedPids+=("$ChromuletPid")
ChromuletWindow="$(find_window "Хромулет")" || fail_setup "no window of the program appeared"
W="$ChromuletWindow"
check "the program runs as nobody" test "$(stat -c %U /proc/"$ChromuletPid")" = "nobody"
sleep 1
shoot_window "$W" "$ScratchFolder/window.png" && keep_shot "$ScratchFolder/window.png" x11-unreadable-settings.png

check "the user's values are still in the file after start-up" test "$(cat "$work/Chromulet.dat")" = "$UserValues"
check "nothing was put beside it" test "$(ls -A "$work")" = "Chromulet.dat"
# "Свойства..." is disabled: Ctrl+O opens nothing, and the file stays.
press ctrl+o
sleep 1
check "Ctrl+O opens no options dialog" sh -c "! xdotool search --onlyvisible --name '^Свойства\$' >/dev/null"
check "the file is still the user's" test "$(cat "$work/Chromulet.dat")" = "$UserValues"
# The keyboard did reach the window: Ctrl+S opens the save dialog.
press ctrl+s
S="$(find_other_window "Сохранить изображение как" "$W")"
check "(the keys reach the window: Ctrl+S opens the save dialog)" test -n "$S"
[ -n "$S" ] && press Escape
