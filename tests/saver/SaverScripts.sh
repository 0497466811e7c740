# Shared by the saver's display scripts and its measuring script (sourced).
#
# scratch_folder NAME: makes the scratch folder $work and an empty list
# `pids`; on exit every process in the list is ended and waited for, and the
# folder removed.
#
# own_xvfb WHAT XVFB-ARGUMENTS...: starts an Xvfb of its own (see start_xvfb),
# adds it to `pids` and sets XvfbDisplay; when it gives no display, ends the
# script with status 1, WHAT and the server's log.

source "$(dirname "${BASH_SOURCE[0]}")/../common/Xvfb.sh"

scratch_folder() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
  pids=()
  trap end_scratch EXIT
}

end_scratch() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}

own_xvfb() {
  local what=$1 started=0 log="$work/xvfb-${#pids[@]}.log"
  shift
  start_xvfb "$log" 10 "$@" || started=$?
  pids+=("$XvfbPid")
  if [ "$started" -ne 0 ]; then
    echo "FAIL: $what did not start: $(cat "$log")" >&2
    exit 1
  fi
}
