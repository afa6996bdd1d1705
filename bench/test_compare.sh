#!/usr/bin/env bash
# A benchmark comparison must fail when a side crashes or finds other rows:
# runs bench/compare_shapes.sh (and through it benchlib.sh and rows.awk) on
# a small tree, once with the real programs (it must pass) and once for each
# case below with one program replaced by a crashing or wrong one (it must
# fail, naming the tool and the tree). Run by ctest.
#
#   bench/test_compare.sh BIN      (BIN: the folder of the built programs)
#
# fdfind, gdu and GNU time are used where installed (`make bench` installs
# them); where not, or with STAND_INS=1, stand-ins built on find take their
# place, so that `make test` needs no package of its own for this.
set -euo pipefail
real=$(cd "${1:?usage: test_compare.sh BIN}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A zone with summer time, written out so that no zone data is needed: both
# sides must turn times into the same local dates and times.
export TMPDIR=$work LANG=en_US.UTF-8 TZ=EST5EDT,M3.2.0,M11.1.0

# The tree: names equal but for case in two folders, two folders whose
# names differ only in case, a hidden file and a
# hidden folder, links to a file and to a folder, a second name of a file
# (hard link), an empty folder, names with characters a Windows name cannot
# hold and with blanks, clean-up patterns in both cases, files inside and
# outside the last 2000 days and one from before 1980 (no date a packed
# date-time holds), sizes on both sides of 1 K and past 4 GiB; every file
# read later than it was written, at another time of day.
tree=$work/tree
mkdir -p "$tree/Alpha/Beta/Gamma" "$tree/delta/Case" "$tree/delta/case" "$tree/.hidden dir" "$tree/empty" "$tree/odd:names*"
n=0
file() {  # path, size, days ago
    local now
    now=$(date +%s)
    truncate -s "$2" "$tree/$1"
    touch -m -d "@$((now - $3 * 86400 - n * 3607)).5" "$tree/$1"
    touch -a -d "@$((now - $3 * 43200 - n * 1801)).25" "$tree/$1"
    n=$((n + 1))
}
for i in 1 2 3 4 5 6; do
    file "Alpha/File_$i.txt" $((i * 1500)) $((i * 37))
    file "Alpha/Beta/file_$i.TXT" $((i * 900)) $((i * 53))
    file "delta/Report $i.dat" $((i * 70000)) $((i * 11))
done
file "Alpha/Beta/Gamma/Same Name.c" 10 3
file "delta/same name.C" 20 4
file "Alpha/old.bak" 5000 2500
file "delta/Copy.TMP" 100 12
file "delta/x.\$\$\$" 0 1
file "Alpha/Beta/Gamma/notes.old" 300000 40
file ".hidden dir/inner.txt" 400 5
file "delta/.profile" 50 6
file "odd:names*/a?b\"c<d>e|f.txt" 1234 7
file "top level.log" 999 8
file "delta/Case/one.txt" 10 9
file "delta/case/two.txt" 20 9
file "delta/case/three.txt" 30 9
file "Alpha/ancient.txt" 700 20000
file "Alpha/Beta/edge 1023.txt" 1023 15
file "Alpha/Beta/edge 1024.txt" 1024 16
file "delta/big.iso" 5000000000 30
ln "$tree/Alpha/File_2.txt" "$tree/delta/second name.txt"
ln -s "Alpha/File_1.txt" "$tree/delta/link to file"
ln -s "../Alpha" "$tree/delta/link to folder"

# Stand-ins for what is not installed.
peers=$work/peers
mkdir "$peers"
stand_ins=${STAND_INS:-0}
if [ "$stand_ins" = 1 ] || ! command -v fdfind > /dev/null; then
    cat > "$peers/fdfind" << 'EOF'
#!/usr/bin/env bash
# fdfind -HI -t f -S +0b --one-file-system . TREE, as find lists it
exec find "${@: -1}" -xdev -type f
EOF
fi
if [ "$stand_ins" = 1 ] || ! command -v gdu > /dev/null; then
    cat > "$peers/gdu" << 'EOF'
#!/usr/bin/env bash
# gdu -n -x TREE: the top entries, folders as "/name"
cd "${@: -1}" && find . -mindepth 1 -maxdepth 1 \( -type d -printf '    4.0 KiB /%P\n' -o -printf '      0 B %P\n' \)
EOF
fi
if [ "$stand_ins" = 1 ] || [ ! -x /usr/bin/time ]; then
    cat > "$peers/time" << 'EOF'
#!/usr/bin/env bash
# GNU time -f FORMAT -o FILE COMMAND...: the wall time, zeros for the rest
shift 2; out=$2; shift 2
start=$EPOCHREALTIME; rc=0; "$@" || rc=$?
awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.2f 0 0 0 0 0\n", b - a}' > "$out"
exit "$rc"
EOF
    export BENCH_TIME=$peers/time
fi
chmod +x "$peers"/* 2> /dev/null || true
export PATH=$peers:$PATH
echo "peers: $(for t in fdfind gdu; do printf '%s ' "$(command -v $t)"; done)time ${BENCH_TIME:-/usr/bin/time}"

programs=(tarnwick_scan tarnwick_dirhog tarnwick_clean tarnwick_dates tarnwick_stats)

# stand_in FOLDER PROGRAM BEHAVIOUR: FOLDER/PROGRAM runs the real one and
# then does BEHAVIOUR wrong.
stand_in() {
    local to=$1/$2
    {
        echo '#!/usr/bin/env bash'
        echo "real=$real/$2"
        echo 'print=0 hogs=0; for a in "$@"; do [ "$a" = --print ] && print=1; [ "$a" = --hogs ] && hogs=1; [ "$a" = 1 ] && one=1; done'
        case $3 in
            crash) echo 'kill -SEGV $$' ;;
            crash-in-rounds) echo '[ $print = 1 ] || kill -SEGV $$; exec "$real" "$@"' ;;
            exit-1) echo '"$real" "$@"; exit 1' ;;
            drop-row)  # one row fewer printed and counted
                echo 'set -o pipefail; "$real" "$@" | awk -v p=$print '\''{l[NR] = $0} END {for (i = 1; i < NR; i++) if (!(p && i == 1)) print l[i]; s = l[NR]; n = s; sub(/ .*/, "", n); sub(/^[0-9]+/, n - 1, s); print s}'\''' ;;
            rename-row)  # the same count, one path other: an x after its first "\"
                echo 'set -o pipefail; "$real" "$@" | awk -v p=$print '\''p && NR == 1 {i = index($0, "\\"); if (i) $0 = substr($0, 1, i) "x" substr($0, i + 1)} {print}'\''' ;;
            one-thread-differs)  # --threads 1 prints one row fewer
                echo 'set -o pipefail; [ "${one:-0}" = 1 ] || exec "$real" "$@"; "$real" "$@" | awk -v p=$print '\''p && NR == 1 {next} {print}'\''' ;;
            count-off)  # the last line counts one more
                echo 'set -o pipefail; "$real" "$@" | awk '\''{l[NR] = $0} END {for (i = 1; i < NR; i++) print l[i]; s = l[NR]; n = s; sub(/ .*/, "", n); sub(/^[0-9]+/, n + 1, s); print s}'\''' ;;
            *)  # a wrong value in the printed rows: the awk program
                # VALUES[BEHAVIOUR] on them (hogs-*: in file hogs alone,
                # dup-*: in duplicates alone)
                local only=1
                [[ $3 == hogs-* ]] && only='$hogs = 1'
                [[ $3 == dup-* ]] && only='$hogs = 0'
                printf '%s\n' "set -o pipefail; [ \$print = 1 ] && [ $only ] || exec \"\$real\" \"\$@\"" \
                    "\"\$real\" \"\$@\" | awk -F '\\t' -v OFS='\\t' '${VALUES[$3]:?no such behaviour: $3} {print}'" ;;
        esac
    } > "$to"
    chmod +x "$to"
}

