#!/usr/bin/env bash
# The format check of the test command: every C and C++ source as .clang-format writes it.
# Lists the files that differ and exits 1; `scripts/check-format.sh --fix` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files -co --exclude-standard '*.c' '*.cpp' '*.h')
else
  mapfile -t sources < <(find app bench net platform tests tools -name '*.c' -o -name '*.cpp' -o -name '*.h')
fi

if [ "${1:-}" = "--fix" ]; then
  clang-format-14 -i "${sources[@]}"
  exit 0
fi

mapfile -t differ < <(printf '%s\0' "${sources[@]}" | xargs -0 -r -P "$(nproc)" -n 16 sh -c \
  'for f; do [ ! -f "$f" ] || clang-format-14 "$f" | cmp -s - "$f" || echo "$f"; done' sh | sort)
if [ ${#differ[@]} -ne 0 ]; then
  echo "Format check failed: these files are not as .clang-format writes them" >&2
  echo "(see the change with 'clang-format-14 FILE | diff FILE -'; fix with scripts/check-format.sh --fix):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
echo "Format check: ${#sources[@]} files as .clang-format writes them."
