#!/bin/bash
# Times zq_run against sed (ten literal rules; the same with "x xx", which
# makes far more changes than there are lines) and perl -p (the "Pascal Upper
# Case" list) on one generated tree, each over its own copy of the tree, in
# place, with a warm cache, results on, and checks that the outputs are byte
# for byte the same.
#
#   bench/zq_run_compare.sh [WORK [MB [RUNS [KB]]]]
#
# WORK keeps the generated tree between calls (default: a new temporary
# folder); MB is the size of the tree (default 55); RUNS the runs of each
# command (default 3); KB the mean size of a file (default 14: thousands of
# small files; 1000 makes fewer files of about a megabyte). zq_run comes from
# $BIN (default build/bin/zq_run).
# Both sides are timed as whole processes (bash time, wall clock); zq_run's
# own line adds the time of its Start alone and its peak memory.
set -e
BIN=${BIN:-build/bin/zq_run}
WORK=${1:-$(mktemp -d /tmp/zq_run_XXXXXX)}
MB=${2:-55}
RUNS=${3:-3}
KB=${4:-14}
HERE=$(cd "$(dirname "$0")" && pwd)
[ -f "$WORK/hits.ZQ" ] || python3 "$HERE/zq_run_tree.py" "$WORK" "$MB" "$KB"
echo "tree: $(find "$WORK/tree" -type f | wc -l) files, $(du -sm --apparent-size "$WORK/tree" | cut -f1) MB"
export DOS_DRIVES="Z:=$WORK"
TIMEFORMAT=%R

fresh() {
    rm -rf "$WORK/zq" "$WORK/other"
    cp -r "$WORK/tree" "$WORK/zq"
    cp -r "$WORK/tree" "$WORK/other"
    cat $(find "$WORK/zq" "$WORK/other" -type f) > /dev/null
}

compare() {  # name, ZQ set-up, the other tool's command
    for i in $(seq "$RUNS"); do
        fresh
        zqwall=$( { time "$BIN" "$WORK/$2" > "$WORK/zq.out" ; } 2>&1 )
        zq=$(tail -1 "$WORK/zq.out")
        other=$( { time (cd "$WORK/other" && find . -name '*.pas' -print0 | xargs -0 $3) ; } 2>&1 )
        if diff -r -q "$WORK/zq" "$WORK/other" > /dev/null; then same="identical"; else same="DIFFERENT"; fi
        echo "$1 run $i: zq_run $zqwall s | ${3%% *} $other s | outputs $same | $zq"
    done
}

compare "ten literal rules" literal.ZQ "sed -i -f $WORK/literal.sed"
compare "x xx among ten rules" hits.ZQ "sed -i -f $WORK/hits.sed"
compare "Pascal Upper Case" pascal.ZQ "perl -p -i $WORK/pascal.pl"
