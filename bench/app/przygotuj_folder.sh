# Sourced by the start-up benches: prepares the working folder $2 for the build $1 (the
# knowledge base, the settings, a wersja.dat that asks nothing), enters it, sets the
# environment and makes the machine with one first run.
przygotuj_folder() {
  local build=$1 work=$2
  cp "$build/Database.7z" "$work/"
  install -m 600 "$(dirname "${BASH_SOURCE[0]}")/../../data/ustawienia.ini" "$work/ustawienia.ini"
  printf '7\r\n0.5.0\r\n' > "$work/wersja.dat"
  cd "$work"
  export QT_QPA_PLATFORM=offscreen VELKORD_MACHINE="$work/machine" XDG_RUNTIME_DIR="$work/run"
  install -d -m 700 "$work/run"
  "$build/bench/app/bench_start" >/dev/null  # first run creates the machine
}
