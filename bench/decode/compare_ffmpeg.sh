#!/usr/bin/env bash
# Decoding speed side by side: flicdump --null against ffmpeg's FLIC decoder,
# whole processes, on two full-motion 320 x 200 animations made for the run:
#   packets  4000 frames of about 3,000 short packets each (4 to 5 bytes)
#   video    2000 frames in which every pixel of nine lines in ten changes
#            (long literal packets), a palette change every eighth frame
#
#   bench/decode/compare_ffmpeg.sh BUILD_DIR [ROUNDS]
#
# BUILD_DIR is a (Release) build with flicdump and make_motion_fli; ROUNDS the
# number of alternating timed runs of each program per file (default 9; the
# medians count). Prints frames per second for both and their ratio per kind;
# exits 1 unless flicdump is at least 3.5 times as fast on packets and 8 times
# on video.
set -euo pipefail

if [ $# -lt 1 ]; then
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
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

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
calc() { awk "BEGIN { print ($1) }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# compare KIND FRAMES GOAL: prints the figures, returns 1 below the goal
compare() {
  local kind="$1" frames="$2" goal="$3"
  local file="$work/$kind.fli"
  "$maker" "$file" "$frames" "$kind"
  # Frames each decodes: flicdump one cycle (frame 1 and the frames after
  # it, the ring frame included), ffmpeg what it reports.
  local flic_frames=$(( frames + 1 ))
  local ff_frames
  ff_frames="$(ffmpeg -hide_banner -nostdin -i "$file" -f null - 2>&1 | tr '\r' '\n' | grep -o 'frame= *[0-9]*' | tail -n 1 | grep -o '[0-9]*$')"
  cat "$file" >/dev/null  # both read it from the page cache
  : >"$work/flic.t"
  : >"$work/ff.t"
  local t0 t1
  for _ in $(seq "$ROUNDS"); do
    t0="$(now)"; "$flicdump" --null "$file"; t1="$(now)"
    calc "$t1 - $t0" >>"$work/flic.t"
    t0="$(now)"; ffmpeg -nostdin -v error -i "$file" -f null -; t1="$(now)"
    calc "$t1 - $t0" >>"$work/ff.t"
  done
  local t_flic t_ff fps_flic fps_ff ratio
  t_flic="$(median <"$work/flic.t")"
  t_ff="$(median <"$work/ff.t")"
  fps_flic="$(calc "$flic_frames / $t_flic")"
  fps_ff="$(calc "$ff_frames / $t_ff")"
  ratio="$(calc "$fps_flic / $fps_ff")"
  printf '%s: %s frames of 320 x 200, %s bytes; medians of %s alternating runs\n' \
    "$kind" "$frames" "$(stat -c %s "$file")" "$ROUNDS"
  printf '  flicdump --null FILE                 %6d frames in %.3f s: %9.0f frames/s\n' "$flic_frames" "$t_flic" "$fps_flic"
  printf '  ffmpeg -v error -i FILE -f null -    %6d frames in %.3f s: %9.0f frames/s\n' "$ff_frames" "$t_ff" "$fps_ff"
  printf '  flicdump / ffmpeg: %.1fx (goal: at least %sx)\n' "$ratio" "$goal"
  rm -f "$file"
  [ "$(calc "$ratio >= $goal")" = 1 ]
}

status=0
compare packets 4000 3.5 || status=1
compare video 2000 8 || status=1
exit "$status"
