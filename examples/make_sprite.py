"""Draws sprite.png and sprite.json, the example sprite sheet for SpriteCut
and its description in the form Aseprite exports (the "hash" form): 16
frames of 32 x 48 pixels, eight a row. Frames 0-5 are a hero walking right,
frames 6-11 the same run mirrored (walking left), both in one palette of
colours; frames 12-15 a coin spinning, in a palette of its own, frame 15
the mirror of frame 13. The slice "origin" puts every frame's origin at the
middle of its bottom edge, where the feet stand. Transparent pixels have
alpha 0. Only the standard library is used (zlib for the PNG).
    /usr/bin/python3 examples/make_sprite.py examples/sprite.png examples/sprite.json"""
import json
import math
import struct
import sys
import zlib

FRAME_W, FRAME_H = 32, 48
ACROSS, DOWN = 8, 2
WIDTH, HEIGHT = FRAME_W * ACROSS, FRAME_H * DOWN
CLEAR = (0, 0, 0, 0)

OUTLINE = (24, 16, 32, 255)
SKIN = (240, 184, 136, 255)
SKIN_SHADE = (200, 136, 96, 255)
HAIR = (120, 56, 24, 255)
SHIRT = (56, 120, 216, 255)
SHIRT_SHADE = (32, 72, 160, 255)
BELT = (96, 64, 32, 255)
TROUSERS = (72, 72, 88, 255)
TROUSERS_SHADE = (48, 48, 64, 255)
BOOTS = (136, 40, 24, 255)
EYE = (255, 255, 255, 255)

GOLD = [(255, 224, 64, 255), (232, 176, 32, 255), (176, 112, 16, 255), (255, 255, 200, 255), (112, 64, 8, 255)]

pixels = [[CLEAR] * WIDTH for _ in range(HEIGHT)]


def put(frame, x, y, colour):
    if 0 <= x < FRAME_W and 0 <= y < FRAME_H:
        pixels[frame // ACROSS * FRAME_H + y][frame % ACROSS * FRAME_W + x] = colour


def box(frame, x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            put(frame, x, y, colour)


def leg(frame, hip_x, swing, near):
    # From the hip (y 30) to the foot (y 47), slanted by swing pixels.
    trousers = TROUSERS if near else TROUSERS_SHADE
    for y in range(30, 44):
        x = hip_x + round(swing * (y - 30) / 14)
        box(frame, x - 2, y, x + 3, y + 1, trousers)
        put(frame, x - 3, y, OUTLINE)
        put(frame, x + 3, y, OUTLINE)
    foot = hip_x + swing
    box(frame, foot - 3, 44, foot + 5, 47, BOOTS)
    box(frame, foot - 3, 47, foot + 5, 48, OUTLINE)


def arm(frame, shoulder_x, swing, near):
    colour = SHIRT if near else SHIRT_SHADE
    for y in range(18, 28):
        x = shoulder_x + round(swing * (y - 18) / 10)
        box(frame, x - 1, y, x + 2, y + 1, colour)
    hand = shoulder_x + swing
    box(frame, hand - 1, 28, hand + 2, 30, SKIN if near else SKIN_SHADE)


def hero(frame, step):
    # Walking right: the far leg and arm first, the body, then the near ones.
    phase = 2 * math.pi * step / 6
    swing = round(6 * math.sin(phase))
    leg(frame, 15, -swing, False)
    arm(frame, 15, swing, False)
    bob = 1 if step % 3 == 0 else 0
    box(frame, 10, 17 + bob, 22, 30, SHIRT)  # body
    box(frame, 10, 17 + bob, 12, 30, SHIRT_SHADE)
    box(frame, 10, 28, 22, 30, BELT)
    box(frame, 11, 4 + bob, 21, 16 + bob, SKIN)  # head
    box(frame, 11, 4 + bob, 13, 16 + bob, SKIN_SHADE)
    box(frame, 10, 2 + bob, 22, 6 + bob, HAIR)
    box(frame, 10, 6 + bob, 13, 10 + bob, HAIR)
    box(frame, 17, 8 + bob, 19, 10 + bob, EYE)
    put(frame, 18, 9 + bob, OUTLINE)
    box(frame, 21, 10 + bob, 22, 12 + bob, SKIN_SHADE)  # nose
    box(frame, 16, 13 + bob, 20, 14 + bob, SKIN_SHADE)  # mouth
    leg(frame, 16, swing, True)
    arm(frame, 16, -swing, True)


def mirror(frame, source):
    for y in range(FRAME_H):
        for x in range(FRAME_W):
            put(frame, x, y, pixels[source // ACROSS * FRAME_H + y][source % ACROSS * FRAME_W + FRAME_W - 1 - x])


def coin(frame, half_width):
    # A disc seen edge-on to face-on, standing on the frame's bottom edge.
    cx, cy, r = 16, 36, 10
    for y in range(cy - r, cy + r + 1):
        for x in range(cx - half_width, cx + half_width + 1):
            dx = (x - cx) / max(half_width, 0.5)
            dy = (y - cy) / r
            d = dx * dx + dy * dy
            if d > 1:
                continue
            shade = 4 if d > 0.85 else 3 if dx < -0.3 and dy < -0.3 else (2 if d > 0.6 else (1 if dx > 0.2 else 0))
            put(frame, x, y, GOLD[shade])


for step in range(6):
    hero(step, step)
for step in range(6):
    mirror(6 + step, step)
coin(12, 10)
coin(13, 6)
coin(14, 1)
mirror(15, 13)


def write_png(path):
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def write_json(path):
    names = [f"hero {i}.aseprite" for i in range(6)] + [f"hero left {i}.aseprite" for i in range(6)]
    names += [f"coin {i}.aseprite" for i in range(4)]
    frames = {}
    for i, name in enumerate(names):
        rect = {"x": i % ACROSS * FRAME_W, "y": i // ACROSS * FRAME_H, "w": FRAME_W, "h": FRAME_H}
        frames[name] = {
            "frame": rect, "rotated": False, "trimmed": False,
            "spriteSourceSize": {"x": 0, "y": 0, "w": FRAME_W, "h": FRAME_H},
            "sourceSize": {"w": FRAME_W, "h": FRAME_H},
            "duration": 120 if i >= 12 else 100,
        }
    meta = {
        "app": "https://www.aseprite.org/", "version": "1.3", "image": "sprite.png", "format": "RGBA8888",
        "size": {"w": WIDTH, "h": HEIGHT}, "scale": "1",
        "frameTags": [
            {"name": "walk_right", "from": 0, "to": 5, "direction": "forward"},
            {"name": "walk_left", "from": 6, "to": 11, "direction": "forward"},
            {"name": "coin", "from": 12, "to": 15, "direction": "forward"},
        ],
        "slices": [{"name": "origin", "color": "#0000ffff",
                    "keys": [{"frame": 0, "bounds": {"x": 15, "y": 46, "w": 2, "h": 2}, "pivot": {"x": 1, "y": 2}}]}],
    }
    with open(path, "w") as out:
        json.dump({"frames": frames, "meta": meta}, out, indent=1)
        out.write("\n")


write_png(sys.argv[1])
write_json(sys.argv[2])
