#!/usr/bin/env python3
# Draws the program icon (a robot dog's head): res/roxu.ico and the desktop's PNGs.
"""The .ico holds a 32x32 and a 16x16 picture, 16 colours each, with a
1-bit mask for the transparent corners. The pictures are the character grids
below; each character is one pixel, mapped to a colour by PALETTE.

The desktop's icon theme gets the same two pictures as PNGs, and larger sizes
drawn from HEAD, the same head laid out as shapes on the 32-pixel grid and
painted anti-aliased at each size (pixel art scaled up would look blocky).

Run from anywhere: python3 scripts/draw-icon.py [output.ico [png-folder]]
The PNGs go to png-folder/NxN/apps/ICON_NAME.png (default res/hicolor).
"""
import math
import pathlib
import struct
import sys
import zlib

# Index 0 must stay black: transparent pixels carry it in the colour plane,
# so that drawing with the mask leaves the background untouched.
PALETTE = [
    ('.', (0x00, 0x00, 0x00)),  # transparent
    ('K', (0x1c, 0x22, 0x33)),  # outline
    ('W', (0xff, 0xff, 0xff)),  # highlight, muzzle
    ('L', (0xd9, 0xde, 0xe8)),  # shell, light
    ('M', (0xa0, 0xaa, 0xbb)),  # shell, shade
    ('D', (0x5a, 0x63, 0x78)),  # collar, antenna stalk
    ('B', (0x1a, 0x3d, 0x7a)),  # visor
    ('C', (0x3f, 0xd8, 0xff)),  # eye light
    ('R', (0xe8, 0x34, 0x3c)),  # antenna lamp
    ('O', (0xf5, 0x9a, 0x23)),  # inner ear
    ('P', (0xff, 0x7a, 0x9c)),  # tongue
    ('Y', (0xff, 0xd5, 0x3a)),  # collar tag
    ('S', (0xc4, 0xcb, 0xd8)),  # muzzle shade
    ('G', (0x3c, 0xc8, 0x5a)),  # status lamp
    ('E', (0x7d, 0x87, 0x9b)),  # panel line
    ('V', (0x9b, 0xe9, 0xff)),  # eye glint
]

ICON_32 = """
..............KKKK..............
.............KRRRRK.............
KK...........KRWWRK...........KK
KMK...........KKKK...........KMK
KMMK..........KDDK..........KMMK
KMOMK.........KDDK.........KMOMK
KMOOMK..KKKKKKKKKKKKKKKK..KMOOMK
KMOOOMKKLLLLELLLLLLELLLLKKMOOOMK
.KMOOMKLLWWLELLLLLLELLLLLKMOOMK.
.KMOMKLLWLLLELLLLLLELLLLLLKMOMK.
..KMMKLLLLLLELLLLLLELLLLLLKMMK..
..KMKLLLKKKKKKKKKKKKKKKKLLLKMK..
...KKLLKBBBBBBBBBBBBBBBBKLLKK...
....KLLKBCCCBBBBBBBBCCCBKLLK....
....KLLKBCWCCBBBBBBCCWCBKLLK....
....KLLKBCCCCBBBBBBCCCCBKLLK....
....KLLKBBCCBBBBBBBBCCBBKLLK....
....KMLLKKKKKKKKKKKKKKKKLLMK....
....KMLLLLLLLLLLLLLLLLLLLLMK....
....KMLLLMMMMMMMMMMMMMMLLLMK....
....KMLLMWWWWKKKKKKWWWWMLLMK....
....KMMLMWWWKWKKKKKKWWWMLMMK....
.....KMLMWWWWKKKKKKWWWWMLMK.....
.....KMLMWWWWWKKKKWWWWWMLMK.....
.....KMMKWKWWWWKKWWWWKWKMMK.....
......KMKWWKKKPPPPKKKWWKMK......
......KMKSWWWKPPPPKWWWSKMK......
.......KMKSSSSKPPKSSSSKMK.......
........KKKKKKKKKKKKKKKK........
.......KDDGDDDDDDDDDDGDDK.......
.......KDDDDDDYYYYDDDDDDK.......
........KKKKKKYYYYKKKKKK........
"""

