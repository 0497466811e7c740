#!/usr/bin/env bash
# Shared set-up for ./run and ./test: installs the Debian packages the build needs.
# Sourced, not run.

CHROMULET_PACKAGES=(
  cmake make g++ pkg-config
  qt6-base-dev qt6-translations-l10n libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev libhwy-dev
  clang libclang-rt-14-dev clang-format
  xvfb xauth fonts-dejavu-core
  libxcb1-dev libxcb-shm0-dev libxcb-xtest0-dev xscreensaver
)

chromulet_install_packages() {
  local missing=()
  local p
  for p in "${CHROMULET_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

chromulet_jobs() { nproc 2>/dev/null || echo 2; }
