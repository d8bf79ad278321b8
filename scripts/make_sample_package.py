#!/usr/bin/env python3
"""Builds the sample game package used by the demo and the end-to-end tests.

The "game" is a small shell program, lorn/lorn.exe, that prints the arguments
it was started with and records them, one per line, in arguments.txt beside
itself. A few data files in nested folders make the package look like one.

Usage: make_sample_package.py OUTPUT.zip [DATA_BYTES]
Prints the archive's SHA-256 digest (64 hexadecimal digits).
"""
import hashlib
import random
import sys
import zipfile

GAME = """#!/bin/sh
# Lornfell sample game: records and prints the arguments it was started with.
out="$(dirname "$0")/arguments.txt"
: > "$out.part"
for argument in "$0" "$@"; do printf '%s\\n' "$argument" >> "$out.part"; done
mv "$out.part" "$out"
echo "Lornfell sample game started with:"
sed 's/^/  /' "$out"
"""


def main():
    output = sys.argv[1]
    data_bytes = int(sys.argv[2]) if len(sys.argv) > 2 else 256 * 1024
    rng = random.Random(1982)
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as archive:
        game = zipfile.ZipInfo("lorn/lorn.exe")
        game.create_system = 3
        game.external_attr = 0o100755 << 16
        game.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(game, GAME)
        archive.writestr("lorn/data/readme.txt", "Lornfell sample game data.\n")
        # Incompressible, so the download takes a visible while at a limited rate.
        archive.writestr("lorn/data/levels/level1.bin", rng.randbytes(data_bytes), zipfile.ZIP_STORED)
    with open(output, "rb") as f:
        print(hashlib.sha256(f.read()).hexdigest())


if __name__ == "__main__":
    main()
