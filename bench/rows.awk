# The rows of a benchmark's two sides in one form, so that they can be
# sorted and compared: a path relative to the tree, '/' between names, a to
# z lower-cased (our programs show paths lower-cased), each Windows-shown
# U+F000 + code turned back into the host's character; then the values both
# sides give, each in one form: a size as our programs show it in K (whole
# K = bytes div 1024, cut toward zero; below 1 K the tenths, bytes div 103,
# at least 1 for a file that is not empty: "410", "0.9"), a date as
# yyyy-mm-dd and a time as hh:mm:ss (24 hours, the seconds cut to even, as
# a packed date-time holds them), both local. A time whose year a packed
# date-time cannot hold (before 1980, after 2107) shows as our programs show
# it: no date, and 12:00:00 where a time is shown. Run with LC_ALL=C (bytes,
# ASCII case only); our rows as written under LANG=en_US.UTF-8 (m/d/yyyy,
# h:mm:ss AM):
#
#   awk -v mode=MODE [-v root=TREE] [-v exact=1] [-v list=FILE] [-v births=FILE] -f rows.awk FILE
#
# Ours (the grid rows --print writes, cells joined by TAB):
#   dup       duplicates: path, size, modified date, time, accessed date
#             (name in cell 1, folder in 6)
#   hogs      file hogs: the same                  (folder and name in cell 5)
#   clean     clean-up: the same                   (path in cell 5)
#   dates     date scan: path, accessed, created and modified date
#             (name in cell 1, folder in 5)
#   dirhog    folder hogs: folder, size, files, sub-folders, latest access
#             date (cells 1, 3, 4, 5; the folder in 6)
#   dirtop    folder hogs: the top folders' names
#   dirnames  folder hogs: every folder's name but the root's
# Theirs, less what our walks leave out: a hidden folder (its name begins
# with ".") is never entered, and the scans but folder hogs and the
# statistics take no hidden file. Paths only, lower-cased, or as they are
# with exact=1:
#   paths     a path a line, under root        (fdfind, find -printf %p)
#   visible   the same without hidden files and what lies in hidden folders
#   sizepath  "SIZE PATH" lines: path, as visible    (find -printf '%s %p')
#   datepath  "DATE SIZE PATH" lines: path, as visible
#   gdutop    gdu -n: the names of the top folders ("/name" lines)
#   du        du -k: every folder but the root ("SIZE TAB PATH" lines), none
#             hidden
#   dups      paths (as these modes print them) whose last name comes twice
#             or more, ignoring case
# The values, from find's listing of the tree (bench_ref in benchlib.sh:
# TYPE, SIZE, MODIFIED, ACCESSED (find's %T+, %A+), PATH under the tree, TAB
# between them):
#   files     the rows of ours for the paths in the file `list` (exact, one
#             a line; a path find did not list gives a row that matches
#             none): kind=file as dup/hogs/clean, kind=dates as dates, the
#             created dates from `births` (stat's "%w TAB PATH" lines)
#   entries   folder hogs, All folders: every folder not hidden, its own
#             entries: the bytes of its regular files, the entries that are
#             no folders (hidden files too), its sub-folders (hidden ones
#             too), the latest access of those files; the root as "" where
#             it holds a plain file or folder that is not hidden
#   mains     folder hogs, Main folders: each top folder not hidden, its whole
#             tree less what lies in hidden folders: bytes, files and latest
#             access as above, its folders below it not hidden
#   counts    "FILES BYTES": the entries that are no folders (hidden files
#             too, none in a hidden folder) and the bytes of the regular
#             files among them
BEGIN {
    FS = "\t"
    if (mode == "") { print "rows.awk: no mode" > "/dev/stderr"; exit 2 }
    # The characters a Windows name cannot hold, and control characters, are
    # shown as U+F000 + code: EF 80|(code>>6) 80|(code&63) in UTF-8.
    for (c = 1; c < 128; c++) {
        if (c >= 32 && index("\\:*?\"<>|", sprintf("%c", c)) == 0) continue
        shown[sprintf("%c%c%c", 239, 128 + int(c / 64), 128 + c % 64)] = sprintf("%c", c)
    }
    mark = "*(SEARCHPATH)*"
    rootlen = length(root)
    if (mode == "files") {
        if (list == "" || (kind != "file" && kind != "dates")) {
            print "rows.awk: files needs list= and kind=file or kind=dates" > "/dev/stderr"; exit 2
        }
        while ((r = (getline line < list)) > 0) want[line] = 1
        if (r < 0) { print "rows.awk: cannot read " list > "/dev/stderr"; exit 2 }
        close(list)
        if (kind == "dates") {
            if (births == "") { print "rows.awk: kind=dates needs births=" > "/dev/stderr"; exit 2 }
            while ((r = (getline line < births)) > 0) {
                k = index(line, "\t")
                born[rel(substr(line, k + 1))] = dos(substr(line, 1, k - 1))
            }
            if (r < 0) { print "rows.awk: cannot read " births > "/dev/stderr"; exit 2 }
            close(births)
        }
    }
}

