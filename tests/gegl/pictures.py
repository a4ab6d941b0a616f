#!/usr/bin/env python3
"""The GEGL tests' pictures, and 8-bit RGBA pixels out of a PNG file.

  pictures.py make DIR        writes the test pictures into DIR
  pictures.py rgba PNG OUT    writes PNG's pixels as "W H\\n" and RGBA bytes

Plain zlib and struct, so that the pictures and the comparison are the same
bytes on every release, whatever its ImageMagick makes of a PNG.
"""
import struct
import sys
import zlib


def write_png(path, width, height, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\0" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 6)) +
                chunk(b"IEND", b""))


def read_png(path):
    """8-bit RGBA pixels of a non-interlaced 8- or 16-bit RGB, RGBA, grey or
    grey-alpha PNG; anything else is refused."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if channels is None or depth not in (8, 16) or interlace:
        raise ValueError(f"{path}: colour type {colour}, depth {depth}, interlace {interlace} not read here")
    bpp = channels * depth // 8
    stride = width * bpp
    raw = zlib.decompress(idat)
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        previous = line
        samples = line if depth == 8 else line[0::2]   # the high byte of a 16-bit sample
        for x in range(width):
            s = samples[x * channels:(x + 1) * channels]
            if channels == 1:
                out += bytes((s[0], s[0], s[0], 255))
            elif channels == 2:
                out += bytes((s[0], s[0], s[0], s[1]))
            elif channels == 3:
                out += bytes((s[0], s[1], s[2], 255))
            else:
                out += bytes(s)
    return width, height, bytes(out)


def make_pictures(folder):
    """Odd sizes, not square (Flip's turns), every alpha from 0 to 255 with
    colours under alpha 0 too, the chips' pure colours and grey steps
    (Monochrome, Negative), smooth gradients (Soften, Emboss) and noise from
    a fixed generator."""
    state = 12345

    def noise():
        nonlocal state
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        return state >> 16 & 0xFF

    pure = [(0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255),
            (0, 255, 255)]
    width, height = 67, 43
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            if y < 8:
                r, g, b = pure[(x // 8) % len(pure)]
                if x % 8 == 7:
                    r, g, b = max(r - 20, 0), min(g + 15, 255), b   # just beside a chip's colour
            elif y < 24:
                r, g, b = x * 255 // (width - 1), y * 10 % 256, (x + y) * 3 % 256
            else:
                r, g, b = noise(), noise(), noise()
            a = (x * 7 + y * 13) % 256 if y >= 16 else 255
            pixels += bytes((r, g, b, a))
    write_png(f"{folder}/mixed.png", width, height, bytes(pixels))

    width, height = 40, 57
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            v = (x * 6 + y * 4) % 256
            pixels += bytes((v, 255 - v, (x * y) % 256, 255))
    write_png(f"{folder}/opaque.png", width, height, bytes(pixels))

    # Square, for an editor that keeps a layer's size when a filter turns it.
    side = 37
    pixels = bytearray()
    for y in range(side):
        for x in range(side):
            pixels += bytes((x * 7 % 256, y * 7 % 256, noise(), 255 - (x + y) % 256))
    write_png(f"{folder}/square.png", side, side, bytes(pixels))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make_pictures(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "rgba":
        w, h, px = read_png(sys.argv[2])
        with open(sys.argv[3], "wb") as f:
            f.write(f"{w} {h}\n".encode() + px)
    else:
        sys.exit(__doc__)
