#!/usr/bin/env bash
# The options dialog under Xvfb with openbox, from the keyboard: Escape
# writes nothing, Return stores the settings, and after each close the
# shortcuts work again without a click.
CHROMULET="$1"
source "$(dirname "$0")/DesktopSupport.sh"

OptionsTitle="Свойства"
start_x11
mkdir "$ScratchFolder/work" && cd "$ScratchFolder/work" || fail_setup "no working folder"
printf '15 20 2 7 1 1 1' >Chromulet.dat
start_chromulet
W="$ChromuletWindow"

# The settings file as it is: its inode (a stored file is a new one, put in
# place by a rename), its time and its content.
file_state() { stat -c '%i %Y.%y' Chromulet.dat && cat Chromulet.dat; }
sleep 1.1  # so that a write after start-up shows in the file's time too
before="$(file_state)"

press ctrl+o
O="$(find_other_window "$OptionsTitle" "$W")"
check "Ctrl+O opens the options dialog \"$OptionsTitle\"" test -n "$O"
[ -n "$O" ] || exit 1
import -silent -window "$O" "$ScratchFolder/options.png" && keep_shot "$ScratchFolder/options.png" x11-options.png
press Escape
check "Escape closes the options dialog" wait_until "$WaitSeconds" window_gone "$O"
sleep 0.5
check "Escape wrote nothing: the settings file is untouched" test "$(file_state)" = "$before"

press ctrl+o
O="$(find_other_window "$OptionsTitle" "$W")"
check "after the dialog closed, Ctrl+O opens it again without a click" test -n "$O"
[ -n "$O" ] || exit 1
press Return
check "Return closes the options dialog" wait_until "$WaitSeconds" window_gone "$O"
stored() { [ "$(file_state)" != "$before" ] && [ "$(cat Chromulet.dat)" = " 15 20  2  7  1  1  1" ]; }
check "Return stored the settings: the file was written anew with the same values" \
  wait_until "$WaitSeconds" stored

press ctrl+s
S="$(find_other_window "Сохранить изображение как" "$W")"
check "after the options dialog, Ctrl+S opens the save dialog without a click" test -n "$S"
[ -n "$S" ] && press Escape
