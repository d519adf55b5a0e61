#!/usr/bin/env bash
# Decoding speed side by side: flicdump --null against ffmpeg's FLIC decoder on
# the same long full-motion 320 x 200 animation, in one run.
#
#   bench/decode/compare_ffmpeg.sh BUILD_DIR [FRAMES] [ROUNDS] [video|cels]
#
# BUILD_DIR is a (Release) build with flicdump and make_motion_fli; FRAMES is
# the animation's length (default 2000), ROUNDS the number of alternating timed
# runs of each (default 5; the fastest of each counts), and the last argument
# the kind of motion (default video: every pixel of most lines changes on every
# frame; cels: a band of short packets moves along most lines). Prints frames
# per second for both and their ratio; exits 1 if flicdump is not at least 3
# times as fast.
set -euo pipefail

if [ $# -lt 1 ]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
BUILD="$(cd "$1" && pwd)"
FRAMES="${2:-2000}"
ROUNDS="${3:-5}"
KIND="${4:-video}"

flicdump="$(find "$BUILD" -type f -name flicdump -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1)"
maker="$(find "$BUILD" -type f -name make_motion_fli -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1)"
if [ -z "$flicdump" ] || [ -z "$maker" ]; then
  echo "compare_ffmpeg: build flicdump and make_motion_fli in $BUILD first" >&2
  exit 1
fi
command -v ffmpeg >/dev/null || { echo "compare_ffmpeg: ffmpeg is not installed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
file="$work/motion.fli"
"$maker" "$file" "$FRAMES" "$KIND"

# Frames each decodes: flicdump one cycle (frame 1 and the frames after it,
# the ring frame included), ffmpeg what it reports.
flic_frames=$(( FRAMES + 1 ))
ff_frames="$(ffmpeg -hide_banner -nostdin -i "$file" -f null - 2>&1 | tr '\r' '\n' | grep -o 'frame= *[0-9]*' | tail -n 1 | grep -o '[0-9]*$')"

now() { date +%s.%N; }
calc() { awk "BEGIN { print ($1) }"; }
best_flic=""
best_ff=""
for _ in $(seq "$ROUNDS"); do
  t0="$(now)"; "$flicdump" --null "$file"; t1="$(now)"
  t="$(calc "$t1 - $t0")"
  if [ -z "$best_flic" ] || [ "$(calc "$t < $best_flic")" = 1 ]; then best_flic="$t"; fi
  t0="$(now)"; ffmpeg -nostdin -v error -i "$file" -f null -; t1="$(now)"
  t="$(calc "$t1 - $t0")"
  if [ -z "$best_ff" ] || [ "$(calc "$t < $best_ff")" = 1 ]; then best_ff="$t"; fi
done

fps_flic="$(calc "$flic_frames / $best_flic")"
fps_ff="$(calc "$ff_frames / $best_ff")"
ratio="$(calc "$fps_flic / $fps_ff")"
printf 'file: %s frames of 320 x 200 (%s), %s bytes\n' "$FRAMES" "$KIND" "$(stat -c %s "$file")"
printf 'flicdump --null FILE                 %6d frames in %.3f s: %9.0f frames/s\n' "$flic_frames" "$best_flic" "$fps_flic"
printf 'ffmpeg -v error -i FILE -f null -    %6d frames in %.3f s: %9.0f frames/s\n' "$ff_frames" "$best_ff" "$fps_ff"
printf 'flicdump / ffmpeg: %.1fx (goal: at least 3x)\n' "$ratio"
[ "$(calc "$ratio >= 3")" = 1 ]
