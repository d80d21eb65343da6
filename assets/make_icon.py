#!/usr/bin/env python3
"""Draws the tray icon (a printer on the theme colour) into app3_icon.png and app3_icon.ico."""
import struct, zlib, os

THEME = (0x09, 0xC7, 0xF7)
SLOT = (0x06, 0x8F, 0xB3)
WHITE = (0xFF, 0xFF, 0xFF)
GREEN = (0x43, 0xA0, 0x47)

def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r

SHAPES = [
    (rounded(0.04, 0.04, 0.96, 0.96, 0.2), THEME),
    (rect(0.32, 0.16, 0.68, 0.40), WHITE),
    (rounded(0.14, 0.36, 0.86, 0.70, 0.07), WHITE),
    (rect(0.26, 0.56, 0.74, 0.61), SLOT),
    (rect(0.30, 0.59, 0.70, 0.86), WHITE),
    (rect(0.36, 0.66, 0.64, 0.69), THEME),
    (rect(0.36, 0.74, 0.58, 0.77), THEME),
    (circle(0.75, 0.46, 0.035), GREEN),
]

def render(size, samples=4):
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    colour = None
                    for inside, c in SHAPES:
                        if inside(x, y):
                            colour = c
                    if colour:
                        hits += 1
                        for i in range(3):
                            acc[i] += colour[i]
            n = samples * samples
            if hits:
                row += bytes(round(a / hits) for a in acc) + bytes([round(255 * hits / n)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)

def png(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(render(size), 9)) + chunk(b"IEND", b""))

def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images", "icons")
os.makedirs(here, exist_ok=True)
big = png(256)
with open(os.path.join(here, "app3_icon.png"), "wb") as f:
    f.write(big)
with open(os.path.join(here, "app3_icon.ico"), "wb") as f:
    f.write(ico([(16, png(16)), (32, png(32)), (48, png(48)), (256, big)]))
