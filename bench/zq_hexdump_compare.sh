#!/usr/bin/env bash
# Times the hex dump of zq_run against xxd, with a warm cache, on two files:
# data.bin, fixed pseudo-random bytes (a third of them printable), and
# text.bin, the same size of mostly printable text behind one binary byte
# (so that it counts as a binary file). Then checks ZQ's dumps byte for byte
# against a plain formatter.
#
#   bench/zq_hexdump_compare.sh WORK [MB [ROUNDS]]
#
# WORK keeps the data files between calls; MB is their size (default 100);
# ROUNDS the rounds (default 3). zq_run comes from $BIN (default
# build/bin/zq_run). Each command must exit 0, zq_run must report one file
# and xxd write a line for every 16 bytes, else the script ends with status
# 1; so does a dump that differs from the plain formatter's.
set -euo pipefail
. "$(dirname "$0")/benchlib.sh"
BIN=${BIN:-build/bin/zq_run}
WORK=${1:?usage: zq_hexdump_compare.sh WORK [MB [ROUNDS]]}
MB=${2:-100}
ROUNDS=${3:-3}
bench_need "$BENCH_TIME" xxd python3 "$BIN"
bench_tmp

mkdir -p "$WORK/out"
WORK=$(cd "$WORK" && pwd)
SIZE=$((MB * 1000000))
if [ "$(stat -c %s "$WORK/data.bin" 2> /dev/null)" != "$SIZE" ] ||
   [ "$(stat -c %s "$WORK/text.bin" 2> /dev/null)" != "$SIZE" ]; then
    python3 - "$WORK" "$SIZE" << 'PY'
import random, sys
work, size = sys.argv[1], int(sys.argv[2])
r = random.Random(20261217)
with open(work + "/data.bin", "wb") as f:
    left = size
    while left:
        n = min(left, 1 << 24)
        f.write(r.randbytes(n))
        left -= n
words = [("".join(r.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(r.randint(2, 9)))).encode()
         for _ in range(5000)]
with open(work + "/text.bin", "wb") as f:
    f.write(b"\x01")
    left = size - 1
    while left:
        line = b" ".join(r.choice(words) for _ in range(12)) + b"\r\n"
        line = line[:left]
        f.write(line)
        left -= len(line)
PY
fi
setup() {  # the set-up that dumps WORK/$1 into WORK/out
    printf '%s\r\n' "[SourceDir]" 'Z:\' "" "[SourceFiles]" "$1" "" "[DestDir]" 'Z:\out' "" \
        "[ReplacementList]" "" "[Options]" "FindOnly=N" "Verbose=N" "NoResults=N" "SameDir=N" "SubDirs=N" \
        "HexDump=Y" "InTextCmntDelim=" "EndOfLineCmntDelim=" "ExcludeComments=N"
}
setup data.bin > "$WORK/hexdump.ZQ"
setup text.bin > "$WORK/hexdump-text.ZQ"

echo "$MB MB each; $(nproc) CPUs, load $(bench_load)"
for i in $(seq "$ROUNDS"); do
    for shape in data text; do
        cat "$WORK/$shape.bin" > /dev/null
        rm -f "$WORK/out/$shape.hex" "$WORK/$shape.xxd"
        config=$WORK/hexdump.ZQ
        [ "$shape" = text ] && config=$WORK/hexdump-text.ZQ
        # Each starts with nothing of the other's output left to write out:
        # otherwise the one that runs second waits for the first one's
        # hundreds of megabytes to reach the disk.
        sync
        DOS_DRIVES="Z:=$WORK" bench_run zq "$WORK/$shape.bin" "$BIN" "$config"
        bench_first_number zq files
        bench_count zq_run "$WORK/$shape.bin" "files dumped" "$files" 1
        sync
        bench_run xxd "$WORK/$shape.bin" bash -c 'xxd "$1" > "$2"' xxd "$WORK/$shape.bin" "$WORK/$shape.xxd"
        bench_count xxd "$WORK/$shape.bin" "lines written" "$(wc -l < "$WORK/$shape.xxd")" $(((SIZE + 15) / 16))
        echo "round $i, $shape.bin: zq_run: $(bench_last zq) ($zq_wall s wall) | xxd: $xxd_wall s"
    done
done
rm -f "$WORK/data.xxd" "$WORK/text.xxd"

# The dump as its format says: offset (6 hex digits or more), two blanks, the
# bytes in hex padded to 50, the bytes as characters (0xB7 outside 32..126)
# padded to 16, CR LF.
for shape in data text; do
    python3 - "$WORK/$shape.bin" "$WORK/out/$shape.hex" << 'PY'
import sys
chars = bytes(c if 32 <= c <= 126 else 0xB7 for c in range(256))
with open(sys.argv[1], "rb") as src, open(sys.argv[2], "rb") as dump:
    offset = 0
    while True:
        block = src.read(1 << 20)
        if not block:
            break
        out = bytearray()
        for i in range(0, len(block), 16):
            line = block[i:i + 16]
            out += b"%06X  " % (offset + i)
            out += (line.hex(" ").upper() + " ").encode().ljust(50)
            out += line.translate(chars).ljust(16) + b"\r\n"
        offset += len(block)
        if dump.read(len(out)) != bytes(out):
            sys.exit("FAILED: zq_run on %s: %s differs from the plain formatter near offset %X" % (sys.argv[1], sys.argv[2], offset))
    if dump.read(1):
        sys.exit("FAILED: zq_run on %s: %s is longer than the plain formatter's dump" % (sys.argv[1], sys.argv[2]))
print("%s: byte for byte as the plain formatter writes it" % sys.argv[2])
PY
done
