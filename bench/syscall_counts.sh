#!/usr/bin/env bash
# Counts the system calls of the walk and of a ZQ run with `strace -f -c`
# (all threads). Only the counts are printed: strace slows every call many
# times over, so its times say nothing of the untraced program's (for what a
# call costs untraced, see bench/syscall_cost.cpp).
#
#   bench/syscall_counts.sh TREE [ZQWORK]
#
# TREE: tarnwick_dirhog --all TREE, each call's count, per folder and per
# entry (folders and entries as `find TREE -xdev` counts them).
# ZQWORK: a folder made by bench/zq_run_compare.sh (its tree and set-ups):
# zq_run literal.ZQ over a fresh copy of the tree, and the sed line of
# zq_run_compare.sh over another, each call's count per .pas file; with
# BEFORE=OTHER/bin/zq_run, that build's run too. BIN is the folder of our
# programs (default build/bin). A traced program that fails ends the script
# with status 1.
set -euo pipefail
. "$(dirname "$0")/benchlib.sh"
usage="usage: syscall_counts.sh TREE [ZQWORK]"
tree=${1:?$usage}
work=${2:-}
bin=${BIN:-build/bin}
BEFORE=${BEFORE:-}
bench_need strace "$bin/tarnwick_dirhog" ${work:+"$bin/zq_run"} ${BEFORE:+"$BEFORE"}
bench_tmp
tree=$(cd "$tree" && pwd -P)

# traced NAME WHERE COMMAND...: the counts in $BENCH_TMP/NAME.calls ("calls name").
traced() {
    local name=$1 where=$2
    shift 2
    local rc=0
    strace -f -c -U calls,name -o "$BENCH_TMP/$name.strace" "$@" > "$BENCH_TMP/$name.out" 2> "$BENCH_TMP/$name.err" || rc=$?
    [ "$rc" -eq 0 ] || bench_fail "$name" "$where" "exited with status $rc under strace: $(tail -n 3 "$BENCH_TMP/$name.err")"
    awk 'NF == 2 && $1 ~ /^[0-9]+$/ && $2 != "total"' "$BENCH_TMP/$name.strace" > "$BENCH_TMP/$name.calls"
}

# table NAME UNIT COUNT [UNIT2 COUNT2]: each call, its count and per unit.
table() {
    awk -v u="$2" -v n="$3" -v u2="${4:-}" -v n2="${5:-0}" '
        {printf "  %-20s %10d   %8.2f a %s", $2, $1, $1 / n, u; if (u2 != "") printf "   %8.2f a %s", $1 / n2, u2; print ""}' \
        "$BENCH_TMP/$1.calls"
}

folders=$(find "$tree" -xdev -type d | wc -l)
entries=$(find "$tree" -xdev -mindepth 1 | wc -l)
traced walk "$tree" "$bin/tarnwick_dirhog" --all "$tree"
echo "tarnwick_dirhog --all $tree: $folders folders, $entries entries; $(tail -n 1 "$BENCH_TMP/walk.out")"
table walk folder "$folders" entry "$entries"
echo "  total: $(awk '{s += $1} END {print s}' "$BENCH_TMP/walk.calls") calls"

[ -n "$work" ] || exit 0
[ -f "$work/literal.ZQ" ] || bench_fail syscall_counts.sh "$work" "no literal.ZQ: make it with bench/zq_run_compare.sh $work"
work=$(cd "$work" && pwd -P)
export DOS_DRIVES="Z:=$work"
files=$(find "$work/tree" -name '*.pas' | wc -l)
zq_once() {  # name, zq_run
    rm -rf "$work/zq"
    cp -r "$work/tree" "$work/zq"
    traced "$1" "$work/literal.ZQ" "$2" "$work/literal.ZQ"
    echo "$1 literal.ZQ: $files files; $(tail -n 1 "$BENCH_TMP/$1.out")"
    table "$1" file "$files"
    echo "  total: $(awk '{s += $1} END {print s}' "$BENCH_TMP/$1.calls") calls"
}
zq_once zq_run "$bin/zq_run"
[ -z "$BEFORE" ] || zq_once "zq_run (before)" "$BEFORE"
rm -rf "$work/other"
cp -r "$work/tree" "$work/other"
traced sed "$work/other" bash -c 'cd "$1" && find . -name "*.pas" -print0 | xargs -0 sed -i -f "$2"' sed "$work/other" "$work/literal.sed"
diff -r -q "$work/zq" "$work/other" > /dev/null || bench_fail zq_run "$work/tree" "its output differs from sed's"
echo "sed -i -f literal.sed: $files files (outputs identical)"
table sed file "$files"
echo "  total: $(awk '{s += $1} END {print s}' "$BENCH_TMP/sed.calls") calls"
