#!/usr/bin/env python3
"""Builds the game packages the installer tests read, with Info-ZIP zip and
Python's zipfile, into the folder given as the only argument: good packages
(v1, v2), damaged and unsupported updates, packages without the game, and
archives built byte by byte (a bomb of overlapping entries).

Every archive is made fresh on each run; nothing here is committed output.
"""
import hashlib
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

ALPHABET = bytes.maketrans(bytes(range(256)), b"lornfel gamdtp\n." * 16)
MIB = 1 << 20


def pattern(size, seed):
    return random.Random(seed).randbytes(size).translate(ALPHABET)


def noise(size, seed):
    return random.Random(seed).randbytes(size)


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def game_tree(root, version):
    """A small game: the program, data in a sub-folder, a read-only file in a
    read-only folder. v2 changes every file, drops one and adds one."""
    lorn = os.path.join(root, "lorn")
    write(os.path.join(lorn, "lorn.exe"), b"#!/bin/sh\necho v%d\n" % version + pattern(60_000, version), 0o755)
    write(os.path.join(lorn, "data", "a.pak"), noise(40_000, 10 + version))
    write(os.path.join(lorn, "data", "deep", "b.txt"), pattern(20_000, 20 + version))
    write(os.path.join(lorn, "v%d-only.txt" % version), b"only in v%d\n" % version)
    write(os.path.join(lorn, "locked", "frozen.txt"), b"frozen v%d\n" % version, 0o444)
    os.chmod(os.path.join(lorn, "locked"), 0o555)


def info_zip(archive, cwd, *options):
    subprocess.run(["zip", "-q", "-r", *options, archive, "lorn"], cwd=cwd, check=True)


def py_zip(path, members, compression=zipfile.ZIP_DEFLATED):
    """members: (name or ZipInfo, bytes)."""
    with zipfile.ZipFile(path, "w", compression) as z:
        for name, data in members:
            z.writestr(name, data)


def unix_info(name, mode, folder=False):
    info = zipfile.ZipInfo(name, date_time=(2023, 3, 17, 12, 0, 0))
    info.create_system = 3
    info.external_attr = ((0o040000 if folder else 0o100000) | mode) << 16
    if folder:
        info.external_attr |= 0x10
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def dos_info(name):
    info = zipfile.ZipInfo(name, date_time=(2023, 3, 17, 12, 0, 0))
    info.create_system = 0
    info.external_attr = 0x20
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def patch_last_member(path, patch):
    """Calls patch(blob, local_offset, central_offset) for the last member of
    a zip archive and writes the result back."""
    with zipfile.ZipFile(path) as z:
        last = z.infolist()[-1]
    with open(path, "rb") as f:
        blob = bytearray(f.read())
    central = max(i for i in range(len(blob)) if blob.startswith(b"PK\x01\x02", i)
                  and struct.unpack_from("<I", blob, i + 42)[0] == last.header_offset)
    patch(blob, last.header_offset, central)
    with open(path, "wb") as f:
        f.write(blob)


