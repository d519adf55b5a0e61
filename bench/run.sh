#!/usr/bin/env bash
# Runs every benchmark of a Release build: bench/run.sh BUILD_DIR
# Google Benchmark programs first, then the side-by-side comparisons with
# other programs (tools/dev bench installs them: they are needed for nothing
# else): decoding against ffmpeg; playing in a window against the floor
# player, ffplay and mpv; a paused player and the usage box.
# Ends with each figure that has a goal beside that goal. A benchmark is a
# measurement: a figure that misses its goal is reported, and only a
# benchmark that cannot run fails the run (exit 1).
set -uo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
summary=()

# measure NAME COMMAND...: runs one benchmark, its output shown as it comes.
# Its lines that name a goal go to the summary; one that ends with an error
# and gave no figure, or with exit status 2 or more after some figures, could
# not run (status 1 is a missed goal).
measure() {
  local name="$1"; shift
  echo "== $name"
  "$@" 2>&1 | tee "$work/out"
  local rc=${PIPESTATUS[0]}
  [ "$name" = bench_player ] && player_goals <"$work/out" | tee -a "$work/out"
  local goals
  goals="$(grep -E '\(goal:? ' "$work/out")"
  if [ -n "$goals" ] && [ "$rc" -ge 2 ]; then
    summary+=("$name: could not run to its end (exit $rc)")
    status=1
  elif [ -n "$goals" ]; then
    summary+=("$name:")
    while IFS= read -r line; do summary+=("  ${line#"${line%%[![:space:]]*}"}"); done <<<"$goals"
    [ "$rc" -eq 0 ] || summary+=("  (a figure misses its goal)")
  elif [ "$rc" -ne 0 ]; then
    summary+=("$name: could not run (exit $rc)")
    status=1
  else
    summary+=("$name: figures above (no goal set)")
  fi
}

# player_goals: the pacing and StopPlayer counters of bench_player's output
# (Google Benchmark's, with SI suffixes) as figures beside their goals.
player_goals() {
  awk '
    function num(s, u) {
      u = substr(s, length(s))
      return s * (u == "k" ? 1e3 : u == "m" ? 1e-3 : u == "u" ? 1e-6 : u == "n" ? 1e-9 : 1)
    }
    function counters(i, kv) {
      delete c
      for (i = 1; i <= NF; i++) if (split($i, kv, "=") == 2) c[kv[1]] = kv[2]
    }
    /^BM_Pacing\/speed:/ {
      counters(); split($1, a, "[:/]")
      printf "pacing at speed %s: mean interval %.4f ms off its %s ms (goal: at most 0.001 ms), %s frames late by 2 ms\n",
        a[3], num(c["mean_err_pct"]) * num(c["nominal_ms"]) / 100, c["nominal_ms"], c["frames_late_2ms"]
    }
    /^BM_StopPlayer\// { counters(); w = num(c["worst_ms"]); if (w > worst) worst = w; seen = 1 }
    END { if (seen) printf "StopPlayer: worst %.3f ms at any speed (goal: under 1 ms)\n", worst }'
}

for b in $(find "$BUILD/bench" -type f -name 'bench_*' -perm -u+x -not -path '*/CMakeFiles/*' | sort); do
  measure "$(basename "$b")" "$b"
done

measure "flicdump --null against ffmpeg" "$ROOT/bench/decode/compare_ffmpeg.sh" "$BUILD"
# ffplay comes with Debian's ffmpeg package.
measure "zoetra in a window against the floor, ffplay and mpv" "$ROOT/bench/drv_sdl/compare_players.sh" "$BUILD"
measure "CPU and wake-ups of a paused player and of the usage box" "$ROOT/bench/drv_sdl/idle_cpu.sh" "$BUILD" 3

echo "== summary"
printf '%s\n' "${summary[@]}"
if [ "$status" -eq 0 ]; then
  echo "bench: every benchmark ran"
else
  echo "bench: a benchmark could not run"
fi
exit "$status"
