#!/usr/bin/env python3
"""Remakes the seeds of fuzz_vgm_reader: the example's song, packed and as it
is, and small VGMs of the OKI (a data block, triggers, a loop) and of other
chips' clocks and commands.

    python3 tests/fuzz/make_vgm_seeds.py
"""
import gzip
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus", "fuzz_vgm_reader")
os.makedirs(out, exist_ok=True)


def vgm(commands, ym=3579545, oki=0, loop_at=None, header=0x100, extra=()):
    head = bytearray(header)
    head[0:4] = b"Vgm "
    struct.pack_into("<I", head, 0x08, 0x171)
    struct.pack_into("<I", head, 0x30, ym)
    struct.pack_into("<I", head, 0x34, header - 0x34)
    if header > 0x98:
        struct.pack_into("<I", head, 0x98, oki)
    for offset, value in extra:
        struct.pack_into("<I", head, offset, value)
    if loop_at is not None:
        struct.pack_into("<I", head, 0x1C, header + loop_at - 0x1C)
    data = head + bytes(commands)
    struct.pack_into("<I", data, 0x04, len(data) - 4)
    return bytes(data)


song = open(os.path.join(here, "..", "..", "examples", "song.vgm"), "rb").read()
open(os.path.join(out, "example_song"), "wb").write(song)
open(os.path.join(out, "example_song_packed"), "wb").write(gzip.compress(song, mtime=0))
# An OKI ROM of one phrase (bytes 0x400-0x40F) and its triggers, looping.
rom = bytearray(0x410)
rom[8:14] = bytes((0, 4, 0, 0, 4, 0x0F))
block = bytes((0x67, 0x66, 0x8B)) + struct.pack("<III", 8 + len(rom), len(rom), 0) + rom
commands = block + bytes((0x54, 0x20, 0xC7, 0xB8, 0, 0x81, 0xB8, 0, 0x10, 0x62, 0x54, 0x08, 0x78,
                          0x61, 0x10, 0x02, 0xB8, 0, 0x08, 0x63, 0x66))
open(os.path.join(out, "oki_phrase_loop"), "wb").write(vgm(commands, oki=0x80000000 | 1000000, loop_at=len(block)))
# Another chip's clock, and another chip's command.
open(os.path.join(out, "ym2612_clock"), "wb").write(vgm(bytes((0x62, 0x66)), extra=((0x2C, 7670453),)))
open(os.path.join(out, "ym2612_command"), "wb").write(vgm(bytes((0x52, 0x28, 0xF0, 0x66))))
# A header of 1.50's size (data at 0x40).
open(os.path.join(out, "short_header"), "wb").write(vgm(bytes((0x54, 0x28, 0x4A, 0x70, 0x66)), header=0x40))
