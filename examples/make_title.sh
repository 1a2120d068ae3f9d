#!/usr/bin/env bash
# Remakes title.png, the example's painted title picture (384 x 224, the
# screen's size): the five painted layers of Pingus's menu background (sky,
# sea with two icebergs, a floe, the snow in front, a small floe) from the
# Debian package pingus-data, stacked on an 800 x 600 canvas, rows 60 to 526
# taken and scaled to 384 x 224 with Lanczos by Pillow, saved as RGB PNG.
# Its licence is that of the package (SOURCES.tsv beside it). Needs apt-get
# (the package is downloaded, not installed) and python3-pil; title.png is
# committed, so the example build needs neither.
#
# title_error.tsv, the error the board's picture is held to, was measured
# once with the fit as it stands (tests/board_test.cpp prints it), + 0.001,
# and written by hand.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

(cd "$work" && apt-get download pingus-data=0.7.6-5.1 > /dev/null)
dpkg-deb -x "$work"/pingus-data_*.deb "$work/pingus-data"
/usr/bin/python3 - "$work/pingus-data/usr/share/games/pingus/data/images/core/menu" "$here/title.png" <<'PY'
import sys
from PIL import Image
menu, target = sys.argv[1], sys.argv[2]
canvas = Image.new("RGBA", (800, 600), (0, 0, 0, 255))
# layer n at (x, y), from the sky at the back to the small floe in front
for n, place in zip(range(1, 6), [(0, 0), (0, 150), (0, 200), (0, 429), (470, 420)]):
    canvas.alpha_composite(Image.open(f"{menu}/layer{n}.png").convert("RGBA"), place)
title = canvas.crop((0, 60, 800, 527)).convert("RGB").resize((384, 224), Image.LANCZOS)
title.save(target, optimize=True)
PY
