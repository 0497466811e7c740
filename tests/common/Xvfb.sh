# Shared by the scripts that need an X server of their own (sourced).
#
# start_xvfb LOG TIMEOUT_SECONDS XVFB-ARGUMENTS...: starts Xvfb on a free
# display with the given arguments (screens, extensions, -noreset), its
# output in LOG, and waits until it accepts clients. Sets XvfbPid to its
# process id (also when it fails: the caller ends it) and XvfbDisplay to its
# name (":N"). Returns 1 when no display came in time.
start_xvfb() {
  local log=$1 seconds=$2
  shift 2
  local numberFile
  numberFile=$(mktemp "${TMPDIR:-/tmp}/chromulet-xvfb-display.XXXXXX")
  # Xvfb writes the display's number once it accepts clients.
  Xvfb -displayfd 3 -nolisten tcp "$@" 3>"$numberFile" 2>"$log" &
  XvfbPid=$!
  local deadline=$((SECONDS + seconds))
  while [ ! -s "$numberFile" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  XvfbDisplay=":$(head -n1 "$numberFile")"
  rm -f "$numberFile"
  [ "$XvfbDisplay" != ":" ]
}
