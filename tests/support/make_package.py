#!/usr/bin/env python3
"""Makes the game packages and zip archives that the tests, the demo and the
benchmarks read, fresh on each run (nothing made here is committed). Info-ZIP
zip packs real folder trees; Python's zipfile, and headers written byte by
byte, make what zip would not. One recipe per user:

  sample OUTPUT.zip [DATA_BYTES] [GAME]
                                      the sample game package (the demo, the
                                      launcher's tests); prints its SHA-256.
                                      GAME: a program file packed as the game
                                      instead of the shell one (the Windows
                                      sample game for the Windows build)
  broken SAMPLE.zip FOLDER ZEROS_MIB  broken variants of the sample for the
                                      launcher's install tests, NAME.zip.sha256
                                      beside each
  install FOLDER                      the installer tests' packages
  extract FOLDER                      the extraction tests' archives
  stream FOLDER                       the packages of the extraction while
                                      downloading: one tree packed as it is and
                                      in ways its local headers cannot be
                                      trusted, NAME.zip.sha256 beside each
  whole FOLDER                        the whole-install benchmark's ~120 MB
                                      package, FOLDER/lorn.zip (+ .sha256), whose
                                      game records the clock when it starts
  bench FOLDER                        the benchmarks' ~300 MB package: its tree
                                      in FOLDER/source, FOLDER/lorn.zip
"""
import hashlib
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import warnings
import zipfile
import zlib

MIB = 1 << 20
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


def read(path):
    with open(path, "rb") as f:
        return f.read()


def info_zip(archive, cwd, top, *options):
    subprocess.run(["zip", "-q", "-r", *options, archive, top], cwd=cwd, check=True)


def py_zip(path, members, compression=zipfile.ZIP_DEFLATED):
    """members: (name or ZipInfo, bytes)."""
    with zipfile.ZipFile(path, "w", compression) as z:
        for name, data in members:
            z.writestr(name, data)


def entry(name, system, attributes, date_time=(2023, 3, 17, 12, 0, 0)):
    """A member with the given host system and external attributes: a Unix
    mode is attributes 3, mode << 16; a DOS archive bit is 0, 0x20."""
    info = zipfile.ZipInfo(name, date_time=date_time)
    info.create_system = system
    info.external_attr = attributes
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def truncate(source, target):
    """The first 60 % of an archive: members cut off, no directory."""
    whole = read(source)
    write(target, whole[: len(whole) * 6 // 10])


def write_digest(path):
    with open(path + ".sha256", "w") as f:
        f.write(hashlib.sha256(read(path)).hexdigest())


def patch_member(path, patch, name=None):
    """Calls patch(blob, local_offset, central_offset) for the member called
    name (the last member when None) of a zip archive and writes the result
    back."""
    with zipfile.ZipFile(path) as z:
        member = z.getinfo(name) if name else z.infolist()[-1]
    blob = bytearray(read(path))
    central = max(i for i in range(len(blob)) if blob.startswith(b"PK\x01\x02", i)
                  and struct.unpack_from("<I", blob, i + 42)[0] == member.header_offset)
    patch(blob, member.header_offset, central)
    write(path, blob)


def patch_last_member(path, patch):
    patch_member(path, patch)


def wrong_crc(blob, local, central):
    for at in (local + 14, central + 16):
        blob[at] ^= 0x01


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
        entry_name = b"bomb/%03d" % i
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 20, 20, 0, 8, 0, 0, crc,
                                 len(data), size, len(entry_name), 0, 0, 0, 0, 0o100644 << 16, 0) + entry_name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, members, members, len(directory), len(out), 0)
    write(path, out + directory + end)


SAMPLE_GAME = """#!/bin/sh
# Lornfell sample game: records and prints the arguments it was started with.
out="$(dirname "$0")/arguments.txt"
: > "$out.part"
for argument in "$0" "$@"; do printf '%s\\n' "$argument" >> "$out.part"; done
mv "$out.part" "$out"
echo "Lornfell sample game started with:"
sed 's/^/  /' "$out"
"""


