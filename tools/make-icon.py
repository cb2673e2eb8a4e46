#!/usr/bin/env python3
"""Draws tolvane's program icon and writes it as a Windows .ico file.

The picture: a drop falling onto dark water, with concentric ripples
spreading from the point of impact, seen from above and in front (the same
view as the program's). Corners are transparent.

The file holds exactly one image, 32 x 32 pixels, 16 colours: a
BITMAPINFOHEADER with biBitCount 4, a 16-entry palette, the 4-bit XOR
bitmap bottom-up and the 1-bit AND mask (1 = transparent) bottom-up.

The same picture, drawn at any size in full colour with smooth edges,
gives the PNG icons of the desktop themes (--png SIZE OUT.png, more than
once if wanted; with --png and no OUT.ico given, no .ico is written).

Usage:
  tools/make-icon.py [OUT.ico] [--preview PREVIEW.png [--scale N]]
                     [--png SIZE OUT.png]...

OUT.ico defaults to app/MAINICON.ico next to this script's directory. The
output depends on nothing but this script, so running it again gives the
same bytes. Python 3 standard library only.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 32
SUPERSAMPLE = 4

# Palette entry 0 is black: the XOR colour of transparent pixels, as usual
# for icons. Entries 1..15 are a ramp from the deep water to white foam.
RAMP = [
    (6, 14, 34),
    (9, 22, 52),
    (12, 32, 72),
    (16, 44, 96),
    (20, 58, 122),
    (26, 76, 150),
    (34, 98, 178),
    (46, 122, 204),
    (64, 146, 224),
    (90, 170, 236),
    (122, 194, 244),
    (158, 214, 248),
    (196, 232, 252),
    (232, 246, 255),
    (255, 255, 255),
]
PALETTE = [(0, 0, 0)] + RAMP
assert len(PALETTE) == 16

# Geometry, in pixels; (0, 0) is the top-left corner of the icon.
CORNER_RADIUS = 6.0
IMPACT = (16.0, 21.0)       # where the drop meets the water
PERSPECTIVE = 0.5           # vertical / horizontal radius of a ripple
RIPPLES = [                 # (horizontal radius, brightness)
    (4.5, 0.66),
    (8.5, 0.54),
    (12.5, 0.44),
    (16.5, 0.34),
]
RIPPLE_WIDTH = 0.75         # sigma of a crest, in pixels along the horizontal
DROP_CENTRE = (16.0, 9.0)   # centre of the round part of the drop
DROP_RADIUS = 3.2
DROP_TIP = 2.0              # y of the drop's pointed top


def inside_rounded_square(x, y):
    r = CORNER_RADIUS
    cx = min(max(x, r), SIZE - r)
    cy = min(max(y, r), SIZE - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def distance_to_edge(x, y):
    """Distance from a point inside the rounded square to its edge."""
    r = CORNER_RADIUS
    cx = min(max(x, r), SIZE - r)
    cy = min(max(y, r), SIZE - r)
    if (x, y) != (cx, cy):
        return r - math.hypot(x - cx, y - cy)
    return min(x, y, SIZE - x, SIZE - y)


def drop_half_width(y):
    """Half width of the drop at height y, or None above or below it."""
    cx, cy = DROP_CENTRE
    if y < DROP_TIP or y > cy + DROP_RADIUS:
        return None
    if y >= cy:
        return math.sqrt(max(0.0, DROP_RADIUS ** 2 - (y - cy) ** 2))
    t = (y - DROP_TIP) / (cy - DROP_TIP)
    return DROP_RADIUS * t ** 1.4


def water_level(x, y):
    """Brightness of the water surface at (x, y), 0..1."""
    # Darker far away (top), a little lighter near the viewer (bottom).
    level = 0.10 + 0.16 * (y / SIZE)
    dx = x - IMPACT[0]
    dy = (y - IMPACT[1]) / PERSPECTIVE
    d = math.hypot(dx, dy)
    for radius, brightness in RIPPLES:
        crest = math.exp(-((d - radius) / RIPPLE_WIDTH) ** 2 / 2)
        trough = math.exp(-((d - radius - 1.6) / RIPPLE_WIDTH) ** 2 / 2)
        level += brightness * crest - 0.08 * trough
    # The splash where the drop went in.
    level += 0.80 * math.exp(-(d / 1.5) ** 2 / 2)
    # A thin dark rim gives the tile an edge on light backgrounds.
    if distance_to_edge(x, y) < 1.0:
        level = min(level, 0.02)
    return level


def drop_level(x, y):
    """Brightness of the drop at (x, y), or None outside it."""
    half = drop_half_width(y)
    if half is None or abs(x - DROP_CENTRE[0]) > half:
        return None
    # Lit from the upper left: a highlight near the top-left of the round part.
    hx, hy = DROP_CENTRE[0] - 1.2, DROP_CENTRE[1] - 0.6
    highlight = math.exp(-(math.hypot(x - hx, y - hy) / 1.0) ** 2 / 2)
    shade = (x - DROP_CENTRE[0]) / DROP_RADIUS  # darker to the right
    return 0.70 - 0.12 * shade + 0.35 * highlight


def sample(x, y):
    level = drop_level(x, y)
    if level is None:
        level = water_level(x, y)
    return min(max(level, 0.0), 1.0)


def render():
    """Returns (indices, mask): top row first, SIZE*SIZE each."""
    indices = []
    mask = []
    n = SUPERSAMPLE
    for py in range(SIZE):
        for px in range(SIZE):
            covered = 0
            total = 0.0
            for sy in range(n):
                for sx in range(n):
                    x = px + (sx + 0.5) / n
                    y = py + (sy + 0.5) / n
                    if inside_rounded_square(x, y):
                        covered += 1
                        total += sample(x, y)
            if covered * 2 < n * n:
                indices.append(0)
                mask.append(1)
                continue
            level = total / covered
            # Ramp entries 1..15 stand for levels 0, 1/14, ..., 1.
            indices.append(1 + int(round(level * (len(RAMP) - 1))))
            mask.append(0)
    return indices, mask


def ramp_colour(level):
    """The ramp's colour at a level 0..1, between its entries."""
    t = min(max(level, 0.0), 1.0) * (len(RAMP) - 1)
    i = min(int(t), len(RAMP) - 2)
    f = t - i
    return tuple(a + (b - a) * f for a, b in zip(RAMP[i], RAMP[i + 1]))


