#!/usr/bin/env bash
# Shared set-up for ./run and ./test: installs the Debian packages the build needs,
# on Debian 12 and 13 alike. Sourced, not run.

# One major version of LLVM on both releases (Debian 12's archive carries 19 beside
# its default 14; 13 has it as its default): the fuzz harnesses' clang and
# libFuzzer, and clang-format, whose house style differs between majors.
CHROMULET_LLVM=19
CHROMULET_CLANG=clang-$CHROMULET_LLVM
CHROMULET_CLANGXX=clang++-$CHROMULET_LLVM
CHROMULET_CLANG_FORMAT=clang-format-$CHROMULET_LLVM

CHROMULET_PACKAGES=(
  cmake make g++ pkg-config libspng-dev git
  qt6-base-dev qt6-translations-l10n libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev libhwy-dev
  clang-$CHROMULET_LLVM libclang-rt-$CHROMULET_LLVM-dev clang-format-$CHROMULET_LLVM
  xvfb xauth fonts-dejavu-core
  locales
  # Desktop scenarios: Xvfb with openbox driven by xdotool, read back with x11-utils and
  # imagemagick; a headless weston with Qt's wayland platform; strace; Qt's GTK theme.
  openbox xdotool x11-utils imagemagick strace weston qt6-wayland qt6-gtk-platformtheme
  # the installed form (scripts/check-package.sh): the package's tools and its checkers
  dpkg-dev desktop-file-utils appstream lintian man-db file xdg-user-dirs systemd
  # chromulet-saver: xcb (shared memory, XTEST for its tests) and XScreenSaver for its test
  libxcb1-dev libxcb-shm0-dev libxcb-xtest0-dev xscreensaver
  # X drawing (xdraw/: RandR) and chromulet-wallpaper's X tests: monitors made with xrandr,
  # the root window read back with xwd, the server's pixmaps counted by xrestop
  libxcb-randr0-dev x11-xserver-utils x11-apps xrestop
  # chromulet-wallpaper on Wayland: the client and server libraries, wayland-scanner and the
  # packaged protocols; its scenarios on a headless sway, read back with grim, sway's state
  # read with jq, a full-screen client from weston's demos, wayland-info to see what is offered,
  # swaylock to show a stable picture file on the locked screen
  libwayland-dev libwayland-bin wayland-protocols sway grim jq wayland-utils swaylock
  # chromulet-wallpaper on GNOME, Cinnamon and MATE: GIO, the desktops' schemas, and for its
  # tests a session bus of their own with the real dconf, read back with gsettings and dconf
  libglib2.0-dev libglib2.0-bin gsettings-desktop-schemas cinnamon-desktop-data mate-desktop-common
  dbus-daemon dconf-service dconf-gsettings-backend dconf-cli
)

# The desktops chromulet-wallpaper's tests run for real, installed without
# what they merely recommend (it would double the download).
CHROMULET_DESKTOP_PACKAGES=(
  # GNOME: a real GNOME Shell, headless, showing the pictures (read back with its own screenshots)
  gnome-shell
  # KDE Plasma: the real KWin (virtual outputs) and plasmashell with Qt's wayland platform,
  # Plasma's scripting driven by qdbus
  kwin-wayland plasma-desktop plasma-workspace qdbus-qt5 qtwayland5
  # XFCE: xfdesktop and xfconf on Xorg with the dummy driver (two RandR outputs)
  xfdesktop4 xfconf xserver-xorg-core xserver-xorg-video-dummy
)

# The Debian release this is (12, 13), from /etc/os-release.
chromulet_release() { (. /etc/os-release 2>/dev/null && echo "${VERSION_ID%%.*}"); }
# What one release has and the other has not: labwc, which the layer-shell leg
# also runs where Debian has it (13; 12 has none), with wlr-randr to set its
# outputs; and kscreen-doctor, which sets a scale on the KDE leg's nested
# KWin, in Plasma 5's package or 6's.
if [ "$(chromulet_release)" = 12 ]; then
  CHROMULET_DESKTOP_PACKAGES+=(libkf5screen-bin)
else
  CHROMULET_DESKTOP_PACKAGES+=(labwc wlr-randr libkscreen-bin)
fi

# The window tests run under each of these (and the C locale): the program's
# texts must stay Russian whatever the desktop's language is.
CHROMULET_LOCALES=(en_US.UTF-8 ru_RU.UTF-8)

chromulet_install_packages() {
  chromulet_install_missing "" "${CHROMULET_PACKAGES[@]}" &&
    chromulet_install_missing --no-install-recommends "${CHROMULET_DESKTOP_PACKAGES[@]}" &&
    chromulet_generate_locales
}

# chromulet_install_missing APT-OPTION PACKAGE...: installs those not installed yet.
chromulet_install_missing() {
  local option=$1 missing=() p
  shift
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y $option ${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $option "${missing[@]}" >/dev/null
}

# Compiles each locale of CHROMULET_LOCALES that the system does not have yet.
chromulet_generate_locales() {
  local have missing=() l
  have="$(locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]')"
  for l in "${CHROMULET_LOCALES[@]}"; do
    # locale -a names ru_RU.UTF-8 as ru_RU.utf8.
    if ! grep -qx "$(echo "${l/UTF-8/utf8}" | tr '[:upper:]' '[:lower:]')" <<<"$have"; then
      missing+=("$l")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing locales. Generate them with:" >&2
    for l in "${missing[@]}"; do echo "  sudo localedef -i ${l%%.*} -f UTF-8 $l" >&2; done
    return 1
  fi
  echo "Generating locales: ${missing[*]}"
  for l in "${missing[@]}"; do
    localedef -i "${l%%.*}" -f UTF-8 "$l" || return 1
  done
}

chromulet_jobs() { nproc 2>/dev/null || echo 2; }
