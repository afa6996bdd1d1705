#!/usr/bin/env bash
# Runs the clean-up scan benchmark side by side with the find | sort pipeline
# a user would type for the same six patterns, on one or more trees, a few
# rounds in turn, with a warm cache; prints wall times and peak memory (GNU
# time).
#
#   bench/compare_clean.sh ROUNDS TREE...      (make bench first)
#
# Before the rounds, on each tree (also the cache's warm-up): our --print rows
# (path, size, modified date and time, accessed date: bench/rows.awk) are
# checked against the pipeline's lines and find's listing, and the
# single-thread walk's rows byte for byte against the default threads'. In
# every round each command must exit 0 and count as in the check, else the
# script ends with status 1, naming the tool, the tree and what differs.
#
# Each round, on each tree:
#   find TREE -xdev -type f \( -iname '*.tmp' -o ... -o -iname '*.$$$' \) -printf '%s %p\n' | sort -n
#   tarnwick_clean TREE                 (the default threads)
#   tarnwick_clean --threads 1 TREE     (the single-thread walk)
# The pipeline's lines go to a file in a temporary folder (TMPDIR).
set -euo pipefail
. "$(dirname "$0")/benchlib.sh"
rounds=${1:?usage: compare_clean.sh ROUNDS TREE...}
shift
[ $# -gt 0 ] || { echo "usage: compare_clean.sh ROUNDS TREE..." >&2; exit 2; }
clean=${CLEAN:-build/bin/tarnwick_clean}
bench_locale
bench_need "$BENCH_TIME" find sort "$clean"
bench_tmp
out=$BENCH_TMP

pipeline() {  # tree
    find "$1" -xdev -type f \( -iname '*.tmp' -o -iname '*.temp' -o -iname '*.fts' -o -iname '*.bak' \
        -o -iname '*.old' -o -iname '*.$$$' \) -printf '%s %p\n' | sort -n
}
export -f pipeline
show() { bench_show "$1" "$2" '^walk'; }

declare -A want
trees=()
for tree in "$@"; do
    tree=$(cd "$tree" && pwd -P)
    trees+=("$tree")
    bench_run find "$tree" bash -c 'pipeline "$1"' pipeline "$tree"
    want[$tree]=$(bench_lines find)
    bench_ref "$tree"
    bench_rows sizepath "$out/find.out" "$out/list" "$tree" exact=1
    bench_values file "$tree" "$out/list" "$out/want"
    want[$tree|ours]=$(wc -l < "$out/want")
    bench_run clean "$tree" "$clean" --print "$tree"
    bench_rows clean "$out/clean.out" "$out/got"
    bench_same tarnwick_clean "$tree" "$out/got" "$out/want"
    bench_run one "$tree" "$clean" --threads 1 --print "$tree"
    bench_identical "tarnwick_clean --threads 1" "$tree" "$out/clean.out" "$out/one.out"
    echo "checked $tree: pipeline ${want[$tree]} lines, tarnwick_clean the same ${want[$tree|ours]} rows"
done

for ((i = 1; i <= rounds; i++)); do
    for tree in "${trees[@]}"; do
        echo "round $i, $tree, load $(bench_load)"
        bench_run find "$tree" bash -c 'pipeline "$1"' pipeline "$tree"
        bench_count "find | sort" "$tree" "lines, against the check" "$(bench_lines find)" "${want[$tree]}"
        show "find|sort" find
        for flags in "" "--threads 1"; do
            # shellcheck disable=SC2086
            bench_run clean "$tree" "$clean" $flags "$tree"
            bench_first_number clean n
            bench_count "tarnwick_clean $flags" "$tree" "rows, against the check" "$n" "${want[$tree|ours]}"
            show "tarnwick_clean $flags" clean
        done
    done
done
