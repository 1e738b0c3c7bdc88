#!/usr/bin/env python3
"""Draws the tip-of-the-day bitmaps as 16-colour BMP files.

TIPBMP (30 x 40): a yellow light bulb with an exclamation mark, standing on a
cyan diamond, on pure red; the dialog treats red as transparent.
TKELTIPDLG (24 x 24): a light bulb on red, for a form designer's palette.
Run it again after changing a drawing: python3 resources/tools/draw_bitmaps.py
"""
import os
import struct

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, OLIVE, TEAL, SILVER, GRAY, RED, YELLOW, CYAN, WHITE = 0, 3, 6, 7, 8, 9, 11, 14, 15


def bulb(pixels, cx, cy, r, neck_top, base_rows, exclamation):
    w, h = len(pixels[0]), len(pixels)
    # Glass: a filled circle with a dark rim and a highlight.
    for y in range(h):
        for x in range(w):
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            if d2 <= r * r:
                pixels[y][x] = OLIVE if d2 > (r - 1) ** 2 else YELLOW
    for (x, y) in [(cx - r // 2, cy - r // 2), (cx - r // 2 + 1, cy - r // 2), (cx - r // 2, cy - r // 2 + 1)]:
        pixels[y][x] = WHITE
    # Neck narrowing towards the base.
    half = max(2, r // 2)
    for y in range(neck_top, neck_top + 3):
        for x in range(cx - half, cx + half + 1):
            pixels[y][x] = OLIVE if x in (cx - half, cx + half) else YELLOW
    # Screw base: silver and gray bands, then the black contact.
    y = neck_top + 3
    for i in range(base_rows):
        colour = SILVER if i % 2 == 0 else GRAY
        for x in range(cx - half, cx + half + 1):
            pixels[y + i][x] = colour
    for x in range(cx - half + 1, cx + half):
        pixels[y + base_rows][x] = BLACK
    if exclamation:
        for yy in range(cy - r + 3, cy + 2):
            pixels[yy][cx] = BLACK
            pixels[yy][cx - 1] = BLACK
        for yy in (cy + 4, cy + 5):
            pixels[yy][cx] = BLACK
            pixels[yy][cx - 1] = BLACK


def diamond(pixels, cx, cy, half_w, half_h):
    for y in range(cy - half_h, cy + half_h + 1):
        span = int(round(half_w * (1 - abs(y - cy) / (half_h + 0.5))))
        for x in range(cx - span, cx + span + 1):
            edge = x in (cx - span, cx + span) or abs(y - cy) == half_h
            pixels[y][x] = TEAL if edge else CYAN


def write_bmp(path, pixels):
    h, w = len(pixels), len(pixels[0])
    row_bytes = ((w + 1) // 2 + 3) // 4 * 4
    body = bytearray()
    for row in reversed(pixels):  # bottom-up
        packed = bytearray()
        for x in range(0, w, 2):
            hi = row[x]
            lo = row[x + 1] if x + 1 < w else 0
            packed.append(hi << 4 | lo)
        body += packed + bytes(row_bytes - len(packed))
    palette = b"".join(bytes((b, g, r, 0)) for (r, g, b) in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(body), 2835, 2835, 16, 16)
    offset = 14 + len(info) + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(header + info + palette + body)


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pictures")
    tip = [[RED] * 30 for _ in range(40)]
    diamond(tip, 15, 33, 14, 5)
    bulb(tip, 15, 11, 9, 19, 6, exclamation=True)
    write_bmp(os.path.join(here, "tipbmp.bmp"), tip)

    palette_icon = [[RED] * 24 for _ in range(24)]
    bulb(palette_icon, 12, 8, 7, 14, 5, exclamation=False)
    write_bmp(os.path.join(here, "tkeltipdlg.bmp"), palette_icon)


if __name__ == "__main__":
    main()
