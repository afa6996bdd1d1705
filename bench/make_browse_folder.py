#!/usr/bin/env python3
"""Generates the one folder the browser benchmark lists: COUNT sparse files
(sizes drawn from an exponential distribution with a mean of 40,000 bytes),
names in mixed case with a dozen extensions (also in mixed case) and none,
write and access times spread over twenty years. The files are sparse: the
folder costs inodes, not disk space. The same folder every time.

    make_browse_folder.py OUT [COUNT]    (default: 100000 files)
"""
import os
import random
import sys

STEMS = ["Report", "data", "IMG", "notes", "Backup", "setup", "README", "invoice", "Track", "log", "Draft", "scan"]
EXTS = ["txt", "TXT", "doc", "Pdf", "jpg", "JPEG", "c", "h", "html", "mp3", "Zip", "bak", ""]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    rnd = random.Random(1113)
    os.makedirs(out, exist_ok=True)
    start = 946684800  # 1 January 2000
    span = 20 * 365 * 86400
    for i in range(count):
        stem = STEMS[rnd.randrange(len(STEMS))]
        ext = EXTS[rnd.randrange(len(EXTS))]
        name = "%s_%06d" % (stem, i) + ("." + ext if ext else "")
        path = os.path.join(out, name)
        with open(path, "wb") as f:
            f.truncate(int(rnd.expovariate(1 / 40000.0)))
        written = start + rnd.randrange(span)
        accessed = written + rnd.randrange(start + span - written + 1)
        os.utime(path, (accessed, written))
    print("%d files in %s" % (count, out))


if __name__ == "__main__":
    main()