ICON_16 = """
......KRRK......
K......KK......K
KK...KKKKKK...KK
KOK.KLWLLLLK.KOK
KOOKLLWLLLLLKOOK
.KOKLLLLLLLLKOK.
..KKKKKKKKKKKK..
..KBVCBBBBVCBK..
..KBCCBBBBCCBK..
..KKKKKKKKKKKK..
..KMLLLLLLLLMK..
..KMLWKKKKWLMK..
...KMWWKKWWMK...
...KMSWWWWSMK...
....KKKPPKKK....
......KKKK......
"""


def grid(text, size):
    rows = text.split()
    assert len(rows) == size and all(len(r) == size for r in rows), size
    return rows


def image(text, size):
    """One icon image: BITMAPINFOHEADER, palette, colour plane, mask."""
    index = {ch: i for i, (ch, _) in enumerate(PALETTE)}
    rows = grid(text, size)
    xor_stride = (size * 4 + 31) // 32 * 4
    and_stride = (size + 31) // 32 * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps are stored bottom-up
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, ch in enumerate(row):
            i = index[ch]
            line[x // 2] |= i << (0 if x % 2 else 4)
            if ch == '.':
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0)
                       for _, (r, g, b) in PALETTE)
    # The height counts both planes, colour and mask, stacked.
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0,
                         len(xor) + len(mask), 0, 0, 16, 0)
    return header + palette + bytes(xor) + bytes(mask)


def ico(pictures):
    images = [(size, image(text, size)) for size, text in pictures]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = len(out) + 16 * len(images)
    for size, data in images:
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4,
                           len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return out


# The name under which the desktop finds the icon; the desktop entry and the
# metainfo use the same one.
ICON_NAME = 'org.example.halvorn.RoxuPanel'
THEME_SIZES = (16, 32, 48, 64, 128, 256)
COLOUR = dict(PALETTE)


def grid_rgba(text, size):
    """A character grid as rows of RGBA pixels, '.' fully transparent."""
    return [[(0, 0, 0, 0) if ch == '.' else COLOUR[ch] + (255,) for ch in row]
            for row in grid(text, size)]


# Shapes in the coordinates of the 32-pixel grid (x right, y down, the grid's
# pixel (c, r) covering [c, c+1] x [r, r+1]). Each one is a signed distance
# function: negative inside, positive outside, in grid units.

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry):
    # Not an exact distance, but close enough near the edge for shading.
    def d(x, y):
        k = math.hypot((x - cx) / rx, (y - cy) / ry)
        return (k - 1) * min(rx, ry)
    return d


def box(x0, y0, x1, y1, r=0.0):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return d


def polygon(*points):
    def d(x, y):
        best, inside = float('inf'), False
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            ex, ey, wx, wy = bx - ax, by - ay, x - ax, y - ay
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            best = min(best, math.hypot(wx - ex * t, wy - ey * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside = not inside
        return -best if inside else best
    return d


def segment(ax, ay, bx, by, width):
    ex, ey = bx - ax, by - ay

    def d(x, y):
        t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)))
        return math.hypot(x - ax - ex * t, y - ay - ey * t) - width / 2
    return d


def mirror(points):
    return tuple((32 - x, y) for x, y in reversed(points))


EAR = ((0.5, 2.0), (8.5, 7.5), (4.5, 13.0), (0.5, 8.5))
INNER_EAR = ((2.0, 5.0), (6.4, 8.2), (3.8, 10.6), (2.0, 8.2))
HEAD = ((8.5, 6.0), (23.5, 6.0), (26.5, 9.5), (27.5, 13.0), (27.5, 22.5),
        (26.0, 26.5), (24.0, 28.8), (8.0, 28.8), (6.0, 26.5), (4.5, 22.5),
        (4.5, 13.0), (5.5, 9.5))
NOSE = ((12.6, 20.2), (19.4, 20.2), (16.0, 24.8))

