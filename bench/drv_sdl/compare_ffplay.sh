#!/usr/bin/env bash
# CPU of playing in a real window, side by side in one run: zoetra, ffplay and
# the floor (floor_player: the same decoder, one conversion into an X
# shared-memory image and one put a frame) on the same full-motion 320 x 200
# animation, each on an Xvfb of its own, the X server's CPU counted with the
# player's.
#
#   bench/drv_sdl/compare_ffplay.sh BUILD_DIR [SCALES] [SPEEDS] [SECONDS] [ROUNDS]
#
# BUILD_DIR is a (Release) build with zoetra, floor_player and make_motion_fli.
# SCALES (default "1 2") are zoetra's ZOETRA_SCALE and the floor's; ffplay's
# window is made as large (-x/-y). SPEEDS (default "5 1") are header speeds:
# 5 is 16 frames a second (zoetra every 62 ms; ffplay, counting 1/70 s a
# unit, every 71 ms), 1 is 80 (12 ms and 14 ms). Each round plays the three
# one after the other for SECONDS (default 8) after a second of start-up.
# Prints each round (CPU seconds of player + X server; the player's wake-ups
# a second), then the medians and ratios; exits 1 unless zoetra needs at most
# a tenth of ffplay's CPU at speeds up to 2 and a fifteenth above, and at
# most 1.5 times the floor's.
set -euo pipefail

if [ $# -lt 1 ]; then
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"  # the comment at the top
  exit 2
fi
BUILD="$(cd "$1" && pwd)"
SCALES="${2:-1 2}"
SPEEDS="${3:-5 1}"
SECONDS_PLAYED="${4:-8}"
ROUNDS="${5:-3}"

. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
zoetra="$(built "$BUILD" zoetra)"
floor="$(built "$BUILD" floor_player)"
maker="$(built "$BUILD" make_motion_fli)"
if [ -z "$zoetra" ] || [ -z "$floor" ] || [ -z "$maker" ]; then
  echo "compare_ffplay: build zoetra, floor_player and make_motion_fli in $BUILD first" >&2
  exit 1
fi
command -v ffplay >/dev/null || { echo "compare_ffplay: ffplay (package ffmpeg) is not installed" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "compare_ffplay: Xvfb is not installed" >&2; exit 1; }

scratch
"$maker" "$work/motion.fli" 400 video >/dev/null

# motion_file SPEED: the animation with that speed in its header (16 bits,
# little-endian, at offset 16).
motion_file() {
  local f="$work/motion-$1.fli"
  if [ ! -f "$f" ]; then
    cp "$work/motion.fli" "$f"
    printf "\\$(printf %03o $(( $1 & 255 )))\\$(printf %03o $(( $1 >> 8 & 255 )))" |
      dd of="$f" bs=1 seek=16 conv=notrunc status=none
  fi
  echo "$f"
}

# play NAME SCALE COMMAND...: runs COMMAND on a new Xvfb; prints the CPU
# seconds of player and server over the played seconds, and the player's
# wake-ups a second.
play() {
  local name="$1" scale="$2"; shift 2
  start_xvfb "$work" || { echo "compare_ffplay: Xvfb did not start" >&2; return 1; }
  local xvfb="$XVFB_PID" app
  pids+=("$xvfb")
  DISPLAY="$XVFB_DISPLAY" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ZOETRA_DISPLAY=sdl ZOETRA_SCALE="$scale" \
    "$@" </dev/null >"$work/$name.log" 2>&1 &
  app=$!; pids+=("$app")
  sleep 1
  local a0 x0 w0 a1 x1 w1
  read -r a0 x0 w0 < <(sample "$app" "$xvfb")
  sleep "$SECONDS_PLAYED"
  read -r a1 x1 w1 < <(sample "$app" "$xvfb")
  if ! kill -0 "$app" 2>/dev/null; then
    echo "compare_ffplay: $name ended early:" >&2
    cat "$work/$name.log" >&2
    return 1
  fi
  kill "$app" "$xvfb" 2>/dev/null || true
  wait "$app" "$xvfb" 2>/dev/null || true
  calc "sprintf(\"%.3f %.3f %.0f\", $(( a1 - a0 )) / 1e9, $(( x1 - x0 )) / 1e9, $(( w1 - w0 )) / $SECONDS_PLAYED)"
}

status=0
for scale in $SCALES; do
  cx=$(( 320 * scale )); cy=$(( 200 * scale ))
  for speed in $SPEEDS; do
    file="$(motion_file "$speed")"
    goal="$(calc "$speed <= 2 ? 0.1 : 1 / 15")"
    printf '\n400 frames of 320 x 200 (video), speed %s, scale %s, %s s of playing per round\n' "$speed" "$scale" \
      "$SECONDS_PLAYED"
    printf '%-6s %26s %26s %26s\n' round "zoetra s (app+X) wake/s" "ffplay s (app+X) wake/s" "floor s (app+X) wake/s"
    zs=(); fs=(); ls=()
    for r in $(seq "$ROUNDS"); do
      # In this shell, not a process substitution: the processes play starts
      # must reach pids, for scratch to end them whatever happens.
      play zoetra "$scale" "$zoetra" "$file" >"$work/round"
      read -r za zx zw <"$work/round"
      play ffplay "$scale" ffplay -hide_banner -loglevel error -an -loop 0 -x "$cx" -y "$cy" "$file" >"$work/round"
      read -r fa fx fw <"$work/round"
      play floor "$scale" "$floor" "$file" "$scale" >"$work/round"
      read -r la lx lw <"$work/round"
      zs+=("$(calc "$za + $zx")"); fs+=("$(calc "$fa + $fx")"); ls+=("$(calc "$la + $lx")")
      printf '%-6s %7.3f (%.3f+%.3f) %5s %7.3f (%.3f+%.3f) %5s %7.3f (%.3f+%.3f) %5s\n' "$r" \
        "${zs[-1]}" "$za" "$zx" "$zw" "${fs[-1]}" "$fa" "$fx" "$fw" "${ls[-1]}" "$la" "$lx" "$lw"
    done
    mz="$(printf '%s\n' "${zs[@]}" | median)"
    mf="$(printf '%s\n' "${fs[@]}" | median)"
    ml="$(printf '%s\n' "${ls[@]}" | median)"
    rf="$(calc "$mf > 0 ? $mz / $mf : 1")"
    rl="$(calc "$ml > 0 ? $mz / $ml : 9")"
    printf 'median: zoetra %.3f s, ffplay %.3f s, floor %.3f s; zoetra / ffplay %.3f (goal at most %.3f), ' \
      "$mz" "$mf" "$ml" "$rf" "$goal"
    printf 'zoetra / floor %.2f (goal at most 1.5)\n' "$rl"
    [ "$(calc "$rf <= $goal && $rl <= 1.5")" = 1 ] || status=1
  done
done
exit "$status"
