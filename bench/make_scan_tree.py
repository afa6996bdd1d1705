#!/usr/bin/env python3
"""Generates the tree the scan benchmark runs on: FOLDERS folders (in groups of
50 under top folders) of FILES files each, names repeated across folders so
that every name has duplicates, sizes spread from empty to a few hundred K.
The files are sparse: the tree costs inodes, not disk space.

    make_scan_tree.py ROOT [FOLDERS] [FILES]    (defaults: 2000 folders of 500 files)
"""
import os
import random
import sys


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    folders = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    files = int(sys.argv[3]) if len(sys.argv) > 3 else 500
    exts = ["txt", "dat", "log", "c", "h", "bak", "jpg", "html"]
    rnd = random.Random(42)
    os.makedirs(root, exist_ok=True)
    for f in range(folders):
        folder = os.path.join(root, "top%03d" % (f // 50), "Folder_%04d" % f)
        os.makedirs(folder, exist_ok=True)
        for i in range(files):
            name = "File_%04d.%s" % (i, exts[(i + f) % len(exts)])
            path = os.path.join(folder, name)
            size = int(rnd.expovariate(1 / 40000.0))
            with open(path, "wb") as out:
                out.truncate(size)
    print("%d files in %d folders under %s" % (folders * files, folders, root))


if __name__ == "__main__":
    main()