# (shape, fill, outline): painted in this order, each over the ones before.
# An outlined shape gets a rim of OUTLINE grid units in the outline colour.
OUTLINE = 0.85
HEAD_SHAPES = [
    (polygon(*EAR), 'M', 'K'),
    (polygon(*mirror(EAR)), 'M', 'K'),
    (polygon(*INNER_EAR), 'O', None),
    (polygon(*mirror(INNER_EAR)), 'O', None),
    (box(14.4, 3.0, 17.6, 7.5), 'D', 'K'),
    (circle(16.0, 2.4, 2.3), 'R', 'K'),
    (circle(15.4, 1.9, 0.55), 'W', None),
    (polygon(*HEAD), 'L', 'K'),
    (box(4.5, 16.5, 7.0, 24.5, 1.0), 'M', None),
    (box(25.0, 16.5, 27.5, 24.5, 1.0), 'M', None),
    (segment(12.5, 6.8, 12.5, 10.5, 0.6), 'E', None),
    (segment(19.5, 6.8, 19.5, 10.5, 0.6), 'E', None),
    (ellipse(9.8, 8.6, 1.3, 0.8), 'W', None),
    (box(7.2, 11.0, 24.8, 18.0, 1.2), 'B', 'K'),
    (ellipse(11.0, 14.8, 2.1, 1.9), 'C', None),
    (ellipse(21.0, 14.8, 2.1, 1.9), 'C', None),
    (circle(10.4, 14.1, 0.65), 'W', None),
    (circle(20.4, 14.1, 0.65), 'W', None),
    (box(8.6, 19.0, 23.4, 28.2, 3.2), 'W', 'M'),
    (box(9.8, 26.0, 22.2, 28.0, 1.0), 'S', None),
    (polygon(*NOSE), 'K', None),
    (ellipse(16.0, 26.5, 2.2, 1.9), 'P', 'K'),
    (segment(10.4, 24.0, 13.6, 25.4, 0.8), 'K', None),
    (segment(21.6, 24.0, 18.4, 25.4, 0.8), 'K', None),
    (box(7.2, 28.2, 24.8, 31.3, 0.8), 'D', 'K'),
    (circle(10.5, 29.6, 0.8), 'G', None),
    (circle(21.5, 29.6, 0.8), 'G', None),
    (box(14.0, 29.6, 18.0, 32.0, 0.6), 'Y', 'K'),
]


def painted(size):
    """HEAD_SHAPES painted at size x size pixels, as rows of RGBA pixels."""
    unit = 32 / size          # grid units per pixel
    layers = []
    for shape, fill, rim in HEAD_SHAPES:
        if rim:
            layers.append((shape, 0.0, COLOUR[rim]))
            layers.append((shape, OUTLINE, COLOUR[fill]))
        else:
            layers.append((shape, 0.0, COLOUR[fill]))
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            x, y = (px + 0.5) * unit, (py + 0.5) * unit
            r = g = b = a = 0.0   # premultiplied
            for shape, inset, (cr, cg, cb) in layers:
                # Coverage from the distance to the edge, over one pixel's width.
                c = min(1.0, max(0.0, 0.5 - (shape(x, y) + inset) / unit))
                if c:
                    r, g, b = cr * c + r * (1 - c), cg * c + g * (1 - c), cb * c + b * (1 - c)
                    a = c + a * (1 - c)
            if a:
                row.append((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png(rows):
    """Rows of RGBA pixels as a PNG file (8 bits a channel, no filtering)."""
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data)))
    raw = b''.join(b'\0' + bytes(v for pixel in row for v in pixel) for row in rows)
    header = struct.pack('>IIBBBBB', len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def theme_picture(size):
    # The two smallest sizes are the hand-placed pixels of the .ico.
    if size == 16:
        return grid_rgba(ICON_16, 16)
    if size == 32:
        return grid_rgba(ICON_32, 32)
    return painted(size)


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    target = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / 'res' / 'roxu.ico'
    theme = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else root / 'res' / 'hicolor'
    target.write_bytes(ico([(32, ICON_32), (16, ICON_16)]))
    print(target)
    for size in THEME_SIZES:
        out = theme / f'{size}x{size}' / 'apps' / f'{ICON_NAME}.png'
        out.parent.mkdir(parents=True, exist_ok=True)
        out.write_bytes(png(theme_picture(size)))
        print(out)


if __name__ == '__main__':
    main()
