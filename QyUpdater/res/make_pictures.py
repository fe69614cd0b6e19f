#!/usr/bin/env python3
"""Draws the application icon (48x48, 32 bits) and the logo (133x20, 24 bits).

Run from this folder to rewrite QyUpdater.ico and logo.bmp; the build uses the
committed files.
"""
import struct

GLYPHS = {  # 5x7 pixel letters, one string per row
    'Q': ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    'Y': ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    'U': ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    'P': ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    ' ': ["00000"] * 7,
}


def draw_text(pixels, text, left, top, scale, colour):
    x = left
    for ch in text:
        for row, bits in enumerate(GLYPHS[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            pixels[top + row * scale + dy][x + col * scale + dx] = colour
        x += 6 * scale


def icon():
    size = 48
    clear = (0, 0, 0, 0)
    blue = (0x1F, 0x4E, 0xA8, 0xFF)
    white = (0xFF, 0xFF, 0xFF, 0xFF)
    pixels = [[clear] * size for _ in range(size)]
    radius = 8
    for y in range(2, size - 2):
        for x in range(2, size - 2):
            cx = min(max(x, 2 + radius), size - 3 - radius)
            cy = min(max(y, 2 + radius), size - 3 - radius)
            if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                pixels[y][x] = blue
    draw_text(pixels, "QY", 7, 13, 3, white)
    xor = b"".join(struct.pack("<BBBB", b, g, r, a)
                   for row in reversed(pixels) for (r, g, b, a) in row)
    and_mask = bytes(8 * size)  # rows of 48 bits padded to 32-bit words; alpha decides
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(xor) + len(and_mask), 0, 0, 0, 0)
    image = header + xor + and_mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def logo():
    width, height = 133, 20
    white = (0xFF, 0xFF, 0xFF)
    blue = (0x1F, 0x4E, 0xA8)
    pixels = [[white] * width for _ in range(height)]
    draw_text(pixels, "QY UPDATER", 7, 3, 2, blue)
    stride = (width * 3 + 3) & ~3
    rows = []
    for row in reversed(pixels):
        data = b"".join(struct.pack("<BBB", b, g, r) for (r, g, b) in row)
        rows.append(data + bytes(stride - len(data)))
    bits = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(bits), 0, 0, 14 + len(info))
    return file_header + info + bits


if __name__ == "__main__":
    with open("QyUpdater.ico", "wb") as f:
        f.write(icon())
    with open("logo.bmp", "wb") as f:
        f.write(logo())
