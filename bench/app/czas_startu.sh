#!/usr/bin/env bash
# Times Velkord's start-up: process start to the window shown, offscreen, over N runs.
#   bench/app/czas_startu.sh [build folder, default build/release] [runs, default 20]
set -euo pipefail
build=$(realpath "${1:-build/release}")
runs=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/przygotuj_folder.sh"
przygotuj_folder "$build" "$work"
inner=() outer=()
for _ in $(seq "$runs"); do
  t0=$(date +%s%N)
  inner+=("$("$build/bench/app/bench_start")")
  t1=$(date +%s%N)
  outer+=("$(( (t1 - t0) / 100000 ))")
done
printf '%s\n' "${inner[@]}" | sort -n | awk '{a[NR]=$1} END {printf "main() to window shown: median %.1f ms, min %.1f ms\n", a[int((NR+1)/2)], a[1]}'
printf '%s\n' "${outer[@]}" | sort -n | awk '{a[NR]=$1/10} END {printf "whole process (start to exit): median %.1f ms, min %.1f ms\n", a[int((NR+1)/2)], a[1]}'
