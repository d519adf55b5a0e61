# Shared by the benchmark scripts (sourced, not run).

# built BUILD NAME: the path of the program NAME in the build folder BUILD,
# empty when it was not built.
built() { find "$1" -type f -name "$2" -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1; }

# now: the wall clock in seconds, with nanoseconds.
now() { date +%s.%N; }
# calc EXPR: an arithmetic expression in awk's floating point.
calc() { awk "BEGIN { print ($1) }"; }
# median [VALUE ...]: the median of the values given, or of the lines of
# standard input when none are.
median() {
  if [ $# -gt 0 ]; then printf '%s\n' "$@"; else cat; fi |
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# cpu_ns PID: nanoseconds on a CPU of every thread of the process so far (0
# once it has gone).
cpu_ns() {
  local sum=0 t run
  for t in /proc/"$1"/task/*/schedstat; do
    read -r run _ < "$t" 2>/dev/null || continue
    sum=$(( sum + run ))
  done
  echo "$sum"
}

# wakeups PID: how often the threads of the process have been put on a CPU
# again so far (context switches, voluntary and not).
wakeups() {
  local sum=0 t n
  for t in /proc/"$1"/task/*/status; do
    n="$(awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "$t" 2>/dev/null)" || continue
    sum=$(( sum + n ))
  done
  echo "$sum"
}

# start_xvfb WORKDIR [SIZE]: starts an Xvfb of its own (SIZE, by default
# 1280x1024, 24 bits, no TCP) and sets XVFB_PID and XVFB_DISPLAY (":N");
# returns 1 when it does not come up within 20 s.
start_xvfb() {
  local fifo="$1/displayfd.$$.$RANDOM" n
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${2:-1280x1024}x24" -nolisten tcp -br -noreset 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  if ! read -r -t 20 n < "$fifo"; then
    rm -f "$fifo"
    kill "$XVFB_PID" 2>/dev/null || true
    return 1
  fi
  rm -f "$fifo"
  XVFB_DISPLAY=":$n"
}

# sample PID XPID: the CPU nanoseconds of the process and of its X server,
# and the process's wake-ups, so far.
sample() { echo "$(cpu_ns "$1") $(cpu_ns "$2") $(wakeups "$1")"; }

# scratch: makes the folder $work; when the script ends, the processes listed
# in the array pids are killed and the folder goes.
scratch() {
  work="$(mktemp -d)"
  pids=()
  trap scratch_end EXIT
}
scratch_end() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
