#!/usr/bin/env python3
"""Draws the icons, each twice from one description: a 32 x 32 PNG with a 16-colour palette
(the window icon and the 32x32 menu icon) and a scalable SVG (the menu icon at any size).
Vandrel's is an S-meter bar of lit LED segments on black; that of the settings window of its
rig-control server, three slider knobs on the same panel. Uses only the standard library, so
the drawing is reproducible anywhere:

    packaging/icons/make-icons.py [OUTPUT_DIR]   (default: this script's folder)
"""
import pathlib
import struct
import sys
import zlib

SIZE = 32
CORNER = 3.5  # radius of the panel's rounded corners, in pixels

# The palette: index 0 is transparent; 16 entries at most (4 bits per pixel).
PALETTE = [
    ("transparent", (0, 0, 0), 0),
    ("panel", (0, 0, 0), 255),
    ("rim", (88, 88, 88), 255),
    ("lime", (0, 255, 0), 255),
    ("yellow", (255, 255, 0), 255),
    ("red-unlit", (96, 0, 0), 255),
]
COLOUR = {name: index for index, (name, _, _) in enumerate(PALETTE)}

# Five rising bars of LED cells, coloured as Vandrel's own bar: lime, then yellow; the red
# bar is dark, as a reading of about S9+10 leaves it.
BAR_LEFT, BAR_WIDTH, BAR_GAP = 4, 4, 1
CELL_HEIGHT, CELL_GAP, BOTTOM = 2, 1, 27
BARS = [(2, "lime"), (3, "lime"), (5, "lime"), (6, "yellow"), (8, "red-unlit")]


# Three sliders: a grey track each, and a knob standing at its setting.
TRACK_LEFT, TRACK_WIDTH = 5, 22
KNOB_WIDTH, KNOB_HEIGHT = 4, 5
SLIDERS = [(8, 17, "lime"), (15, 8, "yellow"), (22, 13, "lime")]  # track row, knob x, colour


def meter_cells():
    """Every LED cell as (x, y, width, height, colour name), in pixels."""
    for bar, (count, colour) in enumerate(BARS):
        x = BAR_LEFT + bar * (BAR_WIDTH + BAR_GAP)
        for cell in range(count):
            top = BOTTOM + 1 - (cell + 1) * CELL_HEIGHT - cell * CELL_GAP
            yield x, top, BAR_WIDTH, CELL_HEIGHT, colour


def slider_cells():
    """The tracks first, then the knobs over them, as meter_cells gives its cells."""
    for row, _, _ in SLIDERS:
        yield TRACK_LEFT, row, TRACK_WIDTH, 1, "rim"
    for row, x, colour in SLIDERS:
        yield x, row - KNOB_HEIGHT // 2, KNOB_WIDTH, KNOB_HEIGHT, colour


# File name, title and drawing of each icon.
ICONS = [
    ("org.vandrel.Vandrel", "Vandrel", meter_cells),
    ("org.vandrel.CivCommanderSettings", "CI-V Commander settings", slider_cells),
]


def inside_panel(x, y):
    """True where the pixel's centre lies on the rounded panel."""
    cx, cy = x + 0.5, y + 0.5
    nearest_x = min(max(cx, CORNER), SIZE - CORNER)
    nearest_y = min(max(cy, CORNER), SIZE - CORNER)
    return (cx - nearest_x) ** 2 + (cy - nearest_y) ** 2 <= CORNER**2


def pixels(cells):
    """The 32 x 32 image as rows of palette indices."""
    image = [[COLOUR["panel"] if inside_panel(x, y) else 0 for x in range(SIZE)]
             for y in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            if image[y][x] and any(
                    not (0 <= x + dx < SIZE and 0 <= y + dy < SIZE) or not image[y + dy][x + dx]
                    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                image[y][x] = COLOUR["rim"]
    for x, y, width, height, colour in cells():
        for row in range(y, y + height):
            for column in range(x, x + width):
                image[row][column] = COLOUR[colour]
    return image


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(image):
    """A PNG of bit depth 4, colour type 3 (palette), with tRNS for the transparent entry."""
    raw = b""
    for row in image:
        packed = bytes((row[i] << 4) | row[i + 1] for i in range(0, SIZE, 2))
        raw += b"\0" + packed
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 4, 3, 0, 0, 0)
    palette = b"".join(bytes(rgb) for _, rgb, _ in PALETTE)
    alpha = bytes(a for _, _, a in PALETTE)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", palette) +
            chunk(b"tRNS", alpha) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def hex_colour(name):
    return "#%02x%02x%02x" % PALETTE[COLOUR[name]][1]


def svg(title, cells):
    rects = "\n".join(
        f'  <rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{hex_colour(c)}"/>'
        for x, y, w, h, c in cells())
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">
  <title>{title}</title>
  <rect x="0.5" y="0.5" width="{SIZE - 1}" height="{SIZE - 1}" rx="{CORNER - 0.5}"
        fill="{hex_colour("panel")}" stroke="{hex_colour("rim")}" stroke-width="1"/>
{rects}
</svg>
"""


def main():
    assert len(PALETTE) <= 16
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent)
    for name, title, cells in ICONS:
        (out / f"{name}.png").write_bytes(png(pixels(cells)))
        (out / f"{name}.svg").write_text(svg(title, cells))


if __name__ == "__main__":
    main()
