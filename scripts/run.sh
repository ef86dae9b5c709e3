#!/usr/bin/env bash
# Installs what is missing, builds, prepares the working folder build/work and starts Velkord.
# Without a screen (no DISPLAY) the program runs on a virtual X display (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

# The program works in its own folder, as it did beside its files on Windows.
work=build/work
mkdir -p "$work"
cp -f build/release/Database.7z "$work/Database.7z"
[ -f "$work/ustawienia.ini" ] || install -m 600 data/ustawienia.ini "$work/ustawienia.ini"
if [ -d data/Skins ]; then mkdir -p "$work/Skins" && cp -rn data/Skins/. "$work/Skins/"; fi
cp -f "data/docs/Whats new.txt" build/release/dokumentacja.pdf "$work/"

program="$PWD/build/release/app/shell/velkord"
cd "$work"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Velkord on a virtual X display (Xvfb); its window is not visible on this machine." >&2
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$program"
fi
exec "$program"
