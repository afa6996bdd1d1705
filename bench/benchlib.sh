# What every benchmark script shares: tools checked before anything runs,
# each measured command run under GNU time with its exit checked, and the
# check that both sides of a comparison found the same rows. Sourced, never
# run: `. "$(dirname "$0")/benchlib.sh"`.
#
# A benchmark that times a crashed or wrong program measures nothing, so
# every failure ends the script with status 1 and a line on stderr saying
# which tool, on which tree, and what went wrong.

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BENCH_TIME=${BENCH_TIME:-/usr/bin/time}

# bench_fail TOOL WHERE WHAT...: the failure line, then exit 1.
bench_fail() {
    local tool=$1 where=$2
    shift 2
    printf 'FAILED: %s on %s: %s\n' "$tool" "$where" "$*" >&2
    exit 1
}

# bench_need TOOL...: each an executable on PATH or a path to one. Says
# which are missing and which Debian package has them; installs nothing.
bench_need() {
    local tool missing=""
    for tool in "$@"; do
        if [[ $tool == */* ]]; then [ -x "$tool" ] || missing="$missing $tool"
        else command -v "$tool" > /dev/null || missing="$missing $tool"; fi
    done
    [ -z "$missing" ] && return 0
    local t packages=""
    for t in $missing; do
        case ${t##*/} in
            fdfind) packages="$packages fd-find" ;;
            time) packages="$packages time" ;;
            tarnwick_* | zq_*) packages="$packages (make bench builds ${t##*/})" ;;
            *) packages="$packages ${t##*/}" ;;
        esac
    done
    printf 'Missing:%s\nThe Debian packages or steps that give them:%s\n`make bench` installs and builds what the benchmarks need.\n' \
        "$missing" "$packages" >&2
    exit 2
}

# bench_locale: our programs write dates and times as en_US does, the form
# rows.awk reads back (m/d/yyyy, h:mm:ss AM); the time zone stays the
# caller's, for both sides alike. (bash warns when the locale it falls back to
# is not installed; Qt has its own.)
bench_locale() {
    export LANG=en_US.UTF-8
    { unset LC_ALL LC_TIME; } 2> /dev/null
}

# bench_tmp: BENCH_TMP, a new folder removed when the script ends.
bench_tmp() {
    BENCH_TMP=$(mktemp -d "${TMPDIR:-/tmp}/bench.XXXXXX")
    trap 'rm -rf "$BENCH_TMP"' EXIT
}

# bench_run NAME WHERE COMMAND...: runs COMMAND under GNU time, its stdout in
# $BENCH_TMP/NAME.out and its stderr in NAME.err; sets NAME_wall (s),
# NAME_user, NAME_sys (s), NAME_peak (KB) and NAME_cs (voluntary and
# involuntary context switches of all threads). A command that exits other
# than 0 or is killed ends the script, named with WHERE (the tree or file).
bench_run() {
    local name=$1 where=$2
    shift 2
    local rc=0
    "$BENCH_TIME" -f "%e %U %S %M %c %w" -o "$BENCH_TMP/$name.time" "$@" \
        > "$BENCH_TMP/$name.out" 2> "$BENCH_TMP/$name.err" || rc=$?
    if [ "$rc" -ne 0 ]; then
        local why="exited with status $rc"
        [ "$rc" -gt 128 ] && why="killed by signal $((rc - 128)) ($(kill -l $((rc - 128)) 2> /dev/null || echo '?'))"
        {
            printf 'FAILED: %s on %s: %s\n  command: %s\n' "$name" "$where" "$why" "$*"
            tail -n 5 "$BENCH_TMP/$name.err" | sed 's/^/  stderr: /'
        } >&2
        exit 1
    fi
    local wall user sys peak ivcs vcs
    read -r wall user sys peak ivcs vcs < <(tail -n 1 "$BENCH_TMP/$name.time")
    printf -v "${name}_wall" '%s' "$wall"
    printf -v "${name}_user" '%s' "$user"
    printf -v "${name}_sys" '%s' "$sys"
    printf -v "${name}_peak" '%s' "$peak"
    printf -v "${name}_cs" '%s' "$((ivcs + vcs))"
}

# bench_show LABEL NAME [PATTERN]: NAME's wall time and peak memory, and the
# lines of its stderr that match PATTERN (the phases our programs report).
bench_show() {
    local w=${2}_wall p=${2}_peak extra=""
    [ -z "${3:-}" ] || extra=$(grep -E "$3" "$BENCH_TMP/$2.err" | tr '\n' ' ' || true)
    printf "  %-28s %7.2f s wall %8d KB peak  %s\n" "$1" "${!w}" "${!p}" "$extra"
}

