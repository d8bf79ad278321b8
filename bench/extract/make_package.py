#!/usr/bin/env python3
"""Writes the source tree of a realistic game package (about 300 MB) into the
folder given as the only argument: a few large semi-compressible data files,
about two thousand small files in nested folders, and some incompressible
media. Deterministic: the same tree on every run."""
import os
import random
import sys

ALPHABET = bytes.maketrans(bytes(range(256)), b"lornfel gamdtp\n." * 16)


def semi(rng, size):
    return rng.randbytes(size).translate(ALPHABET)


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def main():
    root = os.path.join(sys.argv[1], "lorn")
    rng = random.Random(1982)
    mib = 1 << 20
    write(os.path.join(root, "lorn.exe"), semi(rng, 8 * mib), 0o755)
    for i in range(4):
        write(os.path.join(root, "data", "pack%d.pak" % i), semi(rng, 45 * mib))
    write(os.path.join(root, "media", "intro.video"), rng.randbytes(20 * mib))
    write(os.path.join(root, "media", "music.audio"), rng.randbytes(20 * mib))
    extensions = [".png", ".lua", ".json", ".atlas", ".ogg"]
    for n in range(2000):
        folder = os.path.join(root, "assets", "set%02d" % (n % 23), "group%d" % (n % 7))
        size = int(min(200_000, rng.lognormvariate(9.9, 1.0)))
        ext = extensions[n % len(extensions)]
        data = rng.randbytes(size) if ext in (".png", ".ogg") else semi(rng, size)
        write(os.path.join(folder, "item%04d%s" % (n, ext)), data)


if __name__ == "__main__":
    main()
