#!/usr/bin/env bash
# zoetra in a real window against the floor (floor_player: the least a player
# can do), ffplay and mpv (--vo=x11), side by side in one run, each player on
# an Xvfb of its own, the rounds interleaved (zoetra, floor, ffplay, mpv, then
# again), medians of ROUNDS:
#
#  1. CPU of the player and of its own X server, on a full-motion 320 x 200
#     animation at 80 and at 16 frames a second (header speeds 1 and 5), at
#     scales 1 and 2, with zoetra's and the floor's wake-ups a frame.
#  2. System calls a frame of zoetra and of the floor at 80 frames a second
#     (strace over about 2 s of playing; the frames are the time traced over
#     the frame interval, which both keep exactly).
#  3. The time from the start of the process to the first picture of a file
#     on the screen, read from the X server's pixels by first_picture in the
#     same way for every player, and the CPU the player took by then.
#
#   bench/drv_sdl/compare_players.sh BUILD_DIR [SECONDS] [ROUNDS]
#
# BUILD_DIR is a (Release) build with zoetra, floor_player, first_picture and
# make_motion_fli. Each CPU round plays every player for SECONDS (default 3)
# after 0.7 s of start-up; ROUNDS defaults to 3. zoetra's and the floor's
# frames come every 12 ms (speed 1) and 62 ms (speed 5); ffplay and mpv count
# 1/70 s a unit of speed, every 14 ms and 71 ms. Prints each figure beside its
# aim; exits 1 when an aim is missed, 2 when something cannot run.
#
# With ZOETRA_BASELINE=FILE, FILE (another build of zoetra, say that of the
# commit before a change) plays in every round too, right after zoetra, and
# each figure gives zoetra / baseline as well.
set -euo pipefail

if [ $# -lt 1 ]; then
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"  # the comment at the top
  exit 2
fi
BUILD="$(cd "$1" && pwd)"
SECONDS_PLAYED="${2:-3}"
ROUNDS="${3:-3}"

. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
zoetra="$(built "$BUILD" zoetra)"
floor="$(built "$BUILD" floor_player)"
first="$(built "$BUILD" first_picture)"
maker="$(built "$BUILD" make_motion_fli)"
if [ -z "$zoetra" ] || [ -z "$floor" ] || [ -z "$first" ] || [ -z "$maker" ]; then
  echo "compare_players: build zoetra, floor_player, first_picture and make_motion_fli in $BUILD first" >&2
  exit 2
fi
for tool in Xvfb ffplay mpv strace; do
  command -v "$tool" >/dev/null || { echo "compare_players: $tool is not installed (tools/dev bench installs it)" >&2; exit 2; }
done

scratch
"$maker" "$work/motion.fli" 400 video >/dev/null
"$first" write "$work/first.fli"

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

# The frame interval zoetra and the floor keep: speed x 12.5 ms, truncated.
interval_ms() { calc "int($1 * 12.5)"; }

# player NAME SCALE FILE: the command line that plays FILE at SCALE.
player() {
  local scale="$2" file="$3"
  case "$1" in
    zoetra) echo "$zoetra $file" ;;
    baseline) echo "$baseline $file" ;;
    floor) echo "$floor $file $scale" ;;
    ffplay) echo "ffplay -hide_banner -loglevel error -an -loop 0 -x $(( 320 * scale )) -y $(( 200 * scale )) $file" ;;
    mpv) echo "mpv --no-config --vo=x11 --no-audio --no-terminal --loop-file=inf --window-scale=$scale $file" ;;
  esac
}
players=(zoetra floor ffplay mpv)
baseline="${ZOETRA_BASELINE:-}"
if [ -n "$baseline" ]; then
  [ -x "$baseline" ] || { echo "compare_players: ZOETRA_BASELINE=$baseline is not a program" >&2; exit 2; }
  baseline="$(cd "$(dirname "$baseline")" && pwd)/$(basename "$baseline")"
  players=(zoetra baseline floor ffplay mpv)
fi

# on_xvfb SIZE COMMAND...: runs COMMAND in the background on a new Xvfb of
# SIZE; sets XVFB_PID, XVFB_DISPLAY and APP_PID.
on_xvfb() {
  local size="$1"; shift
  start_xvfb "$work" "$size" || { echo "compare_players: Xvfb did not start" >&2; return 1; }
  pids+=("$XVFB_PID")
  DISPLAY="$XVFB_DISPLAY" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ZOETRA_DISPLAY=sdl ZOETRA_SCALE="$scale" \
    "$@" </dev/null >"$work/app.log" 2>&1 &
  APP_PID=$!; pids+=("$APP_PID")
}

