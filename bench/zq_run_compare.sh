#!/usr/bin/env bash
# Times zq_run against sed (ten literal rules; the same with "x xx", which
# makes far more changes than there are lines) and perl -p (the "Pascal Upper
# Case" list) on one generated tree, each over its own copy of the tree, in
# place, with a warm cache, results on; with BEFORE set, an earlier build's
# zq_run too, on a copy of its own. Every round checks that all the copies
# are byte for byte the same afterwards.
#
#   bench/zq_run_compare.sh [WORK [MB [RUNS [KB]]]]
#
# WORK keeps the generated tree between calls (default: a new temporary
# folder); MB is the size of the tree (default 55); RUNS the rounds of each
# set-up (default 3); KB the mean size of a file (default 14: thousands of
# small files; 1000 makes fewer files of about a megabyte). zq_run comes from
# $BIN (default build/bin/zq_run); BEFORE=OTHER/bin/zq_run adds that build,
# run before ours in odd rounds and after it in even ones. Each side is timed
# as a whole process under GNU time: wall, user and system time, peak memory.
# A crash, another exit, or copies that differ end the script with status 1.
set -euo pipefail
. "$(dirname "$0")/benchlib.sh"
BIN=${BIN:-build/bin/zq_run}
BEFORE=${BEFORE:-}
WORK=${1:-$(mktemp -d "${TMPDIR:-/tmp}/zq_run_XXXXXX")}
MB=${2:-55}
RUNS=${3:-3}
KB=${4:-14}
bench_need "$BENCH_TIME" "$BIN" ${BEFORE:+"$BEFORE"} python3 sed perl xargs diff
bench_tmp
HERE=$(cd "$(dirname "$0")" && pwd)
[ -f "$WORK/hits.ZQ" ] || python3 "$HERE/zq_run_tree.py" "$WORK" "$MB" "$KB"
echo "tree: $(find "$WORK/tree" -type f | wc -l) files, $(du -sm --apparent-size "$WORK/tree" | cut -f1) MB;" \
    "$(nproc) CPUs"
export DOS_DRIVES="Z:=$WORK"

# fresh COPY...: each a new copy of the tree, read once (warm cache).
fresh() {
    local c
    for c in "$@"; do
        rm -rf "${WORK:?}/$c"
        cp -r "$WORK/tree" "$WORK/$c"
    done
    find "${@/#/$WORK/}" -type f -print0 | xargs -0 cat > /dev/null
}

# The copy the earlier build works on is reached through its own drive, so
# that both builds run the same set-up file over a copy each.
setup_for() {  # set-up file, drive folder
    sed "s#Z:\\\\zq#Z:\\\\$2#g" "$WORK/$1" > "$BENCH_TMP/$2.$1"
    printf '%s' "$BENCH_TMP/$2.$1"
}

side() {  # label, wall, user, sys, peak KB
    printf '%s %s s (%s + %s), %d MB' "$1" "$2" "$3" "$4" "$(($5 / 1024))"
}

compare() {  # name, ZQ set-up, the other tool's command
    local i copies=(zq other) before_setup=""
    [ -n "$BEFORE" ] && copies+=(before)
    [ -n "$BEFORE" ] && before_setup=$(setup_for "$2" before)
    grep -q 'Z:\\zq' "$WORK/$2" || bench_fail "$2" "$WORK" "the set-up does not update Z:\\zq"
    for i in $(seq "$RUNS"); do
        fresh "${copies[@]}"
        local order=(now before)
        ((i % 2)) || order=(before now)
        local who
        for who in "${order[@]}"; do
            if [ "$who" = now ]; then
                bench_run zq "zq_run $2" "$BIN" "$WORK/$2"
            elif [ -n "$BEFORE" ]; then
                bench_run before "zq_run (before) $2" "$BEFORE" "$before_setup"
            fi
        done
        bench_run other "$1" bash -c 'cd "$1" && find . -name "*.pas" -print0 | xargs -0 $2' other "$WORK/other" "$3"
        diff -r -q "$WORK/zq" "$WORK/other" > "$BENCH_TMP/diff" ||
            bench_fail "zq_run $2" "$WORK/tree" "its output differs from ${3%% *}'s: $(head -n 3 "$BENCH_TMP/diff")"
        if [ -n "$BEFORE" ]; then
            diff -r -q "$WORK/zq" "$WORK/before" > "$BENCH_TMP/diff" ||
                bench_fail "zq_run $2" "$WORK/tree" "its output differs from the earlier build's: $(head -n 3 "$BENCH_TMP/diff")"
        fi
        printf '%s run %d: %s | %s' "$1" "$i" "$(side "zq_run" "$zq_wall" "$zq_user" "$zq_sys" "$zq_peak")" \
            "$(side "${3%% *}" "$other_wall" "$other_user" "$other_sys" "$other_peak")"
        [ -n "$BEFORE" ] && printf ' | %s' "$(side "before" "$before_wall" "$before_user" "$before_sys" "$before_peak")"
        printf ' | zq_run / %s %s | outputs identical | %s\n' "${3%% *}" "$(bench_ratio "$zq_wall" "$other_wall")" \
            "$(bench_last zq)"
    done
}

echo "load $(bench_load)"
compare "ten literal rules" literal.ZQ "sed -i -f $WORK/literal.sed"
compare "x xx among ten rules" hits.ZQ "sed -i -f $WORK/hits.sed"
compare "Pascal Upper Case" pascal.ZQ "perl -p -i $WORK/pascal.pl"
echo "load $(bench_load)"
