#!/usr/bin/env python3
"""Builds the local window's toolbar bitmap and icon from ODFrameArt.txt.

    ODFrameArt.py <ODFrameArt.txt> <toolbar.bmp> <icon.ico>
"""
import struct
import sys


def read_art(path):
    palette, toolbar, icon = {}, [], None
    block, kind = None, None
    with open(path, encoding="ascii") as art:
        for line in art:
            line = line.rstrip("\n")
            if block is None:
                if not line or line.startswith("#"):
                    continue
                words = line.split()
                if words[0] == "palette":
                    value = int(words[2], 16)
                    palette[words[1]] = ((value >> 16) & 255, (value >> 8) & 255, value & 255)
                elif words[0] in ("toolbar", "icon"):
                    block, kind = [], words[0]
                else:
                    sys.exit("ODFrameArt.py: unknown line: " + line)
            elif line == "end":
                if kind == "toolbar":
                    toolbar.append(block)
                else:
                    icon = block
                block = None
            else:
                block.append(line)
    return palette, toolbar, icon


def check(rows, width, height, palette, what):
    if len(rows) != height or any(len(r) != width for r in rows):
        sys.exit("ODFrameArt.py: %s is not %d x %d" % (what, width, height))
    for row in rows:
        for ch in row:
            if ch not in palette:
                sys.exit("ODFrameArt.py: %s uses an unknown colour %r" % (what, ch))


def bmp_rows_bgr(pixels, width):
    """Bottom-up 24-bit rows padded to four bytes."""
    out = b""
    for row in reversed(pixels):
        data = b"".join(struct.pack("BBB", b, g, r) for (r, g, b) in row)
        out += data + b"\0" * ((4 - (width * 3) % 4) % 4)
    return out


def write_bmp(path, pixels):
    height, width = len(pixels), len(pixels[0])
    data = bmp_rows_bgr(pixels, width)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    with open(path, "wb") as out:
        out.write(header + info + data)


def icon_image(rows, palette, scale):
    """One 32-bit icon image (colour and mask) from the rows, each pixel drawn scale x scale."""
    size = len(rows) * scale
    colour, mask = b"", b""
    for y in reversed(range(size)):
        row = rows[y // scale]
        bits = 0
        mask_row = b""
        for x in range(size):
            ch = row[x // scale]
            r, g, b = palette[ch]
            clear = ch == "."
            colour += struct.pack("BBBB", b, g, r, 0 if clear else 255)
            bits = (bits << 1) | (1 if clear else 0)
            if x % 8 == 7:
                mask_row += struct.pack("B", bits)
                bits = 0
        mask += mask_row + b"\0" * ((4 - len(mask_row) % 4) % 4)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return size, info + colour + mask


def write_ico(path, rows, palette):
    images = [icon_image(rows, palette, 1), icon_image(rows, palette, 2)]
    offset = 6 + 16 * len(images)
    head = struct.pack("<HHH", 0, 1, len(images))
    entries, body = b"", b""
    for size, data in images:
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    with open(path, "wb") as out:
        out.write(head + entries + body)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    palette, toolbar, icon = read_art(sys.argv[1])
    if len(toolbar) != 6 or icon is None:
        sys.exit("ODFrameArt.py: six toolbar buttons and one icon expected")
    for n, rows in enumerate(toolbar):
        check(rows, 16, 15, palette, "toolbar button %d" % (n + 1))
    check(icon, 16, 16, palette, "the icon")
    strip = [[palette[ch] for button in toolbar for ch in button[y]] for y in range(15)]
    write_bmp(sys.argv[2], strip)
    write_ico(sys.argv[3], icon, palette)


main()
