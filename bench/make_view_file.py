#!/usr/bin/env python3
"""Writes the file viewer benchmark's text file.

    bench/make_view_file.py OUT [GiB]

A fixed file of GiB gibibytes (default 4): lines of 20 to 120 bytes of lower-case
words, each ended by LF, the same bytes on every run (a fixed seed). The text
printed at the end, NEEDLE-7Q4X, stands once in the file, in its last MiB; no
other line holds it in any case (the lines have no digits).
"""
import os
import random
import sys

TEXT = b"NEEDLE-7Q4X"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    out = sys.argv[1]
    size = int(float(sys.argv[2] if len(sys.argv) == 3 else 4) * (1 << 30))
    rng = random.Random(20261218)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(5000)]
    # A pool of lines, about 64 MiB, written again and again from shifting
    # starts; the lines stay whole, so every line has 20 to 120 bytes.
    pool = []
    pool_size = 0
    while pool_size < 64 << 20:
        n = rng.randint(20, 120) - 1
        line = b""
        while len(line) < n:
            line += rng.choice(words) + b" "
        line = line[:n] + b"\n"
        pool.append(line)
        pool_size += len(line)
    chunks = [b"".join(pool[i:i + 4096]) for i in range(0, len(pool), 4096)]
    needle_at = size - (512 << 10)
    written = 0
    placed = False
    with open(out, "wb") as f:
        k = 0
        while written < size:
            chunk = chunks[(k * 7919) % len(chunks)]
            k += 1
            if not placed and written + len(chunk) > needle_at:
                # The needle in a line of its own, between two whole lines.
                cut = chunk.index(b"\n", needle_at - written) + 1
                chunk = chunk[:cut] + b"the line with " + TEXT + b" in it\n" + chunk[cut:]
                placed = True
            if written + len(chunk) > size:
                # Whole lines up to the size; the file ends with a line end.
                cut = chunk.rfind(b"\n", 0, size - written)
                if cut < 0:
                    break
                chunk = chunk[:cut + 1]
            f.write(chunk)
            written += len(chunk)
    print(TEXT.decode())


if __name__ == "__main__":
    main()
