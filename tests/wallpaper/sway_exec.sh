#!/usr/bin/env bash
# What follows each change of chromulet-wallpaper on a headless sway: the
# stable files in the state folder, OUTPUT.png for each output, exactly what
# the output shows, and colors.json, the first output's colour scheme with
# every key, a foreground legible on its background (WCAG contrast at least
# 4.5); the --exec command, run after each change with CHROMULET_PICTURE,
# CHROMULET_OUTPUT, CHROMULET_SEED, CHROMULET_SIZE, CHROMULET_PICTURES and
# CHROMULET_COLORS naming those files, seeds and sizes; a command still
# running when changes come is never started beside itself, and once it
# ends starts once more, for the newest pictures only; a command that fails
# is told on stderr once for each exit status; and swaylock, given a stable
# file, shows exactly that picture on the locked output.
#
# Usage: sway_exec.sh WALLPAPER RENDER
WALLPAPER=$1 RENDER=$2
source "$(dirname "$0")/SwaySupport.sh"
command -v swaylock >/dev/null || fail_setup "swaylock is not installed: scripts/setup.sh installs it"
sway_scenario

set_output HEADLESS-1 mode 1280x720 position 0 0 scale 1
set_output HEADLESS-2 mode 1024x768 position 1280 0 scale 1
Stable="$StateFolder/chromulet"
# The commands' own folder, where sway's user writes.
Log="$ScratchFolder/log"
mkdir -p "$Log"
[ "$(id -u)" -ne 0 ] || chown "$UnprivilegedId:$UnprivilegedId" "$Log"

command_of() { "${AsSwayUser[@]}" "$WALLPAPER" "$@" >/dev/null 2>&1; }

echo "== the command's environment and the stable files"
# Each run keeps its CHROMULET_ variables in a file named by its seed.
cat >"$ScratchFolder/record.sh" <<'EOF'
env -0 | grep -z '^CHROMULET_' >"$1/env-$CHROMULET_SEED.partial" && mv "$1/env-$CHROMULET_SEED.partial" "$1/env-$CHROMULET_SEED"
EOF
start_wallpaper --seed 81 --duration 3600 --fade 0 --exec "sh $ScratchFolder/record.sh $Log"
show_seeds 81 82 || fail_setup "the first pictures did not come"
check "the command ran after the first pictures (seed 81)" wait_until "$ScriptWaitSeconds" test -s "$Log/env-81"
command_of next || fail_setup "next failed"
show_seeds 83 84 || fail_setup "the next pictures did not come"
check "and after the next (seed 83)" wait_until "$ScriptWaitSeconds" test -s "$Log/env-83"

check "the stable HEADLESS-1.png is exactly what HEADLESS-1 shows" \
  eval 'shows HEADLESS-1 "$(reference 83 1280x720)" && same_pixels_or_say "$Stable/HEADLESS-1.png" "$Shots/HEADLESS-1.png"'
check "the stable HEADLESS-2.png is exactly what HEADLESS-2 shows" \
  eval 'shows HEADLESS-2 "$(reference 84 1024x768)" && same_pixels_or_say "$Stable/HEADLESS-2.png" "$Shots/HEADLESS-2.png"'

# The variables as the command saw them, against what they must name.
variables_name_them() {
  python3 - "$Log/env-83" "$Stable" <<'EOF'
import sys
values = dict(v.split("=", 1) for v in open(sys.argv[1], encoding="utf-8").read().split("\0") if v)
stable = sys.argv[2]
expected = {
    "CHROMULET_PICTURE": stable + "/HEADLESS-1.png",
    "CHROMULET_OUTPUT": "HEADLESS-1",
    "CHROMULET_SEED": "83",
    "CHROMULET_SIZE": "1280x720",
    "CHROMULET_COLORS": stable + "/colors.json",
    "CHROMULET_PICTURES": f"HEADLESS-1\t{stable}/HEADLESS-1.png\t83\t1280x720\n"
                          f"HEADLESS-2\t{stable}/HEADLESS-2.png\t84\t1024x768",
}
wrong = {k: values.get(k) for k in expected if values.get(k) != expected[k]}
extra = set(values) - set(expected)
if wrong or extra:
    print(f"      (wrong: {wrong!r}, unexpected: {sorted(extra)})", file=sys.stderr)
sys.exit(1 if wrong or extra else 0)
EOF
}
check "the CHROMULET_ variables name the stable files, the outputs, their seeds and sizes" variables_name_them

