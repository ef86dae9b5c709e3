#!/bin/sh
# Redraws data/Skins/Standart.ini and its bitmaps. Usage: tools/skins/generuj.sh
set -eu
tu=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$tu/../.." && pwd)
budowa=$(mktemp -d)
trap 'rm -rf "$budowa"' EXIT
cmake -S "$tu" -B "$budowa" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$budowa" >/dev/null
QT_QPA_PLATFORM=offscreen "$budowa/rysuj_skorke" "$repo/data/Skins"
echo "data/Skins redrawn"