def sample(output, data_bytes=str(256 * 1024), game=None):
    """The "game" is a small shell program, lorn/lorn.exe, that prints the
    arguments it was started with and records them, one per line, in
    arguments.txt beside itself (or the given program, which does the same
    its own way); a few data files in nested folders make the package look
    like one."""
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as archive:
        program = read(game) if game else SAMPLE_GAME
        archive.writestr(entry("lorn/lorn.exe", 3, 0o100755 << 16, (1980, 1, 1, 0, 0, 0)), program)
        archive.writestr("lorn/data/readme.txt", "Lornfell sample game data.\n")
        # Incompressible, so the download takes a visible while at a limited rate.
        archive.writestr("lorn/data/levels/level1.bin", random.Random(1982).randbytes(int(data_bytes)),
                         zipfile.ZIP_STORED)
    print(hashlib.sha256(read(output)).hexdigest())


def broken(sample_zip, out, zeros_mib):
    """bad-crc: the last member's stored CRC-32 wrong; bzip2: the sample game
    packed by Info-ZIP with -Z bzip2; no-game: without lorn/lorn.exe; too-big:
    plus ZEROS_MIB MiB of zeros (a few KB packed); bomb: overlapping entries;
    update: a good update with the data files changed; launcher-name: plus a
    member named like the launcher itself."""
    os.makedirs(out, exist_ok=True)
    with zipfile.ZipFile(sample_zip) as z:
        members = [(info, z.read(info)) for info in z.infolist()]

    def repack(name, chosen, extra=()):
        py_zip(os.path.join(out, name), list(chosen) + list(extra))

    repack("bad-crc.zip", members)
    patch_last_member(os.path.join(out, "bad-crc.zip"), wrong_crc)
    with tempfile.TemporaryDirectory() as tree:
        with zipfile.ZipFile(sample_zip) as z:
            z.extractall(tree)
        info_zip(os.path.join(os.path.abspath(out), "bzip2.zip"), tree, "lorn", "-Z", "bzip2")
    repack("no-game.zip", [(info, data) for info, data in members if info.filename != "lorn/lorn.exe"])
    repack("too-big.zip", members, [("lorn/data/zeros.bin", bytes(int(zeros_mib) * MIB))])
    bomb(os.path.join(out, "bomb.zip"), 500, 10 * MIB)
    repack("update.zip", [(info, data) for info, data in members if info.filename.startswith("lorn/lorn.exe")],
           [("lorn/data/readme.txt", b"Lornfell sample game data, version 2.\n"),
            ("lorn/data/levels/level1.bin", b"level one, version 2\n")])
    repack("launcher-name.zip", members, [("lorn_launcher_zizez.exe", b"not the launcher\n")])
    for name in os.listdir(out):
        if name.endswith(".zip"):
            write_digest(os.path.join(out, name))


