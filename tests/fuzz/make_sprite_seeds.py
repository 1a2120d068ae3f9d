"""Remakes the seed corpus of fuzz_sprite_cut (an 11-byte header, below, then
a small PNG sheet) and fuzz_aseprite_sheet (the Aseprite fixtures).
    python3 tests/fuzz/make_sprite_seeds.py"""
import os
import shutil
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def png(width, height, pixel):
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def header(flags, base=0, code=0, frame=(0, 0), origin=(0, 0), key=(0, 0, 0)):
    return bytes([flags, base, code & 255, code >> 8, frame[0], frame[1], origin[0] & 255, origin[1] & 255, *key])


def blob(x, y):
    inside = (x - 20) ** 2 + (y - 14) ** 2 < 150 or (5 < x < 12 and y > 20)
    return (17 * ((x * 3 + y) % 7), 0x44, 17 * (y % 5), 255) if inside else (0, 0, 0, 0)


def frames(x, y):
    f = x // 24
    inside = ((x % 24) - 12) ** 2 + (y - 12) ** 2 < 40 + 20 * f
    return (17 * ((x + f) % 5), 17 * f, 0x88, 255) if inside else (0, 0, 0, 0)


def painted(x, y):
    f = x // 24
    inside = ((x % 24) - 12) ** 2 + (y - 12) ** 2 < 100
    return ((x * 37 + f * 50) % 256, (y * 29 + x * x) % 256, (x * y * 7) % 256, 255) if inside else (0, 0, 0, 0)


seeds = {
    "whole_blocks": header(0) + png(40, 32, blob),
    "whole_tiles_noflip_origin": header(3, 4, 20, origin=(20, 32)) + png(40, 32, blob),
    "grid_blocks_mirrored": header(16, 0, 5, frame=(23, 23), origin=(12, 24)) + png(72, 24, frames),
    "grid_keyed": header(8 | 16, 30, 0, frame=(23, 23), key=(0, 0, 0)) + png(72, 24, frames),
    # --fit 4 --dither diffusion (the key bytes give K and the dither).
    "grid_fit_painted": header(32 | 16, 0, 0, frame=(23, 23), key=(3, 2, 0)) + png(72, 24, painted),
}
corpus = os.path.join(here, "corpus", "fuzz_sprite_cut")
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as out:
        out.write(data)
fixtures = os.path.join(here, "..", "fixtures", "aseprite")
for name in ("hash.json", "array.json"):
    shutil.copy(os.path.join(fixtures, name), os.path.join(here, "corpus", "fuzz_aseprite_sheet", name[:-5]))
