#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev                 # console (Qt 6 Widgets, offscreen platform included)
  qt6-translations-l10n                  # Qt's own texts in Russian (context menus)
  libgtest-dev libgmock-dev              # tests
  clang libclang-rt-14-dev               # libFuzzer targets
  clang-format clang-tidy                # style check (scripts/check-style.sh)
  fonts-liberation                       # metric-compatible sans for the forms
  xvfb xauth                             # screenshots and a display for headless runs
  xdotool                                # the load-test benchmark's operator on that display
  libx11-dev                             # the start-up benchmark watches that display for the window
  dpkg-dev file lintian desktop-file-utils man-db  # packaging checks
  bash-completion                        # the completion test of dln7w
  python3                                # the Windows build's Qt archive restore and its test
)

# Another apt run on a shared machine holds the package lock for a while: wait for it.
apt_wait=(-o DPkg::Lock::Timeout=900)

missing=()
for p in "${packages[@]}"; do
  [[ "$p" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo apt-get "${apt_wait[@]}" update -qq
    sudo DEBIAN_FRONTEND=noninteractive apt-get "${apt_wait[@]}" install -y -qq "${missing[@]}"
    exit 0
  fi
  echo "These Debian packages are missing and installing them needs root:" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
apt-get "${apt_wait[@]}" update -qq
DEBIAN_FRONTEND=noninteractive apt-get "${apt_wait[@]}" install -y -qq "${missing[@]}" >/dev/null
