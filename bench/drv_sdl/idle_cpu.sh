#!/usr/bin/env bash
# What zoetra costs while nothing moves, in a real window on an Xvfb of its
# own: the main animation paused by a click (at speed 1, a frame every 12 ms
# when it plays), and the usage box shown alone (no argument, before OK). For
# each: the CPU of the process and of its X server, and the process's
# wake-ups, over SECONDS.
#
#   bench/drv_sdl/idle_cpu.sh BUILD_DIR [SECONDS] [ROUNDS]
#
# BUILD_DIR is a (Release) build with zoetra and make_motion_fli; SECONDS
# defaults to 5, ROUNDS to 3. Exits 1 unless the process needs at most
# 0.2 ms of CPU a second and wakes at most once a second in either case.
set -euo pipefail

if [ $# -lt 1 ]; then
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"  # the comment at the top
  exit 2
fi
BUILD="$(cd "$1" && pwd)"
SECONDS_IDLE="${2:-5}"
ROUNDS="${3:-3}"

. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
zoetra="$(built "$BUILD" zoetra)"
maker="$(built "$BUILD" make_motion_fli)"
if [ -z "$zoetra" ] || [ -z "$maker" ]; then
  echo "idle_cpu: build zoetra and make_motion_fli in $BUILD first" >&2
  exit 1
fi
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "idle_cpu: $tool is not installed" >&2; exit 1; }
done

scratch
file="$work/motion.fli"
"$maker" "$file" 400 video >/dev/null
printf '\001\000' | dd of="$file" bs=1 seek=16 conv=notrunc status=none  # speed 1

# idle NAME ARGS...: starts zoetra with ARGS on a new Xvfb; for "paused" a
# click into the middle of the screen (the centred player) pauses it. Prints
# CPU ms a second of zoetra and of the server, and zoetra's wake-ups a second.
idle() {
  local name="$1"; shift
  start_xvfb "$work" || { echo "idle_cpu: Xvfb did not start" >&2; return 1; }
  local xvfb="$XVFB_PID" display="$XVFB_DISPLAY" app
  pids+=("$xvfb")
  DISPLAY="$display" SDL_VIDEODRIVER=x11 ZOETRA_DISPLAY=sdl "$zoetra" "$@" </dev/null >"$work/$name.log" 2>&1 &
  app=$!; pids+=("$app")
  sleep 1.5
  if [ "$name" = paused ]; then
    DISPLAY="$display" xdotool mousemove 640 512 click 1
    sleep 0.5
  fi
  local a0 x0 w0 a1 x1 w1
  read -r a0 x0 w0 < <(sample "$app" "$xvfb")
  sleep "$SECONDS_IDLE"
  read -r a1 x1 w1 < <(sample "$app" "$xvfb")
  kill -0 "$app" 2>/dev/null || { echo "idle_cpu: zoetra ended early:" >&2; cat "$work/$name.log" >&2; return 1; }
  kill "$app" "$xvfb" 2>/dev/null || true
  wait "$app" "$xvfb" 2>/dev/null || true
  calc "sprintf(\"%.3f %.3f %.1f\", $(( a1 - a0 )) / 1e6 / $SECONDS_IDLE, $(( x1 - x0 )) / 1e6 / $SECONDS_IDLE, $(( w1 - w0 )) / $SECONDS_IDLE)"
}

status=0
for what in paused usage; do
  printf '\n%s: %s s a round\n%-6s %14s %14s %10s\n' "$what" "$SECONDS_IDLE" round "zoetra ms/s" "X ms/s" "wake/s"
  cs=(); ws=()
  for r in $(seq "$ROUNDS"); do
    # In this shell, not a process substitution: the processes it starts
    # must reach pids, for scratch to end them whatever happens.
    if [ "$what" = paused ]; then
      idle paused "$file" >"$work/round"
    else
      idle usage >"$work/round"
    fi
    read -r a x w <"$work/round"
    cs+=("$a"); ws+=("$w")
    printf '%-6s %14s %14s %10s\n' "$r" "$a" "$x" "$w"
  done
  mc="$(printf '%s\n' "${cs[@]}" | median)"
  mw="$(printf '%s\n' "${ws[@]}" | median)"
  printf 'median: %.3f ms of CPU a second, %s wake-ups a second (goal: at most 0.2 ms and 1)\n' "$mc" "$mw"
  [ "$(calc "$mc <= 0.2 && $mw <= 1")" = 1 ] || status=1
done
exit "$status"
