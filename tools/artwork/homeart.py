"""Placeholder artwork of our own for the home page (built-in slots 35 to 67)
and the sample brand and flavor pictures it shows.

The home page is drawn for a screen turned a quarter turn: PNG images are
held turned a quarter turn clockwise when loaded, so every picture here is
drawn upright as the consumer sees it, on a portrait screen of 768 x 1024
whose point (px, py) is the frame-buffer point (1023 - py, px).

Sprite sheets carry their frame list in the top row of the file (the marker
line of orientation 2 after the quarter turn): one run of pixels a frame,
the runs alternating in bit 7 of red, the first fifteen pixels of a run
holding A (green) and B (blue), least significant bit first; A and B are the
portrait position of the frame's top-left corner. A run of one pixel repeats
the frame before it.
"""
from canvas import Canvas, lerp, shade, text_width

SCREEN_W, SCREEN_H = 768, 1024

# Portrait positions of the page's pieces (frame-buffer (x, y) -> (y, 1023 - x)).
BRAND_XS = (146, 384, 622)
BRAND_Y = 522
LABEL_Y = 641
FLAVOR_X, WATER_X = 146, 622
CHOICE_YS = (716, 796)
POUR = (384, 759)
STORY = ((280, 946), (487, 946))

# Sizes of the pictures, shared with the sample brand and flavor images.
BRAND_GFX = 184      # brand picture (gfx, out): a disc of this diameter
BRAND_BACK = 214     # backing disc behind it (brand, brand_a, brand_t)
LABEL = (220, 44)    # brand name (text)
CHOICE = (212, 70)   # flavor and water button pills
CHOICE_TEXT = (200, 50)
POUR_D = 160
STORY_BTN = (190, 64)

WHITE = (250, 250, 246, 255)
INK = (16, 40, 52, 255)
TEAL = (20, 120, 130, 255)
DEEP = (10, 44, 70, 255)
LEAF = (155, 255, 94, 255)
GOLD = (246, 206, 120, 255)
SHADOW = (0, 0, 0, 110)


def background():
    c = Canvas(SCREEN_W, SCREEN_H)
    c.vgradient(0, 0, SCREEN_W, SCREEN_H, [(0.0, (8, 36, 62, 255)), (0.30, (14, 74, 98, 255)),
                                           (0.62, (22, 104, 118, 255)), (1.0, (10, 50, 70, 255))])
    # A lighter stage behind the brands, a darker foot behind the story buttons.
    c.rrect(-40, BRAND_Y - 150, SCREEN_W + 80, 300, 150, (255, 255, 255, 22))
    c.rect(0, 898, SCREEN_W, 126, (0, 0, 0, 60))
    c.rect(0, 896, SCREEN_W, 2, (255, 255, 255, 40))
    # Rising bubbles at the sides.
    for i, (x, y, r) in enumerate([(40, 960, 9), (70, 880, 6), (28, 790, 4), (720, 940, 8), (700, 850, 5),
                                   (740, 770, 3), (52, 700, 3), (716, 690, 4), (30, 300, 5), (738, 330, 6),
                                   (60, 160, 3), (706, 120, 4)]):
        c.ring(x, y, r, 1.6, (255, 255, 255, 90 - 4 * i))
    return c


