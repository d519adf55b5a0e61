#!/usr/bin/env bash
# Runs every benchmark of a Release build: bench/run.sh BUILD_DIR
# Google Benchmark programs first, then the side-by-side comparisons with
# ffmpeg's programs (installed here if missing: they are needed for nothing
# else): decoding against ffmpeg, CPU of playing in a window against ffplay.
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

for b in $(find "$BUILD/bench" -type f -name 'bench_*' -perm -u+x -not -path '*/CMakeFiles/*' | sort); do
  echo "== $(basename "$b")"
  "$b"
done

status=0
echo "== flicdump --null against ffmpeg"
"$ROOT/bench/decode/compare_ffmpeg.sh" "$BUILD" || status=1

# ffplay comes with Debian's ffmpeg package.
for scale in 1 2; do
  echo "== CPU of playing in a window against ffplay, scale $scale"
  "$ROOT/bench/drv_sdl/compare_ffplay.sh" "$BUILD" "$scale" || status=1
done
echo "== CPU and wake-ups of a paused player and of the usage box"
"$ROOT/bench/drv_sdl/idle_cpu.sh" "$BUILD" || status=1
exit "$status"
