#!/usr/bin/env python3
"""Writes placeholder flag images (uncompressed 24-bit TGA, three horizontal
stripes, 64 x 40 as the technician sees them) for the sample locales into a
folder.

TGA images are drawn into the frame buffer as stored, and the service screen
stands a quarter turn from it (the page's top is the frame buffer's right
edge), so each flag is stored turned: 40 wide, 64 high, the top stripe in the
rightmost columns.

Usage: mkflags.py OUTDIR"""
import os
import struct
import sys

# Stripe colours (red, green, blue) per locale id, top to bottom.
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
W, H = 64, 40  # upright size; the file is H x W


def tga(stripes):
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, H, W, 24, 0x20)
    # File column x is upright row H - 1 - x.
    row = bytearray()
    for x in range(H):
        r, g, b = stripes[min((H - 1 - x) * 3 // H, 2)]
        row += bytes((b, g, r))
    return header + bytes(row) * W


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, stripes in FLAGS.items():
        with open(os.path.join(out, name + '.tga'), 'wb') as f:
            f.write(tga(stripes))


if __name__ == '__main__':
    main()