# Wrong values, each an awk program on the printed rows, cells in $1...
# (NF > 1: the last line is no row).
declare -A VALUES=(
    [dup-size]='NF > 1 && !done {$2 = "    7 K"; done = 1}'
    [hogs-size]='NF > 1 && !done {$1 = "    7 K"; done = 1}'
    [hogs-time]='NF > 1 {split($3, t, ":"); $3 = t[1] ":" sprintf("%02d", (t[2] + 1) % 60) ":" t[3]}'
    [hogs-accessed]='NF > 1 {$4 = $2}'
    [clean-size]='NF > 1 && !done {n = $1; gsub(/[^0-9]/, "", n); $1 = sprintf("%5d K", n + 1); done = 1}'
    [dates-day-early]='NF > 1 {for (i = 2; i <= 4; i++) if (split($i, d, "/") == 3 && d[2] > 1) $i = d[1] "/" (d[2] - 1) "/" d[3]}'
    [dates-created]='NF > 1 {$3 = $4}'
    [totals-1k]='NF > 1 {$1 = "      1 K"}'
    [subfolders]='NF > 1 && $4 > 0 {$4 = $4 - 1}'
    [latest-access]='NF > 1 && $5 != "" {$5 = "1/1/1980"}'
)

failures=0
# expect CASE RESULT TEXT [BIN [PATH]]: compare_shapes.sh 1 round; RESULT is
# pass or fail, TEXT must be in its output (stderr for a failure).
expect() {
    local name=$1 result=$2 text=$3 bin=${4:-$real} path=${5:-$PATH} rc=0
    PATH=$path BIN=$bin "$here/compare_shapes.sh" 1 "small=$tree" > "$work/out" 2> "$work/err" || rc=$?
    local ok=1
    if [ "$result" = pass ]; then
        [ "$rc" = 0 ] && grep -qF -- "$text" "$work/out" || ok=0
    else
        [ "$rc" = 1 ] && grep -qF -- "$text" "$work/err" || ok=0
    fi
    if [ "$ok" = 1 ]; then
        echo "ok: $name ($result, exit $rc): $(grep -F -- "$text" "$work/out" "$work/err" | head -n 1 | cut -d: -f2-)"
    else
        echo "WRONG: $name: expected $result with \"$text\", exit $rc"
        sed 's/^/  stdout: /' "$work/out" | tail -n 15
        sed 's/^/  stderr: /' "$work/err" | tail -n 15
        failures=$((failures + 1))
    fi
}