# stop_both: ends the player and its server.
stop_both() {
  kill "$APP_PID" "$XVFB_PID" 2>/dev/null || true
  wait "$APP_PID" "$XVFB_PID" 2>/dev/null || true
}

# play NAME SCALE FILE: prints the CPU seconds of player and server over the
# played seconds, and the player's wake-ups a second.
play() {
  local name="$1" scale="$2" a0 x0 w0 a1 x1 w1
  # shellcheck disable=SC2046
  on_xvfb 1280x1024 $(player "$name" "$scale" "$3") || return 1
  sleep 0.7
  read -r a0 x0 w0 < <(sample "$APP_PID" "$XVFB_PID")
  sleep "$SECONDS_PLAYED"
  read -r a1 x1 w1 < <(sample "$APP_PID" "$XVFB_PID")
  if ! kill -0 "$APP_PID" 2>/dev/null; then
    echo "compare_players: $name ended early:" >&2
    cat "$work/app.log" >&2
    return 1
  fi
  stop_both
  calc "sprintf(\"%.3f %.3f %.0f\", $(( a1 - a0 )) / 1e9, $(( x1 - x0 )) / 1e9, $(( w1 - w0 )) / $SECONDS_PLAYED)"
}

# syscalls NAME SCALE FILE INTERVAL_MS: system calls a frame of the player,
# traced over about 2 s of playing (all its threads).
syscalls() {
  local name="$1" scale="$2"
  # shellcheck disable=SC2046
  on_xvfb 1280x1024 $(player "$name" "$scale" "$3") || return 1
  sleep 0.7
  timeout -s INT 2 strace -f -ttt -p "$APP_PID" -o "$work/strace.txt" 2>/dev/null || true
  stop_both
  # Every call is one line, or two (unfinished, then resumed): the resumed
  # halves and the signals are not calls.
  awk -v ms="$4" '$2 ~ /^[0-9.]+$/ { if (!t0) t0 = $2; t1 = $2 }
    /resumed>/ || /^[0-9]+ +[0-9.]+ (---|\+\+\+)/ { next } { n++ }
    END { f = (t1 - t0) * 1000 / ms; printf "%.1f\n", (f > 0 ? n / f : 0) }' "$work/strace.txt"
}

status=0
aim() { [ "$(calc "$1")" = 1 ] || status=1; }

echo "1. CPU of playing: player + its X server, over $SECONDS_PLAYED s a round"
for scale in 1 2; do
  for speed in 1 5; do
    file="$(motion_file "$speed")"
    ms="$(interval_ms "$speed")"
    fps="$(calc "1000 / $ms")"
    goal_ff="$(calc "$speed <= 2 ? 0.1 : 1 / 15")"
    printf '\nspeed %s (zoetra and the floor %.1f frames a second), scale %s\n' "$speed" "$fps" "$scale"
    printf '%-6s' round
    for p in "${players[@]}"; do printf ' %27s' "$p s (app+X) wake/s"; done
    printf '\n'
    declare -A cpu=() wake=()
    for r in $(seq "$ROUNDS"); do
      printf '%-6s' "$r"
      for p in "${players[@]}"; do
        # In this shell, not a process substitution: the processes play starts
        # must reach pids, for scratch to end them whatever happens.
        play "$p" "$scale" "$file" >"$work/round" || exit 2
        read -r a x w <"$work/round"
        cpu[$p]+="$(calc "$a + $x") "; wake[$p]+="$w "
        printf ' %7.3f (%.3f+%.3f) %5s' "$(calc "$a + $x")" "$a" "$x" "$w"
      done
      printf '\n'
    done
    declare -A med=()
    for p in "${players[@]}"; do
      # shellcheck disable=SC2086
      med[$p]="$(median ${cpu[$p]})"
    done
    printf 'median CPU s: zoetra %.3f, floor %.3f, ffplay %.3f, mpv %.3f\n' \
      "${med[zoetra]}" "${med[floor]}" "${med[ffplay]}" "${med[mpv]}"
    rl="$(calc "${med[floor]} > 0 ? ${med[zoetra]} / ${med[floor]} : 99")"
    rf="$(calc "${med[ffplay]} > 0 ? ${med[zoetra]} / ${med[ffplay]} : 1")"
    rm="$(calc "${med[mpv]} > 0 ? ${med[zoetra]} / ${med[mpv]} : 1")"
    lf="$(calc "${med[ffplay]} > 0 ? ${med[floor]} / ${med[ffplay]} : 1")"
    # shellcheck disable=SC2086
    zw="$(calc "$(median ${wake[zoetra]}) / $fps")"
    # shellcheck disable=SC2086
    lw="$(calc "$(median ${wake[floor]}) / $fps")"
    printf 'scale %s speed %s: zoetra / floor %.2f (goal: at most 1.2)\n' "$scale" "$speed" "$rl"
    printf 'scale %s speed %s: zoetra / ffplay %.3f (goal: at most %.3f); floor / ffplay %.3f, zoetra / mpv %.3f\n' \
      "$scale" "$speed" "$rf" "$goal_ff" "$lf" "$rm"
    printf 'scale %s speed %s: zoetra wake-ups a frame %.2f (goal: at most 1); floor %.2f\n' \
      "$scale" "$speed" "$zw" "$lw"
    if [ -n "$baseline" ]; then
      # shellcheck disable=SC2086
      printf 'scale %s speed %s: zoetra / baseline %.2f; baseline / floor %.2f, its wake-ups a frame %.2f\n' \
        "$scale" "$speed" "$(calc "${med[baseline]} > 0 ? ${med[zoetra]} / ${med[baseline]} : 99")" \
        "$(calc "${med[floor]} > 0 ? ${med[baseline]} / ${med[floor]} : 99")" \
        "$(calc "$(median ${wake[baseline]}) / $fps")"
    fi
    aim "$rl <= 1.2 && $rf <= $goal_ff && $zw <= 1.05"
    unset cpu wake med
  done