def install(out):
    """Good packages (v1, v2), damaged and unsupported updates, packages
    without the game, modes, disk-space traps, and packages to hash."""
    os.makedirs(out, exist_ok=True)
    path = lambda name: os.path.join(out, name)  # noqa: E731
    for version in (1, 2):
        # v2 changes every file, drops one and adds one.
        lorn = path("v%d/lorn" % version)
        write(os.path.join(lorn, "lorn.exe"), b"#!/bin/sh\necho v%d\n" % version + pattern(60_000, version), 0o755)
        write(os.path.join(lorn, "data", "a.pak"), noise(40_000, 10 + version))
        write(os.path.join(lorn, "data", "deep", "b.txt"), pattern(20_000, 20 + version))
        write(os.path.join(lorn, "v%d-only.txt" % version), b"only in v%d\n" % version)
        write(os.path.join(lorn, "locked", "frozen.txt"), b"frozen v%d\n" % version, 0o444)
        os.chmod(os.path.join(lorn, "locked"), 0o555)
        info_zip(path("v%d.zip" % version), path("v%d" % version), "lorn")
        os.chmod(os.path.join(lorn, "locked"), 0o755)

    # Updates that must fail and leave the installed game as it was.
    info_zip(path("bzip2.zip"), path("v2"), "lorn", "-Z", "bzip2")
    info_zip(path("encrypted.zip"), path("v2"), "lorn", "-P", "secret")
    py_zip(path("lzma.zip"), [("lorn/lorn.exe", b"lzma\n")], zipfile.ZIP_LZMA)
    members = [("lorn/lorn.exe", b"#!/bin/sh\necho bad\n"), ("lorn/data/a.pak", noise(30_000, 3)),
               ("lorn/zz-last.bin", pattern(50_000, 4))]
    for label in ("crc", "data", "inflates-past", "truncated-data"):
        py_zip(path("bad-%s.zip" % label), members)
    patch_last_member(path("bad-crc.zip"), wrong_crc)

    def flip_data(blob, local, central):
        name_length, extra_length = struct.unpack_from("<HH", blob, local + 26)
        at = local + 30 + name_length + extra_length + 100
        blob[at:at + 16] = bytes(b ^ 0xA5 for b in blob[at:at + 16])

    def smaller(blob, local, central):
        size = struct.unpack_from("<I", blob, central + 24)[0]
        struct.pack_into("<I", blob, central + 24, size - 1000)
        struct.pack_into("<I", blob, local + 22, size - 1000)

    def short_data(blob, local, central):
        size = struct.unpack_from("<I", blob, central + 20)[0]
        struct.pack_into("<I", blob, central + 20, size // 2)
        struct.pack_into("<I", blob, local + 18, size // 2)

    # A flipped byte in the last member's deflated data, also made by Info-ZIP.
    shutil.copy(path("v2.zip"), path("bad-data-infozip.zip"))
    for name, patch in (("bad-data-infozip.zip", flip_data), ("bad-data.zip", flip_data),
                        ("bad-inflates-past.zip", smaller), ("bad-truncated-data.zip", short_data)):
        patch_last_member(path(name), patch)
    # Two damaged members among forty: a large one in the middle whose CRC-32
    # only shows at its end, and a small one after it that fails at once.
    py_zip(path("bad-middle.zip"), [("lorn/lorn.exe", b"#!/bin/sh\necho bad\n")] +
           [("lorn/data/m%02d.bin" % i, pattern(8 * MIB if i == 12 else 20_000, 100 + i)) for i in range(40)])
    patch_member(path("bad-middle.zip"), wrong_crc, "lorn/data/m12.bin")
    patch_member(path("bad-middle.zip"), flip_data, "lorn/data/m30.bin")
    with zipfile.ZipFile(path("duplicate.zip"), "w") as z:
        warnings.simplefilter("ignore")
        z.writestr("lorn/lorn.exe", b"one\n")
        z.writestr("lorn/lorn.exe", b"two\n")
    py_zip(path("file-and-folder.zip"),
           [("lorn/lorn.exe", b"x\n"), ("lorn/data", b"a file\n"), ("lorn/data/a.pak", b"in a folder\n")])
    py_zip(path("reserved.zip"), [("lorn/lorn.exe", b"x\n"), (".lornfell-moving", b"not the installer's\n")])
    # A package that would replace the launcher itself.
    py_zip(path("launcher-exe.zip"), [("lorn/lorn.exe", b"x\n"), ("lorn_launcher_zizez.exe", b"not the launcher\n")])
    py_zip(path("unsafe.zip"), [("lorn/lorn.exe", b"x\n"), ("../evil.dll", b"evil\n")])
    truncate(path("v2.zip"), path("truncated.zip"))

    # Packages without the game.
    py_zip(path("empty.zip"), [])
    py_zip(path("exe-folder.zip"), [("lorn/lorn.exe/", b""), ("lorn/lorn.exe/x", b"x\n")])
    py_zip(path("no-game.zip"), [("lorn/data/a.pak", b"data\n")])

    # Modes through the umask.
    py_zip(path("modes.zip"), [
        (entry("lorn/lorn.exe", 3, 0o100777 << 16), b"#!/bin/sh\n"),
        (entry("lorn/open.txt", 3, 0o100666 << 16), b"open\n"),
        (entry("lorn/plain.txt", 0, 0x20), b"plain\n"),
        (entry("lorn/locked/", 3, (0o40555 << 16) | 0x10), b""),
        (entry("lorn/locked/inner.txt", 3, 0o100444 << 16), b"inner\n"),
    ])

    # Disk space: 500 entries of 10 MiB sharing one local header, and an
    # update of 6 MiB of zeros that deflates to a few kilobytes.
    bomb(path("bomb.zip"), 500, 10 * MIB)
    py_zip(path("big.zip"), [("lorn/lorn.exe", bytes(6 * MIB))])
    # Many one-byte files: their bytes fit, their blocks do not.
    py_zip(path("many.zip"), [("lorn/lorn.exe", b"x\n")] + [("lorn/many/%04d" % i, b"x") for i in range(2000)])

    # A package large enough to take a while to hash, and another to swap in.
    py_zip(path("large.zip"), [("lorn/lorn.exe", noise(24 * MIB, 5))], zipfile.ZIP_STORED)
    py_zip(path("evil.zip"), [("lorn/lorn.exe", b"evil\n")])
    for name in ("v1.zip", "large.zip"):
        write_digest(path(name))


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
    if b"PK\x06\x06" not in read(path):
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


def extract(out):
    """Info-ZIP archives of one tree (nested folders, an empty folder, an
    empty file, programs with execute bits, a private file, a read-only folder
    holding a read-only file), unsafe names, modes, zip64, long names, and
    damaged or cut archives."""
    os.makedirs(out, exist_ok=True)
    path = lambda name: os.path.join(out, name)  # noqa: E731
    game = path("tree/game")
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
    for name, options in (("tree.zip", ("-n", ".bin")), ("tree-stored.zip", ("-0",)), ("tree-zip64.zip", ("-fz",))):
        info_zip(path(name), path("tree"), "game", *options)
    # Bytes in front of the archive, offsets left as they were (a stub).
    write(path("tree-prefixed.zip"), b"#!stub\n" * 100 + read(path("tree.zip")))
    os.chmod(os.path.join(game, "locked"), 0o755)

    # Many members of mixed sizes (empty to 1 MiB), stored (.bin) and
    # deflated, with several file and folder modes, for the worker pool.
    rng = random.Random(2023)
    mixed = path("mixed/pack")
    for n in range(300):
        folder = os.path.join(mixed, "set%d" % (n % 9), "group%d" % (n % 4))
        size = MIB if n % 97 == 0 else int(min(400_000, rng.lognormvariate(8.0, 1.8))) * (n % 31 != 0)
        ext = (".bin", ".txt", ".dat")[n % 3]
        data = noise(size, n) if ext == ".bin" else pattern(size, n)
        write(os.path.join(folder, "item%03d%s" % (n, ext)), data, (0o644, 0o755, 0o600, 0o444)[n % 4])
    os.makedirs(os.path.join(mixed, "emptydir"))
    for folder, mode in (("set1", 0o700), ("set2/group1", 0o555)):
        os.chmod(os.path.join(mixed, folder), mode)
    info_zip(path("mixed.zip"), path("mixed"), "pack", "-n", ".bin")
    os.chmod(os.path.join(mixed, "set2/group1"), 0o755)
    # Six hundred members of a kilobyte: their bytes fit in a megabyte, their
    # blocks (a page each) do not.
    py_zip(path("blocks.zip"), [("blocks/%03d.txt" % i, pattern(1000, i)) for i in range(600)])

    py_zip(path("nodirs.zip"), [("game/bin/run.exe", pattern(50_000, 6))])
    py_zip(path("empty.zip"), [])
    py_zip(path("twice.zip"), [("a.txt", b"first version\n"), ("sub/b.txt", b"bee\n")])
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
        py_zip(path("unsafe-%s.zip" % label), [("first.txt", b"first\n"), (entry(name, 0, 0), b"evil\n")])
    # zipfile cuts names at NUL, so the byte goes in afterwards.
    write(path("unsafe-nul.zip"), read(path("unsafe-nul.zip")).replace(b"safe.txt\x01", b"safe.txt\x00"))
    py_zip(path("modes.zip"), [
        (entry("dos.txt", 0, 0x20), b"dos\n"),
        (entry("setuid.sh", 3, 0o104755 << 16), b"#!/bin/sh\n"),
        (entry("link", 3, 0o120777 << 16), b"target\n"),
        (entry("sticky/", 3, (0o41777 << 16) | 0x10), b""),
    ])
    build_zip64(path("zip64.zip"))
    build_far(path("far.zip"))
    long_name = "long/" + "a" * 200 + "/" + "b" * 200 + "/" + "c" * 190 + ".txt"
    py_zip(path("longname.zip"), [(long_name, b"long\n")])
    write(path("longname.txt"), long_name.encode())

    # One byte flipped inside the stored member that starts with MARK, and 64
    # bytes overwritten inside a deflated one.
    py_zip(path("damaged-stored.zip"), [("a.txt", b"AAAA" * 100), ("b.bin", b"MARK" + noise(20_000, 7)),
                                        ("c.txt", b"CCCC" * 100)], zipfile.ZIP_STORED)
    blob = bytearray(read(path("damaged-stored.zip")))
    blob[blob.index(b"MARK") + 5000] ^= 0x5A
    write(path("damaged-stored.zip"), blob)
    py_zip(path("damaged-deflated.zip"),
           [("a.txt", b"AAAA" * 100), ("b.bin", pattern(200_000, 8)), ("c.txt", b"CCCC" * 100)])
    blob = bytearray(read(path("damaged-deflated.zip")))
    start = blob.index(b"b.bin") + len("b.bin") + 2000
    blob[start:start + 64] = b"\xff" * 64
    write(path("damaged-deflated.zip"), blob)
    py_zip(path("whole.zip"), [("a.txt", pattern(100_000, 9)), ("b.txt", pattern(100_000, 10))])
    truncate(path("whole.zip"), path("truncated.zip"))
    py_zip(path("full.zip"), [("small.txt", b"small\n"), ("big.bin", noise(2_000_000, 11))])
    py_zip(path("blocked.zip"), [("blocker/inside.txt", b"x\n")])


def bench(work):
    """A few large semi-compressible data files, about two thousand small
    files in nested folders and some incompressible media; the same tree on
    every run, packed by Info-ZIP."""
    root = os.path.join(work, "source", "lorn")
    rng = random.Random(1982)
    semi = lambda size: rng.randbytes(size).translate(ALPHABET)  # noqa: E731
    write(os.path.join(root, "lorn.exe"), semi(8 * MIB), 0o755)
    for i in range(4):
        write(os.path.join(root, "data", "pack%d.pak" % i), semi(45 * MIB))
    write(os.path.join(root, "media", "intro.video"), rng.randbytes(20 * MIB))
    write(os.path.join(root, "media", "music.audio"), rng.randbytes(20 * MIB))
    extensions = [".png", ".lua", ".json", ".atlas", ".ogg"]
    for n in range(2000):
        folder = os.path.join(root, "assets", "set%02d" % (n % 23), "group%d" % (n % 7))
        size = int(min(200_000, rng.lognormvariate(9.9, 1.0)))
        ext = extensions[n % len(extensions)]
        data = rng.randbytes(size) if ext in (".png", ".ogg") else semi(size)
        write(os.path.join(folder, "item%04d%s" % (n, ext)), data)
    info_zip(os.path.join(os.path.abspath(work), "lorn.zip"), os.path.join(work, "source"), "lorn")


def stream(out):
    """One tree (FOLDER/tree): the game, compressible and random data files,
    an empty folder and modes to keep. plain: packed by Info-ZIP. descriptors:
    packed by Info-ZIP to a pipe, so every member's sizes and CRC come after
    its data. hidden: plain with one more member before the central directory
    that the directory does not list. renamed: plain with the first data
    member's local header naming another file of the same length. lying:
    plain with the first data member's local sizes halved."""
    tree = os.path.join(out, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    write(os.path.join(tree, "lorn", "lorn.exe"), SAMPLE_GAME.encode(), 0o755)
    write(os.path.join(tree, "lorn", "data", "a.dat"), pattern(700 * 1024, 1), 0o600)
    write(os.path.join(tree, "lorn", "data", "b.bin"), noise(900 * 1024, 2))
    write(os.path.join(tree, "lorn", "data", "levels", "c.txt"), b"level " * 20000)
    os.makedirs(os.path.join(tree, "lorn", "saves"), exist_ok=True)
    plain = os.path.join(out, "plain.zip")
    for name in ("plain", "descriptors", "hidden", "renamed", "lying"):
        if os.path.exists(os.path.join(out, name + ".zip")):
            os.remove(os.path.join(out, name + ".zip"))
    info_zip(os.path.abspath(plain), tree, "lorn")
    with open(os.path.join(out, "descriptors.zip"), "wb") as piped:
        # Info-ZIP writes to a pipe when the archive is "-" and its output is not seekable.
        zipper = subprocess.Popen(["zip", "-q", "-r", "-", "lorn"], cwd=tree, stdout=subprocess.PIPE)
        shutil.copyfileobj(zipper.stdout, piped)
        if zipper.wait() != 0:
            sys.exit("zip to a pipe failed")
    blob = read(plain)
    end = blob.rfind(b"PK\x05\x06")
    directory = struct.unpack_from("<I", blob, end + 16)[0]
    with zipfile.ZipFile(plain) as z:
        first = next(i for i in z.infolist() if i.filename.startswith("lorn/data/") and not i.is_dir())
    local = first.header_offset

    hidden_data = b"not listed in the directory\n"
    hidden_name = b"lorn/hidden.dat"
    hidden = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0, zlib.crc32(hidden_data),
                         len(hidden_data), len(hidden_data), len(hidden_name), 0) + hidden_name + hidden_data
    moved = bytearray(blob[:directory] + hidden + blob[directory:])
    struct.pack_into("<I", moved, end + len(hidden) + 16, directory + len(hidden))
    write(os.path.join(out, "hidden.zip"), bytes(moved))

    renamed = bytearray(blob)
    name_at = local + 30
    name_length = struct.unpack_from("<H", renamed, local + 26)[0]
    renamed[name_at + name_length - 5] = ord("z")  # "a.dat" -> "z.dat"
    write(os.path.join(out, "renamed.zip"), bytes(renamed))

    lying = bytearray(blob)
    for field in (18, 22):
        size = struct.unpack_from("<I", lying, local + field)[0]
        struct.pack_into("<I", lying, local + field, size // 2)
    write(os.path.join(out, "lying.zip"), bytes(lying))

    for name in ("plain", "descriptors", "hidden", "renamed", "lying"):
        write_digest(os.path.join(out, name + ".zip"))


TIMED_GAME = """#!/bin/sh
# Lornfell timed game: records the clock (seconds since the epoch) first thing.
date +%s.%N > "$(dirname "$0")/started"
"""


def whole(out):
    """About 120 MB packed: 40 MB of random data in four files, the rest text
    (about 150 MB of it in large and small files), packed by Info-ZIP."""
    root = os.path.join(out, "source", "lorn")
    shutil.rmtree(os.path.join(out, "source"), ignore_errors=True)
    rng = random.Random(2023)
    write(os.path.join(root, "lorn.exe"), TIMED_GAME.encode(), 0o755)
    for i in range(4):
        write(os.path.join(root, "media", "clip%d.video" % i), rng.randbytes(10 * MIB))
    for i in range(6):
        write(os.path.join(root, "data", "pack%d.pak" % i), pattern(20 * MIB, 100 + i))
    for n in range(600):
        size = int(min(400_000, rng.lognormvariate(10.5, 0.8)))
        write(os.path.join(root, "scripts", "set%02d" % (n % 12), "part%04d.lua" % n), pattern(size, 1000 + n))
    archive = os.path.join(os.path.abspath(out), "lorn.zip")
    if os.path.exists(archive):
        os.remove(archive)
    info_zip(archive, os.path.join(out, "source"), "lorn")
    write_digest(archive)


RECIPES = {"sample": sample, "broken": broken, "install": install, "extract": extract, "bench": bench,
           "stream": stream, "whole": whole}

if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] not in RECIPES:
        sys.exit(__doc__)
    RECIPES[sys.argv[1]](*sys.argv[2:])
