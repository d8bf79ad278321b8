#!/usr/bin/env python3
"""Builds the zip archives the extraction tests read, with Info-ZIP zip and
Python's zipfile, into the folder given as the only argument.

Every archive is made fresh on each run; nothing here is committed output.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib


ALPHABET = bytes.maketrans(bytes(range(256)), b"lornfel gamdtp\n." * 16)


def pattern(size, seed):
    """Semi-compressible bytes: random letters from a small alphabet."""
    return random.Random(seed).randbytes(size).translate(ALPHABET)


def noise(size, seed):
    return random.Random(seed).randbytes(size)


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def build_tree(root):
    """The source folder of the Info-ZIP archives: nested folders, an empty
    folder, an empty file, programs with execute bits, a private file and a
    read-only folder holding a read-only file."""
    game = os.path.join(root, "game")
    write(os.path.join(game, "bin", "run.exe"), pattern(200_000, 1), 0o755)
    write(os.path.join(game, "bin", "tool.sh"), b"#!/bin/sh\necho tool\n", 0o700)
    write(os.path.join(game, "data", "level1.bin"), noise(100_000, 2))
    write(os.path.join(game, "data", "deep", "er", "notes.txt"), pattern(5_000, 3))
    write(os.path.join(game, "readme.txt"), pattern(30_000, 4))
    write(os.path.join(game, "private.cfg"), b"secret=1\n", 0o600)
    write(os.path.join(game, "empty.txt"), b"")
    os.makedirs(os.path.join(game, "emptydir"))
    write(os.path.join(game, "locked", "frozen.txt"), b"frozen\n", 0o444)
    os.chmod(os.path.join(game, "locked"), 0o555)


def info_zip(archive, cwd, *options):
    subprocess.run(["zip", "-q", "-r", *options, archive, "game"], cwd=cwd, check=True)


def py_zip(path, members, compression=zipfile.ZIP_DEFLATED):
    """members: (name, bytes) or (ZipInfo, bytes)."""
    with zipfile.ZipFile(path, "w", compression) as z:
        for name, data in members:
            z.writestr(name, data)


def raw_info(name, system=0, attributes=0):
    info = zipfile.ZipInfo(name, date_time=(2023, 3, 17, 12, 0, 0))
    info.create_system = system
    info.external_attr = attributes
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def build_zip64(path):
    """Zip64 records on small members: every size and offset goes through the
    64-bit extra fields and the zip64 end records."""
    saved = zipfile.ZIP64_LIMIT
    zipfile.ZIP64_LIMIT = 64
    try:
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, allowZip64=True) as z:
            z.writestr("big/dir/", b"")
            for name, data in (("big/a.bin", pattern(300_000, 5)), ("big/b.txt", b"zip64 member\n")):
                with z.open(name, "w", force_zip64=True) as member:
                    member.write(data)
    finally:
        zipfile.ZIP64_LIMIT = saved
    with open(path, "rb") as f:
        if b"PK\x06\x06" not in f.read():
            raise SystemExit("zip64 end record missing from " + path)


def build_far(path):
    """One stored member whose local header lies beyond 4 GiB, behind a hole:
    a sparse file, so the archive costs a few kilobytes of disk."""
    name = b"far/member.txt"
    data = b"beyond four gibibytes\n"
    crc = zlib.crc32(data)
    offset = (4 << 30) + 12345
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0, crc, len(data), len(data), len(name), 0)
    zip64_extra = struct.pack("<HHQ", 0x0001, 8, offset)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 45, 45, 0, 0, 0, 0, crc,
                          len(data), len(data), len(name), len(zip64_extra), 0, 0, 0,
                          (0o100644 << 16), 0xFFFFFFFF) + name + zip64_extra
    with open(path, "wb") as f:
        f.seek(offset)
        f.write(local + name + data)
        central_offset = f.tell()
        f.write(central)
        end64_offset = f.tell()
        f.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1, 1, len(central), central_offset))
        f.write(struct.pack("<IIQI", 0x07064B50, 0, end64_offset, 1))
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0))


def damage(path, marker, offset_in_marker=0):
    """Flips one byte of the member data that starts with marker."""
    with open(path, "r+b") as f:
        blob = f.read()
        at = blob.index(marker) + offset_in_marker
        f.seek(at)
        f.write(bytes([blob[at] ^ 0x5A]))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    tree = os.path.join(out, "tree")
    build_tree(tree)
    info_zip(os.path.join(out, "tree.zip"), tree, "-n", ".bin")
    info_zip(os.path.join(out, "tree-stored.zip"), tree, "-0")
    info_zip(os.path.join(out, "tree-zip64.zip"), tree, "-fz")
    # Bytes in front of the archive, offsets left as they were (a stub).
    with open(os.path.join(out, "tree.zip"), "rb") as f:
        body = f.read()
    with open(os.path.join(out, "tree-prefixed.zip"), "wb") as f:
        f.write(b"#!stub\n" * 100 + body)
    os.chmod(os.path.join(tree, "game", "locked"), 0o755)

    py_zip(os.path.join(out, "nodirs.zip"), [("game/bin/run.exe", pattern(50_000, 6))])
    py_zip(os.path.join(out, "empty.zip"), [])
    py_zip(os.path.join(out, "twice.zip"), [("a.txt", b"first version\n"), ("sub/b.txt", b"bee\n")])

    unsafe = {
        "parent": "../evil.dll",
        "nested-parent": "game/../../evil.dll",
        "absolute": "/lornfell-extract-evil.dll",
        "backslash-absolute": "\\evil.dll",
        "drive": "C:evil.dll",
        "backslash-parent": "..\\evil.dll",
        "nul": "safe.txt\x01/../../evil.dll",
    }
    for label, name in unsafe.items():
        path = os.path.join(out, "unsafe-%s.zip" % label)
        py_zip(path, [("first.txt", b"first\n"), (raw_info(name), b"evil\n")])
        if "\x01" in name:
            # zipfile cuts names at NUL, so the byte goes in afterwards.
            with open(path, "r+b") as f:
                blob = f.read().replace(b"safe.txt\x01", b"safe.txt\x00")
                f.seek(0)
                f.write(blob)

    py_zip(os.path.join(out, "modes.zip"), [
        (raw_info("dos.txt", 0, 0x20), b"dos\n"),
        (raw_info("setuid.sh", 3, 0o104755 << 16), b"#!/bin/sh\n"),
        (raw_info("link", 3, 0o120777 << 16), b"target\n"),
        (raw_info("sticky/", 3, (0o41777 << 16) | 0x10), b""),
    ])

    build_zip64(os.path.join(out, "zip64.zip"))
    build_far(os.path.join(out, "far.zip"))

    long_name = "long/" + "a" * 200 + "/" + "b" * 200 + "/" + "c" * 190 + ".txt"
    py_zip(os.path.join(out, "longname.zip"), [(long_name, b"long\n")])
    with open(os.path.join(out, "longname.txt"), "w") as f:
        f.write(long_name)

    members = [("a.txt", b"AAAA" * 100), ("b.bin", b"MARK" + noise(20_000, 7)), ("c.txt", b"CCCC" * 100)]
    py_zip(os.path.join(out, "damaged-stored.zip"), members, zipfile.ZIP_STORED)
    damage(os.path.join(out, "damaged-stored.zip"), b"MARK", 5000)
    py_zip(os.path.join(out, "damaged-deflated.zip"),
           [("a.txt", b"AAAA" * 100), ("b.bin", pattern(200_000, 8)), ("c.txt", b"CCCC" * 100)])
    with open(os.path.join(out, "damaged-deflated.zip"), "r+b") as f:
        blob = bytearray(f.read())
        start = blob.index(b"b.bin") + len("b.bin") + 2000
        blob[start:start + 64] = b"\xff" * 64
        f.seek(0)
        f.write(blob)

    whole = os.path.join(out, "whole.zip")
    py_zip(whole, [("a.txt", pattern(100_000, 9)), ("b.txt", pattern(100_000, 10))])
    with open(whole, "rb") as f:
        blob = f.read()
    with open(os.path.join(out, "truncated.zip"), "wb") as f:
        f.write(blob[: len(blob) * 6 // 10])

    py_zip(os.path.join(out, "full.zip"), [("small.txt", b"small\n"), ("big.bin", noise(2_000_000, 11))])
    py_zip(os.path.join(out, "blocked.zip"), [("blocker/inside.txt", b"x\n")])


if __name__ == "__main__":
    main()