# colors.json: pywal's keys, each colour #rrggbb, the wallpaper the first
# output's file, and the foreground's WCAG contrast on the background.
colours_legible() {
  python3 - "$Stable/colors.json" "$Stable/HEADLESS-1.png" <<'EOF'
import json, re, sys
scheme = json.load(open(sys.argv[1], encoding="utf-8"))
colour = re.compile(r"^#[0-9a-f]{6}$")
keys = {"wallpaper", "alpha", "special", "colors"}
special = {"background", "foreground", "cursor"}
ok = (set(scheme) == keys and scheme["wallpaper"] == sys.argv[2] and scheme["alpha"] == "100"
      and set(scheme["special"]) == special and all(colour.match(scheme["special"][k]) for k in special)
      and set(scheme["colors"]) == {f"color{i}" for i in range(16)}
      and all(colour.match(v) for v in scheme["colors"].values()))
def luminance(hex):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(int(hex[i:i + 2], 16)) for i in (1, 3, 5))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b
if ok:
    lf, lb = luminance(scheme["special"]["foreground"]), luminance(scheme["special"]["background"])
    contrast = (max(lf, lb) + 0.05) / (min(lf, lb) + 0.05)
    print(f"      (foreground {scheme['special']['foreground']} on background "
          f"{scheme['special']['background']}: contrast {contrast:.2f})")
    ok = contrast >= 4.5
else:
    print(f"      (colors.json: {scheme!r})", file=sys.stderr)
sys.exit(0 if ok else 1)
EOF
}
check "colors.json has every key, names HEADLESS-1.png, and its foreground contrasts 4.5 or more" colours_legible

check "SIGTERM ends it" ended_by TERM
check "it said nothing on stderr" test ! -s "$WallpaperLog"

echo "== a command that is still running"
# Each run notes its start and end with its process id and seed, and ends
# only once the scenario opens the gate: changes come while it runs.
cat >"$ScratchFolder/slow.sh" <<'EOF'
echo "start $$ $CHROMULET_SEED" >>"$1/slow"
while [ ! -e "$1/gate" ]; do sleep 0.05; done
echo "end $$" >>"$1/slow"
EOF
started() { [ -e "$Log/slow" ] && [ "$(grep -c '^start ' "$Log/slow")" -ge "$1" ]; }
start_wallpaper --seed 101 --duration 3600 --fade 0 --exec "sh $ScratchFolder/slow.sh $Log"
wait_until "$ScriptWaitSeconds" started 1 || fail_setup "the slow command did not start"
for seeds in "103 104" "105 106" "107 108"; do
  command_of next && show_seeds $seeds || fail_setup "next did not bring seeds $seeds"
done
# The stable files of the newest, colors.json the last of them, are written
# before the gate opens.
newest_written() {
  same_pixels "$Stable/HEADLESS-1.png" "$(reference 107 1280x720)" && [ ! "$Stable/HEADLESS-2.png" -nt "$Stable/colors.json" ]
}
wait_until "$ScriptWaitSeconds" newest_written || fail_setup "the stable files of seed 107 did not come"
check "while it runs, three changes start it no second time" eval '[ "$(grep -c "^start " "$Log/slow")" -eq 1 ]'
touch "$Log/gate"
check "once it ends it starts once more" wait_until "$ScriptWaitSeconds" eval '[ "$(grep -c "^end " "$Log/slow")" -ge 2 ]'
command_of next && show_seeds 109 110 || fail_setup "next did not bring seeds 109 and 110"
wait_until "$ScriptWaitSeconds" eval '[ "$(grep -c "^end " "$Log/slow")" -ge 3 ]' ||
  fail_setup "the command did not run after seed 109"
# start/end pairs, each end the process that started last; the seeds the
# starts saw.
one_at_a_time() {
  echo "      ($(paste -sd' ' "$Log/slow"))"
  awk '$1 == "start" { if (open != "") exit 1; open = $2 }
       $1 == "end" { if ($2 != open) exit 1; open = "" }
       END { if (open != "") exit 1 }' "$Log/slow" &&
    [ "$(awk '$1 == "start" { printf "%s ", $3 }' "$Log/slow")" = "101 107 109 " ]
}
check "never two at once: start and end alternate, for seeds 101, 107 (the newest, not 103 or 105) and 109" \
  one_at_a_time
