"""A small RGBA raster for the placeholder artwork: shapes are filled row by
row as spans (with coverage at the two ends of each span), blended source
over, so whole screens draw quickly in plain Python.

Coordinates are those of the PNG file as a person looks at it.
"""
import math
import struct
import zlib

# Block letters of our own, 5 x 7 cells, one string of five bits per row.
GLYPHS = {
    'A': ('01110', '10001', '10001', '11111', '10001', '10001', '10001'),
    'B': ('11110', '10001', '10001', '11110', '10001', '10001', '11110'),
    'C': ('01111', '10000', '10000', '10000', '10000', '10000', '01111'),
    'D': ('11110', '10001', '10001', '10001', '10001', '10001', '11110'),
    'E': ('11111', '10000', '10000', '11110', '10000', '10000', '11111'),
    'F': ('11111', '10000', '10000', '11110', '10000', '10000', '10000'),
    'G': ('01111', '10000', '10000', '10011', '10001', '10001', '01111'),
    'H': ('10001', '10001', '10001', '11111', '10001', '10001', '10001'),
    'I': ('11111', '00100', '00100', '00100', '00100', '00100', '11111'),
    'J': ('00111', '00010', '00010', '00010', '00010', '10010', '01100'),
    'K': ('10001', '10010', '10100', '11000', '10100', '10010', '10001'),
    'L': ('10000', '10000', '10000', '10000', '10000', '10000', '11111'),
    'M': ('10001', '11011', '10101', '10101', '10001', '10001', '10001'),
    'N': ('10001', '11001', '10101', '10011', '10001', '10001', '10001'),
    'O': ('01110', '10001', '10001', '10001', '10001', '10001', '01110'),
    'P': ('11110', '10001', '10001', '11110', '10000', '10000', '10000'),
    'Q': ('01110', '10001', '10001', '10001', '10101', '10010', '01101'),
    'R': ('11110', '10001', '10001', '11110', '10100', '10010', '10001'),
    'S': ('01111', '10000', '10000', '01110', '00001', '00001', '11110'),
    'T': ('11111', '00100', '00100', '00100', '00100', '00100', '00100'),
    'U': ('10001', '10001', '10001', '10001', '10001', '10001', '01110'),
    'V': ('10001', '10001', '10001', '10001', '10001', '01010', '00100'),
    'W': ('10001', '10001', '10001', '10101', '10101', '10101', '01010'),
    'X': ('10001', '10001', '01010', '00100', '01010', '10001', '10001'),
    'Y': ('10001', '10001', '01010', '00100', '00100', '00100', '00100'),
    'Z': ('11111', '00001', '00010', '00100', '01000', '10000', '11111'),
    '0': ('01110', '10001', '10011', '10101', '11001', '10001', '01110'),
    '1': ('00100', '01100', '00100', '00100', '00100', '00100', '01110'),
    '2': ('01110', '10001', '00001', '00010', '00100', '01000', '11111'),
    '3': ('11110', '00001', '00001', '01110', '00001', '00001', '11110'),
    '4': ('00010', '00110', '01010', '10010', '11111', '00010', '00010'),
    '5': ('11111', '10000', '11110', '00001', '00001', '10001', '01110'),
    '6': ('01110', '10000', '10000', '11110', '10001', '10001', '01110'),
    '7': ('11111', '00001', '00010', '00100', '01000', '01000', '01000'),
    '8': ('01110', '10001', '10001', '01110', '10001', '10001', '01110'),
    '9': ('01110', '10001', '10001', '01111', '00001', '00001', '01110'),
    '%': ('11001', '11001', '00010', '00100', '01000', '10011', '10011'),
    '.': ('00000', '00000', '00000', '00000', '00000', '01100', '01100'),
    '-': ('00000', '00000', '00000', '11111', '00000', '00000', '00000'),
    '!': ('00100', '00100', '00100', '00100', '00100', '00000', '00100'),
    ' ': ('00000',) * 7,
}