# A path as our programs show it ("c:\folder\name") as the peers give it.
function host(p,    n, parts, i, out, name, k, seq) {
    if (substr(p, length(p) - length(mark) + 1) == mark) p = substr(p, 1, length(p) - length(mark))
    sub(/^[A-Za-z]:\\/, "", p)
    sub(/\\$/, "", p)
    n = split(p, parts, "\\")
    out = ""
    for (i = 1; i <= n; i++) {
        name = parts[i]
        if (index(name, "\357"))
            for (seq in shown)
                while ((k = index(name, seq)) > 0)
                    name = substr(name, 1, k - 1) shown[seq] substr(name, k + 3)
        out = out (i > 1 ? "/" : "") name
    }
    return tolower(out)
}

# A peer's path under root, relative to it, as it is.
function rel(p) {
    if (substr(p, 1, rootlen + 1) == root "/") p = substr(p, rootlen + 2)
    else if (p == root) p = ""
    return p
}
# A peer's path as the list modes print it.
function out(p) { return exact ? p : tolower(p) }

# A folder as shown, without the "\" it may end with.
function folder(p) { sub(/\\$/, "", p); return p }
# Whether a path relative to the tree lies in a hidden folder (or, with
# self, is hidden itself).
function hidden(p, self,    n, parts, i) {
    n = split(p, parts, "/")
    if (!self) n--
    for (i = 1; i <= n; i++) if (substr(parts[i], 1, 1) == ".") return 1
    return 0
}
function digits(s) { gsub(/[^0-9]/, "", s); return s }
function trimright(s) { sub(/ +$/, "", s); return s }
# The folder a path relative to the tree lies in ("" for the root).
function parent(p) { if (!sub(/\/[^\/]*$/, "", p)) p = ""; return p }

# Ours: "  410 K", "     0.9 K" as "410", "0.9".
function oursize(s) { gsub(/ /, "", s); sub(/K$/, "", s); return s }
# Ours: "12/9/2026" as "2026-12-09"; "" stays; anything else is kept marked,
# so that it matches nothing.
function ourdate(s,    f) {
    if (s == "") return ""
    if (split(s, f, "/") != 3 || f[1] !~ /^[0-9]+$/ || f[2] !~ /^[0-9]+$/ || f[3] !~ /^[0-9][0-9][0-9][0-9]$/)
        return "?" s
    return sprintf("%s-%02d-%02d", f[3], f[1], f[2])
}
# Ours: "2:58:20 AM", "12:00:46 AM", "1:59:36 PM" as "02:58:20", "00:00:46",
# "13:59:36".
function ourtime(s,    f, h, ap) {
    ap = ""
    if (s ~ / [AP]M$/) { ap = substr(s, length(s) - 1); s = substr(s, 1, length(s) - 3) }
    if (split(s, f, ":") != 3 || s !~ /^[0-9]+:[0-9][0-9]:[0-9][0-9]$/) return "?" s
    h = f[1] + 0
    if (ap == "AM" && h == 12) h = 0
    if (ap == "PM" && h < 12) h += 12
    return sprintf("%02d:%s:%s", h, f[2], f[3])
}

# A size in bytes as ours shows it in K.
function ksize(b,    k, t) {
    b += 0
    k = int(b / 1024)
    if (k >= 1) return sprintf("%.0f", k)
    t = int(b / 103)
    if (t == 0 && b > 0) t = 1
    return "0." t
}
# find's local "yyyy-mm-dd+hh:mm:ss[.frac]" or stat's "yyyy-mm-dd hh:mm:ss[.frac]"
# as a packed date-time holds it ("yyyy-mm-dd hh:mm:ss", the seconds cut to
# even), "" where it cannot (the year before 1980 or after 2107, or no time at
# all).
function dos(t,    y, s) {
    if (t !~ /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9][ +][0-9][0-9]:[0-9][0-9]:[0-9][0-9]/) return ""
    y = substr(t, 1, 4) + 0
    if (y < 1980 || y > 2107) return ""
    s = substr(t, 18, 2) + 0
    return substr(t, 1, 10) " " substr(t, 12, 6) sprintf("%02d", s - s % 2)
}
function dateof(d) { return substr(d, 1, 10) }
function timeof(d) { return d == "" ? "12:00:00" : substr(d, 12) }

