#!/usr/bin/env bash
# Runs the clean-up scan benchmark side by side with the find | sort pipeline
# a user would type for the same six patterns, on one or more trees, a few
# rounds in turn, with a warm cache; prints wall times, peak memory (GNU time)
# and the row counts of both, which must be equal.
#
#   bench/compare_clean.sh ROUNDS TREE...      (build first: make bench)
#
# Each round, on each tree:
#   find TREE -xdev -type f \( -iname '*.tmp' -o ... -o -iname '*.$$$' \) -printf '%s %p\n' | sort -n
#   tarnwick_clean TREE                 (the default threads)
#   tarnwick_clean --threads 1 TREE     (the single-thread walk)
set -euo pipefail
rounds=${1:?usage: compare_clean.sh ROUNDS TREE...}
shift
[ $# -gt 0 ] || { echo "usage: compare_clean.sh ROUNDS TREE..." >&2; exit 2; }
clean=${CLEAN:-build/bin/tarnwick_clean}
export LANG=${LANG:-en_US.UTF-8}

pipeline() {  # tree
    find "$1" -xdev -type f \( -iname '*.tmp' -o -iname '*.temp' -o -iname '*.fts' -o -iname '*.bak' \
        -o -iname '*.old' -o -iname '*.$$$' \) -printf '%s %p\n' | sort -n
}
export -f pipeline

timed() {  # label, command...
    local label=$1
    shift
    /usr/bin/time -f "%e %M" -o /tmp/compare_clean.time "$@" > /tmp/compare_clean.out 2> /tmp/compare_clean.err || true
    read -r wall peak < /tmp/compare_clean.time
    local extra
    extra=$(grep -E '^walk' /tmp/compare_clean.err | tr '\n' ' ' || true)
    printf "  %-26s %7.2f s wall %8d KB peak  %s\n" "$label" "$wall" "$peak" "$extra"
}

for tree in "$@"; do
    # Warm the cache once; the counts must agree.
    want=$(pipeline "$tree" | wc -l)
    got=$("$clean" "$tree" 2> /dev/null | sed -n 's/^\([0-9]*\) rows.*/\1/p')
    echo "$tree: pipeline $want lines, tarnwick_clean $got rows"
done

for ((i = 1; i <= rounds; i++)); do
    for tree in "$@"; do
        echo "round $i, $tree, $(uptime | sed 's/.*load/load/')"
        timed "find|sort" bash -c "pipeline '$tree'"
        timed "tarnwick_clean" "$clean" "$tree"
        timed "tarnwick_clean --threads 1" "$clean" --threads 1 "$tree"
    done
done
