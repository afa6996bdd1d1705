#!/usr/bin/env bash
# Runs the file viewer benchmark side by side with wc -l and grep -c -F on one
# file, a few rounds in turn, with a warm cache; prints wall times and peak
# memory (GNU time). Then the first screen of a sparse 4 GiB file (one line of
# zero bytes) in text and in hex.
#
#   bench/compare_view.sh FILE TEXT [ROUNDS]      (build first: make bench)
set -euo pipefail
file=${1:?usage: compare_view.sh FILE TEXT [ROUNDS]}
text=${2:?usage: compare_view.sh FILE TEXT [ROUNDS]}
rounds=${3:-3}
view=${VIEW:-build/bin/tarnwick_view}
export LANG=${LANG:-en_US.UTF-8}

# GNU time measures the peak memory; only the benchmark needs it.
if [ ! -x /usr/bin/time ]; then
    sudo=$([ "$(id -u)" = 0 ] || echo sudo)
    $sudo apt-get install -y -qq time
fi

timed() {  # label command...
    local label=$1
    shift
    /usr/bin/time -f "  %e s wall, %M KB peak" "$@" 2>&1 >/tmp/compare_view.out | sed -e '/QStandardPaths/d' -e "s/^/  $label/"
    sed -e "s/^/  $label  -> /" /tmp/compare_view.out
}

echo "$(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GB; file $(stat -c %s "$file") bytes"
cat "$file" > /dev/null  # warm the cache

for ((i = 1; i <= rounds; i++)); do
    echo "round $i, $(uptime | sed 's/.*load/load/')"
    timed "wc -l            " wc -l "$file"
    timed "grep -c -F       " grep -c -F "$text" "$file"
    timed "grep -c -F -i    " grep -c -F -i "$text" "$file"
    timed "view             " "$view" "$file" "$text"
    timed "view ignore case " "$view" --ignore-case "$file" "$text"
done

sparse=$(mktemp /tmp/view-sparse-XXXXXX)
trap 'rm -f "$sparse"' EXIT
truncate -s 4G "$sparse"
echo "sparse 4 GiB file of zero bytes"
timed "view text        " "$view" "$sparse" "x"
timed "view hex         " "$view" --hex "$sparse" "x"
timed "view hex on FILE " "$view" --hex "$file" "$text"
