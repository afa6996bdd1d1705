#!/usr/bin/env python3
"""Generates the trees the scan benchmark runs on. The files are sparse: a tree
costs inodes, not disk space.

Flat (the default): FOLDERS folders (in groups of 50 under top folders) of
FILES files each, names repeated across folders so that every name has
duplicates, sizes spread from empty to a few hundred K.

Deep (--deep): about FILES_TOTAL files in FOLDERS folders nested 1 to 25
levels deep, folder and file names of 5 to 60 characters, a few hundred files
a folder, names drawn from a pool so that many have duplicates.

Bushy (--bushy): FILES_TOTAL files in FOLDERS folders nested 1 to 6 levels
deep, about ten files a folder (0 to 20 in every folder, the root included),
the shape of a system's or a home folder's tree; names of 3 to 20
characters, most drawn from a pool.

    make_scan_tree.py [--days N] ROOT [FOLDERS] [FILES]          (defaults: 2000 folders of 500 files)
    make_scan_tree.py [--days N] --deep ROOT [FOLDERS] [FILES_TOTAL]   (defaults: 4000 folders, 1000000 files)
    make_scan_tree.py [--days N] --bushy ROOT [FOLDERS] [FILES_TOTAL]  (defaults: 20000 folders, 200000 files)
    make_scan_tree.py --set-days N ROOT      (the times of an existing tree, as --days would set them)

One file in eight is named *.bak in either shape. --days N spreads each file's
access and modification times over the last N days: drawn from a generator
seeded by the file's path (so the same tree gets the same times), each with a
fraction of a second, so that none falls on a midnight.
"""
import os
import random
import string
import sys
import time
import zlib

EXTS = ["txt", "dat", "log", "c", "h", "bak", "jpg", "html"]


def make_file(path, rnd):
    with open(path, "wb") as out:
        out.truncate(int(rnd.expovariate(1 / 40000.0)))


