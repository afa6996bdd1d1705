#!/usr/bin/env bash
# Runs every tool on the one walk side by side with the tool a user would
# pick, on trees of different shapes, a few rounds in turn, with a warm cache;
# prints each pair's wall times, the ratio (with its verdict where a target
# is set for that tree), peak memory and the context switches per folder (GNU
# time: voluntary plus involuntary, all threads), and at the end in how many
# rounds each target was met.
#
#   bench/compare_shapes.sh ROUNDS [LABEL=]TREE...      (make bench first)
#
# LABEL names the tree's shape in the output (default: the folder's name);
# the tree labelled "bushy" is the one the threads' target is set for.
# BIN is the folder of our programs (default build/bin).
#
# Before the rounds, on each tree (this is also the cache's warm-up), every
# command below runs once and both sides are checked to find the same rows
# with the same values: our --print rows against the peer's lines, each row's
# values (sizes, dates and times, folder totals, files, sub-folders, latest
# access) against find's listing of the tree, normalised alike (bench/rows.awk;
# bench/README.md lists what is compared), the default threads' rows byte for
# byte against one thread's, and the counts against `find TREE -xdev`. In
# every round, each command must exit 0 and report the same count again. A
# crash, another exit, another row or another value ends the script with
# status 1, naming the tool, the tree and what differs.
#
# Each round, on each tree (the load average is printed with each):
#   scan dup, scan hogs     tarnwick_scan [--hogs] TREE   against
#                           fdfind -HI -t f -S +0b --one-file-system . TREE   (target 1.0)
#   scan threads            tarnwick_scan TREE  against  tarnwick_scan --threads 1 TREE
#                           (target 0.4 on the bushy tree; elsewhere no verdict)
#   dirhog                  tarnwick_dirhog --all TREE  against  gdu -n -x TREE      (target 1.0)
#   walk, 1 thread          tarnwick_dirhog --all --threads 1 TREE  against
#                           find TREE -xdev -printf '%s %A@ %p\n'  (the same fields; target 1.0)
#   clean                   tarnwick_clean TREE  against the find | sort line of
#                           compare_clean.sh                         (target 0.5)
#   dates                   tarnwick_dates --modified --between D1 END TREE (its S, the
#                           scan's time) against the find line of compare_dates.sh (target 0.5)
#   stats                   tarnwick_stats TREE (its S) against
#                           find TREE -xdev -printf '%s %A@ %y %m %f\n'   (target 0.6)
# Our side runs without --print in the rounds; the peers' lines go to a file
# in a temporary folder (TMPDIR), as in the check.
set -euo pipefail
. "$(dirname "$0")/benchlib.sh"
usage="usage: compare_shapes.sh ROUNDS [LABEL=]TREE..."
rounds=${1:?$usage}
shift
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
bin=${BIN:-build/bin}
bench_locale
bench_need "$BENCH_TIME" fdfind gdu find sort awk \
    "$bin/tarnwick_scan" "$bin/tarnwick_dirhog" "$bin/tarnwick_clean" "$bin/tarnwick_dates" "$bin/tarnwick_stats"
bench_tmp
out=$BENCH_TMP

clean_line() {
    find "$1" -xdev -type f \( -iname '*.tmp' -o -iname '*.temp' -o -iname '*.fts' -o -iname '*.bak' \
        -o -iname '*.old' -o -iname '*.$$$' \) -printf '%s %p\n' | sort -n
}
export -f clean_line
end=$(date +%F)
after_end=$(date -d "$end + 1 day" +%F)
start=$(date -d "$end - 2000 days" +%F)

bench_trees compare_shapes.sh "$@"
labels=("${LABELS[@]}")
trees=("${TREES[@]}")

# The target of a row on a tree; none where the README sets none.
target() {  # row label
    case $1 in
        "scan threads") [ "$2" = bushy ] && echo 0.4 || true ;;
        "scan dup" | "scan hogs" | dirhog | "walk, 1 thread") echo 1.0 ;;
        clean | "dates (S)") echo 0.5 ;;
        "stats (S)") echo 0.6 ;;
    esac
}

