#!/usr/bin/env bash
# Runs ./test, or another command, on another Debian release: in a root of
# that release made with mmdebstrap from Debian's archive, holding what the
# set-up installs there and nothing of this machine's build.
#
#   scripts/debian-root.sh RELEASE [COMMAND...]
#
# RELEASE: 12 (bookworm) or 13 (trixie). COMMAND runs in a copy of this
# working tree (what git tracks or would track, edits included) made for the
# run, /work/chromulet-PID in the root, removed after it where it succeeded
# (kept to be looked at where it failed); ./test unless given. `./test --debian 13` calls this. Runs may go on side by side.
#
# The root is kept between runs, in $CHROMULET_ROOTS/debian-RELEASE
# (~/.cache/chromulet/debian-RELEASE unless set), and made again when the
# set-up (scripts/setup.sh, which lists the packages) or the way the root is
# made changes, once no run uses it (each holds the lock file beside it).
# The mirror is $CHROMULET_DEBIAN_MIRROR, or Debian's own.
#
# The command runs as root in namespaces of its own, so that everything it
# starts ends with it: a mount namespace with the root bound on itself (a
# mount, as / is), its own /proc, /run and /dev/shm, this machine's /dev and
# /sys, an empty /tmp, and the root's own machine id; a process-id namespace
# whose processes are killed when the command ends. Its environment is a
# fresh one. (Others may use the root meanwhile: nothing of it is removed
# but the copy of the tree.)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Bumped whenever the root would be made differently.
readonly RootRecipe=1

release=${1:-}
case "$release" in
  12) codename=bookworm ;;
  13) codename=trixie ;;
  *) echo "usage: scripts/debian-root.sh 12|13 [COMMAND...]" >&2 && exit 2 ;;
esac
shift
[ $# -gt 0 ] || set -- ./test
[ "$(id -u)" -eq 0 ] || { echo "debian-root: making and entering a Debian root needs root" >&2 && exit 1; }
source "$here/scripts/setup.sh"
chromulet_install_missing "" mmdebstrap

folder="${CHROMULET_ROOTS:-${XDG_CACHE_HOME:-$HOME/.cache}/chromulet}/debian-$release"
root="$folder/root"
mirror=${CHROMULET_DEBIAN_MIRROR:-http://deb.debian.org/debian}
stamp="recipe $RootRecipe, $codename from $mirror, set-up $(sha256sum "$here/scripts/setup.sh" | cut -d' ' -f1)"

# --- The root ------------------------------------------------------------------

make_root() {
  local fresh="$folder/root.new"
  rm -rf "$fresh"
  mkdir -p "$folder"
  echo "== Making a Debian $release ($codename) root in $root from $mirror"
  local started=$SECONDS
  # The set-up itself installs the packages, as it does on this machine.
  mmdebstrap --variant=apt --quiet --include=ca-certificates \
    --customize-hook="copy-in '$here/scripts/setup.sh' /root" \
    --customize-hook='chroot "$1" bash -c ". /root/setup.sh && chromulet_install_packages"' \
    --customize-hook='rm -f "$1/root/setup.sh"' \
    "$codename" "$fresh" "$mirror"
  rm -rf "$root"
  mv "$fresh" "$root"
  echo "$stamp" >"$folder/stamp"
  echo "== The root took $((SECONDS - started)) s; $(du -sh "$root" | cut -f1) on disk"
}

# Runs hold the root's lock shared; making it again takes it alone, once
# every run in it has ended.
mkdir -p "$folder"
exec 9>"$folder/lock"
root_current() { [ -d "$root" ] && [ "$(cat "$folder/stamp" 2>/dev/null)" = "$stamp" ]; }
flock -s 9
if ! root_current; then
  flock -u 9
  flock -x 9
  root_current || make_root
  flock -s 9
fi
echo "== Debian $release root in $root ($(cat "$folder/stamp"))"

# --- The working tree in it ------------------------------------------------------

tree="$root/work/chromulet-$$"
inside="/work/chromulet-$$"
rm -rf "$tree"
mkdir -p "$tree"
# The copy goes once the command succeeded; where it failed, it stays to be
# looked at (its logs, its build), and is said where.
trap 'status=$?; if [ "$status" -eq 0 ]; then rm -rf "$tree"; else echo "== the run failed (status $status): its tree stays in $tree" >&2; fi' EXIT
(
  cd "$here"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null --files-from=- -cf -
) | tar -xf - -C "$tree"
# A machine id of the root's own, which D-Bus and the desktops need
# (mmdebstrap leaves the file empty).
[ -s "$root/etc/machine-id" ] || printf '%s\n' "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" >"$root/etc/machine-id"
# The checks list the files through git: a repository of the copy's own.
chroot "$root" sh -c "cd '$inside' && git init -q && git add -A"
echo "== $(git -C "$here" ls-files -co --exclude-standard | wc -l) files of $here copied to $inside"

# --- The command ---------------------------------------------------------------

# shellcheck disable=SC2016 # expanded by the inner shell
unshare --mount --propagation private --pid --fork --kill-child -- bash -c '
  set -e
  root=$1 inside=$2
  shift 2
  # The root a mount of its own, as / is: the tests make it private in
  # namespaces of their own.
  mount --bind "$root" "$root"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount -t tmpfs -o mode=755,nosuid,nodev tmpfs "$root/run"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/tmp"
  cd /
  exec chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    bash -c "cd \"\$0\" && exec \"\$@\"" "$inside" "$@"' debian_root "$root" "$inside" "$@" 9>&-
