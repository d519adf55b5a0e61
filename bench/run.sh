#!/usr/bin/env bash
# Runs every benchmark of a Release build: bench/run.sh BUILD_DIR
# Google Benchmark programs first, then the side-by-side decoding comparison
# with ffmpeg (tools/dev bench installs it: it is needed for nothing else).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

for b in $(find "$BUILD/bench" -type f -name 'bench_*' -perm -u+x -not -path '*/CMakeFiles/*' | sort); do
  echo "== $(basename "$b")"
  "$b"
done

echo "== flicdump --null against ffmpeg"
"$ROOT/bench/decode/compare_ffmpeg.sh" "$BUILD"
