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