def flat(root, folders, files):
    rnd = random.Random(42)
    os.makedirs(root, exist_ok=True)
    for f in range(folders):
        folder = os.path.join(root, "top%03d" % (f // 50), "Folder_%04d" % f)
        os.makedirs(folder, exist_ok=True)
        for i in range(files):
            make_file(os.path.join(folder, "File_%04d.%s" % (i, EXTS[(i + f) % len(EXTS)])), rnd)
    print("%d files in %d folders under %s" % (folders * files, folders, root))


def random_name(rnd, low, high):
    chars = string.ascii_letters + string.digits + "_- "
    n = rnd.randint(low, high)
    name = "".join(rnd.choice(chars) for _ in range(n)).strip() or "x"
    return name


def fill_folder(folder, want, pool, rnd, shortest, longest):
    # Most names come from the pool, so that names repeat across folders as
    # on a real disk; the rest are drawn afresh.
    names = set()
    while len(names) < want:
        names.add(rnd.choice(pool) if rnd.random() < 0.7
                  else "%s.%s" % (random_name(rnd, shortest, longest), rnd.choice(EXTS)))
    for n in names:
        make_file(os.path.join(folder, n), rnd)
    return len(names)


def deep(root, folders, total):
    rnd = random.Random(7)
    os.makedirs(root, exist_ok=True)
    # Folders: half of them extend the folder made just before (chains up to
    # 25 levels), the rest hang anywhere above level 25.
    paths = [root]
    depth = [0]
    for _ in range(folders):
        last = len(paths) - 1
        if rnd.random() < 0.5 and 0 < depth[last] < 25:
            parent = last
        else:
            parent = rnd.randrange(len(paths))
            while depth[parent] >= 25:
                parent = rnd.randrange(len(paths))
        while True:
            path = os.path.join(paths[parent], random_name(rnd, 5, 60))
            if not os.path.exists(path):
                break
        os.mkdir(path)
        paths.append(path)
        depth.append(depth[parent] + 1)
    # File names from a pool: names repeat across folders, as on a real disk.
    pool = ["%s.%s" % (random_name(rnd, 1, 56), rnd.choice(EXTS)) for _ in range(60000)]
    per = total // folders
    made = 0
    for i, folder in enumerate(paths[1:]):
        want = per + rnd.randint(-per // 2, per // 2) if i < folders - 1 else max(0, total - made)
        made += fill_folder(folder, want, pool, rnd, 1, 56)
    print("%d files in %d folders, %d levels deep at most, under %s" % (made, folders, max(depth), root))


def bushy(root, folders, total):
    rnd = random.Random(11)
    os.makedirs(root, exist_ok=True)
    # Each folder hangs below one drawn from those made so far that lie less
    # than six levels down: a few wide folders near the top, most of the
    # folders at levels 3 to 6, as on a real disk.
    paths = [root]
    open_parents = [0]
    depth = [0]
    used = set()
    for _ in range(folders):
        parent = open_parents[rnd.randrange(len(open_parents))]
        while True:
            path = os.path.join(paths[parent], random_name(rnd, 3, 20))
            if path not in used:
                break
        used.add(path)
        os.mkdir(path)
        paths.append(path)
        depth.append(depth[parent] + 1)
        if depth[-1] < 6:
            open_parents.append(len(paths) - 1)
    pool = ["%s.%s" % (random_name(rnd, 3, 16), rnd.choice(EXTS)) for _ in range(20000)]
    wants = spread_counts(rnd, len(paths), total)
    made = 0
    for folder, want in zip(paths, wants):
        made += fill_folder(folder, want, pool, rnd, 3, 20)
    print("%d files in %d folders (%d to %d a folder), %d levels deep at most, under %s"
          % (made, folders, min(wants), max(wants), max(depth), root))


def spread_counts(rnd, folders, total):
    # Every folder draws 0 to twice the mean; the few files the draw is off
    # the total by are then added to or taken from folders drawn at random,
    # within the same bounds, so that no folder takes a remainder.
    most = max(1, round(2.0 * total / folders))
    most = max(most, -(-total // folders))
    wants = [rnd.randint(0, most) for _ in range(folders)]
    off = total - sum(wants)
    while off:
        i = rnd.randrange(folders)
        if off > 0 and wants[i] < most:
            wants[i] += 1
            off -= 1
        elif off < 0 and wants[i] > 0:
            wants[i] -= 1
            off += 1
    return wants


def set_days(root, days):
    now = time.time()
    count = 0
    for folder, _dirs, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            rnd = random.Random(zlib.crc32(os.path.relpath(path, root).encode("utf-8", "surrogateescape")))
            t = now - rnd.uniform(0, days * 86400.0)
            t = int(t) + 0.001 + rnd.random() * 0.998
            # Half the files were read again within three days of their last write.
            access = min(now, int(t + rnd.uniform(0, 3 * 86400.0)) + 0.5) if rnd.random() < 0.5 else t
            os.utime(path, (access, t), follow_symlinks=False)
            count += 1
    print("times of %d files spread over the last %d days under %s" % (count, days, root))


def main():
    args = sys.argv[1:]
    days = None
    if args[:1] == ["--set-days"]:
        if len(args) != 3:
            sys.exit(__doc__)
        set_days(args[2], int(args[1]))
        return
    if args[:1] == ["--days"]:
        if len(args) < 3:
            sys.exit(__doc__)
        days = int(args[1])
        args = args[2:]
    if not args:
        sys.exit(__doc__)
    root = args[1] if args[0] in ("--deep", "--bushy") and len(args) > 1 else args[0]
    if args[0] == "--deep":
        args = args[1:]
        if not args:
            sys.exit(__doc__)
        deep(args[0], int(args[1]) if len(args) > 1 else 4000, int(args[2]) if len(args) > 2 else 1000000)
    elif args[0] == "--bushy":
        args = args[1:]
        if not args:
            sys.exit(__doc__)
        bushy(args[0], int(args[1]) if len(args) > 1 else 20000, int(args[2]) if len(args) > 2 else 200000)
    else:
        flat(args[0], int(args[1]) if len(args) > 1 else 2000, int(args[2]) if len(args) > 2 else 500)
    if days is not None:
        set_days(root, days)


if __name__ == "__main__":
    main()