expect "the real programs" pass "checked $tree:"

# Each case: the program replaced, how it goes wrong, and what the failure must say.
while IFS='|' read -r program behaviour text; do
    [ -n "$program" ] || continue
    case_bin=$work/bin-$program-$behaviour
    mkdir "$case_bin"
    for p in "${programs[@]}"; do ln -s "$real/$p" "$case_bin/$p"; done
    rm "$case_bin/$program"
    stand_in "$case_bin" "$program" "$behaviour"
    expect "$program: $behaviour" fail "${text//TREE/$tree}" "$case_bin"
done << 'CASES'
tarnwick_scan|crash|FAILED: dup on TREE: killed by signal 11
tarnwick_scan|crash-in-rounds|FAILED: dup on TREE: killed by signal 11
tarnwick_dirhog|exit-1|FAILED: hog on TREE: exited with status 1
tarnwick_scan|drop-row|FAILED: tarnwick_scan on TREE:
tarnwick_scan|rename-row|FAILED: tarnwick_scan on TREE:
tarnwick_scan|one-thread-differs|FAILED: tarnwick_scan --threads 1 on TREE:
tarnwick_dirhog|rename-row|FAILED: tarnwick_dirhog --all (
tarnwick_dirhog|one-thread-differs|FAILED: tarnwick_dirhog --all --threads 1 on TREE:
tarnwick_clean|drop-row|FAILED: tarnwick_clean on TREE:
tarnwick_clean|rename-row|FAILED: tarnwick_clean on TREE:
tarnwick_dates|drop-row|FAILED: tarnwick_dates on TREE:
tarnwick_dates|rename-row|FAILED: tarnwick_dates on TREE:
tarnwick_stats|count-off|FAILED: tarnwick_stats on TREE: files
tarnwick_stats|crash|FAILED: stats on TREE: killed by signal 11
tarnwick_scan|dup-size|FAILED: tarnwick_scan on TREE: other values
tarnwick_scan|hogs-size|FAILED: tarnwick_scan --hogs on TREE: other values
tarnwick_scan|hogs-time|FAILED: tarnwick_scan --hogs on TREE: other values
tarnwick_scan|hogs-accessed|FAILED: tarnwick_scan --hogs on TREE: other values
tarnwick_clean|clean-size|FAILED: tarnwick_clean on TREE: other values
tarnwick_dates|dates-day-early|FAILED: tarnwick_dates on TREE: other values
tarnwick_dates|dates-created|FAILED: tarnwick_dates on TREE: other values
tarnwick_dirhog|totals-1k|FAILED: tarnwick_dirhog --all (each folder's own entries) on TREE: other values
tarnwick_dirhog|subfolders|FAILED: tarnwick_dirhog --all (each folder's own entries) on TREE: other values
tarnwick_dirhog|latest-access|FAILED: tarnwick_dirhog --all (each folder's own entries) on TREE: other values
CASES

# A peer that crashes fails the comparison as well.
mkdir "$work/crashing-peer"
printf '#!/usr/bin/env bash\nkill -SEGV $$\n' > "$work/crashing-peer/fdfind"
chmod +x "$work/crashing-peer/fdfind"
expect "fdfind: crash" fail "FAILED: fd on $tree: killed by signal 11" "$real" "$work/crashing-peer:$PATH"

# A missing tool is named, and nothing is installed.
mkdir "$work/no-gdu"
for t in fdfind find sort awk bash; do ln -s "$(command -v $t)" "$work/no-gdu/$t"; done
for t in mktemp dirname cat rm date basename; do ln -s "$(command -v $t)" "$work/no-gdu/$t"; done
rc=0
PATH=$work/no-gdu BIN=$real "$(command -v bash)" "$here/compare_shapes.sh" 1 "$tree" > "$work/out" 2> "$work/err" || rc=$?
if [ "$rc" = 2 ] && grep -q "^Missing: gdu" "$work/err"; then
    echo "ok: gdu missing (exit 2): $(head -n 1 "$work/err")"
else
    echo "WRONG: gdu missing: exit $rc"; cat "$work/err"; failures=$((failures + 1))
fi

[ "$failures" = 0 ] || { echo "$failures case(s) wrong"; exit 1; }
echo "every case as expected"
