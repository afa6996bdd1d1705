#!/usr/bin/env bash
# Runs the folder-hogs benchmark side by side with du and gdu on one or more
# trees, a few rounds in turn, with a warm cache; prints wall times and peak
# memory (GNU time).
#
#   bench/compare_dirhog.sh ROUNDS TREE...      (make bench first)
#
# Each round, on each tree:
#   du -x --apparent-size -k TREE                  against  tarnwick_dirhog --all TREE
#   gdu -n -x TREE                                 against  tarnwick_dirhog --all TREE
#   du -x -s --apparent-size -k TREE/*/            against  tarnwick_dirhog TREE
# Before the rounds, on each tree (also the cache's warm-up), our --print rows
# are checked: All folders' folders against du's, its top folders against
# gdu's, each folder's size, files, sub-folders and latest access date
# against find's listing (bench/rows.awk), its sum of bytes against the sum
# of find's regular files (none in a hidden folder: the walk enters none),
# Main folders' folders against du -s's, with the same values against find's
# over each one's tree. In every round each command must exit 0
# and count as in the check, else the script ends with status 1, naming the
# tool, the tree and what differs. The peers' lines go to a file in a
# temporary folder (TMPDIR).
set -euo pipefail
. "$(dirname "$0")/benchlib.sh"
rounds=${1:?usage: compare_dirhog.sh ROUNDS TREE...}
shift
[ $# -gt 0 ] || { echo "usage: compare_dirhog.sh ROUNDS TREE..." >&2; exit 2; }
hog=${DIRHOG:-build/bin/tarnwick_dirhog}
bench_locale
bench_need "$BENCH_TIME" du gdu find awk "$hog"
bench_tmp
out=$BENCH_TMP

show() { bench_show "$1" "$2" '^walk'; }
run_du()   { bench_run du "$1" du -x --apparent-size -k "$1"; }
run_gdu()  { bench_run gdu "$1" gdu -n -x "$1"; }
run_dus()  { bench_run dus "$1" bash -c 'du -x -s --apparent-size -k "$1"/*/' dus "$1"; }
run_all()  { bench_run all "$1" "$hog" --all "${@:2}" "$1"; }
run_main() { bench_run main "$1" "$hog" "${@:2}" "$1"; }

declare -A want
trees=()
for tree in "$@"; do
    tree=$(cd "$tree" && pwd -P)
    trees+=("$tree")
    run_du "$tree"
    want[$tree|du]=$(bench_lines du)
    run_gdu "$tree"
    want[$tree|gdu]=$(bench_lines gdu)
    run_dus "$tree"
    want[$tree|dus]=$(bench_lines dus)
    run_all "$tree" --print
    bench_rows du "$out/du.out" "$out/du.want" "$tree"
    bench_rows dirnames "$out/all.out" "$out/du.got"
    bench_same "tarnwick_dirhog --all" "$tree" "$out/du.got" "$out/du.want"
    bench_rows gdutop "$out/gdu.out" "$out/top.want"
    bench_rows dirtop "$out/all.out" "$out/top.got"
    bench_same "tarnwick_dirhog --all (top folders)" "$tree" "$out/top.got" "$out/top.want"
    bench_first_number all "want[$tree|all]"
    sum=$(sed -n 's/^sum \([0-9]*\) bytes$/\1/p' "$out/all.err")
    bench_ref "$tree"
    bench_rows entries "$out/ref.out" "$out/all.want"
    bench_rows dirhog "$out/all.out" "$out/all.got"
    bench_same "tarnwick_dirhog --all (each folder's own entries)" "$tree" "$out/all.got" "$out/all.want"
    bench_rows counts "$out/ref.out" "$out/counts"
    read -r _ bytes < "$out/counts"
    bench_count "tarnwick_dirhog --all" "$tree" "sum of bytes, against find's" "$sum" "$bytes"
    run_main "$tree" --print
    bench_rows du "$out/dus.out" "$out/main.want" "$tree"
    bench_rows dirnames "$out/main.out" "$out/main.got"
    bench_same "tarnwick_dirhog" "$tree" "$out/main.got" "$out/main.want"
    bench_rows mains "$out/ref.out" "$out/mains.want"
    bench_rows dirhog "$out/main.out" "$out/mains.got"
    bench_same "tarnwick_dirhog (each main folder's tree)" "$tree" "$out/mains.got" "$out/mains.want"
    bench_first_number main "want[$tree|main]"
    echo "checked $tree: ${want[$tree|all]} folders, $sum bytes, ${want[$tree|main]} main folders: both sides alike," \
        "values included"
done

for ((i = 1; i <= rounds; i++)); do
    for tree in "${trees[@]}"; do
        echo "round $i, $tree, load $(bench_load)"
        for peer in du gdu; do
            "run_$peer" "$tree"
            bench_count "$peer" "$tree" "lines, against the check" "$(bench_lines "$peer")" "${want[$tree|$peer]}"
            show "$peer (all)" "$peer"
        done
        run_all "$tree"
        bench_first_number all n
        bench_count "tarnwick_dirhog --all" "$tree" "rows, against the check" "$n" "${want[$tree|all]}"
        show "dirhog --all" all
        run_dus "$tree"
        bench_count "du -s" "$tree" "lines, against the check" "$(bench_lines dus)" "${want[$tree|dus]}"
        show "du -s (main)" dus
        run_main "$tree"
        bench_first_number main n
        bench_count "tarnwick_dirhog" "$tree" "rows, against the check" "$n" "${want[$tree|main]}"
        show "dirhog (main)" main
    done
done
