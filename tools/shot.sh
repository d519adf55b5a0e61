#!/usr/bin/env bash
# Runs zoetra under a private virtual X server (Xvfb) for a few seconds and
# leaves a screenshot:
#   shot.sh BUILD_DIR OUT.png [ANIMATION]
# Without ANIMATION the usage box comes first; it is answered with Enter.
# The X server and the program are stopped again, also when a step fails.
set -euo pipefail
BUILD="$1"; OUT="$2"; shift 2
ZOETRA="$BUILD/app/zoetra"
# Debian's ImageMagick (another "import" may come first on PATH).
IMPORT=/usr/bin/import
[ -x "$IMPORT" ] || IMPORT=import

[ -x "$ZOETRA" ] || { echo "shot: $ZOETRA is not built" >&2; exit 1; }

XPID=""; APP=""
cleanup() {
  [ -n "$APP" ] && kill "$APP" 2>/dev/null || true
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
  [ -n "${DISPFILE:-}" ] && rm -f "$DISPFILE"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it once it is ready.
DISPFILE="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -br 3>"$DISPFILE" >/dev/null 2>&1 &
XPID=$!
for _ in $(seq 100); do [ -s "$DISPFILE" ] && break; sleep 0.1; done
[ -s "$DISPFILE" ] || { echo "shot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$DISPFILE")"
unset WAYLAND_DISPLAY
export ZOETRA_DISPLAY=sdl SDL_VIDEODRIVER=x11

# wait_window TITLE: waits up to 10 s for a visible window of that title.
wait_window() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && return 0
    kill -0 "$APP" 2>/dev/null || { echo "shot: zoetra ended early" >&2; return 1; }
    sleep 0.1
  done
  echo "shot: no window \"$1\" within 10 s" >&2
  return 1
}

"$ZOETRA" "$@" &
APP=$!
if [ $# -eq 0 ]; then
  wait_window "ZOETRA - 1.00"
  sleep 0.3
  xdotool key Return
fi
wait_window "ZYN - Animation Player"
sleep 2
"$IMPORT" -window root "$OUT"
echo "screenshot: $OUT"
