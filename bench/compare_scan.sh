#!/usr/bin/env bash
# Runs the scan benchmark side by side with the tools a user would pick, on
# one or more trees, a few rounds in turn, with a warm cache; prints wall
# times and peak memory (GNU time).
#
#   bench/compare_scan.sh ROUNDS TREE...      (make bench first)
#
# Before the rounds, on each tree (also the cache's warm-up): our --print rows
# of duplicates and file hogs are checked against fdfind's files (file hogs:
# every file but the hidden ones; duplicates: those whose name comes twice or
# more, ignoring case), each row's size, modified date and time and accessed
# date against find's listing, the single-thread walk's rows byte for byte against
# the default threads', and find's line count against fdfind's. In every
# round each command must exit 0 and count as in the check, else the script
# ends with status 1, naming the tool, the tree and what differs.
#
# Each round, on each tree:
#   find TREE -type f -printf '%s\t%h\t%f\n' | LC_ALL=C sort -t$'\t' -k3,3
#   fdfind -HI -t f -S +0b --one-file-system . TREE
#   tarnwick_scan TREE                 (duplicates, the default threads)
#   tarnwick_scan --hogs TREE          (file hogs, the default threads)
#   tarnwick_scan --threads 1 TREE     (duplicates, the single-thread walk)
#   tarnwick_scan --hogs --threads 1 TREE
# The peers' lines go to a file in a temporary folder (TMPDIR).
set -euo pipefail
. "$(dirname "$0")/benchlib.sh"
rounds=${1:?usage: compare_scan.sh ROUNDS TREE...}
shift
[ $# -gt 0 ] || { echo "usage: compare_scan.sh ROUNDS TREE..." >&2; exit 2; }
scan=${SCAN:-build/bin/tarnwick_scan}
bench_locale
bench_need "$BENCH_TIME" fdfind find sort "$scan"
bench_tmp
out=$BENCH_TMP

show() { bench_show "$1" "$2" '^(walk|[0-9]+ folders passed|free)'; }
run_sort()  { bench_run sort "$1" bash -c 'find "$1" -type f -printf "%s\t%h\t%f\n" | LC_ALL=C sort -t$'"'\\t'"' -k3,3' sort "$1"; }
run_fd()    { bench_run fd "$1" fdfind -HI -t f -S +0b --one-file-system . "$1"; }
run_scan()  { bench_run "$1" "$2" "$scan" "${@:3}" "$2"; }

declare -A want
trees=()
for tree in "$@"; do
    tree=$(cd "$tree" && pwd -P)
    trees+=("$tree")
    run_fd "$tree"
    want[$tree|fd]=$(bench_lines fd)
    run_sort "$tree"
    bench_count "find | sort" "$tree" "files listed, against fdfind's" "$(bench_lines sort)" "${want[$tree|fd]}"
    bench_ref "$tree"
    bench_rows visible "$out/fd.out" "$out/hogs.list" "$tree" exact=1
    bench_rows dups "$out/hogs.list" "$out/dup.list"
    bench_values file "$tree" "$out/hogs.list" "$out/hogs.want"
    bench_values file "$tree" "$out/dup.list" "$out/dup.want"
    for mode in dup hogs; do
        flags=()
        [ "$mode" = hogs ] && flags=(--hogs)
        run_scan "$mode" "$tree" "${flags[@]}" --print
        bench_rows "$mode" "$out/$mode.out" "$out/$mode.got"
        bench_same "tarnwick_scan ${flags[*]}" "$tree" "$out/$mode.got" "$out/$mode.want"
        bench_first_number "$mode" "want[$tree|$mode]"
        run_scan one "$tree" "${flags[@]}" --threads 1 --print
        bench_identical "tarnwick_scan ${flags[*]} --threads 1" "$tree" "$out/$mode.out" "$out/one.out"
    done
    echo "checked $tree: ${want[$tree|hogs]} files, ${want[$tree|dup]} duplicates: both sides alike, values included"
done

for ((i = 1; i <= rounds; i++)); do
    for tree in "${trees[@]}"; do
        echo "round $i, $tree, load $(bench_load)"
        run_sort "$tree"
        bench_count "find | sort" "$tree" "lines, against the check" "$(bench_lines sort)" "${want[$tree|fd]}"
        show "find|sort" sort
        run_fd "$tree"
        bench_count fdfind "$tree" "lines, against the check" "$(bench_lines fd)" "${want[$tree|fd]}"
        show fdfind fd
        for run in "scan dup:dup:" "scan hogs:hogs:--hogs" "scan dup --threads 1:dup:--threads 1" \
                   "scan hogs --threads 1:hogs:--hogs --threads 1"; do
            IFS=: read -r label mode flags <<< "$run"
            # shellcheck disable=SC2086
            run_scan scan "$tree" $flags
            bench_first_number scan n
            bench_count "tarnwick_scan $flags" "$tree" "rows, against the check" "$n" "${want[$tree|$mode]}"
            show "$label" scan
        done
    done
done
