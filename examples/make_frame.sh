#!/usr/bin/env bash
# Remakes the example's frame, the Tiled map shown on scroll3 above the
# scene: frame_tiles.png, five 32 x 32 tiles in 16 colours (an indexed PNG
# written by netpbm's pnmtopng, colour 15 the transparent pen), and
# frame.tmx, a 12 x 7 map of them saved by Tiled (1.8.2, run headless) from
# the map written below. Tile 0 is all pen 15, so the map's empty cells show
# what lies below; the corners and the right and bottom edges are the first
# corner and edges flipped. Needs python3, netpbm and tiled.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
# Pens 0-14: the frame's gold and a blue gem; pen 15 transparent (magenta,
# never shown).
palette = [(0x20, 0x10, 0x00), (0x60, 0x38, 0x00), (0x90, 0x60, 0x10), (0xC0, 0x90, 0x20),
           (0xF0, 0xC8, 0x40), (0xFF, 0xF0, 0xA0), (0x00, 0x10, 0x40), (0x00, 0x30, 0x80),
           (0x20, 0x60, 0xC0), (0x40, 0x90, 0xF0), (0xA0, 0xD0, 0xFF), (0xFF, 0xFF, 0xFF),
           (0x30, 0x30, 0x30), (0x70, 0x70, 0x70), (0xB0, 0xB0, 0xB0), (0xFF, 0x00, 0xFF)]
size, tiles = 32, 5
def shade(depth):  # the border's pen at a depth of 0-7 pixels: a dark outline, then light to dark
    return 0 if depth == 0 else 5 - (depth * 4) // 7
def pen(tile, x, y):
    if tile == 0:
        return 15
    if tile == 1:  # the top left corner: a border of 8 pixels along the top and the left
        d = min(x, y)
        if d < 8:
            return shade(d) if (x + y) % 11 else 12
        return 15
    if tile == 2:  # the top edge
        return shade(y) if y < 8 else (13 if y == 8 and x % 4 == 0 else 15)
    if tile == 3:  # the left edge
        return shade(x) if x < 8 else (13 if x == 8 and y % 4 == 0 else 15)
    # tile 4: a gem, shaded from its top left
    dx, dy = x - 15.5, y - 15.5
    r = (dx * dx + dy * dy) ** 0.5
    if r > 13:
        return 15
    if r > 11:
        return 14 if dx + dy < 0 else 12
    return 6 + min(5, int((r + (-dx - dy) * 0.4) / 2.5)) if dx + dy > -6 else 11 - min(2, int(r / 4))
rows = []
for y in range(size):
    rows.append([palette[pen(t, x, y)] for t in range(tiles) for x in range(size)])
with open(work + "/frame.ppm", "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (size * tiles, size))
    for row in rows:
        for colour in row:
            out.write(bytes(colour))
with open(work + "/palette.ppm", "wb") as out:  # pnmtopng takes its colours in this order
    out.write(b"P6\n16 1\n255\n" + b"".join(bytes(c) for c in palette))
used = {c for row in rows for c in row}
missing = [i for i, c in enumerate(palette) if c not in used]
assert not missing, f"pens {missing} unused: pnmtopng -palette needs every colour used"

# The map: the corner and edges, flipped for the other sides (Tiled's flip
# bits: 0x80000000 horizontal, 0x40000000 vertical), and two gems.
H, V = 0x80000000, 0x40000000
width, height = 12, 7
cells = [[0] * width for _ in range(height)]
for x in range(1, width - 1):
    cells[0][x] = 3
    cells[height - 1][x] = 3 | V
for y in range(1, height - 1):
    cells[y][0] = 4
    cells[y][width - 1] = 4 | H
cells[0][0] = 2
cells[0][width - 1] = 2 | H
cells[height - 1][0] = 2 | V
cells[height - 1][width - 1] = 2 | H | V
cells[1][1] = cells[1][width - 2] = 5
data = ",\n".join(",".join(str(c) for c in row) for row in cells)
with open(work + "/frame.tmx", "w") as out:
    out.write(f'''<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" tiledversion="1.8.2" orientation="orthogonal" renderorder="right-down" width="{width}" height="{height}" tilewidth="32" tileheight="32" infinite="0" nextlayerid="2" nextobjectid="1">
 <tileset firstgid="1" name="frame" tilewidth="32" tileheight="32" tilecount="5" columns="5">
  <image source="frame_tiles.png" width="160" height="32"/>
 </tileset>
 <layer id="1" name="frame" width="{width}" height="{height}">
  <data encoding="csv">
{data}
</data>
 </layer>
</map>
''')
PY
pnmtopng -palette="$work/palette.ppm" "$work/frame.ppm" > "$here/frame_tiles.png"
cp "$here/frame_tiles.png" "$work/"
mkdir -p "$work/home/run"
chmod 700 "$work/home/run"
(cd "$work" && HOME=$work/home XDG_RUNTIME_DIR=$work/home/run QT_QPA_PLATFORM=offscreen \
  tiled --export-map tmx frame.tmx saved.tmx > /dev/null 2>&1) || { echo "tiled could not save frame.tmx" >&2; exit 1; }
cp "$work/saved.tmx" "$here/frame.tmx"