# The commands of a row, the same in the check and in the rounds.
run_fd()        { bench_run fd "$1" fdfind -HI -t f -S +0b --one-file-system . "$1"; }
run_dup()       { bench_run dup "$1" "$bin/tarnwick_scan" "${@:2}" "$1"; }
run_hogs()      { bench_run hogs "$1" "$bin/tarnwick_scan" --hogs "${@:2}" "$1"; }
run_dup1()      { bench_run dup1 "$1" "$bin/tarnwick_scan" --threads 1 "${@:2}" "$1"; }
run_gdu()       { bench_run gdu "$1" gdu -n -x "$1"; }
run_hog()       { bench_run hog "$1" "$bin/tarnwick_dirhog" --all "${@:2}" "$1"; }
run_find1()     { bench_run find1 "$1" find "$1" -xdev -printf '%s %A@ %p\n'; }
run_hog1()      { bench_run hog1 "$1" "$bin/tarnwick_dirhog" --all --threads 1 "${@:2}" "$1"; }
run_cleanfind() { bench_run cleanfind "$1" bash -c 'clean_line "$1"' clean_line "$1"; }
run_clean()     { bench_run clean "$1" "$bin/tarnwick_clean" "${@:2}" "$1"; }
run_datesfind() {
    bench_run datesfind "$1" find "$1" -xdev -type f -newermt "$start" ! -newermt "$after_end" \
        -printf '%TY-%Tm-%Td %s %p\n'
}
run_dates()     { bench_run dates "$1" "$bin/tarnwick_dates" --modified --between "$start" "$end" "${@:2}" "$1"; }
run_statsfind() { bench_run statsfind "$1" find "$1" -xdev -printf '%s %A@ %y %m %f\n'; }
run_stats()     { bench_run stats "$1" "$bin/tarnwick_stats" "${@:2}" "$1"; }

declare -A want  # "tree|what": the count the check found
# against_find TREE NAME PEERMODE KIND: tarnwick_NAME's --print rows against
# the files its find line lists (run_NAMEfind, read by rows.awk's PEERMODE),
# with their values of KIND from find's listing; keeps both counts.
against_find() {
    local tree=$1 name=$2 peermode=$3 kind=$4 t=$out/check
    "run_${name}find" "$tree"
    want[$tree|$name]=$(bench_lines "${name}find")
    bench_rows "$peermode" "$out/${name}find.out" "$t.$name.list" "$tree" exact=1
    bench_values "$kind" "$tree" "$t.$name.list" "$t.$name.want"
    want[$tree|ours $name]=$(wc -l < "$t.$name.want")
    "run_$name" "$tree" --print
    bench_rows "$name" "$out/$name.out" "$t.$name.got"
    bench_same "tarnwick_$name" "$tree" "$t.$name.got" "$t.$name.want"
}
# check TREE: both sides of every row once, rows and values compared; keeps
# the counts.
check() {
    local tree=$1 t
    t=$out/check
    bench_ref "$tree"
    want[$tree|entries]=$(bench_lines ref)
    want[$tree|folders]=$(awk -F'\t' '$1 == "d"' "$out/ref.out" | wc -l)
    bench_rows counts "$out/ref.out" "$t.counts"
    read -r "want[$tree|others]" "want[$tree|bytes]" < "$t.counts"

    run_fd "$tree"
    want[$tree|fd]=$(bench_lines fd)
    bench_rows visible "$out/fd.out" "$t.hogs.list" "$tree" exact=1
    bench_rows dups "$t.hogs.list" "$t.dup.list"
    bench_values file "$tree" "$t.hogs.list" "$t.hogs.want"
    bench_values file "$tree" "$t.dup.list" "$t.dup.want"
    run_dup "$tree" --print
    bench_rows dup "$out/dup.out" "$t.dup.got"
    bench_same tarnwick_scan "$tree" "$t.dup.got" "$t.dup.want"
    bench_first_number dup "want[$tree|dup]"
    bench_count tarnwick_scan "$tree" "rows on its last line against rows printed" "${want[$tree|dup]}" \
        "$(wc -l < "$t.dup.got" | tr -d ' ')"
    run_hogs "$tree" --print
    bench_rows hogs "$out/hogs.out" "$t.hogs.got"
    bench_same "tarnwick_scan --hogs" "$tree" "$t.hogs.got" "$t.hogs.want"
    bench_first_number hogs "want[$tree|hogs]"
    run_dup1 "$tree" --print
    bench_identical "tarnwick_scan --threads 1" "$tree" "$out/dup.out" "$out/dup1.out"

    run_gdu "$tree"
    want[$tree|gdu]=$(bench_lines gdu)
    bench_rows gdutop "$out/gdu.out" "$t.top.want"
    run_hog "$tree" --print
    bench_rows dirtop "$out/hog.out" "$t.top.got"
    bench_same "tarnwick_dirhog --all (top folders)" "$tree" "$t.top.got" "$t.top.want"
    bench_rows entries "$out/ref.out" "$t.hog.want"
    bench_rows dirhog "$out/hog.out" "$t.hog.got"
    bench_same "tarnwick_dirhog --all (each folder's own entries)" "$tree" "$t.hog.got" "$t.hog.want"
    bench_first_number hog "want[$tree|hog]"
    run_find1 "$tree"
    bench_count find "$tree" "entries listed" "$(bench_lines find1)" "${want[$tree|entries]}"
    run_hog1 "$tree" --print
    bench_identical "tarnwick_dirhog --all --threads 1" "$tree" "$out/hog.out" "$out/hog1.out"

    against_find "$tree" clean sizepath file
    against_find "$tree" dates datepath dates

    run_statsfind "$tree"
    bench_count find "$tree" "entries listed" "$(bench_lines statsfind)" "${want[$tree|entries]}"
    run_stats "$tree"
    local files bytes
    read -r files _ bytes _ < <(bench_last stats)
    bench_count tarnwick_stats "$tree" "files (all but folders, none in a hidden folder)" "$files" \
        "${want[$tree|others]}"
    bench_count tarnwick_stats "$tree" "bytes" "${bytes%,}" "${want[$tree|bytes]}"
    echo "checked $tree: ${want[$tree|hogs]} files, ${want[$tree|dup]} duplicates," \
        "${want[$tree|hog]} folders, ${want[$tree|ours clean]} clean-up hits, ${want[$tree|ours dates]} dated hits:" \
        "both sides alike, values included"
}

