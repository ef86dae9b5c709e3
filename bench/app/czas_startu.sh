#!/usr/bin/env bash
# Times Velkord's start-up: process start to the window shown, offscreen, over N runs.
#   bench/app/czas_startu.sh [build folder, default build/release] [runs, default 20]
set -euo pipefail
build=$(realpath "${1:-build/release}")
runs=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/Database.7z" "$work/"
install -m 600 "$(dirname "$0")/../../data/ustawienia.ini" "$work/ustawienia.ini"
printf '7\r\n0.5.0\r\n' > "$work/wersja.dat"
cd "$work"
export QT_QPA_PLATFORM=offscreen VELKORD_MACHINE="$work/machine" XDG_RUNTIME_DIR="$work/run"
install -d -m 700 "$work/run"
"$build/bench/app/bench_start" >/dev/null  # first run creates the machine
inner=() outer=()
for _ in $(seq "$runs"); do
  t0=$(date +%s%N)
  inner+=("$("$build/bench/app/bench_start")")
  t1=$(date +%s%N)
  outer+=("$(( (t1 - t0) / 100000 ))")
done
printf '%s\n' "${inner[@]}" | sort -n | awk '{a[NR]=$1} END {printf "main() to window shown: median %.1f ms, min %.1f ms\n", a[int((NR+1)/2)], a[1]}'
printf '%s\n' "${outer[@]}" | sort -n | awk '{a[NR]=$1/10} END {printf "whole process (start to exit): median %.1f ms, min %.1f ms\n", a[int((NR+1)/2)], a[1]}'
