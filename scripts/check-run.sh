#!/usr/bin/env bash
# Checks the run command's screen-less mode on a built tree, as a user without a screen meets
# it: scripts/run.sh starts Velkord on a virtual display, the printed web address serves the
# noVNC page, the printed VNC address greets with RFB, and a click and the Enter key sent
# through VNC reach the program (they close its first-run notice, which then writes
# wersja.dat). Then everything is stopped and must be gone.
#   bash scripts/check-run.sh [BUILD_DIR]   (default build/debug; nothing is built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/debug}

tmp=$(mktemp -d)
run=
sprzatnij() {
  if [ -n "$run" ]; then kill -TERM "$run" 2>/dev/null || true; wait "$run" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap sprzatnij EXIT
blad() {
  echo "check-run: $*" >&2
  sed 's/^/  run.sh: /' "$tmp/out" >&2 || true
  exit 1
}
port() { /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

: >"$tmp/out"
env -u DISPLAY -u WAYLAND_DISPLAY bash scripts/run.sh --no-build --build "$build" --work "$tmp/work" \
  --vnc-port "$(port)" --web-port "$(port)" >"$tmp/out" 2>&1 &
run=$!
for _ in $(seq 600); do
  grep -q 'vnc.html' "$tmp/out" && break
  kill -0 "$run" 2>/dev/null || blad "run.sh ended before printing the addresses"
  sleep 0.1
done
web=$(sed -n 's|^ *http://127\.0\.0\.1:\([0-9]*\)/vnc\.html.*|\1|p' "$tmp/out")
vnc=$(sed -n 's|^or with a VNC viewer: 127\.0\.0\.1:\([0-9]*\)$|\1|p' "$tmp/out")
[ -n "$web" ] && [ -n "$vnc" ] || blad "no web and VNC addresses printed"

/usr/bin/python3 - "$web" "$vnc" "$tmp/work/wersja.dat" <<'EOF' || blad "the window cannot be reached"
import os, socket, struct, sys, time, urllib.request

web, vnc, wersja = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
strona = urllib.request.urlopen(f"http://127.0.0.1:{web}/vnc.html", timeout=30).read()
assert b"noVNC" in strona, "vnc.html is not the noVNC page"

s = socket.create_connection(("127.0.0.1", vnc), timeout=30)
def czytaj(n):
    dane = b""
    while len(dane) < n:
        kawalek = s.recv(n - len(dane))
        assert kawalek, "VNC server closed the connection"
        dane += kawalek
    return dane
powitanie = czytaj(12)
assert powitanie.startswith(b"RFB 003."), f"no RFB greeting: {powitanie!r}"
s.sendall(b"RFB 003.008\n")
rodzaje = czytaj(czytaj(1)[0])
assert 1 in rodzaje, f"VNC asks for a password: {rodzaje!r}"
s.sendall(b"\x01")
assert czytaj(4) == b"\0\0\0\0", "VNC refused the connection"
s.sendall(b"\x01")  # shared
szer, wys = struct.unpack(">HH", czytaj(4))
czytaj(16)
czytaj(struct.unpack(">I", czytaj(4))[0])
# The first-run notice is centred on the screen: a click there, then Enter for its OK button.
# Sent again until the program answers, as its window may not be up yet.
koniec = time.monotonic() + 60
while not os.path.exists(wersja):
    assert time.monotonic() < koniec, "the program did not answer the click and Enter"
    for maska in (0, 1, 0):
        s.sendall(struct.pack(">BBHH", 5, maska, szer // 2, wys // 2))
    for wcisniety in (1, 0):
        s.sendall(struct.pack(">BBxxI", 4, wcisniety, 0xFF0D))
    time.sleep(1)
EOF

kill -TERM "$run"
status=0
wait "$run" || status=$?
run=
[ "$status" = 143 ] || blad "run.sh ended with $status instead of stopping on SIGTERM"
flock -n "$tmp/work/machine/Velkord.lock" true || blad "Velkord still runs after run.sh stopped"
for p in "$web" "$vnc"; do
  if (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then blad "port $p still open after run.sh stopped"; fi
done
echo "check-run: the window is shown at the printed addresses, a click reaches it, and everything stops"
