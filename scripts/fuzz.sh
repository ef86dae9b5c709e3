#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (preset "fuzz", clang, ASan+UBSan) and runs each
# one for a fixed time, starting from its committed seeds in tests/fuzz/corpus/<target>/.
#   scripts/fuzz.sh            5 s per target (the test command's run)
#   scripts/fuzz.sh 600 4      a campaign: 10 minutes per target, 4 targets at a time
# VELKORD_FUZZ_POMIN lists targets left out, separated by blanks (default: none).
# Inputs found on the way go to a scratch folder; an input that breaks a target is kept in
# build/artifacts/fuzz/ and the script fails. Per target it prints executions and coverage.
set -euo pipefail
cd "$(dirname "$0")/.."

sekund=${1:-5}
naraz=${2:-1}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

bin=build/fuzz/tests/fuzz
artefakty=build/artifacts/fuzz
mkdir -p "$artefakty"
robocze=$(mktemp -d)
trap 'rm -rf "$robocze"' EXIT
# The file-based targets fsync each save: memory-backed folders keep them fast.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

uruchom() {
  local plik=$1 nazwa=${1##*/fuzz_}
  mkdir -p "$robocze/$nazwa"
  if "$plik" -max_total_time="$sekund" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$artefakty/$nazwa-" "$robocze/$nazwa" "tests/fuzz/corpus/$nazwa" \
       >"$robocze/$nazwa.log" 2>&1; then
    local wykonan pokrycie
    wykonan=$(sed -n 's/^stat::number_of_executed_units: *//p' "$robocze/$nazwa.log")
    pokrycie=$(grep -o 'cov: [0-9]*' "$robocze/$nazwa.log" | tail -1)
    printf '%-16s %10s executions  %s\n' "$nazwa" "$wykonan" "$pokrycie"
  else
    echo "== $nazwa FAILED"
    tail -40 "$robocze/$nazwa.log"
    return 1
  fi
}

pomin=" ${VELKORD_FUZZ_POMIN-} "
status=0
pids=()
for plik in "$bin"/fuzz_*; do
  if [[ "$pomin" == *" ${plik##*/fuzz_} "* ]]; then
    echo "${plik##*/fuzz_}: left out (VELKORD_FUZZ_POMIN)"
    continue
  fi
  uruchom "$plik" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$naraz" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
