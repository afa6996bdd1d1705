#!/usr/bin/env python3
"""Generates the tree and the set-ups that bench/zq_run_compare.sh times.

    zq_run_tree.py OUT [MB [KB]]

OUT/tree      about MB megabytes (default 55) of Pascal-like source in .pas
              files of KB kilobytes on average (default 14: a few thousand
              files of 4 to 24 KB), 50 to a folder; one file in three has CR LF
              line ends, one in seven ends without a final line end
OUT/literal.ZQ, OUT/literal.sed
              ten case-sensitive literal rules, as a ZQ set-up and as sed
              expressions
OUT/hits.ZQ, OUT/hits.sed
              the same with "x xx" in place of the last rule: it hits several
              times in many lines, so that changes (and results lines) far
              outnumber the lines
OUT/pascal.ZQ, OUT/pascal.pl
              the "Pascal Upper Case" list (61 rules, /W /U), as a ZQ set-up
              and as perl substitutions with the same whole-word test

The set-ups update Z:\\zq in place over all its sub-folders (mask *.pas);
run them with DOS_DRIVES="Z:=OUT" after copying the tree to OUT/zq.
The output is the same for the same arguments.
"""
import os
import random
import sys

PASCAL_WORDS = (
    "and array as asm begin case class const constructor destructor div do downto else end except exports "
    "file finally for function goto if implementation in inherited initialization inline interface is label "
    "library mod nil not object of on or packed procedure program property raise record repeat set shl shr "
    "string then to try type unit until uses var while with xor"
).split()
assert len(PASCAL_WORDS) == 61

LITERAL_RULES = [
    ("Count", "Total"), ("Index", "Position"), ("TForm", "TWindow"), ("Table", "Grid"), ("Value", "Amount"),
    ("Caption", "Title"), ("Str", "Text"), ("Begin", "Start"), ("Items", "Entries"), ("nil", "NULL"),
]

HITS_RULES = LITERAL_RULES[:9] + [("x", "xx")]

SYLLABLES = ["Count", "Item", "Index", "Form", "Table", "Value", "Name", "Data", "Str", "Begin", "Ending",
             "List", "Do", "To", "Info", "Or", "And", "Buf", "Pos", "Is", "Caption", "Items", "TForm"]


def identifier(r):
    s = "".join(r.choice(SYLLABLES) for _ in range(r.randint(1, 3)))
    if r.randrange(4) == 0:
        s += str(r.randrange(100))
    if r.randrange(6) == 0:
        s = s[0].lower() + s[1:]
    return s


def keyword(r):
    k = r.choice(PASCAL_WORDS)
    v = r.randrange(4)
    if v == 0:
        return k.upper()
    if v == 1:
        return k.capitalize()
    return k


def source_line(r):
    indent = " " * (2 * r.randrange(5))
    kind = r.randrange(10)
    if kind == 0:
        return ""
    if kind == 1:
        return indent + "{ " + identifier(r) + " " + keyword(r) + " " + identifier(r) + " }"
    if kind == 2:
        return indent + "// " + keyword(r) + " the " + identifier(r) + " " + keyword(r)
    if kind == 3:
        return indent + identifier(r) + " := '" + identifier(r) + " " + keyword(r) + "';"
    parts = []
    for i in range(3 + r.randrange(9)):
        t = keyword(r) if r.randrange(3) == 0 else identifier(r)
        if r.randrange(8) == 0:
            t += "(" + identifier(r) + ")"
        parts.append(t)
    line = indent
    for i, t in enumerate(parts):
        if i:
            line += ", " if r.randrange(5) == 0 else " "
        line += t
    return line + (";" if r.randrange(2) else "")


def write_setup(path, rules):
    lines = ["[SourceDir]", "Z:\\zq", "", "[SourceFiles]", "", "[DestDir]", "Z:\\zq", "", "[ReplacementList]"]
    lines += rules
    lines += ["", "[Options]", "FindOnly=N", "Verbose=N", "NoResults=N", "SameDir=Y", "SubDirs=Y",
              "SubDirsMask=*.pas", "HexDump=N", "InTextCmntDelim=", "EndOfLineCmntDelim=", "ExcludeComments=N"]
    with open(path, "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode())


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    megabytes = float(sys.argv[2]) if len(sys.argv) > 2 else 55
    kilobytes = float(sys.argv[3]) if len(sys.argv) > 3 else 14
    r = random.Random(20240611)
    done, n = 0, 0
    while done < megabytes * 1e6:
        folder = os.path.join(out, "tree", "unit%03d" % (n // 50))
        os.makedirs(folder, exist_ok=True)
        end = "\r\n" if n % 3 == 0 else "\n"
        size = 4000 + r.randrange(20000) if kilobytes == 14 else int(kilobytes * 1000 * (0.5 + r.random()))
        lines = []
        length = 0
        while length < size:
            line = source_line(r)
            lines.append(line)
            length += len(line) + len(end)
        text = end.join(lines) + ("" if n % 7 == 0 else end)
        with open(os.path.join(folder, "file%04d.pas" % n), "wb") as f:
            f.write(text.encode())
        done += len(text)
        n += 1

    write_setup(os.path.join(out, "literal.ZQ"), ["%s %s" % rule for rule in LITERAL_RULES])
    with open(os.path.join(out, "literal.sed"), "w") as f:
        for old, new in LITERAL_RULES:
            f.write("s/%s/%s/g\n" % (old, new))

    write_setup(os.path.join(out, "hits.ZQ"), ["%s %s" % rule for rule in HITS_RULES])
    with open(os.path.join(out, "hits.sed"), "w") as f:
        for old, new in HITS_RULES:
            f.write("s/%s/%s/g\n" % (old, new))

    pascal = ["// Replacement List to Force Pascal Reserved Words to Upper Case"]
    pascal += ["%-15s%-15s /W /U" % (w, w.upper()) for w in PASCAL_WORDS]
    write_setup(os.path.join(out, "pascal.ZQ"), pascal)
    with open(os.path.join(out, "pascal.pl"), "w") as f:
        # A letter or "_" before the word, or a letter, digit or "_" after it, rules a hit out.
        for w in PASCAL_WORDS:
            f.write("s/(?<![A-Za-z_])%s(?![A-Za-z0-9_])/%s/gi;\n" % (w, w.upper()))
    print("%d files, %.1f MB in %s" % (n, done / 1e6, os.path.join(out, "tree")))


main()
