#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent; run as root (or with sudo available).
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  libsqlite3-dev sqlite3
  p7zip-full
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation fonts-dejavu-core
  xvfb xauth
  python3-aiosmtpd microsocks dante-server busybox libvterm-dev
  qt6-translations-l10n  # Qt's own boxes and dialogs in Polish
  x11-utils imagemagick  # window-system tests: the caption (xwininfo) and screenshots (import)
  xdg-utils x11vnc novnc websockify  # opening documents and links; the window in a browser without a screen
  clang-14 libclang-rt-14-dev libfuzzer-14-dev python3  # fuzz preset: libFuzzer targets, CP1250 launcher
  clang-tidy-14  # scripts/tidy.sh: the bugprone and performance checks of .clang-tidy
  clang-format-14  # scripts/check-format.sh: the style of .clang-format
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}" >&2
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
