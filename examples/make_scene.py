"""Draws scene.png, the example scene for SceneCut: 416 x 224 pixels of
16 x 16 cells, a transparent sky with clouds, hills, trees, a grass and
brick ground and water, in 25 colours. Clouds, hills, bricks and waves repeat
cell for cell, and some are mirrored (one cloud and one tree face the other
way), so that SceneCut stores them once; the sky and the space around the
clouds, hills and trees are transparent (alpha 0), pen 15 on the board, so
the layer behind shows through.
    /usr/bin/python3 examples/make_scene.py examples/scene.png"""
import math
import sys

from PIL import Image

WIDTH, HEIGHT = 416, 224
CLEAR = (0, 0, 0, 0)

CLOUD = [(255, 255, 255, 255), (221, 230, 240, 255), (176, 190, 212, 255)]
HILL = [(92, 170, 72, 255), (64, 136, 56, 255), (40, 100, 44, 255), (24, 64, 32, 255)]
LEAVES = [(52, 150, 60, 255), (34, 112, 46, 255), (20, 76, 34, 255)]
TRUNK = [(120, 80, 40, 255), (84, 54, 28, 255)]
GRASS = [(120, 200, 80, 255), (76, 160, 60, 255), (48, 120, 48, 255)]
BRICK = [(176, 104, 56, 255), (136, 76, 40, 255), (88, 48, 32, 255), (210, 150, 96, 255)]
WATER = [(60, 120, 220, 255), (40, 90, 190, 255), (24, 60, 150, 255), (170, 210, 250, 255)]
SUN = [(255, 220, 60, 255), (255, 180, 40, 255)]

picture = Image.new("RGBA", (WIDTH, HEIGHT), CLEAR)
put = picture.putpixel


def cloud(left, top, mirrored):
    # 48 x 16: three cells of puffs, lit from the top left.
    for y in range(16):
        for x in range(48):
            cx = 47 - x if mirrored else x
            puffs = [(10, 10, 9), (24, 7, 8), (37, 10, 8)]
            inside = any((cx - px) ** 2 + ((y - py) * 1.4) ** 2 <= r * r for px, py, r in puffs) and y < 15
            if not inside:
                continue
            shade = 2 if y >= 12 else (1 if (cx + y) % 7 == 0 or y >= 10 else 0)
            put((left + x, top + y), CLOUD[shade])


def sun(left, top):
    for y in range(32):
        for x in range(32):
            d = math.hypot(x - 15.5, y - 15.5)
            if d <= 11:
                put((left + x, top + y), SUN[0] if d < 8 else SUN[1])


def hills():
    # A ridge repeating every 64 pixels (four cells), from row 112 to 159.
    for x in range(WIDTH):
        phase = x % 64
        top = 124 + int(10 * math.cos(phase / 64 * 2 * math.pi))
        for y in range(top, 160):
            depth = y - top
            shade = 3 if depth == 0 else (0 if depth < 6 else (1 if (x // 4 + y // 4) % 3 else 2))
            put((x, y), HILL[shade])


def tree(left, top, mirrored):
    # 32 x 48: a round crown on a trunk, standing on the hills.
    for y in range(48):
        for x in range(32):
            cx = 31 - x if mirrored else x
            if y < 34 and (cx - 16) ** 2 + (y - 16) ** 2 <= 15 ** 2:
                shade = 0 if cx + y < 26 else (2 if cx + y > 40 else 1)
                put((left + x, top + y), LEAVES[shade])
            elif 12 <= cx < 20 and y >= 30:
                put((left + x, top + y), TRUNK[1 if cx >= 17 else 0])


def ground():
    for y in range(160, 192):
        for x in range(WIDTH):
            if y < 168:  # grass, repeating every 16 pixels
                blade = (x * 5) % 16
                colour = GRASS[0] if y - 160 < blade % 4 + 2 else GRASS[1 if (x + y) % 3 else 2]
            else:  # bricks, 16 x 8 each, every other row shifted by half
                row = (y - 168) // 8
                bx = (x + (8 if row % 2 else 0)) % 16
                by = (y - 168) % 8
                if by == 7 or bx == 15:
                    colour = BRICK[2]
                elif by == 0 or bx == 0:
                    colour = BRICK[3]
                else:
                    colour = BRICK[0] if (bx + by) % 5 else BRICK[1]
            put((x, y), colour)


def water():
    # Waves repeating every 32 pixels, the lower band their mirror image.
    for y in range(192, HEIGHT):
        for x in range(WIDTH):
            band = (y - 192) // 16
            wx = x % 32 if band == 0 else 31 - x % 32
            wy = (y - 192) % 16
            crest = 3 + int(2 * math.sin(wx / 32 * 2 * math.pi))
            if wy == crest:
                colour = WATER[3]
            elif wy < crest:
                colour = WATER[0]
            else:
                colour = WATER[1] if wy < 11 else WATER[2]
            put((x, y), colour)


sun(336, 16)
for left, top, mirrored in [(16, 32, False), (128, 16, False), (224, 48, True), (288, 32, False)]:
    cloud(left, top, mirrored)
hills()
for left, mirrored in [(48, False), (176, True), (304, False)]:
    tree(left, 112, mirrored)
ground()
water()
picture.save(sys.argv[1] if len(sys.argv) > 1 else "scene.png")
