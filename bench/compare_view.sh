#!/usr/bin/env bash
# Runs the file viewer benchmark side by side with wc -l and grep -c -F on one
# file, a few rounds in turn, with a warm cache; prints wall times and peak
# memory (GNU time). Then the first screen of a sparse 4 GiB file (one line of
# zero bytes) in text and in hex.
#
#   bench/compare_view.sh FILE TEXT [ROUNDS]      (make bench first)
#
# Before the rounds, our line count is checked against wc -l's and the line
# our search finds TEXT on against grep -n's first; in every round each
# command must exit 0 (grep finding TEXT) and give the same again, else the
# script ends with status 1.
set -euo pipefail
. "$(dirname "$0")/benchlib.sh"
file=${1:?usage: compare_view.sh FILE TEXT [ROUNDS]}
text=${2:?usage: compare_view.sh FILE TEXT [ROUNDS]}
rounds=${3:-3}
view=${VIEW:-build/bin/tarnwick_view}
export LANG=${LANG:-en_US.UTF-8}
bench_need "$BENCH_TIME" wc grep truncate "$view"
bench_tmp

echo "$(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GB; file $(stat -c %s "$file") bytes"
cat "$file" > /dev/null  # warm the cache
want_lines=$(wc -l < "$file")
want_at=$(grep -n -F -m 1 -- "$text" "$file" | cut -d: -f1)
[ -n "$want_at" ] || bench_fail grep "$file" "no line holds $text"

timed() {  # label, name, command...
    local label=$1 name=$2
    shift 2
    bench_run "$name" "$file" "$@"
    local w=${name}_wall p=${name}_peak
    printf '  %-17s %6.2f s wall %8d KB peak  -> %s\n' "$label" "${!w}" "${!p}" "$(bench_last "$name")"
}
# ours NAME: the count and the line of our last line are wc's and grep's.
ours() {
    local last lines at
    last=$(bench_last "$1")
    lines=${last%% lines*}
    at=$(sed -nE 's/.* at line ([0-9]+);.*/\1/p' <<< "$last")
    bench_count tarnwick_view "$file" "lines, against wc -l" "$lines" "$want_lines"
    bench_count tarnwick_view "$file" "the line $text is on, against grep -n" "$at" "$want_at"
}

for ((i = 1; i <= rounds; i++)); do
    echo "round $i, load $(bench_load)"
    timed "wc -l" wc wc -l "$file"
    bench_count "wc -l" "$file" "lines" "$(bench_last wc | cut -d' ' -f1)" "$want_lines"
    timed "grep -c -F" grep grep -c -F -- "$text" "$file"
    timed "grep -c -F -i" grepi grep -c -F -i -- "$text" "$file"
    timed "view" view "$view" "$file" "$text"
    ours view
    timed "view ignore case" viewi "$view" --ignore-case "$file" "$text"
    ours viewi
done

sparse=$BENCH_TMP/sparse
truncate -s 4G "$sparse"
echo "sparse 4 GiB file of zero bytes"
timed "view text" sparse "$view" "$sparse" "x"
timed "view hex" sparsehex "$view" --hex "$sparse" "x"
timed "view hex on FILE" hex "$view" --hex "$file" "$text"