done

echo
echo "2. System calls a frame, speed 1 ($(interval_ms 1) ms a frame), traced over 2 s"
for scale in 1 2; do
  file="$(motion_file 1)"
  zc="$(syscalls zoetra "$scale" "$file" "$(interval_ms 1)")" || exit 2
  lc="$(syscalls floor "$scale" "$file" "$(interval_ms 1)")" || exit 2
  printf 'scale %s: zoetra system calls a frame %s (goal: at most 9); floor %s' "$scale" "$zc" "$lc"
  [ -z "$baseline" ] || printf '; baseline %s' "$(syscalls baseline "$scale" "$file" "$(interval_ms 1)")"
  printf '\n'
  aim "$zc <= 9"
done

echo
echo "3. Start to the first picture of a file: wall ms / CPU ms of the player by then (first_picture: the"
echo "   server's pixels polled every 0.5 ms, from a new Xvfb each time)"
printf '%-6s' round
for p in "${players[@]}"; do printf ' %13s' "$p"; done
printf '\n'
declare -A first_ms=() first_cpu=()
scale=1
for r in $(seq $(( ROUNDS < 5 ? 5 : ROUNDS ))); do
  printf '%-6s' "$r"
  for p in "${players[@]}"; do
    start_xvfb "$work" 640x480 || { echo "compare_players: Xvfb did not start" >&2; exit 2; }
    pids+=("$XVFB_PID")
    # shellcheck disable=SC2046
    t="$(DISPLAY="$XVFB_DISPLAY" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ZOETRA_DISPLAY=sdl ZOETRA_SCALE=1 \
      "$first" time $(player "$p" 1 "$work/first.fli") </dev/null 2>"$work/app.log")" || {
      echo "compare_players: $p showed no picture:" >&2; cat "$work/app.log" >&2; exit 2; }
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    first_ms[$p]+="${t%% *} "; first_cpu[$p]+="${t##* } "
    printf ' %13s' "${t/ //}"
  done
  printf '\n'
done
# shellcheck disable=SC2086
printf 'median ms: zoetra %s, floor %s, ffplay %s, mpv %s; CPU ms: zoetra %s, floor %s, ffplay %s, mpv %s\n' \
  "$(median ${first_ms[zoetra]})" "$(median ${first_ms[floor]})" "$(median ${first_ms[ffplay]})" \
  "$(median ${first_ms[mpv]})" "$(median ${first_cpu[zoetra]})" "$(median ${first_cpu[floor]})" \
  "$(median ${first_cpu[ffplay]})" "$(median ${first_cpu[mpv]})"
# shellcheck disable=SC2086
zf="$(median ${first_ms[zoetra]})"
printf 'zoetra start to first picture %s ms (goal: at most 20)' "$zf"
# shellcheck disable=SC2086
[ -z "$baseline" ] || printf '; baseline %s ms, CPU ms %s' "$(median ${first_ms[baseline]})" "$(median ${first_cpu[baseline]})"
printf '\n'
aim "$zf <= 20"
exit "$status"
