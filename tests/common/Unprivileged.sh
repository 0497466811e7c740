# Shared by the scripts that run a step as the unprivileged user 65534
# (sourced). Root reads and writes anything, so such a step is how a script
# meets permissions as a user does.
#
# That user cannot enter a checkout that lies in a private folder (a home, or
# a folder made by mktemp -d, both 0700), so the step sees the build folder
# elsewhere: bound read-only onto a folder the user can reach, in a mount
# namespace of the step's own. Nothing outside the step sees that mount, so
# removing the scratch folder afterwards never reaches into the build.
#
# "${AsNobody[@]}" COMMAND...: runs the command as user and group 65534 with
# no other groups and no way to gain privileges (after reach_build_as_nobody,
# in its own mount namespace with the build folder in view). It keeps the
# caller's process id, so `"${AsNobody[@]}" ... &` gives the command's own in
# $!, and `exec env NAME=VALUE "${AsNobody[@]}" ...` works.
#
# reach_build_as_nobody PROGRAM FOLDER: the build folder is the one above
# PROGRAM's bin/; FOLDER (made here, empty, in a folder the user can reach)
# is where the commands run by AsNobody see it from now on.
#
# seen_by_nobody PATH: a path of the build folder as those commands see it.

readonly UnprivilegedId=65534
AsNobody=(setpriv --reuid="$UnprivilegedId" --regid="$UnprivilegedId" --clear-groups --no-new-privs)

reach_build_as_nobody() {
  local program=$1
  NobodyBuild=$(cd "$(dirname "$program")/.." && pwd)
  NobodyBuildView=$2
  mkdir -p "$NobodyBuildView"
  # shellcheck disable=SC2016 # expanded by the inner shell
  AsNobody=(unshare --mount --propagation private -- sh -c '
    mount --bind "$1" "$2" && mount -o remount,bind,ro "$2" || exit 125
    shift 2
    exec "$@"' as_nobody "$NobodyBuild" "$NobodyBuildView"
    setpriv --reuid="$UnprivilegedId" --regid="$UnprivilegedId" --clear-groups --no-new-privs)
}

seen_by_nobody() {
  local path
  path=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  echo "$NobodyBuildView/${path#"$NobodyBuild"/}"
}