# bench_trees PROGRAM [LABEL=]TREE...: LABELS and TREES, each tree's
# canonical path and its label (default: the folder's name).
bench_trees() {
    local program=$1 arg label tree
    shift
    LABELS=()
    TREES=()
    for arg in "$@"; do
        if [[ $arg == *=* ]]; then label=${arg%%=*} tree=${arg#*=}; else label=$(basename "$arg") tree=$arg; fi
        [ -d "$tree" ] || { echo "$program: $tree is not a folder" >&2; exit 2; }
        LABELS+=("$label")
        TREES+=("$(cd "$tree" && pwd -P)")
    done
}

# bench_last NAME: the last line of NAME's stdout.
bench_last() { tail -n 1 "$BENCH_TMP/$1.out"; }

# bench_seconds NAME VAR: VAR set to the S of "... in S s" on NAME's last
# line (the program's own time).
bench_seconds() {
    local bench_s_
    bench_s_=$(bench_last "$1" | sed -nE 's/.* in ([0-9.]+) s(;.*)?$/\1/p')
    [ -n "$bench_s_" ] || bench_fail "$1" "its output" "no time on its last line: '$(bench_last "$1")'"
    printf -v "$2" '%s' "$bench_s_"
}

# bench_first_number NAME VAR: VAR set to the first number of NAME's last
# line (the rows, hits or files our programs report there).
bench_first_number() {
    local bench_n_
    bench_n_=$(bench_last "$1" | sed -nE 's/^([0-9]+) .*/\1/p')
    [ -n "$bench_n_" ] || bench_fail "$1" "its output" "no count on its last line: '$(bench_last "$1")'"
    printf -v "$2" '%s' "$bench_n_"
}

# bench_lines NAME: the lines NAME wrote to stdout.
bench_lines() { wc -l < "$BENCH_TMP/$1.out" | tr -d ' '; }

# bench_count TOOL WHERE WHAT GOT WANT: two counts of the same rows.
bench_count() {
    [ "$4" = "$5" ] || bench_fail "$1" "$2" "$3: $4, where the other side found $5"
}

# bench_same TOOL WHERE OURS PEER: two files of rows normalised alike (see
# rows.awk), compared sorted: the same count and the same rows, values
# included, else the failure names the counts, whether only values differ,
# and the first rows found on one side only.
bench_same() {
    local tool=$1 where=$2 ours=$3 peer=$4
    LC_ALL=C sort -o "$ours.sorted" "$ours"
    LC_ALL=C sort -o "$peer.sorted" "$peer"
    if ! cmp -s "$ours.sorted" "$peer.sorted"; then
        local a b what
        a=$(wc -l < "$ours.sorted" | tr -d ' ')
        b=$(wc -l < "$peer.sorted" | tr -d ' ')
        what="$a rows, the other side $b; rows on one side only"
        if cmp -s <(cut -f1 "$ours.sorted") <(cut -f1 "$peer.sorted"); then
            what="other values in the same $a rows; the rows that differ"
        fi
        {
            printf 'FAILED: %s on %s: %s (< ours, > other):\n' "$tool" "$where" "$what"
            diff "$ours.sorted" "$peer.sorted" | grep '^[<>]' | head -n 10 | sed 's/^/  /'
        } >&2
        exit 1
    fi
}

# bench_identical TOOL WHERE A B: two outputs of ours, byte for byte, the
# last line's time left out.
bench_identical() {
    local tool=$1 where=$2
    if ! cmp -s <(sed '$ s/ in [0-9.]* s\(;.*\)\{0,1\}$//' "$3") <(sed '$ s/ in [0-9.]* s\(;.*\)\{0,1\}$//' "$4"); then
        {
            printf 'FAILED: %s on %s: %s and %s differ:\n' "$tool" "$where" "$3" "$4"
            diff <(sed '$ s/ in [0-9.]* s\(;.*\)\{0,1\}$//' "$3") <(sed '$ s/ in [0-9.]* s\(;.*\)\{0,1\}$//' "$4") |
                head -n 10 | sed 's/^/  /'
        } >&2
        exit 1
    fi
}

# bench_rows MODE IN OUT [ROOT [VAR=VALUE...]]: the rows of IN in rows.awk's
# form, into OUT; each VAR=VALUE is given to rows.awk (exact=1: paths as
# they are, for bench_values).
bench_rows() {
    local mode=$1 in=$2 to=$3 root=${4:-} v vars=()
    for v in "${@:5}"; do vars+=(-v "$v"); done
    LC_ALL=C awk -v mode="$mode" -v root="$root" "${vars[@]}" -f "$BENCH_DIR/rows.awk" "$in" > "$to" ||
        bench_fail "rows.awk $mode" "$in" "could not read the rows"
}

# The listing of a tree the values of our rows are compared with (rows.awk):
# type, size, modified and accessed time (local, yyyy-mm-dd+hh:mm:ss.frac),
# path under the tree.
BENCH_REF_FORMAT='%y\t%s\t%T+\t%A+\t%P\n'

# bench_ref TREE: find's listing of TREE into $BENCH_TMP/ref.out. Without
# TZ, the C library looks at /etc/localtime again for every local time find
# formats (a stat each): TZ names that zone once.
bench_ref() { bench_run ref "$1" env TZ="${TZ-:/etc/localtime}" find "$1" -xdev -printf "$BENCH_REF_FORMAT"; }

# bench_values KIND TREE LIST OUT: the rows our program should show for the
# files LIST names (paths under TREE as they are, one a line: rows.awk's
# list modes with exact=1), their values from the listing of bench_ref, in
# rows.awk's form, into OUT. KIND file: size, modified date and time,
# accessed date (duplicates, file hogs, clean-up); KIND dates: accessed,
# created and modified date, the created dates read by stat (find gives no
# birth time), one call for many files.
bench_values() {
    local kind=$1 tree=$2 list=$3 to=$4 births=/dev/null
    if [ "$kind" = dates ]; then
        bench_run births "$tree" bash -c 'cd "$1" && exec xargs -r -d "\n" stat --printf "%w\t%n\n" --' births "$tree" \
            < "$list"
        births=$BENCH_TMP/births.out
    fi
    bench_rows files "$BENCH_TMP/ref.out" "$to" "$tree" kind="$kind" list="$list" births="$births"
}

# bench_ratio A B: A / B to two places (0 when B is 0).
bench_ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }

# bench_verdict RATIO TARGET: "met" or "NOT met"; no target, no verdict.
bench_verdict() {
    [ -n "$2" ] || return 0
    awk -v r="$1" -v t="$2" 'BEGIN {print (r + 0 <= t + 0 ? "met" : "NOT met")}'
}

# bench_load: the load average, as uptime gives it.
bench_load() { cut -d' ' -f1-3 /proc/loadavg; }
