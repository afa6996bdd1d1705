# The rows of a benchmark's two sides in one form, so that they can be
# sorted and compared: a path relative to the tree, '/' between names, a to
# z lower-cased (our programs show paths lower-cased), each Windows-shown
# U+F000 + code turned back into the host's character; then, per mode,
# the fields both sides give. Run with LC_ALL=C (bytes, ASCII case only):
#
#   awk -v mode=MODE [-v root=TREE] -f rows.awk FILE
#
# Ours (the grid rows --print writes, cells joined by TAB):
#   dup       duplicates: path                 (name in cell 1, folder in 6)
#   hogs      file hogs: path                  (folder and name in cell 5)
#   dirhog    folder hogs: folder TAB files    (files in cell 3, folder in 6)
#   dirtop    folder hogs: the top folders' names
#   dirnames  folder hogs: every folder's name but the root's
#   clean     clean-up: path                   (the cell that starts with the drive)
#   dates     date scan: path                  (name in cell 1, folder in 5)
# Theirs, less what our walks leave out: a hidden folder (its name begins
# with ".") is never entered, and the scans but folder hogs and the
# statistics take no hidden file:
#   paths     a path a line, under root: path  (fdfind, find -printf %p)
#   visible   the same without hidden files and what lies in hidden folders
#   sizepath  "SIZE PATH" lines: path, as visible    (find -printf '%s %p')
#   datepath  "DATE SIZE PATH" lines: path, as visible
#   gdutop    gdu -n: the names of the top folders ("/name" lines)
#   du        du -k: every folder but the root ("SIZE TAB PATH" lines), none
#             hidden
#   entries   find -printf '%y\t%s\t%P\n' lines: folder TAB entries in it
#             that are no folders (hidden files too), for every folder not
#             hidden (the root as "", where it holds a plain file or folder
#             that is not hidden)
#   counts    the same lines: "FILES BYTES", the entries that are no folders
#             (hidden files too) and the bytes of the regular files among them
# And:
#   dups      paths whose last name comes twice or more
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

# A peer's path under root, relative to it.
function rel(p) {
    if (substr(p, 1, rootlen + 1) == root "/") p = substr(p, rootlen + 2)
    else if (p == root) p = ""
    return tolower(p)
}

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

# Our last line ("N rows, M files scanned in S s") is no row.
NF == 1 && (mode == "dup" || mode == "hogs" || mode == "dirhog" || mode == "dirtop" || mode == "dirnames" ||
            mode == "clean" || mode == "dates") { next }
mode == "dup"    { print host(folder($6) "\\" trimright($1)); next }
mode == "hogs"   { print host($5); next }
mode == "dirhog" { print host($6) "\t" digits($3); next }
mode == "dirtop" { p = host($6); if (p != "" && index(p, "/") == 0) print p; next }
mode == "dirnames" { p = host($6); if (p != "") print p; next }
mode == "clean"  {
    # The path is the cell that starts with the drive.
    for (i = 1; i <= NF; i++) if ($i ~ /^[A-Za-z]:\\/) { print host($i); next }
    print "rows.awk: no path in row " NR ": " $0 > "/dev/stderr"; bad = 1; next
}
mode == "dates"  { print host(folder($5) "\\" $1); next }

mode == "paths"   { print rel($0); next }
mode == "visible" { p = rel($0); if (!hidden(p, 1)) print p; next }
mode == "sizepath" { s = $0; sub(/^[^ ]* /, "", s); p = rel(s); if (!hidden(p, 1)) print p; next }
mode == "datepath" { s = $0; sub(/^[^ ]* [^ ]* /, "", s); p = rel(s); if (!hidden(p, 1)) print p; next }
mode == "gdutop"  {
    if (match($0, / \/[^\/]*$/)) { p = tolower(substr($0, RSTART + 2)); if (!hidden(p, 1)) print p }
    next
}
mode == "entries" {
    # Counted by the path as it is: folders whose names differ only in case
    # are rows of their own, lower-cased alike when printed.
    p = $3
    # The root has a row of its own when it holds a plain file or folder
    # that is not hidden.
    if (p != "" && index(p, "/") == 0 && substr(p, 1, 1) != "." && ($1 == "f" || $1 == "d")) rootrow = 1
    if ($1 == "d") { if (!hidden(p, 1) && !(p in count)) count[p] = 0; next }
    if (hidden(p, 0)) next
    d = p; if (!sub(/\/[^\/]*$/, "", d)) d = ""
    count[d]++
    next
}
mode == "du"      { p = rel($2); sub(/\/$/, "", p); if (p != "" && !hidden(p, 1)) print p; next }
mode == "counts"  { if ($1 != "d" && !hidden($3, 0)) { files++; if ($1 == "f") bytes += $2 }; next }
mode == "dups"    { paths[NR] = $0; n = split($0, parts, "/"); base[NR] = parts[n]; seen[parts[n]]++; next }
{ print "rows.awk: unknown mode " mode > "/dev/stderr"; exit 2 }

END {
    if (mode == "entries") for (p in count) if (p != "" || rootrow) print tolower(p) "\t" count[p]
    if (mode == "counts") printf "%d %.0f\n", files, bytes
    if (mode == "dups") for (i = 1; i <= NR; i++) if (seen[base[i]] > 1) print paths[i]
    if (bad) exit 1
}