def text_width(text, scale):
    return max(0, len(text) * 6 - 1) * scale


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = bytearray(bytes(fill) * (w * h))
        # Drawing is limited to this rectangle (x0, y0, x1, y1), end exclusive.
        self.clip = (0, 0, w, h)

    # -- pixels and spans ---------------------------------------------------
    def blend(self, x, y, c, cover=1.0):
        x0, y0, x1, y1 = self.clip
        if not (x0 <= x < x1 and y0 <= y < y1):
            return
        a = c[3] * cover / 255.0
        if a <= 0:
            return
        o = (y * self.w + x) * 4
        p = self.px
        da = p[o + 3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for k in range(3):
            p[o + k] = int((c[k] * a + p[o + k] * da * (1 - a)) / oa + 0.5)
        p[o + 3] = int(oa * 255 + 0.5)

    def span(self, y, xl, xr, c):
        """Covers row y from xl to xr (floats, pixel edges)."""
        cx0, cy0, cx1, cy1 = self.clip
        if not (cy0 <= y < cy1) or xr <= xl:
            return
        il, ir = math.ceil(xl), math.floor(xr)
        if il > ir:  # inside one pixel
            self.blend(int(math.floor(xl)), y, c, xr - xl)
            return
        if il > xl:
            self.blend(il - 1, y, c, il - xl)
        if xr > ir:
            self.blend(ir, y, c, xr - ir)
        a, b = max(il, cx0), min(ir, cx1)
        if b <= a:
            return
        o = (y * self.w + a) * 4
        n = b - a
        if c[3] == 255:
            self.px[o:o + n * 4] = bytes(c) * n
            return
        # Over a run of one colour (the usual case) one blend serves the span.
        first = bytes(self.px[o:o + 4])
        if self.px[o:o + n * 4] == first * n:
            self.blend(a, y, c)
            self.px[o:o + n * 4] = bytes(self.px[o:o + 4]) * n
            return
        for x in range(a, b):
            self.blend(x, y, c)

    # -- shapes ---------------------------------------------------------------
    def rows(self, top, bottom):
        cy0, cy1 = self.clip[1], self.clip[3]
        return range(max(int(math.floor(top)), cy0), min(int(math.ceil(bottom)), cy1))

    def rect(self, x, y, w, h, c):
        for yy in self.rows(y, y + h):
            self.span(yy, x, x + w, c)

    def rrect(self, x, y, w, h, r, c, hole=None):
        """A rounded rectangle; with hole (an inset) only its outline band."""
        r = min(r, w / 2.0, h / 2.0)
        for yy in self.rows(y, y + h):
            ivs = self._rrect_row(x, y, w, h, r, yy + 0.5)
            if ivs is None:
                continue
            xl, xr = ivs
            if hole is None:
                self.span(yy, xl, xr, c)
                continue
            inner = self._rrect_row(x + hole, y + hole, w - 2 * hole, h - 2 * hole, max(0.0, r - hole), yy + 0.5)
            if inner is None:
                self.span(yy, xl, xr, c)
            else:
                self.span(yy, xl, inner[0], c)
                self.span(yy, inner[1], xr, c)

    @staticmethod
    def _rrect_row(x, y, w, h, r, py):
        if py < y or py > y + h or w <= 0 or h <= 0:
            return None
        d = 0.0
        if py < y + r:
            d = r - math.sqrt(max(0.0, r * r - (y + r - py) ** 2))
        elif py > y + h - r:
            d = r - math.sqrt(max(0.0, r * r - (py - (y + h - r)) ** 2))
        return (x + d, x + w - d)

    def pill(self, cx, cy, w, h, c, hole=None):
        self.rrect(cx - w / 2.0, cy - h / 2.0, w, h, h / 2.0, c, hole)

    def disc(self, cx, cy, r, c):
        for yy in self.rows(cy - r, cy + r):
            dy = yy + 0.5 - cy
            if abs(dy) < r:
                half = math.sqrt(r * r - dy * dy)
                self.span(yy, cx - half, cx + half, c)

    def ring(self, cx, cy, r, width, c):
        ri = r - width
        for yy in self.rows(cy - r, cy + r):
            dy = yy + 0.5 - cy
            if abs(dy) >= r:
                continue
            half = math.sqrt(r * r - dy * dy)
            if ri > 0 and abs(dy) < ri:
                ih = math.sqrt(ri * ri - dy * dy)
                self.span(yy, cx - half, cx - ih, c)
                self.span(yy, cx + ih, cx + half, c)
            else:
                self.span(yy, cx - half, cx + half, c)

    def glow(self, cx, cy, r, c, steps=8):
        """A soft disc: concentric discs, faint outside, full inside."""
        for i in range(steps):
            t = (i + 1) / steps
            self.disc(cx, cy, r * (1.0 - 0.5 * t), (c[0], c[1], c[2], int(c[3] * t / steps * 2)))

    def vgradient(self, x, y, w, h, stops):
        """stops: (t 0..1, rgba) sorted by t."""
        for yy in self.rows(y, y + h):
            t = (yy + 0.5 - y) / h
            self.span(yy, x, x + w, lerp_stops(stops, t))

    def text(self, cx, cy, text, scale, c, shadow=None):
        """Block letters centred on (cx, cy); shadow = (dx, dy, rgba)."""
        if shadow:
            self.text(cx + shadow[0], cy + shadow[1], text, scale, shadow[2])
        x0 = cx - text_width(text, scale) / 2.0
        y0 = cy - 7 * scale / 2.0
        for i, ch in enumerate(text.upper()):
            rows = GLYPHS.get(ch, GLYPHS[' '])
            for ry, bits in enumerate(rows):
                for rx, bit in enumerate(bits):
                    if bit == '1':
                        self.rect(x0 + (i * 6 + rx) * scale, y0 + ry * scale, scale, scale, c)

    # -- output ---------------------------------------------------------------
    def png(self):
        rows = bytearray()
        stride = self.w * 4
        for y in range(self.h):
            rows.append(0)
            rows += self.px[y * stride:(y + 1) * stride]
        out = b'\x89PNG\r\n\x1a\n' + _chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0))
        out += _chunk(b'IDAT', zlib.compress(bytes(rows), 6))
        return out + _chunk(b'IEND', b'')


def _chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)


def lerp(a, b, t):
    return tuple(int(a[k] + (b[k] - a[k]) * t + 0.5) for k in range(4))


def lerp_stops(stops, t):
    if t <= stops[0][0]:
        return stops[0][1]
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            return lerp(c0, c1, (t - t0) / max(t1 - t0, 1e-9))
    return stops[-1][1]


def shade(c, f, alpha=None):
    """c scaled by f (above 1 lightens towards white)."""
    if f <= 1:
        rgb = [int(v * f) for v in c[:3]]
    else:
        rgb = [int(v + (255 - v) * (f - 1)) for v in c[:3]]
    return (rgb[0], rgb[1], rgb[2], c[3] if alpha is None else alpha)
