#!/usr/bin/env bash
# Runs every benchmark of a Release build: bench/run.sh BUILD_DIR
# Google Benchmark programs first, then the side-by-side decoding comparison
# with ffmpeg (installed here if missing: it is needed for nothing else).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

for b in $(find "$BUILD/bench" -type f -name 'bench_*' -perm -u+x -not -path '*/CMakeFiles/*' | sort); do
  echo "== $(basename "$b")"
  "$b"
done

if ! command -v ffmpeg >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y -q ffmpeg; else sudo apt-get install -y -q ffmpeg; fi
fi
echo "== flicdump --null against ffmpeg"
"$ROOT/bench/decode/compare_ffmpeg.sh" "$BUILD"
