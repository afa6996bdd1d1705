#!/usr/bin/env bash
# Runs two builds of the tarnwick benchmark programs side by side: first
# every command below once with --print on each build, compared byte for
# byte (the time on the last line left out); then ROUNDS rounds of paired
# runs without --print, the two builds in turn (the one that goes first
# changes every round), each run's count checked against the check's; prints
# each pair's wall times and, at the end, the medians and the ratio
# new / old of each command on each tree.
#
#   bench/compare_builds.sh OLD_BIN NEW_BIN ROUNDS [LABEL=]TREE...
#
# OLD_BIN and NEW_BIN are the bin folders of two builds (`make bench` in two
# checkouts, e.g. `git worktree add /tmp/old COMMIT`). The trees must lie
# still while it runs: nothing else may read them with a tool that moves
# access times (folder hogs and the statistics show them). The commands, on
# each tree (14; four trees give 56 outputs):
#   tarnwick_scan TREE, --hogs, --threads 1, --hogs --threads 1, --exact, --larger 200
#   tarnwick_clean TREE, --threads 1
#   tarnwick_dates --modified --between D1 END (the last 200 days and the last 2001),
#                  --accessed --between D1 END (the last 200 days)
#   tarnwick_dirhog TREE, --all
#   tarnwick_stats TREE
# A crash, another exit or a difference ends the script with status 1.
set -euo pipefail
. "$(dirname "$0")/benchlib.sh"
usage="usage: compare_builds.sh OLD_BIN NEW_BIN ROUNDS [LABEL=]TREE..."
old=${1:?$usage}
new=${2:?$usage}
rounds=${3:?$usage}
shift 3
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
export LANG=${LANG:-en_US.UTF-8}
programs=(tarnwick_scan tarnwick_clean tarnwick_dates tarnwick_dirhog tarnwick_stats)
bench_need "$BENCH_TIME" "${programs[@]/#/$old/}" "${programs[@]/#/$new/}"
bench_tmp

end=$(date +%F)
recent=$(date -d "$end - 199 days" +%F)
spread=$(date -d "$end - 2000 days" +%F)
commands=(
    "tarnwick_scan"
    "tarnwick_scan --hogs"
    "tarnwick_scan --threads 1"
    "tarnwick_scan --hogs --threads 1"
    "tarnwick_scan --exact"
    "tarnwick_scan --larger 200"
    "tarnwick_clean"
    "tarnwick_clean --threads 1"
    "tarnwick_dates --modified --between $recent $end"
    "tarnwick_dates --modified --between $spread $end"
    "tarnwick_dates --accessed --between $recent $end"
    "tarnwick_dirhog"
    "tarnwick_dirhog --all"
    "tarnwick_stats"
)

bench_trees compare_builds.sh "$@"
labels=("${LABELS[@]}")
trees=("${TREES[@]}")

# run SIDE BIN TREE COMMAND [--print]: one run, as NAME "SIDE".
run() {
    local side=$1 bin=$2 tree=$3 command=$4
    shift 4
    local -a words
    read -r -a words <<< "$command"
    bench_run "$side" "$tree" "$bin/${words[0]}" "${words[@]:1}" "$@" "$tree"
}

declare -A want walls
outputs=0
for k in "${!trees[@]}"; do
    tree=${trees[$k]}
    for c in "${!commands[@]}"; do
        run old "$old" "$tree" "${commands[$c]}" --print
        run new "$new" "$tree" "${commands[$c]}" --print
        bench_identical "${commands[$c]} (old and new build)" "$tree" "$BENCH_TMP/old.out" "$BENCH_TMP/new.out"
        bench_first_number new "want[$k|$c]"
        outputs=$((outputs + 1))
    done
    echo "checked ${labels[$k]}: the ${#commands[@]} --print outputs of both builds identical"
done
echo "$outputs outputs identical, byte for byte"

for ((i = 1; i <= rounds; i++)); do
    echo "round $i, load $(bench_load)"
    for k in "${!trees[@]}"; do
        tree=${trees[$k]}
        for c in "${!commands[@]}"; do
            if ((i % 2)); then order=(old new); else order=(new old); fi
            for side in "${order[@]}"; do
                bin=$old
                [ "$side" = new ] && bin=$new
                run "$side" "$bin" "$tree" "${commands[$c]}"
                bench_first_number "$side" n
                bench_count "${commands[$c]} ($side build)" "$tree" "rows on the last line, against the check" \
                    "$n" "${want[$k|$c]}"
            done
            walls[$k|$c|old]="${walls[$k|$c|old]:-}$old_wall "
            walls[$k|$c|new]="${walls[$k|$c|new]:-}$new_wall "
            printf "  %-10s %-60s old %6.2f s  new %6.2f s  new / old %s\n" "${labels[$k]}" "${commands[$c]}" \
                "$old_wall" "$new_wall" "$(bench_ratio "$new_wall" "$old_wall")"
        done
    done
done

median() { tr ' ' '\n' <<< "$1" | sed '/^$/d' | sort -g | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }
echo "medians of $rounds rounds (wall, s), new / old:"
for k in "${!trees[@]}"; do
    for c in "${!commands[@]}"; do
        mo=$(median "${walls[$k|$c|old]}")
        mn=$(median "${walls[$k|$c|new]}")
        printf "  %-10s %-60s old %6.2f  new %6.2f  %s\n" "${labels[$k]}" "${commands[$c]}" "$mo" "$mn" \
            "$(bench_ratio "$mn" "$mo")"
    done
done
