#!/usr/bin/env bash
# Lists one folder with the browser benchmark and with `ls -la` side by side,
# in each of the five orders, a few rounds in turn with a warm cache; prints
# each process's wall time and peak memory (GNU time).
#
#   bench/compare_browse.sh FOLDER [ROUNDS]      (build first: make bench)
set -euo pipefail
folder=${1:?usage: compare_browse.sh FOLDER [ROUNDS]}
rounds=${2:-3}
browse=${BROWSE:-build/bin/tarnwick_browse}
export LANG=en_US.UTF-8
[ -x /usr/bin/time ] || { sudo=$([ "$(id -u)" = 0 ] || echo sudo); $sudo apt-get install -y -qq time; }

# Warm the cache once.
ls -la "$folder" > /dev/null
"$browse" "$folder" > /dev/null 2>&1

run() {  # label command...
    local label=$1
    shift
    /usr/bin/time -f "%e %M" -o /tmp/compare_browse.time "$@" > /dev/null 2> /dev/null
    read -r wall peak < /tmp/compare_browse.time
    printf '  %-28s %6s s wall %8s KB peak\n' "$label" "$wall" "$peak"
}

for ((i = 1; i <= rounds; i++)); do
    echo "round $i, $(uptime | sed 's/.*load/load/')"
    run "browse (name)" "$browse" "$folder"
    run "ls -la" ls -la "$folder"
    run "browse --sort size" "$browse" --sort size "$folder"
    run "ls -la --sort=size" ls -la --sort=size "$folder"
    run "browse --sort date" "$browse" --sort date "$folder"
    run "ls -la --sort=time" ls -la --sort=time "$folder"
    run "browse --sort access" "$browse" --sort access "$folder"
    run "ls -la --sort=time --time=atime" ls -la --sort=time --time=atime "$folder"
    run "browse --sort type" "$browse" --sort type "$folder"
    run "ls -la --sort=extension" ls -la --sort=extension "$folder"
done
