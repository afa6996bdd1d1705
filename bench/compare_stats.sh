#!/usr/bin/env bash
# Runs the statistics benchmark side by side with find, on one or more trees,
# a few rounds in turn, with a warm cache; prints wall times, peak memory (GNU
# time) and the ratio of tarnwick_stats's own time S to find's wall time.
#
#   bench/compare_stats.sh ROUNDS TREE...      (make bench first)
#
# Each round, on each tree:
#   find TREE -xdev -printf '%s %A@ %y %m %f\n'
#   tarnwick_stats TREE
# Before the rounds, on each tree (also the cache's warm-up), F and B of our
# last line are checked against find's count of entries that are not
# folders and the sum of its regular files' sizes (none in a hidden folder:
# the walk enters none); in every round both must
# exit 0, find must list as many entries and F must be the same again, else
# the script ends with status 1, naming the tool, the tree and what differs.
# find's lines go to a file in a temporary folder (TMPDIR).
set -euo pipefail
. "$(dirname "$0")/benchlib.sh"
rounds=${1:?usage: compare_stats.sh ROUNDS TREE...}
shift
[ $# -gt 0 ] || { echo "usage: compare_stats.sh ROUNDS TREE..." >&2; exit 2; }
stats=${STATS:-build/bin/tarnwick_stats}
export LANG=${LANG:-en_US.UTF-8}
bench_need "$BENCH_TIME" find awk "$stats"
bench_tmp
out=$BENCH_TMP
run_find() { bench_run find "$1" find "$1" -xdev -printf '%s %A@ %y %m %f\n'; }

declare -A want
trees=()
for tree in "$@"; do
    tree=$(cd "$tree" && pwd -P)
    trees+=("$tree")
    run_find "$tree"
    want[$tree|lines]=$(bench_lines find)
    bench_ref "$tree"
    bench_rows counts "$out/ref.out" "$out/counts"
    read -r "want[$tree|files]" "want[$tree|bytes]" < "$out/counts"
    bench_run stats "$tree" "$stats" "$tree"
    read -r files _ bytes _ < <(bench_last stats)
    bench_count tarnwick_stats "$tree" "files (all but folders, none in a hidden folder)" "$files" "${want[$tree|files]}"
    bench_count tarnwick_stats "$tree" "bytes" "${bytes%,}" "${want[$tree|bytes]}"
    echo "checked $tree: $files files, ${bytes%,} bytes: as find counts"
done

for ((i = 1; i <= rounds; i++)); do
    for tree in "${trees[@]}"; do
        echo "round $i, $tree, load $(bench_load)"
        run_find "$tree"
        bench_count find "$tree" "lines, against the check" "$(bench_lines find)" "${want[$tree|lines]}"
        bench_run stats "$tree" "$stats" "$tree"
        bench_first_number stats files
        bench_count tarnwick_stats "$tree" "files, against the check" "$files" "${want[$tree|files]}"
        bench_seconds stats s
        printf "  %-16s %7.2f s wall %8d KB peak\n" "find" "$find_wall" "$find_peak"
        printf "  %-16s %7.2f s wall %8d KB peak  S %s s  S/find %s\n" "tarnwick_stats" "$stats_wall" "$stats_peak" \
            "$s" "$(bench_ratio "$s" "$find_wall")"
    done
done
