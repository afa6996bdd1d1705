#!/usr/bin/env bash
# Runs the scan benchmark side by side with the tools a user would pick, on
# one or more trees, a few rounds in turn, with a warm cache; prints wall
# times and peak memory (GNU time). Installs fd-find (Debian's fd) when it is
# missing: the benchmark needs it, the tests never do.
#
#   bench/compare_scan.sh ROUNDS TREE...      (build first: make bench)
#
# Each round, on each tree:
#   find TREE -type f -printf '%s\t%h\t%f\n' | LC_ALL=C sort -t$'\t' -k3,3
#   fdfind -HI -t f -S +0b --one-file-system . TREE
#   tarnwick_scan TREE                 (duplicates, the default threads)
#   tarnwick_scan --hogs TREE          (file hogs, the default threads)
#   tarnwick_scan --threads 1 TREE     (duplicates, the single-thread walk)
#   tarnwick_scan --hogs --threads 1 TREE
set -euo pipefail
rounds=${1:?usage: compare_scan.sh ROUNDS TREE...}
shift
[ $# -gt 0 ] || { echo "usage: compare_scan.sh ROUNDS TREE..." >&2; exit 2; }
scan=${SCAN:-build/bin/tarnwick_scan}
export LANG=${LANG:-en_US.UTF-8}

if ! command -v fdfind > /dev/null; then
    sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get install -y -qq fd-find > /dev/null
fi

timed() {  # label, command...
    local label=$1
    shift
    /usr/bin/time -f "%e %M" -o /tmp/compare_scan.time "$@" > /dev/null 2> /tmp/compare_scan.err || true
    read -r wall peak < /tmp/compare_scan.time
    local extra
    extra=$(grep -E '^(walk|[0-9]+ folders passed|free)' /tmp/compare_scan.err | tr '\n' ' ' || true)
    printf "  %-28s %7.2f s wall %8d KB peak  %s\n" "$label" "$wall" "$peak" "$extra"
}

for tree in "$@"; do
    # Warm the cache once.
    find "$tree" -type f -printf '%s\t%h\t%f\n' > /dev/null
done

for ((i = 1; i <= rounds; i++)); do
    for tree in "$@"; do
        echo "round $i, $tree, $(uptime | sed 's/.*load/load/')"
        timed "find|sort" bash -c "find '$tree' -type f -printf '%s\t%h\t%f\n' | LC_ALL=C sort -t\$'\t' -k3,3"
        timed "fdfind" fdfind -HI -t f -S +0b --one-file-system . "$tree"
        timed "scan dup" "$scan" "$tree"
        timed "scan hogs" "$scan" --hogs "$tree"
        timed "scan dup --threads 1" "$scan" --threads 1 "$tree"
        timed "scan hogs --threads 1" "$scan" --hogs --threads 1 "$tree"
    done
done
