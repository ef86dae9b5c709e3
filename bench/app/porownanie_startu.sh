#!/usr/bin/env bash
# Start-up beside a bare Qt window (bench_okno_qt), whole process from the spawn to the window
# shown (and, for comparison, to the exit that follows), offscreen, the two run alternately in
# one run: with the host's own processes, then with
# extra processes started here (and ended by their pids). Then the processes page filled
# with those processes against ps, and the idle window's processor time.
#   bench/app/porownanie_startu.sh [build folder, default build/release] [runs, default 15] [extra processes, default "1500 3000"]
set -euo pipefail
build=$(realpath "${1:-build/release}")
runs=${2:-15}
read -r -a dodatkowe <<< "${3:-1500 3000}"
work=$(mktemp -d)
pids=()
sprzatnij() {
  if ((${#pids[@]})); then kill "${pids[@]}" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap sprzatnij EXIT
source "$(dirname "$0")/przygotuj_folder.sh"
przygotuj_folder "$build" "$work"

mediana() {  # median in ms of each command of a hyperfine JSON, one per line
  /usr/bin/python3 -c 'import json,sys
for w in json.load(open(sys.argv[1]))["results"]:
    t = sorted(w["times"]); print("%.1f" % (1000 * t[len(t) // 2]))' "$1"
}

porownaj() {
  echo "$(ps -e --no-headers | wc -l) processes:"
  "$build/bench/app/bench_porownanie" "$runs" "$build/bench/app/bench_start" "$build/bench/app/bench_okno_qt" |
    sed "s|$build/bench/app/||; s|^|  |"
}

porownaj
for n in "${dodatkowe[@]}"; do
  while ((${#pids[@]} < n)); do
    sleep 3600 &
    pids+=($!)
  done
  porownaj
done

read -r strona wiersze < <("$build/bench/app/bench_procesy" "$runs")
hyperfine -N -w 3 -r "$runs" --export-json "$work/h.json" "ps -eo pid,ppid,ni,lstart,exe,comm" >/dev/null
ps_ms=$(mediana "$work/h.json")
echo "processes page ($wiersze rows): refresh $strona ms, ps -eo pid,ppid,ni,lstart,exe,comm $ps_ms ms," \
  "ratio $(/usr/bin/python3 -c "print('%.2f' % ($strona / $ps_ms))")"

if ((${#pids[@]})); then kill "${pids[@]}" 2>/dev/null || true; fi
pids=()
"$build/bench/app/bench_start" --bezczynnie 5 | tail -1
