#!/usr/bin/env bash
# Runs the date-scan benchmark side by side with find, on one or more trees,
# a few rounds in turn, with a warm cache; prints wall times, peak memory (GNU
# time), the hit counts (which must be equal), the ratio of our scan time S
# to find's wall time, and the processor time of our scanning thread.
#
#   bench/compare_dates.sh ROUNDS TREE...      (build first: make bench)
#
# Two ranges of modification dates, ending today: the last RECENT days (about
# a tenth of a tree whose times spread over the last 2000 days, with the
# default 200) and the whole spread (SPREAD days, default 2001). For each,
# with D1 the start date and D2 the day after the end date:
#   find TREE -xdev -type f -newermt D1 ! -newermt D2 -printf '%TY-%Tm-%Td %s %p\n'
#   tarnwick_dates --modified --between D1 END TREE
set -euo pipefail
rounds=${1:?usage: compare_dates.sh ROUNDS TREE...}
shift
[ $# -gt 0 ] || { echo "usage: compare_dates.sh ROUNDS TREE..." >&2; exit 2; }
dates=${DATES:-build/bin/tarnwick_dates}
recent=${RECENT:-200}
spread=${SPREAD:-2001}
export LANG=${LANG:-en_US.UTF-8}

end=$(date +%F)
after_end=$(date -d "$end + 1 day" +%F)
ranges=("$(date -d "$end - $((recent - 1)) days" +%F)" "$(date -d "$end - $((spread - 1)) days" +%F)")

for tree in "$@"; do
    # Warm the cache once.
    find "$tree" -xdev -type f -newermt "${ranges[0]}" > /dev/null
done

for ((i = 1; i <= rounds; i++)); do
    for tree in "$@"; do
        for start in "${ranges[@]}"; do
            echo "round $i, $tree, $start .. $end, $(uptime | sed 's/.*load/load/')"
            /usr/bin/time -f "%e %M" -o /tmp/compare_dates.find \
                find "$tree" -xdev -type f -newermt "$start" ! -newermt "$after_end" \
                -printf '%TY-%Tm-%Td %s %p\n' > /tmp/compare_dates.lines
            read -r fwall fpeak < /tmp/compare_dates.find
            flines=$(wc -l < /tmp/compare_dates.lines)
            /usr/bin/time -f "%e %M" -o /tmp/compare_dates.ours \
                "$dates" --modified --between "$start" "$end" "$tree" > /tmp/compare_dates.out 2> /tmp/compare_dates.err
            read -r owall opeak < /tmp/compare_dates.ours
            last=$(tail -1 /tmp/compare_dates.out)
            hits=${last%% hits*}
            s=$(sed -E 's/.* in ([0-9.]+) s$/\1/' <<< "$last")
            same=$([ "$hits" = "$flines" ] && echo "equal" || echo "DIFFER")
            printf "  find           %7.2f s wall %8d KB peak  %8d lines\n" "$fwall" "$fpeak" "$flines"
            printf "  tarnwick_dates %7.2f s wall %8d KB peak  %8d hits (%s), S = %.2f s, S / find = %.2f\n" \
                "$owall" "$opeak" "$hits" "$same" "$s" "$(echo "$s / $fwall" | bc -l)"
            grep -E '^(scanning thread|The result|Can)' /tmp/compare_dates.err | sed 's/^/                 /' || true
        done
    done
done
