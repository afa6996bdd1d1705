#!/usr/bin/env bash
# Runs the scan benchmark side by side with the find | sort pipeline on one
# tree, a few rounds in turn, with a warm cache; prints wall times and peak
# memory (GNU time).
#
#   bench/compare_scan.sh TREE [ROUNDS]      (build first: make bench)
set -euo pipefail
tree=${1:?usage: compare_scan.sh TREE [ROUNDS]}
rounds=${2:-3}
scan=${SCAN:-build/bin/tarnwick_scan}
export LANG=${LANG:-en_US.UTF-8}

# Warm the cache once.
find "$tree" -type f -printf '%s\t%h\t%f\n' > /dev/null

for ((i = 1; i <= rounds; i++)); do
    echo "round $i, $(uptime | sed 's/.*load/load/')"
    /usr/bin/time -f "  find|sort        %e s wall, sort %M KB peak" \
        bash -c "find '$tree' -type f -printf '%s\t%h\t%f\n' | LC_ALL=C sort -t\$'\t' -k3,3 > /dev/null"
    for mode in "" "--hogs"; do
        /usr/bin/time -f "  process          %e s wall, %M KB peak" "$scan" $mode "$tree" 2>&1 |
            sed -e '/QStandardPaths/d' -e "s/^/  scan ${mode:-dup} /"
    done
done
