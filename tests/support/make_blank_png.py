"""Writes a black 8-bit grey PNG of any size, compressed as far as deflate goes.

Usage: make_blank_png.py WIDTH HEIGHT OUTPUT

For pictures beyond what ImageMagick's resource policy lets convert make: a
16384 x 16384 one is about 260 KB on disk and 256 MiB once decoded. Rows are
compressed one at a time, so the pixels are never held in memory.
"""
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def main():
    width, height, output = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    compressor = zlib.compressobj(9)
    row = bytes(width + 1)  # filter byte 0, then black pixels
    parts = [compressor.compress(row) for _ in range(height)]
    parts.append(compressor.flush())
    header = struct.pack('>IIBBBBB', width, height, 8, 0, 0, 0, 0)
    with open(output, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', b''.join(parts)) +
                  chunk(b'IEND', b''))


if __name__ == '__main__':
    main()
