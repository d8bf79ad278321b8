#!/usr/bin/env python3
"""Builds broken variants of the sample game package for the launcher's
install tests, each with its SHA-256 digest beside it (NAME.zip.sha256), so
the digest check passes and what follows it is tested:

  bad-crc.zip    the sample package with the stored CRC-32 of its last member
                 wrong (Python's zipfile, then patched)
  bzip2.zip      the sample game packed by Info-ZIP zip with -Z bzip2
  no-game.zip    the sample's data files without lorn/lorn.exe
  too-big.zip    the sample game plus ZEROS_MIB MiB of zeros (a few KB packed)
  bomb.zip       500 entries of 10 MiB sharing one local header, byte by byte
  update.zip     a good update: the sample with its data files changed
  launcher-name.zip  the sample plus a member named like the launcher itself

Usage: make_broken_packages.py SAMPLE.zip OUTPUT_FOLDER ZEROS_MIB
"""
import hashlib
import os
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "installer"))
from make_install_archives import bomb, patch_last_member  # noqa: E402

MIB = 1 << 20


def main():
    sample, out, zeros_mib = sys.argv[1], os.path.abspath(sys.argv[2]), int(sys.argv[3])
    os.makedirs(out, exist_ok=True)
    with zipfile.ZipFile(sample) as z:
        members = [(info, z.read(info)) for info in z.infolist()]

    def repack(name, chosen, extra=()):
        with zipfile.ZipFile(os.path.join(out, name), "w", zipfile.ZIP_DEFLATED) as z:
            for info, data in chosen:
                z.writestr(info, data)
            for member, data in extra:
                z.writestr(member, data)

    repack("bad-crc.zip", members)

    def wrong_crc(blob, local, central):
        for at in (local + 14, central + 16):
            blob[at] ^= 0x01
    patch_last_member(os.path.join(out, "bad-crc.zip"), wrong_crc)

    with tempfile.TemporaryDirectory() as tree:
        with zipfile.ZipFile(sample) as z:
            z.extractall(tree)
        subprocess.run(["zip", "-q", "-r", "-Z", "bzip2", os.path.join(out, "bzip2.zip"), "lorn"], cwd=tree,
                       check=True)

    repack("no-game.zip", [(info, data) for info, data in members if info.filename != "lorn/lorn.exe"])
    repack("too-big.zip", members, [("lorn/data/zeros.bin", bytes(zeros_mib * MIB))])
    bomb(os.path.join(out, "bomb.zip"), 500, 10 * MIB)
    repack("update.zip", [(info, data) for info, data in members if info.filename.startswith("lorn/lorn.exe")],
           [("lorn/data/readme.txt", b"Lornfell sample game data, version 2.\n"),
            ("lorn/data/levels/level1.bin", b"level one, version 2\n")])
    repack("launcher-name.zip", members, [("lorn_launcher_zizez.exe", b"not the launcher\n")])

    for name in os.listdir(out):
        if name.endswith(".zip"):
            with open(os.path.join(out, name), "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            with open(os.path.join(out, name + ".sha256"), "w") as f:
                f.write(digest)


if __name__ == "__main__":
    main()
