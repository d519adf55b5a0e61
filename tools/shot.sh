#!/usr/bin/env bash
# Runs zoetra under Xvfb for a few seconds and leaves a screenshot:
#   shot.sh BUILD_DIR OUT.png [ANIMATION]
# Without ANIMATION the usage box comes first; it is answered with Enter.
set -euo pipefail
BUILD="$1"; OUT="$2"; shift 2
ZOETRA="$BUILD/app/zoetra"

for n in $(seq 91 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DISP=":$n"; break; }
done
Xvfb "$DISP" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
trap 'kill "$APP" 2>/dev/null || true; kill "$XPID" 2>/dev/null || true' EXIT
export DISPLAY="$DISP"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

"$ZOETRA" "$@" &
APP=$!
if [ $# -eq 0 ]; then
  # the usage box: wait for it, then press Enter
  for _ in $(seq 50); do xdotool search --name "ZOETRA - 1.00" >/dev/null 2>&1 && break; sleep 0.1; done
  sleep 0.3
  xdotool key Return
fi
for _ in $(seq 50); do xdotool search --name "ZYN - Animation Player" >/dev/null 2>&1 && break; sleep 0.1; done
sleep 2
import -window root "$OUT"
echo "screenshot: $OUT"