def block_word(w, h, text, scale, colour=WHITE, shadow=True):
    c = Canvas(w, h)
    sh = (max(1, scale // 2), max(1, scale // 2), SHADOW) if shadow else None
    c.text(w / 2.0, h / 2.0, text, scale, colour, sh)
    return c


def fitted_scale(text, width, height, most):
    s = most
    while s > 1 and (text_width(text, s) > width - 8 or 7 * s > height - 6):
        s -= 1
    return s


def titles():
    out = {}
    c = Canvas(480, 96)
    c.text(240, 48, 'QUENMOOR', 9, WHITE, (4, 4, (0, 0, 0, 120)))
    out['t_quenmoor.png'] = c
    c = Canvas(420, 60)
    c.text(210, 26, 'YARROWBELL', 5, GOLD, (2, 2, SHADOW))
    c.rect(60, 50, 300, 3, shade(GOLD, 1.0, 200))
    out['t_yarrowbell.png'] = c
    c = Canvas(340, 44)
    c.text(170, 22, '100% NATURAL', 4, LEAF, (2, 2, SHADOW))
    out['t_100natural.png'] = c
    c = Canvas(300, 24)
    c.text(150, 12, 'QUENMOOR.EXAMPLE', 2, (220, 236, 240, 230))
    out['t_url.png'] = c
    return out


def brand_backs():
    d = BRAND_BACK
    r = d / 2.0
    back = Canvas(d, d)
    back.disc(r, r, r, (255, 255, 255, 70))
    back.disc(r, r, r - 4, (8, 40, 60, 200))
    active = Canvas(d, d)
    active.disc(r, r, r, LEAF)
    active.disc(r, r, r - 7, (255, 255, 255, 255))
    active.disc(r, r, r - 10, (30, 90, 60, 255))
    touch = Canvas(d, d)
    touch.disc(r, r, r, (255, 255, 255, 255))
    return {'brand.png': back, 'brand_a.png': active, 'brand_t.png': touch}


def choice_pills():
    w, h = CHOICE
    rest = Canvas(w, h)
    rest.pill(w / 2.0, h / 2.0, w - 2, h - 2, (0, 0, 0, 70))
    rest.pill(w / 2.0, h / 2.0, w - 2, h - 2, (255, 255, 255, 60), hole=2)
    ready = Canvas(w, h)
    ready.pill(w / 2.0, h / 2.0, w - 2, h - 2, (12, 70, 88, 235))
    ready.pill(w / 2.0, h / 2.0, w - 2, h - 2, (255, 255, 255, 230), hole=3)
    active = Canvas(w, h)
    active.pill(w / 2.0, h / 2.0, w, h, LEAF)
    active.pill(w / 2.0, h / 2.0, w - 10, h - 10, (18, 60, 40, 255))
    touch = Canvas(w, h)
    touch.pill(w / 2.0, h / 2.0, w, h, (255, 255, 255, 255))
    return {'additive.png': rest, 'additive_r.png': ready, 'additive_a.png': active, 'additive_t.png': touch}


def choice_word(text, icon=None):
    w, h = CHOICE_TEXT
    s = fitted_scale(text, w - (26 if icon else 0) + 4, h, 4)
    c = Canvas(w, h)
    x = w / 2.0 + (12 if icon else 0)
    c.text(x, h / 2.0, text, s, WHITE, (1, 1, SHADOW))
    if icon:
        ix = x - text_width(text, s) / 2.0 - 14
        if icon == 'drop':
            c.disc(ix, h / 2.0 + 4, 8, WHITE)
            for k in range(10):
                c.disc(ix, h / 2.0 + 4 - k * 1.3, 8 - k * 0.8, WHITE)
        else:
            for dx, dy, r in ((-4, 8, 6), (5, -2, 4.5), (-3, -10, 3.5)):
                c.ring(ix + dx, h / 2.0 + dy, r, 2, WHITE)
    return c


def pour_buttons():
    d = POUR_D
    r = d / 2.0

    def face(fill, rim, word, ink):
        c = Canvas(d, d)
        c.disc(r, r, r, rim)
        c.disc(r, r, r - 6, fill)
        c.disc(r - 14, r - 18, r * 0.45, shade(fill, 1.12))
        c.disc(r, r, r * 0.62, fill)
        c.text(r, r, word, 5, ink, (2, 2, (0, 0, 0, 70)))
        return c

    touch = Canvas(d, d)
    touch.disc(r, r, r, (255, 255, 255, 255))
    return {
        'pour.png': face((64, 84, 92, 255), (120, 140, 146, 255), 'POUR', (150, 166, 170, 255)),
        'pour_r.png': face((16, 150, 140, 255), WHITE, 'POUR', WHITE),
        'pour_a.png': face((110, 220, 70, 255), WHITE, 'POUR', (10, 60, 20, 255)),
        'pour_t.png': touch,
    }


def story_buttons():
    w, h = STORY_BTN

    def btn(word):
        c = Canvas(w, h)
        c.pill(w / 2.0, h / 2.0, w - 2, h - 2, (255, 255, 255, 40))
        c.pill(w / 2.0, h / 2.0, w - 2, h - 2, (255, 255, 255, 200), hole=2)
        c.text(w / 2.0, h / 2.0, word, fitted_scale(word, w - 16, h, 3), WHITE, (1, 1, SHADOW))
        return c

    return {'story_nut.png': btn('NUTRITION'), 'story_sus.png': btn('PLANET'), 'story_back.png': btn('BACK')}


def overlay(title, lines, accent):
    """A full-screen information sheet; the foot (story buttons) stays clear."""
    c = Canvas(SCREEN_W, SCREEN_H)
    c.rrect(40, 60, SCREEN_W - 80, 800, 28, (250, 250, 244, 245))
    c.rrect(40, 60, SCREEN_W - 80, 120, 28, accent)
    c.rect(40, 150, SCREEN_W - 80, 30, accent)
    c.text(SCREEN_W / 2.0, 120, title, 7, WHITE, (2, 2, (0, 0, 0, 60)))
    y = 230
    for label, value in lines:
        c.text(90 + text_width(label, 3) / 2.0, y, label, 3, INK)
        if value:
            c.text(SCREEN_W - 90 - text_width(value, 3) / 2.0, y, value, 3, INK)
        c.rect(80, y + 24, SCREEN_W - 160, 2, (190, 200, 200, 255))
        y += 62
    return c


def overlays():
    nut = overlay('NUTRITION', [('SERVING', '250 ML'), ('ENERGY', '0 KJ'), ('SUGARS', '0 G'), ('SALT', '0 G'),
                                ('FLAVOR SHOT', '15 KJ'), ('', ''), ('CALORIES', '0')], (20, 120, 130, 255))
    sus = overlay('OUR PLANET', [('WATER FILTERED', 'ON SITE'), ('NO BOTTLES', ''), ('REUSABLE CUPS', ''),
                                 ('CO2 RECYCLED', '100%'), ('POWER', 'GREEN')], (60, 140, 70, 255))
    for cx, cy in ((600, 720), (660, 780)):
        sus.disc(cx, cy, 40, (60, 140, 70, 200))
    return {'olay_nut.png': nut, 'olay_sus.png': sus}


# -- sprite sheets --------------------------------------------------------------

def marker_sheet(frames, height):
    """frames: (width, A, B, repeats, draw(canvas, x0, y0, w, h)) per drawn
    frame; repeats one-pixel runs follow it. The sheet is height + 1 rows."""
    total = sum(f[0] + f[3] for f in frames)
    assert total <= 2048, total
    c = Canvas(total, height + 1)
    x = 0
    cls = 1
    for width, a, b, repeats, draw in frames:
        for k in range(width):
            red = 255 if cls else 0
            g = 255 if k < 15 and (a >> k) & 1 else 0
            bl = 255 if k < 15 and (b >> k) & 1 else 0
            c.px[k * 4 + x * 4:k * 4 + x * 4 + 4] = bytes((red, g, bl, 255))
        c.clip = (x, 1, x + width, height + 1)
        draw(c, x, 1, width, height)
        c.clip = (0, 0, c.w, c.h)
        x += width
        for _ in range(repeats):
            cls ^= 1
            c.px[x * 4:x * 4 + 4] = bytes((255 if cls else 0, 0, 0, 255))
            x += 1
        cls ^= 1
    return c


def spread(count, parts):
    """count frames split into parts nearly equal pieces (later ones longer)."""
    base = count // parts
    extra = count - base * parts
    return [base + (1 if i >= parts - extra else 0) for i in range(parts)]


def ripple_sheet(cx, cy, size, count, colour, pill=None):
    """A glow that opens into rings around (cx, cy), count frames."""
    parts = 8
    lengths = spread(count, parts)
    frames = []
    for i, n in enumerate(lengths):
        t = (i + 1) / parts

        def draw(c, x0, y0, w, h, t=t):
            mx, my = x0 + w / 2.0, y0 + h / 2.0
            if pill:
                pw, ph = pill
                c.pill(mx, my, pw * (0.5 + 0.5 * t) + 16, ph * (0.6 + 0.4 * t) + 16, shade(colour, 1.0, int(70 * t)))
                c.pill(mx, my, pw * (0.5 + 0.5 * t) + 16, ph * (0.6 + 0.4 * t) + 16, shade(colour, 1.3, 220),
                       hole=3)
            else:
                r = (size / 2.0 - 2) * (0.3 + 0.7 * t)
                c.disc(mx, my, r, shade(colour, 1.0, int(90 * (1 - t) + 40)))
                c.ring(mx, my, r, 4, shade(colour, 1.4, 230))
                if r > 30:
                    c.ring(mx, my, r * 0.7, 2, shade(colour, 1.4, 140))
        frames.append((size, cx - size // 2, cy - size // 2, n - 1, draw))
    return marker_sheet(frames, size)


def main_sheet():
    """The opening: a drop falls to the middle and splashes into rings,
    frames 0 to 48."""
    w, h = 280, 420
    cx, top = 384, 300
    lengths = spread(49, 7)
    frames = []
    for i, n in enumerate(lengths):
        def draw(c, x0, y0, fw, fh, i=i):
            mx = x0 + fw / 2.0
            if i < 3:  # the drop falls
                y = y0 + 40 + i * 90
                for k in range(12):
                    c.disc(mx, y - k * 2.2, 26 - k * 2.0, (160, 230, 240, 255))
                c.disc(mx - 8, y - 6, 6, (255, 255, 255, 200))
            else:  # rings spread from where it landed
                t = (i - 2) / 4.0
                my = y0 + 260
                for k in range(3):
                    r = 20 + (t * 110) * (1 - k * 0.25)
                    if r > 6:
                        c.ring(mx, my, r, 4 - k, (160, 230, 240, int(240 * (1 - t * 0.6))))
                c.disc(mx, my, 14 * (1 - t) + 2, (210, 245, 250, 220))
        frames.append((w, cx - w // 2, top - 40, n - 1, draw))
    return marker_sheet(frames, h)


def sheets():
    out = {'seqmain.apng': main_sheet()}
    for name, x in zip(('seqc1.apng', 'seqo1.apng', 'seqc2.apng'), BRAND_XS):
        out[name] = ripple_sheet(x, BRAND_Y, 236, 58, (120, 220, 230, 255))
    out['seqo2.apng'] = ripple_sheet(POUR[0], POUR[1], 200, 58, (130, 240, 200, 255))
    pill = (CHOICE[0], CHOICE[1])
    for name, (x, y) in (('seqi.apng', (FLAVOR_X, CHOICE_YS[0])), ('seqe3.apng', (FLAVOR_X, CHOICE_YS[1])),
                         ('seqe1.apng', (WATER_X, CHOICE_YS[0])), ('seqe2.apng', (WATER_X, CHOICE_YS[1]))):
        out[name] = ripple_sheet(x, y, 240, 58, LEAF, pill=pill)
    return out


def builtins():
    """Canvas by file name for the home page's built-in slots."""
    out = {'background.png': background(),
           'flav_natural.png': choice_word('NATURAL'),
           'wat_natural.png': choice_word('STILL', 'drop'),
           'wat_spark.png': choice_word('SPARKLING', 'bubbles')}
    for part in (titles(), brand_backs(), choice_pills(), pour_buttons(), story_buttons(), overlays(), sheets()):
        out.update(part)
    return out


# -- sample brand and flavor pictures -------------------------------------------

BRAND_COLOURS = [(150, 28, 36), (40, 40, 44), (120, 190, 40), (240, 132, 20), (110, 58, 30), (190, 130, 40),
                 (210, 170, 60), (40, 110, 180), (150, 60, 150)]


SAMPLE_COLOURS = {'cola': (160, 30, 38), 'cola-zero': (34, 34, 40), 'lemon-lime': (96, 178, 48),
                  'orange': (240, 132, 20), 'root-beer': (118, 62, 32), 'iced-tea': (196, 128, 42),
                  'ginger-ale': (214, 176, 62), 'cherry': (190, 20, 60), 'vanilla': (236, 214, 160),
                  'lime': (120, 200, 60), 'raspberry': (200, 40, 110), 'builtin-water': (60, 150, 220),
                  'builtin-soda': (120, 200, 230)}


def brand_colour(key):
    import zlib
    c = SAMPLE_COLOURS.get(key) or BRAND_COLOURS[zlib.crc32(key.encode()) % len(BRAND_COLOURS)]
    return (c[0], c[1], c[2], 255)


def brand_gfx(key, name, sold_out=False):
    """A brand's disc: the middle stays one flat colour."""
    d = BRAND_GFX
    r = d / 2.0
    col = brand_colour(key)
    if sold_out:
        g = (col[0] * 77 + col[1] * 150 + col[2] * 29) >> 8
        col = (g // 2 + 50, g // 2 + 50, g // 2 + 54, 255)
    c = Canvas(d, d)
    c.disc(r, r, r, shade(col, 0.6))
    c.disc(r, r, r - 5, col)
    c.ring(r, r, r - 12, 3, shade(col, 1.35, 200))
    for dx, dy, br in ((-40, -44, 8), (-18, -62, 5), (30, -54, 6), (50, -28, 4), (-56, -14, 4)):
        c.ring(r + dx, r + dy, br, 2, (255, 255, 255, 150))
    initials = "" if sold_out else "".join(w[0] for w in name.split()[:2]).upper()
    c.text(r, r + 46, initials, 4, (255, 255, 255, 235), (2, 2, (0, 0, 0, 80)))
    if sold_out:
        c.rrect(14, r - 40, d - 28, 26, 6, (190, 30, 40, 255))
        c.text(r, r - 27, 'SOLD', 3, WHITE)
        c.rrect(14, r + 14, d - 28, 26, 6, (190, 30, 40, 255))
        c.text(r, r + 27, 'OUT', 3, WHITE)
    return c


def name_word(text, size):
    w, h = size
    return block_word(w, h, text.upper(), fitted_scale(text.upper(), w, h, 4))


def small_disc(key, size):
    c = Canvas(size, size)
    c.disc(size / 2.0, size / 2.0, size / 2.0, brand_colour(key))
    c.ring(size / 2.0, size / 2.0, size / 2.0 - 6, 3, (255, 255, 255, 160))
    return c


def brand_picture(kind, key, name):
    if kind == 'gfx':
        return brand_gfx(key, name)
    if kind == 'outgfx':
        return brand_gfx(key, name, sold_out=True)
    if kind == 'textgfx':
        return name_word(name, LABEL)
    return small_disc(key, 100)


def flavor_picture(kind, key, name):
    if kind == 'textgfx':
        return choice_word(name.upper())
    return small_disc(key, 100)
