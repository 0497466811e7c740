#!/usr/bin/env bash
# chromulet-saver under a real XScreenSaver (Debian's), in an Xvfb display of
# its own: a home whose .xscreensaver lists only our program, XScreenSaver
# started there as an unprivileged user (it starts no display program as
# root), then `xscreensaver-command -activate`. The screen must then show
# exactly chromulet-render's picture for the seed at the screen's size, drawn
# by the command XScreenSaver's log says it started.
#
# Usage: saver-xscreensaver-test.sh SAVER RENDER PROBE
set -euo pipefail
source "$(dirname "$0")/../common/Scripts.sh"

saver=$1 render=$2 probe=$3
readonly Width=1280 Height=720 Seed=29
readonly WaitMs=30000

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root to run XScreenSaver as an unprivileged user (setpriv)"

scratch_folder chromulet-saver-xss
work=$ScratchFolder
# XScreenSaver, run as that user, starts the saver by this path.
reach_build_as_nobody "$saver" "$work/build"
saver=$(seen_by_nobody "$saver")

as_user() {
  "${AsNobody[@]}" env HOME="$work/home" "$@"
}
as_user test -x "$saver" || fail "$saver is not executable by user $UnprivilegedId"

# -noreset: xscreensaver-command polls the daemon while it starts, and the
# last client leaving an X server resets it under the daemon's connection.
own_xvfb "Xvfb" -noreset -screen 0 "${Width}x${Height}x24"
export DISPLAY=$XvfbDisplay
echo "display $DISPLAY"

command_line="$saver --root --seed $Seed"
mkdir "$work/home"
cat >"$work/home/.xscreensaver" <<EOT
timeout:	0:30:00
cycle:		0:00:00
lock:		False
fade:		False
unfade:		False
splash:		False
mode:		one
selected:	0
programs:	"Chromulet" $command_line \\n\\

EOT
chown -R "$UnprivilegedId:$UnprivilegedId" "$work/home"

as_user xscreensaver --no-splash --verbose >"$work/xscreensaver.log" 2>&1 &
xscreensaver_pid=$!
StartedPids+=($xscreensaver_pid)
# The daemon answers once it has started.
for _ in $(seq 100); do
  as_user xscreensaver-command -time >/dev/null 2>&1 && break
  sleep 0.1
done
as_user xscreensaver-command -activate || fail "xscreensaver-command -activate failed: $(cat "$work/xscreensaver.log")"

"$render" --seed "$Seed" --size "${Width}x${Height}" --out "$work/expected.bmp"
if ! "$probe" wait root "$work/expected.bmp" "$WaitMs" >/dev/null; then
  "$probe" compare root "$work/expected.bmp" "$work/screen.png" || true
  cat "$work/xscreensaver.log" >&2
  fail "the screen never showed the picture"
fi
"$probe" compare root "$work/expected.bmp" "${SAVER_SHOT:-$work/screen.png}" || fail "the picture did not stay"
# The log names the command it started, with its pid and window.
started=$(grep -F "forked \"$command_line\"" "$work/xscreensaver.log") ||
  fail "the log shows no start of \"$command_line\": $(cat "$work/xscreensaver.log")"
echo "$started"
saver_pid=$(sed -n 's/.* in pid \([0-9]*\) on window.*/\1/p' <<<"$started")
[ -n "$saver_pid" ] || fail "no pid in the log line"

# XScreenSaver ends it on the way out. The saver outlives the process that
# started it, so init collects it, in its own time: having exited is enough.
as_user xscreensaver-command -exit >/dev/null
for _ in $(seq 50); do
  process_ended "$saver_pid" && break
  sleep 0.1
done
if ! process_ended "$saver_pid"; then
  kill "$saver_pid"
  fail "still running after XScreenSaver exited"
fi
echo "PASS"
