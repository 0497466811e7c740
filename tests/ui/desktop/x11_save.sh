#!/usr/bin/env bash
# Saving under Xvfb with openbox, driven from the keyboard as a user would,
# under a platform theme given as the second argument ("" or gtk3): Ctrl+S
# opens Qt's own save dialog titled exactly "Сохранить изображение как",
# a typed name and Return save a BMP, a refused folder gives the message box
# "Хромулет", the shortcuts work again after each dialog without a click, and
# a failed Save ends with the running text and new frames.
CHROMULET="$1"
THEME="${2:-}"
source "$(dirname "$0")/DesktopSupport.sh"

FrameSeconds=1
DialogTitle="Сохранить изображение как"
start_x11
echo "platform theme: ${THEME:-none}"
mkdir "$ScratchFolder/work" && cd "$ScratchFolder/work" || fail_setup "no working folder"
printf '15 20 2 %d 1 1 1' "$FrameSeconds" >Chromulet.dat
mkdir pictures refused
# The refused folder is read-only by a read-only bind mount in a mount
# namespace of the program's own (root writes through permission bits).
unshare_command=(unshare --mount --propagation private sh -c
  'mount --bind refused refused && mount -o remount,bind,ro refused && exec "$0"')
start_chromulet_in_namespace() {
  mkdir -p "$ScratchFolder/.home" "$ScratchFolder/.run"
  chmod 700 "$ScratchFolder/.run"
  env QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME="$THEME" SDL_AUDIODRIVER=dummy HOME="$ScratchFolder/.home" \
    XDG_RUNTIME_DIR="$ScratchFolder/.run" "${unshare_command[@]}" "$CHROMULET" \
    >"$ScratchFolder/.chromulet.log" 2>&1 &
  ChromuletPid=$!
  StartedPids+=("$ChromuletPid")
  ChromuletWindow="$(find_window "Хромулет")" || fail_setup "no window of the program appeared"
  wait_until "$WaitSeconds" window_has_frame "$ChromuletWindow" || fail_setup "the window got no frame"
}
start_chromulet_in_namespace
W="$ChromuletWindow"
shots="$ScratchFolder/shots"
mkdir "$shots"
shoot_window "$W" "$shots/start.png" && status_part "$shots/start.png" "$shots/running-status.png"

press ctrl+s
D="$(find_window "$DialogTitle")"
check "Ctrl+S opens a window titled exactly \"$DialogTitle\" (_NET_WM_NAME)" test -n "$D"
[ -n "$D" ] || exit 1
check "the save dialog is Qt's own, not GTK's file chooser" \
  sh -c "! xprop -id $D WM_WINDOW_ROLE | grep -q GtkFileChooser"
import -silent -window "$D" "$shots/dialog.png" && keep_shot "$shots/dialog.png" "x11-save-dialog${THEME:+-$THEME}.png"

# The file name field has the focus: select what it holds and type over it.
press ctrl+a
type_text "$ScratchFolder/work/pictures/picture"
press Return
check "Return closes the dialog" wait_until "$WaitSeconds" window_gone "$D"
bitmap_of_designed_size() {
  [ "$(head -c2 "$1" 2>/dev/null)" = "BM" ] && [ "$(identify -format '%wx%h' "$1" 2>/dev/null)" = "308x269" ]
}
check "a typed name without extension is saved as picture.bmp, a 308x269 BMP" \
  wait_until "$WaitSeconds" bitmap_of_designed_size pictures/picture.bmp

# Without a click, Ctrl+S works again; a refused folder gives the message box.
press ctrl+s
D="$(find_window "$DialogTitle")"
check "after the dialog closed, Ctrl+S opens it again without a click" test -n "$D"
[ -n "$D" ] || exit 1
press ctrl+a
type_text "$ScratchFolder/work/refused/picture"
press Return
B="$(find_other_window "Хромулет" "$W")"
check "a refused folder shows a message box titled exactly \"Хромулет\"" test -n "$B"
if [ -n "$B" ]; then
  import -silent -window "$B" "$shots/box.png" && keep_shot "$shots/box.png" "x11-message-box${THEME:+-$THEME}.png"
  press Return
  check "closing the box shows the dialog again" wait_until "$WaitSeconds" test -n "$(find_window "$DialogTitle")"
fi
check "nothing was written into the refused folder" test -z "$(ls -A refused)"
press Escape
check "Escape cancels the dialog" wait_until "$WaitSeconds" window_gone "$D"

# Save ("Сохранить", no shortcut: opened from the menu, chosen with the
# keys) writes to the name last confirmed, in the refused folder: the error
# report, then the running text and new frames.
xdotool mousemove --window "$W" 30 10 click 1
press Down Down Return
R="$(find_other_window "Хромулет" "$W")"
check "a failed Save shows the error report titled \"Хромулет\"" test -n "$R"
[ -n "$R" ] && import -silent -window "$R" "$shots/report.png" && keep_shot "$shots/report.png" "x11-error-report${THEME:+-$THEME}.png"
press Return
sleep 0.5
shoot_window "$W" "$shots/after.png" && status_part "$shots/after.png" "$shots/after-status.png"
keep_shot "$shots/after.png" "x11-after-failed-save${THEME:+-$THEME}.png"
check "after the report the status strip shows the running text again" \
  same_pixels_or_say "$shots/running-status.png" "$shots/after-status.png"
picture_part "$shots/after.png" "$shots/after-picture.png"
new_picture_since() {
  shoot_window "$W" "$shots/now.png" && picture_part "$shots/now.png" "$shots/now-picture.png" &&
    pixels_differ "$1" "$shots/now-picture.png"
}
check "and a new picture comes after the frame interval" \
  wait_until $((FrameSeconds * 3 + 2)) new_picture_since "$shots/after-picture.png"
