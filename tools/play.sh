#!/usr/bin/env bash
# Plays an animation with a built zoetra: play.sh BUILD_DIR [ANIMATION]
# Without a display it says so and points at the Xvfb route (tools/dev shot).
set -euo pipefail
BUILD="$1"; shift
ZOETRA="$BUILD/app/zoetra"
[ -x "$ZOETRA" ] || { echo "play: $ZOETRA is not built" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
zoetra: this machine has no display (neither DISPLAY nor WAYLAND_DISPLAY is set).
To see it work anyway, run it under a virtual X server and take a screenshot:
    tools/dev shot [ANIMATION]
which leaves the picture in build/zoetra-screenshot.png.
MSG
  exit 1
fi
exec "$ZOETRA" "$@"
