#!/usr/bin/env bash
# Start-up beside a bare Qt window (bench_okno_qt), whole process from start to exit once
# the window is shown, offscreen, in one run: with the host's own processes, then with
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
cp "$build/Database.7z" "$work/"
install -m 600 "$(dirname "$0")/../../data/ustawienia.ini" "$work/ustawienia.ini"
printf '7\r\n0.5.0\r\n' > "$work/wersja.dat"
cd "$work"
export QT_QPA_PLATFORM=offscreen VELKORD_MACHINE="$work/machine"
"$build/bench/app/bench_start" >/dev/null  # first run creates the machine

mediana() {  # median in ms of each command of a hyperfine JSON, one per line
  /usr/bin/python3 -c 'import json,sys
for w in json.load(open(sys.argv[1]))["results"]:
    t = sorted(w["times"]); print("%.1f" % (1000 * t[len(t) // 2]))' "$1"
}

porownaj() {
  hyperfine -N -w 3 -r "$runs" --export-json "$work/h.json" "$build/bench/app/bench_start" \
    "$build/bench/app/bench_okno_qt" >/dev/null
  mapfile -t m < <(mediana "$work/h.json")
  echo "$(ps -e --no-headers | wc -l) processes: Velkord ${m[0]} ms, bare Qt window ${m[1]} ms," \
    "ratio $(/usr/bin/python3 -c "print('%.2f' % (${m[0]} / ${m[1]}))")"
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
