#!/usr/bin/env bash
# Runs the statistics benchmark side by side with find, on one or more trees,
# a few rounds in turn, with a warm cache; prints wall times, peak memory (GNU
# time) and the ratio of tarnwick_stats's own time S to find's wall time. Each
# tree's file count and byte sum are checked against find once.
#
#   bench/compare_stats.sh ROUNDS TREE...      (build first: make bench)
#
# Each round, on each tree:
#   find TREE -xdev -printf '%s %A@ %y %m %f\n' > /dev/null
#   tarnwick_stats TREE
set -euo pipefail
rounds=${1:?usage: compare_stats.sh ROUNDS TREE...}
shift
[ $# -gt 0 ] || { echo "usage: compare_stats.sh ROUNDS TREE..." >&2; exit 2; }
stats=${STATS:-build/bin/tarnwick_stats}
export LANG=${LANG:-en_US.UTF-8}

for tree in "$@"; do
    # Warms the cache and checks F and B.
    want_f=$(find "$tree" -xdev ! -type d | wc -l)
    want_b=$(find "$tree" -xdev -type f -printf '%s\n' | awk '{s += $1} END {printf "%.0f", s}')
    last=$("$stats" "$tree" | tail -n 1)
    read -r got_f _ got_b _ <<< "$last"
    got_b=${got_b%,}
    if [ "$got_f" = "$want_f" ] && [ "$got_b" = "$want_b" ]; then
        echo "$tree: $got_f files, $got_b bytes: as find counts"
    else
        echo "$tree: MISMATCH: tarnwick_stats says '$last', find $want_f files, $want_b bytes"
    fi
done

for ((i = 1; i <= rounds; i++)); do
    for tree in "$@"; do
        echo "round $i, $tree, $(uptime | sed 's/.*load/load/')"
        /usr/bin/time -f "%e %M" -o /tmp/compare_stats.find \
            find "$tree" -xdev -printf '%s %A@ %y %m %f\n' > /dev/null
        read -r fwall fpeak < /tmp/compare_stats.find
        /usr/bin/time -f "%e %M" -o /tmp/compare_stats.time "$stats" "$tree" > /tmp/compare_stats.out
        read -r wall peak < /tmp/compare_stats.time
        s=$(tail -n 1 /tmp/compare_stats.out | sed 's/.* in \([0-9.]*\) s$/\1/')
        ratio=$(awk -v s="$s" -v f="$fwall" 'BEGIN {printf "%.2f", (f > 0 ? s / f : 0)}')
        printf "  %-16s %7.2f s wall %8d KB peak\n" "find" "$fwall" "$fpeak"
        printf "  %-16s %7.2f s wall %8d KB peak  S %s s  S/find %s\n" "tarnwick_stats" "$wall" "$peak" "$s" "$ratio"
    done
done