# Our last line ("N rows, M files scanned in S s") is no row.
NF == 1 && (mode == "dup" || mode == "hogs" || mode == "dirhog" || mode == "dirtop" || mode == "dirnames" ||
            mode == "clean" || mode == "dates") { next }
mode == "dup" {
    print host(folder($6) "\\" trimright($1)) "\t" oursize($2) "\t" ourdate($3) "\t" ourtime($4) "\t" ourdate($5)
    next
}
mode == "hogs" || mode == "clean" {
    if ($5 !~ /^[A-Za-z]:\\/) { print "rows.awk: no path in cell 5 of row " NR ": " $0 > "/dev/stderr"; bad = 1; next }
    print host($5) "\t" oursize($1) "\t" ourdate($2) "\t" ourtime($3) "\t" ourdate($4)
    next
}
mode == "dates"  { print host(folder($5) "\\" $1) "\t" ourdate($2) "\t" ourdate($3) "\t" ourdate($4); next }
mode == "dirhog" { print host($6) "\t" oursize($1) "\t" digits($3) "\t" digits($4) "\t" ourdate($5); next }
mode == "dirtop" { p = host($6); if (p != "" && index(p, "/") == 0) print p; next }
mode == "dirnames" { p = host($6); if (p != "") print p; next }

mode == "paths"   { print out(rel($0)); next }
mode == "visible" { p = rel($0); if (!hidden(p, 1)) print out(p); next }
mode == "sizepath" { s = $0; sub(/^[^ ]* /, "", s); p = rel(s); if (!hidden(p, 1)) print out(p); next }
mode == "datepath" { s = $0; sub(/^[^ ]* [^ ]* /, "", s); p = rel(s); if (!hidden(p, 1)) print out(p); next }
mode == "gdutop"  {
    if (match($0, / \/[^\/]*$/)) { p = substr($0, RSTART + 2); if (!hidden(p, 1)) print out(p) }
    next
}
mode == "du"      { p = rel($2); sub(/\/$/, "", p); if (p != "" && !hidden(p, 1)) print out(p); next }
mode == "dups"    { paths[NR] = $0; n = split(tolower($0), parts, "/"); base[NR] = parts[n]; seen[parts[n]]++; next }

# find's listing: $1 type, $2 size, $3 modified, $4 accessed, $5 path.
mode == "files" {
    if ($1 != "f" || !($5 in want)) next
    delete want[$5]
    m = dos($3)
    if (kind == "file") print tolower($5) "\t" ksize($2) "\t" dateof(m) "\t" timeof(m) "\t" dateof(dos($4))
    else print tolower($5) "\t" dateof(dos($4)) "\t" dateof(born[$5]) "\t" dateof(m)
    next
}
mode == "entries" {
    # Counted by the path as it is: folders whose names differ only in case
    # are rows of their own, lower-cased alike when printed.
    p = $5
    # The root has a row of its own when it holds a plain file or folder
    # that is not hidden.
    if (p != "" && index(p, "/") == 0 && substr(p, 1, 1) != "." && ($1 == "f" || $1 == "d")) rootrow = 1
    if ($1 == "d") {
        if (!hidden(p, 1) && !(p in count)) count[p] = 0
        if (p != "" && !hidden(p, 0)) subs[parent(p)]++
        next
    }
    if (hidden(p, 0)) next
    d = parent(p)
    count[d]++
    if ($1 == "f") sum[d] += $2
    a = dos($4)
    if (a > latest[d]) latest[d] = a
    next
}
mode == "mains" {
    p = $5
    if (p == "" || hidden(p, 0)) next
    top = p; sub(/\/.*/, "", top)
    if (p == top) { if ($1 == "d" && !hidden(p, 1) && !(p in count)) count[p] = 0; next }
    if ($1 == "d") { if (!hidden(p, 1)) subs[top]++; next }
    count[top]++
    if ($1 == "f") sum[top] += $2
    a = dos($4)
    if (a > latest[top]) latest[top] = a
    next
}
mode == "counts"  { if ($1 != "d" && !hidden($5, 0)) { files++; if ($1 == "f") bytes += $2 }; next }
{ print "rows.awk: unknown mode " mode > "/dev/stderr"; exit 2 }

END {
    if (mode == "entries" || mode == "mains")
        for (p in count)
            if (p != "" || rootrow)
                print tolower(p) "\t" ksize(sum[p]) "\t" count[p] "\t" (subs[p] + 0) "\t" dateof(latest[p])
    if (mode == "files") for (p in want) print tolower(p) "\tnot in find's listing"
    if (mode == "counts") printf "%d %.0f\n", files, bytes
    if (mode == "dups") for (i = 1; i <= NR; i++) if (seen[base[i]] > 1) print paths[i]
    if (bad) exit 1
}
