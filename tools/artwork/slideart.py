"""Screen-saver slides of our own for the sample media folder.

Each slides folder that a list file of the sample names (":slides DIR")
gets the pictures of SLIDES[DIR]: 1024 x 768 PNG files with a colour
wash, soft light, bubbles and a titled card. Real artwork replaces them.
"""
import os
import re

from canvas import Canvas, shade
from homeart import fitted_scale

W, H = 1024, 768
WHITE = (255, 255, 255, 255)

# Palettes: gradient stops top to bottom, the light's colour, the accent.
PALETTES = {
    'sky': ([(0.0, (18, 92, 156, 255)), (0.55, (40, 150, 190, 255)), (1.0, (12, 60, 104, 255))],
            (180, 236, 255, 255), (255, 214, 110, 255)),
    'sunrise': ([(0.0, (252, 170, 84, 255)), (0.45, (236, 104, 92, 255)), (1.0, (104, 48, 110, 255))],
                (255, 236, 170, 255), (255, 250, 226, 255)),
    'leaf': ([(0.0, (18, 110, 84, 255)), (0.6, (40, 150, 96, 255)), (1.0, (10, 62, 52, 255))],
             (200, 255, 170, 255), (250, 232, 120, 255)),
    'dusk': ([(0.0, (40, 26, 86, 255)), (0.5, (88, 40, 120, 255)), (1.0, (16, 12, 44, 255))],
             (255, 150, 210, 255), (255, 200, 90, 255)),
    'night': ([(0.0, (8, 20, 48, 255)), (0.6, (20, 46, 92, 255)), (1.0, (4, 10, 28, 255))],
              (120, 200, 255, 255), (140, 255, 200, 255)),
}

# Folder -> slides (file name, palette, title, line).
SLIDES = {
    'slides/day': [
        ('01-fresh.png', 'sky', 'FRESH ALL DAY', 'ICE COLD AND SPARKLING'),
        ('02-flavor.png', 'leaf', 'ADD A FLAVOR', 'PEACH - MINT - GINGER'),
        ('03-refill.png', 'sky', 'REFILL HERE', 'BRING YOUR OWN CUP'),
    ],
    'slides/morning': [
        ('01-morning.png', 'sunrise', 'GOOD MORNING', 'START THE DAY BRIGHT'),
        ('02-water.png', 'sky', 'STAY HYDRATED', 'STILL OR SPARKLING WATER'),
    ],
    'slides/evening': [
        ('01-evening.png', 'dusk', 'EVENING SPECIALS', 'GINGER AND LIME'),
        ('02-relax.png', 'night', 'TIME TO RELAX', 'MOCKTAILS AFTER FIVE'),
    ],
}


def slide(palette, title, line, seed):
    stops, light, accent = PALETTES[palette]
    c = Canvas(W, H)
    c.vgradient(0, 0, W, H, stops)
    # A soft light up one side and a lighter floor.
    lx = 220 + (seed * 397) % 600
    for i in range(6):
        r = 400 - 56 * i
        c.disc(lx, 150, r, shade(light, 1.0, 10 + 3 * i))
    c.rect(0, 600, W, 168, (0, 0, 0, 50))
    c.rect(0, 598, W, 2, (255, 255, 255, 50))
    # Rising bubbles.
    for i in range(26):
        x = (seed * 131 + i * 211) % W
        y = 80 + (seed * 53 + i * 97) % 600
        r = 4 + (i * 7 + seed) % 16
        c.ring(x, y, r, 1.8, (255, 255, 255, 70 + (i * 13) % 80))
    # The card with the title and its line.
    c.rrect(112, 236, 800, 300, 44, (0, 0, 0, 70))
    c.rrect(104, 226, 800, 300, 44, (255, 255, 255, 40), hole=3)
    c.rrect(107, 229, 794, 294, 41, shade(stops[-1][1], 1.0, 150))
    ts = fitted_scale(title, 740, 120, 11)
    c.text(W / 2.0, 330, title, ts, WHITE, (4, 4, (0, 0, 0, 120)))
    c.rect(W / 2.0 - 180, 398, 360, 4, accent)
    ls = fitted_scale(line, 700, 60, 5)
    c.text(W / 2.0, 456, line, ls, accent, (2, 2, (0, 0, 0, 110)))
    # A glass in the lower corner.
    gx, gy = 880, 690
    c.rrect(gx - 34, gy - 110, 68, 120, 12, (255, 255, 255, 70), hole=4)
    c.rrect(gx - 30, gy - 70, 60, 76, 10, shade(accent, 1.0, 170))
    for k in range(4):
        c.disc(gx - 14 + 9 * k, gy - 50 + 11 * (k % 2), 3, (255, 255, 255, 150))
    return c


def folders(sample):
    """Slides folders named by the list files of the sample's media folder."""
    ss = os.path.join(sample, 'var/zerbix/ss')
    names = []
    if os.path.isdir(ss):
        for n in sorted(os.listdir(ss)):
            if not (n.startswith('list') and n.lower().endswith('.txt')):
                continue
            with open(os.path.join(ss, n), encoding='utf-8', errors='replace') as f:
                for line in f:
                    m = re.match(r'\r?:slides\s+(\S+)', line)
                    if m:
                        names.append(m.group(1).replace('\\', '/').rstrip('/'))
    return names


def write_slides(sample, root, write):
    for seed, folder in enumerate(folders(sample)):
        for k, (name, palette, title, line) in enumerate(SLIDES.get(folder, [])):
            write(os.path.join(root, 'var/zerbix/ss', folder, name), slide(palette, title, line, seed * 5 + k + 1).png())