declare -A met ratios  # "label|row": rounds met; the ratios of the rounds
row() {  # label, row, ours s, peer s, ours peak KB, ours switches
    local ratio goal verdict
    ratio=$(bench_ratio "$3" "$4")
    goal=$(target "$2" "$1")
    ratios[$1|$2]="${ratios[$1|$2]:-}$ratio "
    if [ -n "$goal" ]; then
        verdict=$(bench_verdict "$ratio" "$goal")
        [ "$verdict" = met ] && met[$1|$2]=$((${met[$1|$2]:-0} + 1))
        verdict="target $goal, $verdict"
    else
        verdict="no target on this tree"
    fi
    printf "  %-16s ours %6.2f s  peer %6.2f s  ratio %s (%s)  peak %7d KB  %6d switches, %.3f a folder\n" \
        "$2" "$3" "$4" "$ratio" "$verdict" "$5" "$6" "$(awk -v c="$6" -v f="$folders" 'BEGIN {print c / f}')"
}

# again NAME TREE: the count of NAME's last line (ours) is the check's.
again() {
    local n
    bench_first_number "$1" n
    bench_count "$1" "$2" "rows on the last line, against the check" "$n" "${want[$2|$3]}"
}
# lines NAME TREE WHAT: the peer printed as many lines as in the check.
lines() { bench_count "$1" "$2" "lines printed, against the check" "$(bench_lines "$1")" "${want[$2|$3]}"; }

for tree in "${trees[@]}"; do check "$tree"; done

for ((i = 1; i <= rounds; i++)); do
    for k in "${!trees[@]}"; do
        tree=${trees[$k]} label=${labels[$k]}
        folders=${want[$tree|folders]}
        echo "round $i, $label: $tree ($folders folders), load $(bench_load)"
        run_fd "$tree"; lines fd "$tree" fd
        run_dup "$tree"; again dup "$tree" dup
        run_hogs "$tree"; again hogs "$tree" hogs
        run_dup1 "$tree"; again dup1 "$tree" dup
        row "$label" "scan dup" "$dup_wall" "$fd_wall" "$dup_peak" "$dup_cs"
        row "$label" "scan hogs" "$hogs_wall" "$fd_wall" "$hogs_peak" "$hogs_cs"
        row "$label" "scan threads" "$dup_wall" "$dup1_wall" "$dup_peak" "$dup_cs"
        run_gdu "$tree"; lines gdu "$tree" gdu
        run_hog "$tree"; again hog "$tree" hog
        row "$label" "dirhog" "$hog_wall" "$gdu_wall" "$hog_peak" "$hog_cs"
        run_find1 "$tree"; lines find1 "$tree" entries
        run_hog1 "$tree"; again hog1 "$tree" hog
        row "$label" "walk, 1 thread" "$hog1_wall" "$find1_wall" "$hog1_peak" "$hog1_cs"
        run_cleanfind "$tree"; lines cleanfind "$tree" clean
        run_clean "$tree"; again clean "$tree" "ours clean"
        row "$label" "clean" "$clean_wall" "$cleanfind_wall" "$clean_peak" "$clean_cs"
        run_datesfind "$tree"; lines datesfind "$tree" dates
        run_dates "$tree"; again dates "$tree" "ours dates"
        bench_seconds dates s
        row "$label" "dates (S)" "$s" "$datesfind_wall" "$dates_peak" "$dates_cs"
        run_statsfind "$tree"; lines statsfind "$tree" entries
        run_stats "$tree"; again stats "$tree" others
        bench_seconds stats s
        row "$label" "stats (S)" "$s" "$statsfind_wall" "$stats_peak" "$stats_cs"
    done
done

echo "targets met, of $rounds rounds (ratios of the rounds in order):"
for label in "${labels[@]}"; do
    for r in "scan dup" "scan hogs" "scan threads" dirhog "walk, 1 thread" clean "dates (S)" "stats (S)"; do
        goal=$(target "$r" "$label")
        these=${ratios[$label|$r]:-}  # none with 0 rounds (the check alone)
        if [ -n "$goal" ]; then
            printf "  %-10s %-16s target %s: met in %d of %d  (%s)\n" "$label" "$r" "$goal" "${met[$label|$r]:-0}" \
                "$rounds" "${these% }"
        else
            printf "  %-10s %-16s no target:         (%s)\n" "$label" "$r" "${these% }"
        fi
    done
done
