#!/usr/bin/env bash
# Lists one folder with the browser benchmark and with `ls -la` side by side,
# in each of the five orders, a few rounds in turn with a warm cache; prints
# each process's wall time and peak memory (GNU time).
#
#   bench/compare_browse.sh FOLDER [ROUNDS]      (make bench first)
#
# Before the rounds (also the cache's warm-up), the files and bytes on our
# last line are checked against find's count of the folder's plain files
# that are not hidden and their sizes' sum; in every round each command must
# exit 0 and ours count the same again, else the script ends with status 1.
# ls's lines go to a file in a temporary folder (TMPDIR).
set -euo pipefail
. "$(dirname "$0")/benchlib.sh"
folder=${1:?usage: compare_browse.sh FOLDER [ROUNDS]}
rounds=${2:-3}
browse=${BROWSE:-build/bin/tarnwick_browse}
export LANG=en_US.UTF-8
bench_need "$BENCH_TIME" ls find "$browse"
bench_tmp

read -r want_files want_bytes < <(find "$folder" -mindepth 1 -maxdepth 1 -type f ! -name '.*' -printf '%s\n' |
    awk '{s += $1} END {printf "%d %.0f\n", NR, s}')
bench_run ls "$folder" ls -la "$folder"
bench_run browse "$folder" "$browse" "$folder"
read -r files _ bytes _ < <(bench_last browse)
bench_count tarnwick_browse "$folder" "files" "$files" "$want_files"
bench_count tarnwick_browse "$folder" "bytes" "$bytes" "$want_bytes"
echo "checked $folder: $files files, $bytes bytes, as find counts"

run() {  # label command...
    local label=$1
    shift
    bench_run one "$folder" "$@"
    if [ "$1" = "$browse" ]; then
        bench_first_number one n
        bench_count "$label" "$folder" "files, against the check" "$n" "$want_files"
    fi
    printf '  %-28s %6s s wall %8s KB peak\n' "$label" "$one_wall" "$one_peak"
}

for ((i = 1; i <= rounds; i++)); do
    echo "round $i, load $(bench_load)"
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