def bomb(path, members, size):
    """members central records, all pointing at one local header whose
    deflated data inflates to size zero bytes: a small archive that would
    write members * size bytes."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    data = compressor.compress(bytes(size)) + compressor.flush()
    crc = zlib.crc32(bytes(size))
    name = b"bomb/000"
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, crc, len(data), size, len(name), 0)
    out = bytearray(local + name + data)
    directory = bytearray()
    for i in range(members):
        entry = b"bomb/%03d" % i
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 20, 20, 0, 8, 0, 0, crc,
                                 len(data), size, len(entry), 0, 0, 0, 0, 0o100644 << 16, 0) + entry
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, members, members, len(directory), len(out), 0)
    with open(path, "wb") as f:
        f.write(out + directory + end)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for version in (1, 2):
        tree = os.path.join(out, "v%d" % version)
        game_tree(tree, version)
        info_zip(os.path.join(out, "v%d.zip" % version), tree)
        os.chmod(os.path.join(tree, "lorn", "locked"), 0o755)
    v2 = os.path.join(out, "v2")

    # Updates that must fail and leave the installed game as it was.
    info_zip(os.path.join(out, "bzip2.zip"), v2, "-Z", "bzip2")
    info_zip(os.path.join(out, "encrypted.zip"), v2, "-P", "secret")
    py_zip(os.path.join(out, "lzma.zip"), [("lorn/lorn.exe", b"lzma\n")], zipfile.ZIP_LZMA)

    members = [("lorn/lorn.exe", b"#!/bin/sh\necho bad\n"), ("lorn/data/a.pak", noise(30_000, 3)),
               ("lorn/zz-last.bin", pattern(50_000, 4))]
    for label in ("crc", "data", "inflates-past", "truncated-data"):
        path = os.path.join(out, "bad-%s.zip" % label)
        py_zip(path, members)

    def wrong_crc(blob, local, central):
        for at in (local + 14, central + 16):
            blob[at] ^= 0x01
    patch_last_member(os.path.join(out, "bad-crc.zip"), wrong_crc)

    # A flipped byte in the last member's deflated data (made by Info-ZIP).
    shutil.copy(os.path.join(out, "v2.zip"), os.path.join(out, "bad-data-infozip.zip"))

    def flip_data(blob, local, central):
        name_length, extra_length = struct.unpack_from("<HH", blob, local + 26)
        at = local + 30 + name_length + extra_length + 100
        blob[at:at + 16] = bytes(b ^ 0xA5 for b in blob[at:at + 16])
    patch_last_member(os.path.join(out, "bad-data-infozip.zip"), flip_data)
    patch_last_member(os.path.join(out, "bad-data.zip"), flip_data)

    def smaller(blob, local, central):
        size = struct.unpack_from("<I", blob, central + 24)[0]
        struct.pack_into("<I", blob, central + 24, size - 1000)
        struct.pack_into("<I", blob, local + 22, size - 1000)
    patch_last_member(os.path.join(out, "bad-inflates-past.zip"), smaller)

    def short_data(blob, local, central):
        size = struct.unpack_from("<I", blob, central + 20)[0]
        struct.pack_into("<I", blob, central + 20, size // 2)
        struct.pack_into("<I", blob, local + 18, size // 2)
    patch_last_member(os.path.join(out, "bad-truncated-data.zip"), short_data)

    with zipfile.ZipFile(os.path.join(out, "duplicate.zip"), "w") as z:
        import warnings
        warnings.simplefilter("ignore")
        z.writestr("lorn/lorn.exe", b"one\n")
        z.writestr("lorn/lorn.exe", b"two\n")
    py_zip(os.path.join(out, "file-and-folder.zip"),
           [("lorn/lorn.exe", b"x\n"), ("lorn/data", b"a file\n"), ("lorn/data/a.pak", b"in a folder\n")])
    py_zip(os.path.join(out, "reserved.zip"),
           [("lorn/lorn.exe", b"x\n"), (".lornfell-moving", b"not the installer's\n")])
    # A package that would replace the launcher itself.
    py_zip(os.path.join(out, "launcher-exe.zip"),
           [("lorn/lorn.exe", b"x\n"), ("lorn_launcher_zizez.exe", b"not the launcher\n")])
    py_zip(os.path.join(out, "unsafe.zip"), [("lorn/lorn.exe", b"x\n"), ("../evil.dll", b"evil\n")])
    with open(os.path.join(out, "v2.zip"), "rb") as f:
        whole = f.read()
    with open(os.path.join(out, "truncated.zip"), "wb") as f:
        f.write(whole[: len(whole) * 6 // 10])

    # Packages without the game.
    py_zip(os.path.join(out, "empty.zip"), [])
    py_zip(os.path.join(out, "exe-folder.zip"), [("lorn/lorn.exe/", b""), ("lorn/lorn.exe/x", b"x\n")])
    py_zip(os.path.join(out, "no-game.zip"), [("lorn/data/a.pak", b"data\n")])

    # Modes through the umask.
    py_zip(os.path.join(out, "modes.zip"), [
        (unix_info("lorn/lorn.exe", 0o777), b"#!/bin/sh\n"),
        (unix_info("lorn/open.txt", 0o666), b"open\n"),
        (dos_info("lorn/plain.txt"), b"plain\n"),
        (unix_info("lorn/locked/", 0o555, folder=True), b""),
        (unix_info("lorn/locked/inner.txt", 0o444), b"inner\n"),
    ])

    # Disk space: 500 entries of 10 MiB sharing one local header, and an
    # update of 6 MiB of zeros that deflates to a few kilobytes.
    bomb(os.path.join(out, "bomb.zip"), 500, 10 * MIB)
    py_zip(os.path.join(out, "big.zip"), [("lorn/lorn.exe", bytes(6 * MIB))])
    # Many one-byte files: their bytes fit, their blocks do not.
    py_zip(os.path.join(out, "many.zip"),
           [("lorn/lorn.exe", b"x\n")] + [("lorn/many/%04d" % i, b"x") for i in range(2000)])

    # A package large enough to take a while to hash, and another to swap in.
    py_zip(os.path.join(out, "large.zip"), [("lorn/lorn.exe", noise(24 * MIB, 5))], zipfile.ZIP_STORED)
    py_zip(os.path.join(out, "evil.zip"), [("lorn/lorn.exe", b"evil\n")])
    for name in ("v1.zip", "large.zip"):
        with open(os.path.join(out, name), "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        with open(os.path.join(out, name + ".sha256"), "w") as f:
            f.write(digest)


if __name__ == "__main__":
    main()
