#!/usr/bin/env bash
# Decoding speed side by side: flicdump --null against ffmpeg's FLIC decoder,
# whole processes, on four full-motion 320 x 200 animations made for the run:
#   packets  4000 frames of about 3,000 short packets each (4 to 5 bytes)
#   video    2000 frames in which every pixel of nine lines in ten changes
#            (long literal packets), a palette change every eighth frame
#   brun     2000 frames each stored whole as one FLI_BRUN chunk
#   close    2000 frames of 64 two-byte packets a line, starts 5 pixels apart
#
#   bench/decode/compare_ffmpeg.sh BUILD_DIR [ROUNDS]
#
# BUILD_DIR is a (Release) build with flicdump and make_motion_fli; ROUNDS the
# number of alternating timed runs of each program per file (default 9; the
# medians count). Prints frames per second for both and their ratio per kind,
# and the floor under flicdump's time: its start-up (one frame) and reading
# the file in 32 KiB blocks. Exits 1 unless flicdump is at least 3.5 times as
# fast on packets, 8 times on video and 3 times on brun and close.
set -euo pipefail

if [ $# -lt 1 ]; then
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"  # the comment at the top
  exit 2
fi
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-9}"

. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
flicdump="$(built "$BUILD" flicdump)"
maker="$(built "$BUILD" make_motion_fli)"
if [ -z "$flicdump" ] || [ -z "$maker" ]; then
  echo "compare_ffmpeg: build flicdump and make_motion_fli in $BUILD first" >&2
  exit 1
fi
command -v ffmpeg >/dev/null || { echo "compare_ffmpeg: ffmpeg is not installed" >&2; exit 1; }

scratch

# timed FILE COMMAND...: appends the command's wall time to FILE
timed() {
  local out="$1" t0 t1
  shift
  t0="$(now)"; "$@"; t1="$(now)"
  calc "$t1 - $t0" >>"$out"
}

# compare KIND FRAMES GOAL: prints the figures, returns 1 below the goal
compare() {
  local kind="$1" frames="$2" goal="$3"
  local file="$work/$kind.fli" one="$work/$kind-1.fli"
  "$maker" "$file" "$frames" "$kind"
  "$maker" "$one" 1 "$kind"
  # Frames each decodes: flicdump one cycle (frame 1 and the frames after
  # it, the ring frame included), ffmpeg what it reports.
  local flic_frames=$(( frames + 1 ))
  local ff_frames
  ff_frames="$(ffmpeg -hide_banner -nostdin -i "$file" -f null - 2>&1 | tr '\r' '\n' | grep -o 'frame= *[0-9]*' | tail -n 1 | grep -o '[0-9]*$')"
  cat "$file" >/dev/null  # both read it from the page cache
  : >"$work/flic.t"; : >"$work/ff.t"; : >"$work/start.t"; : >"$work/read.t"
  for _ in $(seq "$ROUNDS"); do
    timed "$work/flic.t" "$flicdump" --null "$file"
    timed "$work/ff.t" ffmpeg -nostdin -v error -i "$file" -f null -
    timed "$work/start.t" "$flicdump" --null "$one"
    timed "$work/read.t" dd if="$file" of=/dev/null bs=32k status=none
  done
  local t_flic t_ff t_start t_read fps_flic fps_ff ratio floor
  t_flic="$(median <"$work/flic.t")"
  t_ff="$(median <"$work/ff.t")"
  t_start="$(median <"$work/start.t")"
  t_read="$(median <"$work/read.t")"
  fps_flic="$(calc "$flic_frames / $t_flic")"
  fps_ff="$(calc "$ff_frames / $t_ff")"
  ratio="$(calc "$fps_flic / $fps_ff")"
  floor="$(calc "$t_start + $t_read")"
  printf '%s: %s frames of 320 x 200, %s bytes; medians of %s alternating runs\n' \
    "$kind" "$frames" "$(stat -c %s "$file")" "$ROUNDS"
  printf '  flicdump --null FILE                 %6d frames in %.3f s: %9.0f frames/s\n' "$flic_frames" "$t_flic" "$fps_flic"
  printf '  ffmpeg -v error -i FILE -f null -    %6d frames in %.3f s: %9.0f frames/s\n' "$ff_frames" "$t_ff" "$fps_ff"
  printf '  floor: start-up %.3f s + reading the file %.3f s = %.3f s; decoding %.3f s (%.0f ns a frame)\n' \
    "$t_start" "$t_read" "$floor" "$(calc "$t_flic - $floor")" "$(calc "($t_flic - $floor) / $flic_frames * 1e9")"
  printf '  flicdump / ffmpeg: %.1fx (goal: at least %sx)\n' "$ratio" "$goal"
  rm -f "$file" "$one"
  [ "$(calc "$ratio >= $goal")" = 1 ]
}

status=0
compare packets 4000 3.5 || status=1
compare video 2000 8 || status=1
compare brun 2000 3 || status=1
compare close 2000 3 || status=1
exit "$status"
