#!/usr/bin/env bash
# Runs every tool on the one walk side by side with the tool a user would
# pick, on trees of different shapes, a few rounds in turn, with a warm cache;
# prints each pair's wall times, the ratio with its target, whether it is met,
# peak memory and the context switches per folder (GNU time: voluntary plus
# involuntary, all threads). Installs fd-find and gdu when missing: the
# benchmark needs them, the tests never do.
#
#   bench/compare_shapes.sh ROUNDS TREE...      (build first: make bench)
#
# Each round, on each tree (the load average is printed with each):
#   scan dup, scan hogs     tarnwick_scan [--hogs] TREE   against
#                           fdfind -HI -t f -S +0b --one-file-system . TREE   (target 1.0)
#   scan threads            tarnwick_scan TREE  against  tarnwick_scan --threads 1 TREE  (target 0.4)
#   dirhog                  tarnwick_dirhog --all TREE  against  gdu -n -x TREE      (target 1.0)
#   walk, 1 thread          tarnwick_dirhog --all --threads 1 TREE  against
#                           find TREE -xdev -printf '%s %A@ %p\n'  (the same fields; target 1.0)
#   clean                   tarnwick_clean TREE  against the find | sort line of
#                           compare_clean.sh                         (target 0.5)
#   dates                   tarnwick_dates --modified --between D1 END TREE (its S, the
#                           scan's time) against the find line of compare_dates.sh (target 0.5)
#   stats                   tarnwick_stats TREE (its S) against
#                           find TREE -xdev -printf '%s %A@ %y %m %f\n'   (target 0.6)
set -euo pipefail
rounds=${1:?usage: compare_shapes.sh ROUNDS TREE...}
shift
[ $# -gt 0 ] || { echo "usage: compare_shapes.sh ROUNDS TREE..." >&2; exit 2; }
bin=${BIN:-build/bin}
export LANG=${LANG:-en_US.UTF-8}

missing=""
command -v fdfind > /dev/null || missing="$missing fd-find"
command -v gdu > /dev/null || missing="$missing gdu"
if [ -n "$missing" ]; then
    sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get install -y -qq $missing > /dev/null
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# run NAME command...: wall seconds, peak KB, switches of the whole process
run() {
    local name=$1
    shift
    /usr/bin/time -f "%e %M %c %w" -o "$out/$name.time" "$@" > "$out/$name.out" 2> "$out/$name.err" || true
    read -r wall peak ivcs vcs < "$out/$name.time"
    eval "${name}_wall=$wall ${name}_peak=$peak ${name}_cs=$((ivcs + vcs))"
}
# scanTime NAME: the S of "... in S s", the program's last line
scanTime() { tail -n 1 "$out/$1.out" | sed -E 's/.* in ([0-9.]+) s$/\1/'; }

clean_line() {
    find "$1" -xdev -type f \( -iname '*.tmp' -o -iname '*.temp' -o -iname '*.fts' -o -iname '*.bak' \
        -o -iname '*.old' -o -iname '*.$$$' \) -printf '%s %p\n' | sort -n
}
export -f clean_line
end=$(date +%F)
after_end=$(date -d "$end + 1 day" +%F)
start=$(date -d "$end - 2000 days" +%F)

row() {  # tool, ours, peer, ratio target, ours peak, ours switches
    local ratio met
    ratio=$(awk -v o="$2" -v p="$3" 'BEGIN {printf "%.2f", (p > 0 ? o / p : 0)}')
    met=$(awk -v r="$ratio" -v t="$4" 'BEGIN {print (r + 0 <= t + 0 ? "met" : "NOT met")}')
    printf "  %-16s ours %6.2f s  peer %6.2f s  ratio %s (target %s, %s)  peak %7d KB  %6d switches, %.3f a folder\n" \
        "$1" "$2" "$3" "$ratio" "$4" "$met" "$5" "$6" "$(awk -v c="$6" -v f="$folders" 'BEGIN {print c / f}')"
}

for tree in "$@"; do
    # Warm the cache; count the folders.
    find "$tree" -xdev -printf '%s %A@ %p\n' > /dev/null
    fdfind -HI -t f -S +0b --one-file-system . "$tree" > /dev/null
done

for ((i = 1; i <= rounds; i++)); do
    for tree in "$@"; do
        folders=$(find "$tree" -xdev -type d | wc -l)
        echo "round $i, $tree ($folders folders), $(uptime | sed 's/.*load/load/')"
        run fd fdfind -HI -t f -S +0b --one-file-system . "$tree"
        run dup "$bin/tarnwick_scan" "$tree"
        run hogs "$bin/tarnwick_scan" --hogs "$tree"
        run dup1 "$bin/tarnwick_scan" --threads 1 "$tree"
        row "scan dup" "$dup_wall" "$fd_wall" 1.0 "$dup_peak" "$dup_cs"
        row "scan hogs" "$hogs_wall" "$fd_wall" 1.0 "$hogs_peak" "$hogs_cs"
        row "scan threads" "$dup_wall" "$dup1_wall" 0.4 "$dup_peak" "$dup_cs"
        run gdu gdu -n -x "$tree"
        run hog "$bin/tarnwick_dirhog" --all "$tree"
        row "dirhog" "$hog_wall" "$gdu_wall" 1.0 "$hog_peak" "$hog_cs"
        run find1 find "$tree" -xdev -printf '%s %A@ %p\n'
        run hog1 "$bin/tarnwick_dirhog" --all --threads 1 "$tree"
        row "walk, 1 thread" "$hog1_wall" "$find1_wall" 1.0 "$hog1_peak" "$hog1_cs"
        run cleanfind bash -c "clean_line '$tree'"
        run clean "$bin/tarnwick_clean" "$tree"
        row "clean" "$clean_wall" "$cleanfind_wall" 0.5 "$clean_peak" "$clean_cs"
        run datesfind find "$tree" -xdev -type f -newermt "$start" ! -newermt "$after_end" -printf '%TY-%Tm-%Td %s %p\n'
        run dates "$bin/tarnwick_dates" --modified --between "$start" "$end" "$tree"
        row "dates (S)" "$(scanTime dates)" "$datesfind_wall" 0.5 "$dates_peak" "$dates_cs"
        run statsfind find "$tree" -xdev -printf '%s %A@ %y %m %f\n'
        run stats "$bin/tarnwick_stats" "$tree"
        row "stats (S)" "$(scanTime stats)" "$statsfind_wall" 0.6 "$stats_peak" "$stats_cs"
    done
done
