#!/usr/bin/env bash
# Started as root from a working folder that has been removed: the program
# runs (window, frames) with the defaults and creates, writes, renames or
# removes no file anywhere, "/Chromulet.dat" least of all. Every file system
# call of the process and its threads is traced with strace.
CHROMULET="$1"
source "$(dirname "$0")/DesktopSupport.sh"

[ "$(id -u)" -eq 0 ] || fail_setup "runs as root (the fault it guards against needs root's rights)"
[ ! -e /Chromulet.dat ] || fail_setup "/Chromulet.dat is there before the scenario"
start_x11
WaitSeconds=90  # the whole start-up runs under strace
mkdir -p "$ScratchFolder/.home" "$ScratchFolder/.run" && chmod 700 "$ScratchFolder/.run"
mkdir "$ScratchFolder/gone" && printf '5 10 3 1 1 0 1' >"$ScratchFolder/gone/Chromulet.dat"
trace="$ScratchFolder/trace"
# The shell enters the folder, removes it, and becomes the traced program.
(cd "$ScratchFolder/gone" && rm -r "$ScratchFolder/gone" &&
  exec env QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy HOME="$ScratchFolder/.home" \
    XDG_RUNTIME_DIR="$ScratchFolder/.run" \
    strace -f -qq -o "$trace" -e trace=%file,%desc -e status=successful "$CHROMULET") \
  >"$ScratchFolder/.chromulet.log" 2>&1 &
ChromuletPid=$!
StartedPids+=("$ChromuletPid")
# The program is strace's child: found by its window, the only one on this
# display, which names its process.
ChromuletPid=""
if ! ChromuletWindow="$(find_window "Хромулет")"; then
  tail -n 15 "$trace" >&2
  fail_setup "no window of the program appeared"
fi
ChromuletPid="$(xdotool getwindowpid "$ChromuletWindow")" || fail_setup "the window names no process"
StartedPids+=("$ChromuletPid")
W="$ChromuletWindow"
shoot_window "$W" "$ScratchFolder/first.png"
picture_part "$ScratchFolder/first.png" "$ScratchFolder/first-picture.png"
new_picture() {
  shoot_window "$W" "$ScratchFolder/now.png" && picture_part "$ScratchFolder/now.png" "$ScratchFolder/now-picture.png" &&
    pixels_differ "$ScratchFolder/first-picture.png" "$ScratchFolder/now-picture.png"
}
check "the window is up and frames come (default interval, 7 s)" wait_until 12 new_picture
keep_shot "$ScratchFolder/now.png" x11-removed-folder.png
# Help (F1) shows the built-in text; it looks for no file.
press F1
H="$(find_other_window "Справка — Хромулет" "$W")"
check "F1 opens help" test -n "$H"
stop_started

check "no /Chromulet.dat" test ! -e /Chromulet.dat
check "the trace holds the program's file calls (it loaded Qt's widgets library)" \
  grep -q 'openat(.*libQt6Widgets' "$trace"
writes="$(grep -E -e '^[0-9]+ +(open|openat|openat2)\(.*(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC)' \
  -e '^[0-9]+ +(creat|mkdir|mkdirat|mknod|mknodat|rename|renameat|renameat2|unlink|unlinkat|rmdir|link|linkat|symlink|symlinkat|truncate|ftruncate|fallocate)\(' \
  "$trace" | grep -v -E '"/dev/null"' || true)"
[ -z "$writes" ] || printf 'writes seen:\n%s\n' "$writes" >&2
check "no file opened for writing, created, renamed or removed (strace, all threads)" test -z "$writes"
looked="$(grep -E 'Chromulet\.(dat|hlp|bmp|wav)|ChangeFrame\.wav' "$trace" || true)"
[ -z "$looked" ] || printf 'looked for:\n%s\n' "$looked" >&2
check "none of the program's own files was looked for anywhere" test -z "$looked"
