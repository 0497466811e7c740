#!/usr/bin/env bash
# Checks Chromulet as it is installed: builds the Debian package from a
# configured build folder, unpacks it into a temporary folder and checks the
# menu entry, the metainfo, the manual pages, the icon and the D-Bus
# interface's description there, runs the programs from the unpacked tree,
# checks an install under another prefix with DESTDIR, and has lintian judge
# the package (errors fail).
# Usage: scripts/check-package.sh [BUILD_FOLDER]   (default: build/)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"

source "$here/tests/common/Scripts.sh"
scratch_folder chromulet-package
work=$ScratchFolder

fail() {
  echo "check-package: $*" >&2
  exit 1
}

# says PATTERN COMMAND...: whether the command's output has a line matching
# the pattern. The output is read whole first: grep -q leaving a pipe early
# would end a command still writing with SIGPIPE, a failure under pipefail.
says() {
  local pattern=$1 output
  shift
  output=$("$@")
  grep -q -- "$pattern" <<<"$output"
}

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version="$(cache_value CMAKE_PROJECT_VERSION)"
[ -n "$version" ] || fail "$build is not a configured Chromulet build folder"
deb="$build/chromulet_${version}_$(dpkg --print-architecture).deb"

echo "-- Debian package"
rm -f "$deb"
cmake --build "$build" --target package >"$work/package.log" 2>&1 || {
  cat "$work/package.log" >&2
  fail "building the package failed"
}
[ -f "$deb" ] || fail "no $deb after building the package"
root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -f "$deb" Package Version Section Depends Recommends Suggests
says 'libqt6widgets6' dpkg-deb -f "$deb" Depends || fail "Depends lacks what dpkg-shlibdeps finds"

echo "-- Menu entry, metainfo, icons"
# One entry, whose name gives the id the metainfo and the icon share.
entries=("$root"/usr/share/applications/*.desktop)
[ ${#entries[@]} -eq 1 ] && [ -f "${entries[0]}" ] || fail "expected one desktop entry, found: ${entries[*]}"
desktop="${entries[0]}"
app_id="$(basename "$desktop" .desktop)"
desktop-file-validate "$desktop"
grep -qx "Exec=/usr/libexec/chromulet/chromulet-launcher" "$desktop" || fail "the entry's Exec is not the installed launcher"
# The project has no homepage yet, which AppStream 1.0 warns of (0.16 knows
# no such check); the package's lintian overrides say the same.
appstream_overrides=()
[[ "$(appstreamcli --version)" == *" 0."* ]] || appstream_overrides=(--override=url-homepage-missing=info)
appstreamcli validate --no-net "${appstream_overrides[@]}" "$root/usr/share/metainfo/$app_id.metainfo.xml"
for size in 16 24 32 48 64 128 256 512; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  says "^PNG image data, $size x $size," file -b "$icon" || fail "$icon is not a ${size}x${size} PNG"
done

echo "-- Manual pages"
for program in "$root"/usr/bin/*; do
  [ -f "$root/usr/share/man/man1/$(basename "$program").1.gz" ] || fail "no manual page for $(basename "$program")"
done
pages=("$root"/usr/share/man/man1/*.1.gz "$root"/usr/share/man/ru/man1/*.1.gz)
for page in "${pages[@]}"; do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "$page: $warnings"
done
echo "${#pages[@]} pages without warnings"

echo "-- Unpacked tree: links, libraries, programs"
while IFS= read -r link; do
  [ -e "$link" ] || fail "dangling link ${link#"$root"}"
  case "$(readlink -f "$link")" in "$root"/*) ;; *) fail "link ${link#"$root"} leaves the package" ;; esac
done < <(find "$root" -type l)
for program in "$root"/usr/bin/*; do
  if says "not found" env -u LD_LIBRARY_PATH ldd "$program"; then
    env -u LD_LIBRARY_PATH ldd "$program" >&2
    fail "${program#"$root"} does not find its libraries"
  fi
done
libraries=("$root"/usr/lib/*/chromulet/libChromuletOptions.so)
[ -f "${libraries[0]}" ] || fail "no private options library in the package"
[ "$(nm -D --defined-only "${libraries[0]}" | awk '{print $3}')" = SetOptions ] ||
  fail "the packaged options library exports more than SetOptions"
says 'RUNPATH.*\[\$ORIGIN/' readelf -d "$root/usr/bin/chromulet" || fail "chromulet has no RUNPATH relative to \$ORIGIN"
! says "$build" readelf -d "$root/usr/bin/chromulet" || fail "chromulet's RUNPATH names the build folder"

