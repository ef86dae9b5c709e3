#!/usr/bin/env bash
# Installs what is missing, builds what running needs, prepares the working folder and starts
# Velkord. Without a screen (neither DISPLAY nor WAYLAND_DISPLAY) the program runs on a virtual
# X display (Xvfb) that is shown through a VNC server (x11vnc) and the noVNC web client
# (websockify), both on 127.0.0.1 only; the script prints their addresses, stays in the
# foreground, and stops everything it started when the program ends or on Ctrl-C.
#
#   bash scripts/run.sh [--no-build] [--build DIR] [--work DIR] [--vnc-port N] [--web-port N]
#     --no-build    use the build tree as it is: nothing is installed or built
#     --build DIR   the build tree (default build/release, made by the release preset)
#     --work DIR    the working folder (default build/work)
#     --vnc-port N  first VNC port tried (default 5900); the first free one from N is taken
#     --web-port N  first web port tried (default 6080); likewise
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release work=build/work vnc_port=5900 web_port=6080 budowanie=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) budowanie=0 ;;
    --build) build=$2; shift ;;
    --work) work=$2; shift ;;
    --vnc-port) vnc_port=$2; shift ;;
    --web-port) web_port=$2; shift ;;
    -h|--help) sed -n '8,13p' "$0"; exit 0 ;;
    *) sed -n '8,13p' "$0" >&2; exit 2 ;;
  esac
  shift
done

if [ "$budowanie" = 1 ]; then
  bash scripts/install-deps.sh
  [ "$build" != build/release ] || cmake --preset release >/dev/null
  # Only what running needs: the program (it brings the knowledge base) and the documents.
  cmake --build "$build" --target velkord velkord_docs --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
fi

# The program works in its own folder, as it did beside its files on Windows.
mkdir -p "$work"
cp -f "$build/Database.7z" "$work/Database.7z"
[ -f "$work/ustawienia.ini" ] || install -m 600 data/ustawienia.ini "$work/ustawienia.ini"
if [ -d data/Skins ]; then mkdir -p "$work/Skins" && cp -rn data/Skins/. "$work/Skins/"; fi
cp -f "data/docs/Whats new.txt" "$build/dokumentacja.pdf" "$work/"

program="$(cd "$build" && pwd)/app/shell/velkord"
cd "$work"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

# ---- No screen: a virtual display, seen through VNC and a browser.

pomocnicze=$(mktemp -d)
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$pomocnicze}"
grupy=()  # each helper runs in a process group of its own, ended as a whole
zatrzymaj() {
  trap - EXIT INT TERM HUP
  local g
  for g in "${grupy[@]}"; do kill -TERM -- "-$g" 2>/dev/null || true; done
  for g in "${grupy[@]}"; do
    for _ in $(seq 50); do kill -0 -- "-$g" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$g" 2>/dev/null || true
  done
  rm -rf "$pomocnicze"
}
trap zatrzymaj EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# Started through setsid, a background child of this script leads its own process group.
wtle() { setsid "$@" & grupy+=("$!"); }

# Waits (bounded) until the command succeeds; fails when process $1 has ended meanwhile.
czekaj() {
  local pid=$1; shift
  for _ in $(seq 300); do
    "$@" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
wolny() { /usr/bin/python3 -c 'import socket,sys; socket.socket().bind(("127.0.0.1", int(sys.argv[1])))' "$1"; }
slucha() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# The display's cookie keeps other users of this machine off the display.
export XAUTHORITY="$pomocnicze/Xauthority"
ciasteczko=$(mcookie)
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$ciasteczko"
wtle Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -auth "$XAUTHORITY" 3>"$pomocnicze/display" \
  >"$pomocnicze/Xvfb.log" 2>&1
czekaj "${grupy[-1]}" grep -q '^[0-9]' "$pomocnicze/display" || { cat "$pomocnicze/Xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$pomocnicze/display")"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$ciasteczko"

wtle x11vnc -display "$DISPLAY" -localhost -autoport "$vnc_port" -forever -shared -nopw -quiet \
  >"$pomocnicze/x11vnc.out" 2>"$pomocnicze/x11vnc.log"
czekaj "${grupy[-1]}" grep -q '^PORT=' "$pomocnicze/x11vnc.out" || { cat "$pomocnicze/x11vnc.log" >&2; exit 1; }
vnc_port=$(sed -n 's/^PORT=//p' "$pomocnicze/x11vnc.out" | head -n1)

for _ in $(seq 100); do wolny "$web_port" 2>/dev/null && break; web_port=$((web_port + 1)); done
wtle websockify --web /usr/share/novnc "127.0.0.1:$web_port" "127.0.0.1:$vnc_port" >"$pomocnicze/websockify.log" 2>&1
czekaj "${grupy[-1]}" slucha "$web_port" || { cat "$pomocnicze/websockify.log" >&2; exit 1; }

wtle env QT_QPA_PLATFORM=xcb "$program"
velkord=${grupy[-1]}
cat <<EOF
No screen here: Velkord runs on a virtual display ($DISPLAY). Open it in a browser:
  http://127.0.0.1:$web_port/vnc.html?autoconnect=true
or with a VNC viewer: 127.0.0.1:$vnc_port
Both listen on this machine only (from another one: ssh -L $web_port:127.0.0.1:$web_port this-machine).
Ctrl-C, or closing Velkord, stops it all.
EOF
status=0
wait "$velkord" || status=$?
exit "$status"
