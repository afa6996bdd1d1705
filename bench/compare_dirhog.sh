#!/usr/bin/env bash
# Runs the folder-hogs benchmark side by side with du and gdu on one or more
# trees, a few rounds in turn, with a warm cache; prints wall times and peak
# memory (GNU time), and checks that the All folders sum equals the bytes of
# the tree's files. Installs gdu (Debian package) when it is missing: the
# benchmark needs it, the tests never do.
#
#   bench/compare_dirhog.sh ROUNDS TREE...      (build first: make bench)
#
# Each round, on each tree:
#   du -x --apparent-size -k TREE                  against  tarnwick_dirhog --all TREE
#   gdu -n -x TREE                                 against  tarnwick_dirhog --all TREE
#   du -x -s --apparent-size -k TREE/*/            against  tarnwick_dirhog TREE
set -euo pipefail
rounds=${1:?usage: compare_dirhog.sh ROUNDS TREE...}
shift
[ $# -gt 0 ] || { echo "usage: compare_dirhog.sh ROUNDS TREE..." >&2; exit 2; }
hog=${DIRHOG:-build/bin/tarnwick_dirhog}
export LANG=${LANG:-en_US.UTF-8}

if ! command -v gdu > /dev/null; then
    sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get install -y -qq gdu > /dev/null
fi

timed() {  # label, command...
    local label=$1
    shift
    /usr/bin/time -f "%e %M" -o /tmp/compare_dirhog.time "$@" > /dev/null 2> /tmp/compare_dirhog.err || true
    read -r wall peak < /tmp/compare_dirhog.time
    local extra
    extra=$(grep -E '^walk' /tmp/compare_dirhog.err | tr '\n' ' ' || true)
    printf "  %-22s %7.2f s wall %8d KB peak  %s\n" "$label" "$wall" "$peak" "$extra"
}

for tree in "$@"; do
    # Warm the cache once, and check the sum.
    expected=$(find "$tree" -xdev -type f -printf '%s\n' | awk '{s+=$1} END {printf "%.0f", s}')
    got=$("$hog" --all "$tree" 2>&1 > /dev/null | sed -n 's/^sum \([0-9]*\) bytes$/\1/p')
    echo "$tree: find sum $expected, tarnwick_dirhog --all sum $got $([ "$expected" = "$got" ] && echo equal || echo DIFFERENT)"
done

for ((i = 1; i <= rounds; i++)); do
    for tree in "$@"; do
        echo "round $i, $tree, $(uptime | sed 's/.*load/load/')"
        timed "du (all)" du -x --apparent-size -k "$tree"
        timed "gdu (all)" gdu -n -x "$tree"
        timed "dirhog --all" "$hog" --all "$tree"
        timed "du -s (main)" bash -c "du -x -s --apparent-size -k '$tree'/*/"
        timed "dirhog (main)" "$hog" "$tree"
    done
done
