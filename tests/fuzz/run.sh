#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for a bounded time.
#
#   tests/fuzz/run.sh BUILD_DIR SECONDS
#
# Each fuzz_* program found in BUILD_DIR first replays its regression inputs
# (tests/fuzz/regressions/<target>/*), then fuzzes a temporary copy of its
# seed corpus (tests/fuzz/corpus/<target>/) for its share of SECONDS; the
# targets run side by side, so the run takes about one share. Any
# crash, leak or timeout fails the run (exit 1); its input is kept under
# BUILD_DIR/fuzz-artifacts/<target>/ (copy it into regressions/<target>/).
# tests/fuzz/<target>.options may hold further libFuzzer flags (later ones
# win, e.g. -max_len=65536).
set -euo pipefail

if [ $# -lt 1 ]; then
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"  # the comment at the top
  exit 2
fi
BUILD="$(cd "$1" && pwd)"
TOTAL="${2:-60}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

mapfile -t targets < <(find "$BUILD" -type f -name 'fuzz_*' -perm -u+x -not -path '*/CMakeFiles/*' | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz_* targets in $BUILD (configure with -DZOETRA_FUZZ=ON and build)" >&2
  exit 1
fi
share=$(( TOTAL / ${#targets[@]} ))
[ "$share" -ge 5 ] || share=5

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# fuzz_one BIN: the regressions, then the fuzzing of one target. Its report
# goes to $work/<target>.report, its status to $work/<target>.status.
fuzz_one() {
  local bin="$1" name artifacts
  name="$(basename "$bin")"
  artifacts="$BUILD/fuzz-artifacts/$name"
  mkdir -p "$artifacts"
  local opts=(-timeout=10 -rss_limit_mb=2048 -max_len=16384 -artifact_prefix="$artifacts/")
  # tests/fuzz/<target>.options: further libFuzzer flags, whitespace-separated
  if [ -f "$HERE/$name.options" ]; then
    local extra
    read -r -a extra < <(tr '\n' ' ' < "$HERE/$name.options")
    opts+=("${extra[@]}")
  fi

  local regressions=()
  if [ -d "$HERE/regressions/$name" ]; then
    mapfile -t regressions < <(find "$HERE/regressions/$name" -type f | sort)
  fi
  if [ ${#regressions[@]} -gt 0 ]; then
    if ! "$bin" "${opts[@]}" "${regressions[@]}" >"$work/$name.replay.log" 2>&1; then
      {
        echo "fuzz: $name fails on a regression input:"
        tail -n 40 "$work/$name.replay.log"
      } >"$work/$name.report"
      echo 1 >"$work/$name.status"
      return
    fi
    echo "fuzz: $name: ${#regressions[@]} regression inputs pass" >"$work/$name.report"
  fi

  local corpus="$work/corpus-$name"
  mkdir -p "$corpus"
  if [ -d "$HERE/corpus/$name" ]; then
    cp -r "$HERE/corpus/$name/." "$corpus/"
  fi
  local before after rc
  before="$(find "$artifacts" -type f | wc -l)"
  set +e
  "$bin" "${opts[@]}" -max_total_time="$share" -print_final_stats=1 "$corpus" >"$work/$name.log" 2>&1
  rc=$?
  set -e
  after="$(find "$artifacts" -type f | wc -l)"
  if [ "$rc" -ne 0 ] || [ "$after" -gt "$before" ]; then
    {
      echo "fuzz: $name found a failure (exit $rc):"
      tail -n 60 "$work/$name.log"
      echo "fuzz: inputs kept in $artifacts/ (add them to tests/fuzz/regressions/$name/)"
    } >>"$work/$name.report"
    echo 1 >"$work/$name.status"
  else
    local runs
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$' || true)"
    echo "fuzz: $name: ${share}s, ${runs:-?} inputs, no findings" >>"$work/$name.report"
    echo 0 >"$work/$name.status"
  fi
}

# The targets run side by side, each on a core of its own for its whole share.
pids=()
for bin in "${targets[@]}"; do
  fuzz_one "$bin" &
  pids+=("$!")
done
for p in "${pids[@]}"; do wait "$p" || true; done

status=0
for bin in "${targets[@]}"; do
  name="$(basename "$bin")"
  if [ "$(cat "$work/$name.status" 2>/dev/null)" = 0 ]; then
    cat "$work/$name.report"
  else
    cat "$work/$name.report" >&2 2>/dev/null || echo "fuzz: $name did not report" >&2
    status=1
  fi
done
exit $status
