#!/usr/bin/env python3
"""Placeholder artwork of our own, generated at build time.

  placeholders.py OUT [SAMPLE]

writes
  OUT/resources/Default/menu/*.png   built-in images 0 to 27 (packed into the
                                     resource archive appended to the program)
  OUT/resources.pkg                  that resource archive
  OUT/root/usr/zerbix/images/Default/...   built-in images 28 to 67
  OUT/root/usr/zerbix/custom/background.tga
  OUT/root/usr/zerbix/images/water.brand   the built-in brand package
  OUT/packages/brands/*.brand, OUT/packages/flavors/*.flavor
                                     sample brand and flavor packages in the
                                     container form (for a USB stick or a
                                     package folder; the sample dispenser has
                                     plain lists of its own)
  OUT/root/var/zerbix/images/{brands,flavors}/...
                                     with SAMPLE (a sample root such as
                                     data/sample): the image files that its
                                     plain brand and flavor lists name
  OUT/root/var/zerbix/ss/<folder>/*.png
                                     with SAMPLE: the screen-saver slides of
                                     the folders its list files name

OUT/root is laid over a sandbox root by the host run. The pictures are flat
shapes and gradients in sizes close to what the screens use; the home page's
slots (35 to 67) and the brand and flavor pictures come from homeart.py.
Real artwork replaces them.
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import homeart  # noqa: E402
import pkgpack  # noqa: E402
import slideart  # noqa: E402

LANG0 = 'Default'  # code of phrase-table language 0: the built-in images' sub-folder

# (file name, width, height, shape) by slot.
BUILTINS = [
    ('menu/up.png', 64, 64, 'up'), ('menu/dn.png', 64, 64, 'down'),
    ('menu/lt.png', 64, 64, 'left'), ('menu/rt.png', 64, 64, 'right'),
    ('menu/pc_fill.png', 48, 48, 'circle'), ('menu/pc_settle.png', 48, 48, 'ring'),
    ('menu/pc_topoff.png', 48, 48, 'up'), ('menu/puck.png', 56, 56, 'circle'),
    ('menu/puck_border.png', 56, 56, 'ring'), ('menu/unusedv.png', 100, 100, 'ring'),
    ('menu/sym_dn_b.png', 20, 20, 'down'), ('menu/sym_up_g.png', 20, 20, 'up'),
    ('menu/sym_ex_r.png', 20, 20, 'circle'), ('menu/pwdmask.png', 24, 24, 'circle'),
    ('menu/sym_check.png', 32, 32, 'box'), ('menu/sym_check_no.png', 32, 32, 'cross'),
    ('menu/notouch.png', 24, 24, 'ring'), ('menu/novalve.png', 24, 24, 'box'),
    ('menu/lowco2.png', 24, 24, 'circle'), ('menu/puck_facem.png', 46, 46, 'circle'),
    ('menu/soda.png', 80, 80, 'circle'), ('menu/water.png', 80, 80, 'circle'),
    ('menu/midcarb.png', 80, 80, 'circle'), ('menu/undo.png', 48, 48, 'left'),
    # The colour page's arrow fills the gap between its swatches (upright the
    # start colour stands above the new one) and points at the new colour.
    ('menu/cchoose_arrow.png', 28, 31, 'down'), ('menu/SOConnect.png', 40, 40, 'box'),
    ('menu/SONoConnect.png', 40, 40, 'ring'), ('menu/nopayment.png', 24, 24, 'box'),
    ('size_s.png', 96, 128, 'cup'), ('size_m.png', 96, 128, 'cup'), ('size_l.png', 96, 128, 'cup'),
    ('size_x.png', 96, 128, 'cup'), ('size_pc.png', 96, 128, 'cup'),
    ('soda.png', 200, 200, 'circle'), ('water.png', 200, 200, 'circle'),
    ('background.png', 1024, 768, 'gradient'), ('flav_natural.png', 160, 160, 'circle'),
    ('wat_natural.png', 160, 160, 'circle'), ('wat_spark.png', 160, 160, 'ring'),
    ('seqmain.apng', 400, 400, 'circle'), ('seqc1.apng', 400, 400, 'ring'),
    ('seqo1.apng', 400, 400, 'circle'), ('seqc2.apng', 400, 400, 'ring'),
    ('seqo2.apng', 400, 400, 'circle'), ('seqi.apng', 400, 400, 'ring'),
    ('seqe1.apng', 400, 400, 'circle'), ('seqe2.apng', 400, 400, 'ring'),
    ('seqe3.apng', 400, 400, 'circle'), ('story_nut.png', 800, 600, 'box'),
    ('story_sus.png', 800, 600, 'box'), ('story_back.png', 800, 600, 'gradient'),
    ('t_quenmoor.png', 400, 120, 'box'), ('t_yarrowbell.png', 400, 120, 'box'),
    ('t_url.png', 400, 60, 'box'), ('t_100natural.png', 400, 120, 'box'),
    ('pour.png', 160, 160, 'circle'), ('pour_r.png', 160, 160, 'ring'),
    ('pour_a.png', 160, 160, 'circle'), ('pour_t.png', 160, 160, 'box'),
    ('brand.png', 160, 160, 'circle'), ('brand_a.png', 160, 160, 'ring'), ('brand_t.png', 160, 160, 'box'),
    ('additive.png', 160, 160, 'circle'), ('additive_r.png', 160, 160, 'ring'),
    ('additive_a.png', 160, 160, 'circle'), ('additive_t.png', 160, 160, 'box'),
    ('olay_nut.png', 600, 400, 'box'), ('olay_sus.png', 600, 400, 'box'),
]
assert len(BUILTINS) == 68


# Symbols whose colour says what they mean (a red one is a fault).
COLOURS = {
    'menu/sym_dn_b.png': (40, 90, 220, 255), 'menu/sym_up_g.png': (30, 160, 60, 255),
    'menu/sym_ex_r.png': (220, 30, 30, 255), 'menu/sym_check.png': (30, 160, 60, 255),
    'menu/sym_check_no.png': (220, 30, 30, 255),
}


def colour_of(name):
    """A bright opaque colour chosen by the name."""
    if name in COLOURS:
        return COLOURS[name]
    h = zlib.crc32(name.encode())
    r, g, b = 64 + (h & 0x7F), 64 + ((h >> 8) & 0x7F), 64 + ((h >> 16) & 0x7F)
    return (r, g, b, 255)


CLEAR = (0, 0, 0, 0)


def darker(c):
    return (c[0] // 2, c[1] // 2, c[2] // 2, c[3])


def picture(w, h, shape, c):
    """Rows of (count, rgba) runs."""
    rows = []
    edge = darker(c)
    for y in range(h):
        if shape == 'gradient':
            t = y / max(h - 1, 1)
            rows.append([(w, (int(c[0] * (1 - t)), int(c[1] * (1 - t)), int(40 + c[2] * t) & 255, 255))])
            continue
        if shape in ('box', 'cup'):
            inset = 0 if shape == 'box' else (y * w) // (6 * h)  # a cup narrows to the bottom
            border = 3
            inner = w - 2 * inset
            if y < border or y >= h - border:
                rows.append([(inset, CLEAR), (inner, edge), (inset, CLEAR)])
            else:
                rows.append([(inset, CLEAR), (border, edge), (inner - 2 * border, c), (border, edge), (inset, CLEAR)])
            continue
        if shape in ('circle', 'ring'):
            r = min(w, h) / 2.0
            dy = y + 0.5 - h / 2.0
            if abs(dy) >= r:
                rows.append([(w, CLEAR)])
                continue
            half = int((r * r - dy * dy) ** 0.5)
            left = w // 2 - half
            span = 2 * half
            if shape == 'circle':
                rows.append([(left, CLEAR), (span, c), (w - left - span, CLEAR)])
            else:
                ri = r * 0.7
                ih = int((ri * ri - dy * dy) ** 0.5) if abs(dy) < ri else 0
                band = half - ih
                rows.append([(left, CLEAR), (band, c), (2 * ih, CLEAR), (band, c), (w - left - span, CLEAR)])
            continue
        if shape == 'cross':  # two diagonal bars
            t = max(2, min(w, h) // 6)
            a, b = y * w // h, (h - 1 - y) * w // h
            lo, hi = sorted((a, b))
            row, x = [], 0
            for start in (lo, hi):
                start = max(x, start - t // 2)
                end = min(w, start + t)
                if end > start:
                    row += [(start - x, CLEAR), (end - start, c)]
                    x = end
            rows.append(row + [(w - x, CLEAR)])
            continue
        # Arrows: a triangle pointing the named way.
        if shape in ('up', 'down'):
            t = y if shape == 'up' else h - 1 - y
            span = max(1, (t + 1) * w // h)
            left = (w - span) // 2
            rows.append([(left, CLEAR), (span, c), (w - left - span, CLEAR)])
        else:
            span = max(1, int(w * (1 - abs(y + 0.5 - h / 2.0) / (h / 2.0))))
            if shape == 'right':
                rows.append([(span, c), (w - span, CLEAR)])
            else:
                rows.append([(w - span, CLEAR), (span, c)])
    return rows


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)


def idat_data(w, rows):
    raw = b''.join(b'\0' + b''.join(bytes(px) * n for n, px in row if n > 0) for row in rows)
    return zlib.compress(raw, 9)


def png(w, h, rows, second=None):
    """A PNG; with second (rows of another frame) an animated PNG of two frames."""
    out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    if second is not None:
        out += chunk(b'acTL', struct.pack('>II', 2, 0))
        out += chunk(b'fcTL', struct.pack('>IIIIIHHBB', 0, w, h, 0, 0, 1, 2, 0, 0))
    out += chunk(b'IDAT', idat_data(w, rows))
    if second is not None:
        out += chunk(b'fcTL', struct.pack('>IIIIIHHBB', 1, w, h, 0, 0, 1, 2, 0, 0))
        out += chunk(b'fdAT', struct.pack('>I', 2) + idat_data(w, second))
    return out + chunk(b'IEND', b'')


def tga(w, h, rows):
    """A run-length true-colour TGA, 32 bits with 8 alpha bits, top row first."""
    out = struct.pack('<BBBHHBHHHHBB', 0, 0, 10, 0, 0, 0, 0, 0, w, h, 32, 0x28)
    for row in rows:
        for n, (r, g, b, a) in row:
            px = bytes((b, g, r, a))
            while n > 0:
                k = min(n, 128)
                out += bytes((0x80 | (k - 1),)) + px
                n -= k
    return out


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    pkgpack.write_atomic(path, data)


def image_file(name, w, h, shape):
    c = colour_of(name)
    rows = picture(w, h, shape, c)
    if name.endswith('.apng'):
        return png(w, h, rows, picture(w, h, shape, darker(c)))
    return png(w, h, rows)


def package(root_tag, entries, kinds, draw):
    """A brand or flavor package: member 0 the description, then one PNG per
    entry and graphic kind, named by res idx."""
    members = [b'']
    body = []
    declared = []
    for e in entries:
        parts = ['  <%s>' % root_tag[:-4], '   <id>%s</id>' % e['id'], '   <name>%s</name>' % e['name'],
                 '   <ratio>%s</ratio>' % e.get('ratio', '5')]
        if e.get('group'):
            parts.append('   <group>%s</group>' % e['group'])
        if e.get('ncarb'):
            parts.append('   <ncarb/>')
        for kind in kinds:
            members.append(draw(kind, e['id'], e['name']).png())
            idx = len(members) - 1
            declared.append('  <resource idx="%d" type="image/png"/>' % idx)
            parts.append('   <%s><res idx="%d"/></%s>' % (kind, idx, kind))
        parts.append('  </%s>' % root_tag[:-4])
        body += parts
    doc = ['<?xml version="1.0" encoding="UTF-8"?>', '<%s>' % root_tag,
           ' <version><date>2026-01-01</date></version>', ' <resources>'] + declared + [' </resources>'] + body + [
               '</%s>' % root_tag, '']
    members[0] = '\n'.join(doc).encode('utf-8')
    return pkgpack.container(members)


BRAND_KINDS = ('gfx', 'menugfx', 'textgfx', 'outgfx')
FLAVOR_KINDS = ('textgfx', 'menugfx')

BUILTIN_BRANDS = [{'id': 'builtin-water', 'name': 'Water', 'ratio': '1', 'ncarb': True},
                  {'id': 'builtin-soda', 'name': 'Soda Water', 'ratio': '1'}]
SAMPLE_BRANDS = {
    'ridgecola.brand': [{'id': 'ridge-cola', 'name': 'Ridge Cola', 'group': 'Colas'},
                        {'id': 'ridge-cola-zero', 'name': 'Ridge Cola Zero', 'group': 'Colas'}],
    'lanternlime.brand': [{'id': 'lantern-lime', 'name': 'Lantern Lime', 'group': 'Citrus'}],
    'copperleaf.brand': [{'id': 'copperleaf-ginger', 'name': 'Copperleaf Ginger', 'group': 'Classics'}],
}
SAMPLE_FLAVORS = {
    'peach.flavor': [{'id': 'peach', 'name': 'Peach', 'ratio': '40'}],
    'herbs.flavor': [{'id': 'mint', 'name': 'Mint', 'ratio': '40'},
                     {'id': 'ginger', 'name': 'Ginger', 'ratio': '40'}],
}


def sample_images(sample, root):
    """Image files for the graphic elements of the sample's plain lists."""
    import glob
    import xml.etree.ElementTree as ET
    for kind_dir, kinds, draw in (('brands', BRAND_KINDS, homeart.brand_picture),
                                  ('flavors', FLAVOR_KINDS, homeart.flavor_picture)):
        for path in sorted(glob.glob(os.path.join(sample, 'var/zerbix', kind_dir, '*.xml'))):
            for entry in ET.parse(path).getroot():
                key = (entry.findtext('id') or '').strip()
                label = (entry.findtext('name') or key).strip()
                for kind in kinds:
                    for el in entry.iter(kind):
                        name = (el.text or '').strip()
                        # Only bare names and sub-folders inside the image folder.
                        if not name or name.startswith('/') or '..' in name.split('/') or '.' in name.split('/'):
                            continue
                        target = os.path.join(root, 'var/zerbix/images', kind_dir, name)
                        if not os.path.exists(target):
                            write(target, draw(kind, key, label).png())


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    out = argv[1]
    res = os.path.join(out, 'resources')
    root = os.path.join(out, 'root')
    home = homeart.builtins()
    for slot, (name, w, h, shape) in enumerate(BUILTINS):
        base = res if slot < 28 else os.path.join(root, 'usr/zerbix/images')
        data = home[name].png() if name in home else image_file(name, w, h, shape)
        write(os.path.join(base, LANG0, name), data)
    write(os.path.join(out, 'resources.pkg'), pkgpack.archive(res))
    write(os.path.join(root, 'usr/zerbix/custom/background.tga'),
          tga(1024, 768, picture(1024, 768, 'gradient', (40, 90, 160, 255))))
    write(os.path.join(root, 'usr/zerbix/images/water.brand'), package('brandlist', BUILTIN_BRANDS, BRAND_KINDS, homeart.brand_picture))
    for name, entries in SAMPLE_BRANDS.items():
        write(os.path.join(out, 'packages/brands', name), package('brandlist', entries, BRAND_KINDS, homeart.brand_picture))
    for name, entries in SAMPLE_FLAVORS.items():
        write(os.path.join(out, 'packages/flavors', name), package('flavorlist', entries, FLAVOR_KINDS, homeart.flavor_picture))
    if len(argv) == 3:
        sample_images(argv[2], root)
        slideart.write_slides(argv[2], root, write)
    write(os.path.join(out, 'stamp'), b'')


if __name__ == '__main__':
    main(sys.argv)
