#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: once as a debug build and
# once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
echo "== layers"
python3 scripts/check-layers.py
echo "== format"
bash scripts/check-format.sh
export QT_QPA_PLATFORM=offscreen
for preset in debug asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "== $preset tests"
  # CTEST_PARALLEL_LEVEL, when set, overrides the presets' number of test jobs.
  ctest --preset "$preset" ${CTEST_PARALLEL_LEVEL:+--parallel "$CTEST_PARALLEL_LEVEL"}
done
echo "== run command without a screen"
bash scripts/check-run.sh build/debug
echo "== clang-tidy"
bash scripts/tidy.sh build/debug 4
echo "== fuzz targets, 5 s each"
bash scripts/fuzz.sh 5 4