check "SIGTERM ends it" ended_by TERM
check "it said nothing on stderr" test ! -s "$WallpaperLog"

echo "== a command that fails"
# The first two runs end with status 3, the later ones with 4.
cat >"$ScratchFolder/failing.sh" <<'EOF'
echo "$CHROMULET_SEED" >>"$1/failing"
[ "$(wc -l <"$1/failing")" -le 2 ] && exit 3
exit 4
EOF
runs() { [ -e "$Log/failing" ] && [ "$(wc -l <"$Log/failing")" -ge "$1" ]; }
start_wallpaper --seed 121 --duration 3600 --fade 0 --exec "sh $ScratchFolder/failing.sh $Log"
wait_until "$ScriptWaitSeconds" runs 1 || fail_setup "the failing command did not run"
for n in 2 3 4; do
  command_of next && wait_until "$ScriptWaitSeconds" runs "$n" || fail_setup "the failing command did not run again"
done
check "its pictures go on: seeds 127 and 128" show_seeds 127 128
said_once() {
  local expected
  expected=$(printf '%s\n' "chromulet-wallpaper: the command after the change ended with exit status 3" \
    "chromulet-wallpaper: the command after the change ended with exit status 4")
  # The fourth run's end is told (or not) before the program ends.
  kill -TERM "$WallpaperPid" && wait "$WallpaperPid"
  [ "$(cat "$WallpaperLog")" = "$expected" ] || { echo "      (stderr: $(cat "$WallpaperLog"))" >&2 && return 1; }
}
check "four failing runs are told in two lines, one for exit status 3 and one for 4" said_once

echo "== swaylock with the stable file"
# Last, as a lock may outlast its locker: swaylock locks through
# ext-session-lock-v1 (sway 1.8 and later), where a locker that ends without
# unlocking leaves the session locked, or through the input inhibitor (sway
# 1.7), where the outputs show again once it ends. HEADLESS-2 gets a plain
# red, so that a screenshot that shows it proves the lock covers the outputs.
start_wallpaper --seed 141 --duration 3600 --fade 0
show_seeds 141 142 || fail_setup "the pictures of seed 141 did not come"
wait_until "$ScriptWaitSeconds" same_pixels "$Stable/HEADLESS-1.png" "$(reference 141 1280x720)" ||
  fail_setup "the stable file of seed 141 did not come"
locked_as_shown() {
  convert -size 1024x768 xc:'#ff0000' "$ScratchFolder/red.png"
  "${AsSwayUser[@]}" swaylock --color ff0000 --image "HEADLESS-1:$Stable/HEADLESS-1.png" \
    >"$ScratchFolder/.swaylock.log" 2>&1 &
  LockPid=$!
  StartedPids+=("$LockPid")
  wait_same_pixels "$ScriptWaitSeconds" "$Shots/HEADLESS-2.png" "$ScratchFolder/red.png" shoot_quietly HEADLESS-2 &&
    shows HEADLESS-1 "$Stable/HEADLESS-1.png"
}
unlocked() {
  kill "$LockPid" && wait "$LockPid" 2>/dev/null
  show_seeds 141 142
}
offered=$(wayland-info | grep -oE "'(ext_session_lock_manager_v1|zwlr_input_inhibit_manager_v1)'" | tr -d "'" | tr '\n' ' ')
if [ -z "$offered" ]; then
  echo "swaylock cannot lock this sway: it offers neither ext_session_lock_manager_v1 nor zwlr_input_inhibit_manager_v1"
else
  echo "sway offers $offered"
  check "swaylock --image HEADLESS-1:HEADLESS-1.png shows exactly that picture (HEADLESS-2 its red)" locked_as_shown
  if [[ "$offered" == *zwlr_input_inhibit_manager_v1* && "$offered" != *ext_session_lock_manager_v1* ]]; then
    check "once swaylock ends, the outputs show the pictures again" unlocked
  else
    echo "the session lock outlasts swaylock here by design: the unlocked outputs are not checked"
  fi
fi
check "SIGTERM ends it" ended_by TERM
check "it said nothing on stderr" test ! -s "$WallpaperLog"