# The packaged renderer makes exactly the picture the built one makes.
env -u LD_LIBRARY_PATH "$root/usr/bin/chromulet-render" --seed 14 --size 64x48 --out "$work/packaged.bmp"
"$build/bin/chromulet-render" --seed 14 --size 64x48 --out "$work/built.bmp"
cmp "$work/packaged.bmp" "$work/built.bmp" || fail "the packaged chromulet-render draws another picture"
# ... and names the package's version.
render_version="$(env -u LD_LIBRARY_PATH "$root/usr/bin/chromulet-render" --version)" ||
  fail "the packaged chromulet-render --version failed"
[ "$render_version" = "chromulet-render $version" ] ||
  fail "the packaged chromulet-render --version prints \"$render_version\", not \"chromulet-render $version\""
echo "chromulet-render --version prints $version"

# The saver, and where XScreenSaver finds it and its settings description.
says "$version" "$root/usr/bin/chromulet-saver" --version || fail "chromulet-saver --version does not print $version"
[ -f "$root/usr/share/xscreensaver/config/chromulet-saver.xml" ] || fail "no XScreenSaver description file"
[ "$(readlink -f "$root/usr/libexec/xscreensaver/chromulet-saver")" = "$root/usr/bin/chromulet-saver" ] ||
  fail "libexec/xscreensaver/chromulet-saver does not lead to the saver"
# It starts without Qt, and finds its window module in the unpacked tree: the
# module's own display check is what answers when there is no display.
! says libQt env -u LD_LIBRARY_PATH ldd "$root/usr/bin/chromulet-saver" || fail "chromulet-saver loads Qt at start"
modules=("$root"/usr/lib/*/chromulet/libchromulet_saver_window.so)
[ -f "${modules[0]}" ] || fail "no window module for the saver in the package"
saver_error="$(env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  timeout 20 "$root/usr/bin/chromulet-saver" 2>&1)" &&
  fail "chromulet-saver ran without a display"
[ "$saver_error" = "chromulet-saver: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)" ] ||
  fail "chromulet-saver without a display said: $saver_error"
echo "chromulet-saver starts without Qt and loads its window module"

# The wallpaper program, and the user unit that starts it with the session.
says "$version" "$root/usr/bin/chromulet-wallpaper" --version || fail "chromulet-wallpaper --version does not print $version"
wallpaper_error="$(env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/chromulet-wallpaper" 2>&1)" &&
  fail "chromulet-wallpaper ran without a display"
[ "$wallpaper_error" = "chromulet-wallpaper: no display: neither WAYLAND_DISPLAY nor DISPLAY is set" ] ||
  fail "chromulet-wallpaper without a display said: $wallpaper_error"
unit="$root/usr/lib/systemd/user/chromulet-wallpaper.service"
[ -f "$unit" ] || fail "no user unit chromulet-wallpaper.service"
grep -qx "ExecStart=/usr/bin/chromulet-wallpaper" "$unit" || fail "the user unit does not start /usr/bin/chromulet-wallpaper"
grep -qx "WantedBy=graphical-session.target" "$unit" || fail "the user unit is not wanted by the graphical session"
grep -qx "Restart=on-failure" "$unit" && grep -qx "RestartPreventExitStatus=3" "$unit" ||
  fail "the user unit does not start the program again after a failure, or starts a second one again"
# systemd's own reading of it, with the program where the unpacked tree has it:
# every line it cannot take it reports, and the unit passes only without any.
sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$unit" >"$work/chromulet-wallpaper.service"
unit_problems="$(systemd-analyze verify --man=no "$work/chromulet-wallpaper.service" 2>&1)" || true
[ -z "$unit_problems" ] || fail "systemd finds fault with the user unit: $unit_problems"
echo "chromulet-wallpaper and its user unit are in place"
# Its interface on the session bus, described where D-Bus tools look for it:
# the very file the program is built with (its own tests read it back from the
# running service).
interface="$root/usr/share/dbus-1/interfaces/io.github.chromulet.Wallpaper1.xml"
[ -f "$interface" ] || fail "no description of chromulet-wallpaper's D-Bus interface in the package"
cmp -s "$interface" "$here/wallpaper/control/io.github.chromulet.Wallpaper1.xml" ||
  fail "the packaged description of the D-Bus interface is not the one in wallpaper/control/"
grep -q '<interface name="io.github.chromulet.Wallpaper1">' "$interface" ||
  fail "the packaged D-Bus description does not declare io.github.chromulet.Wallpaper1"
echo "chromulet-wallpaper's D-Bus interface is described in /usr/share/dbus-1/interfaces"

# Its GNOME Shell extension, in the form of the release's shell, naming
# itself by the folder it lies in.
extension="$root/usr/share/gnome-shell/extensions/wallpaper@chromulet.github.io"
[ -f "$extension/extension.js" ] && [ -f "$extension/metadata.json" ] || fail "no GNOME Shell extension in the package"
[ "$(jq -r .uuid "$extension/metadata.json")" = "${extension##*/}" ] ||
  fail "the GNOME Shell extension's metadata names another UUID"
