#!/usr/bin/env bash
# Runs the date-scan benchmark side by side with find, on one or more trees,
# a few rounds in turn, with a warm cache; prints wall times, peak memory (GNU
# time), the ratio of our scan time S to find's wall time, and the processor
# time of our scanning thread.
#
#   bench/compare_dates.sh ROUNDS TREE...      (make bench first)
#
# Two ranges of modification dates, ending today: the last RECENT days (about
# a tenth of a tree whose times spread over the last 2000 days, with the
# default 200) and the whole spread (SPREAD days, default 2001). For each,
# with D1 the start date and D2 the day after the end date:
#   find TREE -xdev -type f -newermt D1 ! -newermt D2 -printf '%TY-%Tm-%Td %s %p\n'
#   tarnwick_dates --modified --between D1 END TREE
# Before the rounds, on each tree and range (also the cache's warm-up), our
# --print rows (path; accessed, created and modified date: bench/rows.awk)
# are checked against find's lines, its listing and stat's birth times; in every
# round both must exit 0 and count as in the check, else the script ends
# with status 1, naming the tool, the tree and what differs. find's lines go
# to a file in a temporary folder (TMPDIR).
set -euo pipefail
. "$(dirname "$0")/benchlib.sh"
rounds=${1:?usage: compare_dates.sh ROUNDS TREE...}
shift
[ $# -gt 0 ] || { echo "usage: compare_dates.sh ROUNDS TREE..." >&2; exit 2; }
dates=${DATES:-build/bin/tarnwick_dates}
recent=${RECENT:-200}
spread=${SPREAD:-2001}
bench_locale
bench_need "$BENCH_TIME" find "$dates"
bench_tmp
out=$BENCH_TMP

end=$(date +%F)
after_end=$(date -d "$end + 1 day" +%F)
ranges=("$(date -d "$end - $((recent - 1)) days" +%F)" "$(date -d "$end - $((spread - 1)) days" +%F)")
run_find() { bench_run find "$1" find "$1" -xdev -type f -newermt "$2" ! -newermt "$after_end" -printf '%TY-%Tm-%Td %s %p\n'; }
run_ours() { bench_run ours "$1" "$dates" --modified --between "$2" "$end" "${@:3}" "$1"; }

declare -A want
trees=()
for tree in "$@"; do
    tree=$(cd "$tree" && pwd -P)
    trees+=("$tree")
    bench_ref "$tree"
    for start in "${ranges[@]}"; do
        run_find "$tree" "$start"
        want[$tree|$start]=$(bench_lines find)
        bench_rows datepath "$out/find.out" "$out/list" "$tree" exact=1
        bench_values dates "$tree" "$out/list" "$out/want"
        want[$tree|$start|ours]=$(wc -l < "$out/want")
        run_ours "$tree" "$start" --print
        bench_rows dates "$out/ours.out" "$out/got"
        bench_same "tarnwick_dates $start .. $end" "$tree" "$out/got" "$out/want"
        echo "checked $tree, $start .. $end: ${want[$tree|$start|ours]} hits on both sides"
    done
done

for ((i = 1; i <= rounds; i++)); do
    for tree in "${trees[@]}"; do
        for start in "${ranges[@]}"; do
            echo "round $i, $tree, $start .. $end, load $(bench_load)"
            run_find "$tree" "$start"
            bench_count find "$tree" "lines, against the check" "$(bench_lines find)" "${want[$tree|$start]}"
            run_ours "$tree" "$start"
            bench_first_number ours hits
            bench_count "tarnwick_dates $start .. $end" "$tree" "hits, against the check" "$hits" \
                "${want[$tree|$start|ours]}"
            bench_seconds ours s
            printf "  find           %7.2f s wall %8d KB peak  %8d lines\n" "$find_wall" "$find_peak" "$(bench_lines find)"
            printf "  tarnwick_dates %7.2f s wall %8d KB peak  %8d hits (as checked), S = %.2f s, S / find = %s\n" \
                "$ours_wall" "$ours_peak" "$hits" "$s" "$(bench_ratio "$s" "$find_wall")"
            grep -E '^(scanning thread|The result|Can)' "$out/ours.err" | sed 's/^/                 /' || true
        done
    done
done
