#!/usr/bin/env python3
"""Turns a note list (song.notes) into a VGM of the board's YM2151, as a
tracker exports one: every register write at the frame (1/60 s) where the
row plays, the channels' instruments first, the loop where "loop" stands.

    python3 examples/make_song.py [NOTES [VGM]]   (song.notes, song.vgm here)
"""
import os
import struct
import sys

NOTE_CODES = {"C#": 0, "D": 1, "D#": 2, "E": 4, "F": 5, "F#": 6, "G": 8, "G#": 9, "A": 10, "A#": 12, "B": 13}
FRAME = 735  # samples at 44100 Hz in 1/60 s
PAN = {"L": 0x40, "R": 0x80, "LR": 0xC0}


def key_code(note):
    """The YM2151's key code of a note name such as C4 or F#3 (its C is
    the top of the octave below)."""
    name, octave = note[:-1], int(note[-1])
    if name == "C":
        return (octave - 1) << 4 | 14
    return octave << 4 | NOTE_CODES[name]


def read_notes(path):
    song = {"speed": 6, "instruments": {}, "channels": {}, "patterns": {}, "play": [], "lfo": None,
            "noise": None, "columns": []}
    pattern = None
    instrument = None
    with open(path) as notes:
        for line in notes:
            words = line.split()
            for i, word in enumerate(words):  # a comment starts with a word that starts with '#'
                if word.startswith("#"):
                    del words[i:]
                    break
            if not words:
                continue
            head = words[0]
            if instrument is not None and len(instrument["ops"]) < 4:
                instrument["ops"].append([int(w) for w in words])
                continue
            if head == "speed":
                song["speed"] = int(words[1])
            elif head == "lfo":
                song["lfo"] = [int(w) for w in words[1:5]]
            elif head == "instrument":
                instrument = {"con": int(words[2]), "fb": int(words[3]), "ops": []}
                song["instruments"][words[1]] = instrument
            elif head == "channel":
                song["channels"][int(words[1])] = {"instrument": words[2], "pan": PAN[words[3]],
                                                   "vibrato": "vibrato" in words[4:]}
            elif head == "noise":
                song["noise"] = int(words[1])
            elif head == "columns":
                song["columns"] = [int(w) for w in words[1:]]
            elif head == "pattern":
                pattern = []
                song["patterns"][words[1]] = pattern
                instrument = None
            elif head == "play":
                song["play"] = words[1:]
                pattern = None
            elif pattern is not None:
                pattern.append(words)
            else:
                raise SystemExit(f"{path}: can't read the line: {line.strip()}")
    return song


def make_vgm(song):
    commands = bytearray()

    def write(reg, value):
        commands.extend((0x54, reg, value & 0xFF))

    def wait(samples):
        while samples > 0:
            step = min(samples, 65535)
            commands.extend((0x61, step & 0xFF, step >> 8))
            samples -= step

    # The channels' instruments and settings, at time 0.
    write(0x01, 0x02)  # LFO reset
    write(0x01, 0x00)
    if song["lfo"]:
        freq, pmd, amd, wave = song["lfo"]
        write(0x18, freq)
        write(0x19, 0x80 | pmd)
        write(0x19, amd)
        write(0x1B, wave)
    write(0x0F, 0x80 | song["noise"] if song["noise"] is not None else 0)
    for channel, setting in sorted(song["channels"].items()):
        instrument = song["instruments"][setting["instrument"]]
        write(0x08, channel)
        write(0x20 + channel, setting["pan"] | instrument["fb"] << 3 | instrument["con"])
        write(0x38 + channel, 0x30 if setting["vibrato"] else 0)
        for op, values in enumerate(instrument["ops"]):
            dt1, mul, tl, ks, ar, amsen, d1r, dt2, d2r, d1l, rr = values
            slot = op * 8 + channel
            write(0x40 + slot, dt1 << 4 | mul)
            write(0x60 + slot, tl)
            write(0x80 + slot, ks << 6 | ar)
            write(0xA0 + slot, amsen << 7 | d1r)
            write(0xC0 + slot, dt2 << 6 | d2r)
            write(0xE0 + slot, d1l << 4 | rr)
    loop_offset = None
    loop_sample = 0
    time = 0
    row_samples = song["speed"] * FRAME
    for name in song["play"]:
        if name == "loop":
            loop_offset = len(commands)
            loop_sample = time
            continue
        for row in song["patterns"][name]:
            for channel, field in zip(song["columns"], row):
                if field == "-":
                    continue
                write(0x08, channel)  # key off, then on again for a note
                if field != ".":
                    write(0x28 + channel, key_code(field))
                    write(0x30 + channel, 0)
                    write(0x08, 0x78 | channel)
            wait(row_samples)
            time += row_samples
    commands.append(0x66)

    header = bytearray(0x100)
    header[0:4] = b"Vgm "
    struct.pack_into("<I", header, 0x08, 0x171)
    struct.pack_into("<I", header, 0x18, time)
    if loop_offset is not None:
        struct.pack_into("<I", header, 0x1C, 0x100 + loop_offset - 0x1C)
        struct.pack_into("<I", header, 0x20, time - loop_sample)
    struct.pack_into("<I", header, 0x24, 60)
    struct.pack_into("<I", header, 0x30, 3579545)
    struct.pack_into("<I", header, 0x34, 0x100 - 0x34)
    vgm = header + commands
    struct.pack_into("<I", vgm, 0x04, len(vgm) - 4)
    return bytes(vgm)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    notes = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "song.notes")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "song.vgm")
    with open(out, "wb") as vgm:
        vgm.write(make_vgm(read_notes(notes)))


if __name__ == "__main__":
    main()