if grep -q "^export default class" "$extension/extension.js"; then form=module; else form=legacy; fi
versions=$(jq -r '."shell-version" | join(" ")' "$extension/metadata.json")
shell=$(gnome-shell --version 2>/dev/null | sed -n 's/^GNOME Shell \([0-9]*\).*/\1/p')
[ -z "$shell" ] || [[ " $versions " == *" $shell "* ]] ||
  fail "the GNOME Shell extension is for GNOME Shell $versions, not this release's $shell"
echo "chromulet-wallpaper's GNOME Shell extension, the $form form, for GNOME Shell $versions"

# Starts a program from the unpacked tree offscreen, waits until the settings
# file appears in the folder where it should work (proof that the options
# library was loaded and start-up ran), lets it run a second more, then ends
# it by its pid.
# Usage: run_until_settings_file FOLDER START_FOLDER HOME COMMAND...
run_until_settings_file() {
  local folder="$1" start="$2" home="$3" log="$work/run.log" pid i
  shift 3
  env -C "$start" -u LD_LIBRARY_PATH HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy "$@" >"$log" 2>&1 &
  pid=$!
  StartedPids+=("$pid")
  for i in $(seq 100); do
    [ -f "$folder/Chromulet.dat" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! kill -0 "$pid" 2>/dev/null; then
    cat "$log" >&2
    fail "$* ended early"
  fi
  sleep 1
  kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "$* ended early"; }
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  ! grep -q "error while loading shared libraries" "$log" || { cat "$log" >&2; fail "$* did not load its library"; }
  [ -f "$folder/Chromulet.dat" ] || { cat "$log" >&2; fail "no Chromulet.dat in $folder"; }
}

# From a terminal: the current folder.
mkdir -p "$work/terminal" "$work/home-terminal"
run_until_settings_file "$work/terminal" "$work/terminal" "$work/home-terminal" "$root/usr/bin/chromulet"
[ ! -e "$work/home-terminal/Pictures" ] || fail "chromulet from a terminal made a pictures folder"
echo "chromulet from a terminal keeps Chromulet.dat in the current folder"

# From the menu without a pictures folder of the user's own: ~/Pictures/Chromulet.
home="$work/home-plain"
mkdir -p "$home"
run_until_settings_file "$home/Pictures/Chromulet" / "$home" "$root/usr/libexec/chromulet/chromulet-launcher"
echo "the launcher starts chromulet in ~/Pictures/Chromulet"

# From the menu with the pictures folder named by xdg-user-dirs.
home="$work/home-xdg"
mkdir -p "$home/.config"
echo 'XDG_PICTURES_DIR="$HOME/Картинки"' >"$home/.config/user-dirs.dirs"
run_until_settings_file "$home/Картинки/Chromulet" / "$home" "$root/usr/libexec/chromulet/chromulet-launcher"
echo "the launcher starts chromulet in the pictures folder xdg-user-dir names"

echo "-- Install under another prefix, with DESTDIR"
DESTDIR="$work/destdir" cmake --install "$build" --prefix /opt/chromulet >/dev/null
staged="$work/destdir/opt/chromulet"
[ -x "$staged/bin/chromulet" ] && [ -x "$staged/bin/chromulet-render" ] || fail "programs missing under the prefix"
grep -qx "ExecStart=/opt/chromulet/bin/chromulet-wallpaper" "$staged/lib/systemd/user/chromulet-wallpaper.service" ||
  fail "the user unit's ExecStart does not follow the prefix"
[ -f "$staged/share/dbus-1/interfaces/io.github.chromulet.Wallpaper1.xml" ] ||
  fail "the D-Bus interface's description does not follow the prefix"
grep -qx "Exec=/opt/chromulet/libexec/chromulet/chromulet-launcher" "$staged/share/applications/$app_id.desktop" ||
  fail "the entry's Exec does not follow the prefix"
says "=> $staged/[^ ]*/chromulet/libChromuletOptions.so " env -u LD_LIBRARY_PATH ldd "$staged/bin/chromulet" ||
  fail "chromulet under the prefix does not find its private library there"

echo "-- lintian"
lintian --fail-on error --info "$deb"
echo "package checks passed"
