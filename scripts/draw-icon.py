#!/usr/bin/env python3
# Draws the program icon (a robot dog's head) and writes it as res/roxu.ico.
"""The icon holds a 32x32 and a 16x16 picture, 16 colours each, with a
1-bit mask for the transparent corners. The pictures are the character grids
below; each character is one pixel, mapped to a colour by PALETTE.
Run from anywhere: python3 scripts/draw-icon.py [output.ico]
"""
import pathlib
import struct
import sys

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


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    target = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / 'res' / 'roxu.ico'
    target.write_bytes(ico([(32, ICON_32), (16, ICON_16)]))
    print(target)


if __name__ == '__main__':
    main()
