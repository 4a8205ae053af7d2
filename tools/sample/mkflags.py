#!/usr/bin/env python3
"""Writes placeholder flag images (uncompressed 24-bit TGA, three stripes,
horizontal or, for a flag that has them so, vertical; 64 x 40 as the
technician sees them) for the sample locales into a folder.

TGA images are drawn into the frame buffer as stored, and the service screen
stands a quarter turn from it (the page's top is the frame buffer's right
edge), so each flag is stored turned: 40 wide, 64 high, the top stripe in the
rightmost columns.

Usage: mkflags.py OUTDIR"""
import os
import struct
import sys

# Stripe colours (red, green, blue) per locale id, top to bottom (left to
# right for the flags in VERTICAL).
FLAGS = {
    'us': [(60, 59, 110), (255, 255, 255), (178, 34, 52)],
    'de': [(0, 0, 0), (221, 0, 0), (255, 206, 0)],
    'es': [(170, 21, 27), (241, 191, 0), (170, 21, 27)],
    'fr': [(0, 35, 149), (255, 255, 255), (237, 41, 57)],
    'kr': [(255, 255, 255), (205, 46, 58), (0, 71, 160)],
    'nl': [(174, 28, 40), (255, 255, 255), (33, 70, 139)],
    'se': [(0, 106, 167), (254, 204, 0), (0, 106, 167)],
    'ru': [(255, 255, 255), (0, 57, 166), (213, 43, 30)],
}
VERTICAL = {'fr'}
W, H = 64, 40  # upright size; the file is H x W


def tga(stripes, vertical=False):
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, H, W, 24, 0x20)
    # File column x is upright row H - 1 - x; file row y is upright column y.
    body = bytearray()
    for y in range(W):
        for x in range(H):
            stripe = y * 3 // W if vertical else (H - 1 - x) * 3 // H
            r, g, b = stripes[min(stripe, 2)]
            body += bytes((b, g, r))
    return header + bytes(body)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, stripes in FLAGS.items():
        with open(os.path.join(out, name + '.tga'), 'wb') as f:
            f.write(tga(stripes, name in VERTICAL))


if __name__ == '__main__':
    main()
