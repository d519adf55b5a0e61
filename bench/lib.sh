# Shared by the benchmark scripts (sourced, not run).

# built BUILD NAME: the path of the program NAME in the build folder BUILD,
# empty when it was not built.
built() { find "$1" -type f -name "$2" -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1; }
