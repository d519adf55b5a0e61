#!/usr/bin/env bash
# CPU of playing in a real window, side by side: zoetra against ffplay on the
# same full-motion 320 x 200 animation, each in its own Xvfb, the X server's
# CPU counted with the player's.
#
#   bench/drv_sdl/compare_ffplay.sh BUILD_DIR [SCALE] [SPEED] [SECONDS] [ROUNDS]
#
# BUILD_DIR is a (Release) build with zoetra and make_motion_fli. SCALE
# (default 1) is zoetra's ZOETRA_SCALE; ffplay's window is made as large
# (-x/-y). SPEED is the file header's speed (default 5: zoetra shows a frame
# every 62 ms, ffplay, counting 1/70 s a unit, every 71 ms; 1 gives 12 ms
# and 14 ms). Each round plays both one after the other for SECONDS (default
# 8) after a second of start-up; the CPU counted is that of every thread of
# the player and of its X server over the SECONDS. Prints each round and
# the medians; exits 1 if zoetra costs more than a tenth of ffplay.
set -euo pipefail

if [ $# -lt 1 ]; then
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
BUILD="$(cd "$1" && pwd)"
SCALE="${2:-1}"
SPEED="${3:-5}"
SECONDS_PLAYED="${4:-8}"
ROUNDS="${5:-3}"

. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
zoetra="$(built "$BUILD" zoetra)"
maker="$(built "$BUILD" make_motion_fli)"
if [ -z "$zoetra" ] || [ -z "$maker" ]; then
  echo "compare_ffplay: build zoetra and make_motion_fli in $BUILD first" >&2
  exit 1
fi
command -v ffplay >/dev/null || { echo "compare_ffplay: ffplay (package ffmpeg) is not installed" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "compare_ffplay: Xvfb is not installed" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
file="$work/motion.fli"
"$maker" "$file" 400 video
# The header's speed: 16 bits, little-endian, at offset 16.
printf "\\$(printf %03o $(( SPEED & 255 )))\\$(printf %03o $(( SPEED >> 8 & 255 )))" |
  dd of="$file" bs=1 seek=16 conv=notrunc status=none

# Nanoseconds on a CPU of every thread of a process (0 once it has gone).
cpu_ns() {
  local sum=0 t run
  for t in /proc/"$1"/task/*/schedstat; do
    read -r run _ < "$t" 2>/dev/null || continue
    sum=$(( sum + run ))
  done
  echo "$sum"
}

# play NAME COMMAND...: runs COMMAND on a new Xvfb; prints the CPU seconds
# of player and server over the played seconds.
play() {
  local name="$1"; shift
  local fifo="$work/displayfd" display xvfb app
  rm -f "$fifo"; mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -br -noreset 3>"$fifo" >/dev/null 2>&1 &
  xvfb=$!; pids+=("$xvfb")
  read -r -t 20 display < "$fifo" || { echo "compare_ffplay: Xvfb did not start" >&2; return 1; }
  DISPLAY=":$display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ZOETRA_DISPLAY=sdl ZOETRA_SCALE="$SCALE" \
    "$@" </dev/null >"$work/$name.log" 2>&1 &
  app=$!; pids+=("$app")
  sleep 1
  local a0 x0 a1 x1
  a0="$(cpu_ns "$app")"; x0="$(cpu_ns "$xvfb")"
  sleep "$SECONDS_PLAYED"
  a1="$(cpu_ns "$app")"; x1="$(cpu_ns "$xvfb")"
  if ! kill -0 "$app" 2>/dev/null; then
    echo "compare_ffplay: $name ended early:" >&2
    cat "$work/$name.log" >&2
    return 1
  fi
  kill "$app" "$xvfb" 2>/dev/null || true
  wait "$app" "$xvfb" 2>/dev/null || true
  awk -v a=$(( a1 - a0 )) -v x=$(( x1 - x0 )) 'BEGIN { printf "%.3f %.3f\n", a / 1e9, x / 1e9 }'
}

cx=$(( 320 * SCALE ))
cy=$(( 200 * SCALE ))
printf 'file: 400 frames of 320 x 200 (video), speed %s, scale %s, %s s of playing per round\n' "$SPEED" "$SCALE" \
  "$SECONDS_PLAYED"
printf '%-6s %22s %22s %8s\n' round "zoetra (app + X) s" "ffplay (app + X) s" ratio
zs=()
fs=()
for r in $(seq "$ROUNDS"); do
  read -r za zx < <(play zoetra "$zoetra" "$file")
  read -r fa fx < <(play ffplay ffplay -hide_banner -loglevel error -an -loop 0 -x "$cx" -y "$cy" "$file")
  z="$(awk -v a="$za" -v x="$zx" 'BEGIN { print a + x }')"
  f="$(awk -v a="$fa" -v x="$fx" 'BEGIN { print a + x }')"
  zs+=("$z"); fs+=("$f")
  printf '%-6s %8.3f (%.3f + %.3f) %8.3f (%.3f + %.3f) %8.3f\n' "$r" "$z" "$za" "$zx" "$f" "$fa" "$fx" \
    "$(awk -v z="$z" -v f="$f" 'BEGIN { print (f > 0 ? z / f : 0) }')"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
mz="$(median "${zs[@]}")"
mf="$(median "${fs[@]}")"
ratio="$(awk -v z="$mz" -v f="$mf" 'BEGIN { print (f > 0 ? z / f : 1) }')"
printf 'median: zoetra %.3f s, ffplay %.3f s, zoetra / ffplay %.3f (goal: at most 0.1)\n' "$mz" "$mf" "$ratio"
[ "$(awk -v r="$ratio" 'BEGIN { print (r <= 0.1) }')" = 1 ]