def render_rgba(side):
    """The icon drawn SIDE x SIDE pixels in RGBA, top row first.

    The geometry above is in units of the 32-pixel icon; each pixel averages
    the colour of the samples inside the tile and its alpha is the share of
    them that are inside."""
    n = max(4, 128 // side)  # samples per pixel along each axis
    unit = SIZE / side
    pixels = bytearray()
    for py in range(side):
        for px in range(side):
            covered = 0
            rgb = [0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) * unit
                    y = (py + (sy + 0.5) / n) * unit
                    if inside_rounded_square(x, y):
                        covered += 1
                        for c, v in enumerate(ramp_colour(sample(x, y))):
                            rgb[c] += v
            if covered == 0:
                pixels += bytes(4)
                continue
            pixels += bytes(int(round(v / covered)) for v in rgb)
            pixels.append(int(round(255 * covered / (n * n))))
    return pixels


def png_file(width, height, colour_type, rows):
    """A PNG of 8-bit samples; ROWS are the unfiltered scanlines."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    raw = b"".join(b"\0" + bytes(row) for row in rows)  # filter type none
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon_png_bytes(side):
    pixels = render_rgba(side)
    stride = side * 4
    rows = [pixels[y * stride:(y + 1) * stride] for y in range(side)]
    return png_file(side, side, 6, rows)


def ico_bytes(indices, mask):
    xor_stride = (SIZE * 4 + 31) // 32 * 4
    and_stride = (SIZE + 31) // 32 * 4
    xor = bytearray()
    for row in reversed(range(SIZE)):  # bottom-up
        line = bytearray(xor_stride)
        for x in range(SIZE):
            v = indices[row * SIZE + x]
            line[x // 2] |= v << 4 if x % 2 == 0 else v
        xor += line
    andmask = bytearray()
    for row in reversed(range(SIZE)):
        line = bytearray(and_stride)
        for x in range(SIZE):
            if mask[row * SIZE + x]:
                line[x // 8] |= 0x80 >> (x % 8)
        andmask += line
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    header = struct.pack(
        "<IiiHHIIiiII",
        40,             # biSize
        SIZE,           # biWidth
        SIZE * 2,       # biHeight: XOR bitmap and AND mask
        1,              # biPlanes
        4,              # biBitCount
        0,              # biCompression = BI_RGB
        len(xor) + len(andmask),  # biSizeImage
        0, 0,           # biXPelsPerMeter, biYPelsPerMeter
        16,             # biClrUsed
        0,              # biClrImportant
    )
    image = header + palette + bytes(xor) + bytes(andmask)
    directory = struct.pack("<HHH", 0, 1, 1)  # reserved, type = icon, count
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def png_bytes(indices, mask, scale):
    """A preview: the icon scaled up, on a light grey checkerboard."""
    rows = []
    for y in range(SIZE * scale):
        row = bytearray()
        for x in range(SIZE * scale):
            i = (y // scale) * SIZE + x // scale
            if mask[i]:
                c = (200, 200, 200) if ((x // 8 + y // 8) % 2) else (240, 240, 240)
            else:
                c = PALETTE[indices[i]]
            row += bytes(c)
        rows.append(row)
    side = SIZE * scale
    return png_file(side, side, 2, rows)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out = None
    preview = None
    scale = 12
    pngs = []
    args = list(argv[1:])
    while args:
        a = args.pop(0)
        if a == "--preview" and args:
            preview = args.pop(0)
        elif a == "--scale" and args:
            scale = int(args.pop(0))
        elif a == "--png" and len(args) >= 2 and args[0].isdigit() and int(args[0]) > 0:
            pngs.append((int(args.pop(0)), args.pop(0)))
        elif a.startswith("-"):
            sys.stderr.write(__doc__)
            return 2
        else:
            out = a
    for side, path in pngs:
        with open(path, "wb") as f:
            f.write(icon_png_bytes(side))
    if out is None and pngs and not preview:
        return 0
    if out is None:
        out = os.path.join(here, os.pardir, "app", "MAINICON.ico")
    indices, mask = render()
    with open(out, "wb") as f:
        f.write(ico_bytes(indices, mask))
    if preview:
        with open(preview, "wb") as f:
            f.write(png_bytes(indices, mask, scale))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
