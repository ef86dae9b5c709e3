#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over every project source of a build's
# compile_commands.json; any finding fails. Usage: scripts/tidy.sh [build dir] [jobs]
# The build dir (default build/debug) is configured and built first if need be: the sources
# include the headers uic and moc generate there.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${1:-build/debug}"
jobs="${2:-4}"

if [ ! -f "$build/compile_commands.json" ]; then
  cmake --preset "$(basename "$build")" >/dev/null
fi
cmake --build "$build"

# A copy of the database clang can read: without -fexec-charset=CP1250, which only gcc
# knows (tidy emits no code, so the literals' bytes do not matter), without generated
# sources, and with the build dir's include folders as system ones, so that findings in
# generated headers are not ours.
db="$(mktemp -d)"
trap 'rm -rf "$db"' EXIT
python3 - "$build/compile_commands.json" "$db/compile_commands.json" "$root" "$(cd "$build" && pwd)" <<'EOF'
import json, re, sys
src, dst, root, build = sys.argv[1:]
out = []
for e in json.load(open(src)):
    if not e["file"].startswith(root + "/") or e["file"].startswith(build + "/"):
        continue
    c = e["command"].replace(" -fexec-charset=CP1250", "")
    e["command"] = re.sub(r"-I(" + re.escape(build) + r"\S*)", r"-isystem \1", c)
    out.append(e)
json.dump(out, open(dst, "w"), indent=1)
EOF

# Only findings are shown: not each command, nor the counts of warnings left unreported.
run-clang-tidy-14 -clang-tidy-binary clang-tidy-14 -p "$db" -j "$jobs" -quiet 2>&1 |
  { grep -Ev '^(.\[[0-9;]*m)*(clang-tidy-14 |[0-9]+ warnings? generated\.$)' || true; }
echo "clang-tidy: no finding."
