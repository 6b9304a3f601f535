#!/usr/bin/env python3
"""Writes a Windows icon file (.ico, one 32-bit image with its mask) from an
XPM file of tools/make_images.py, so that the Windows program's file shows
the same icon as its windows.

    python3 tools/xpm_to_ico.py INPUT.xpm OUTPUT.ico
"""

import os
import re
import struct
import sys


def read_xpm(path):
    with open(path) as f:
        strings = re.findall(r'"([^"]*)"', f.read())
    width, height, colours, per_pixel = (int(v) for v in strings[0].split()[:4])
    palette = {}
    for line in strings[1:1 + colours]:
        key, value = line[:per_pixel], line[per_pixel:].split()[-1]
        palette[key] = None if value.lower() == "none" else tuple(
            int(value[i:i + 2], 16) for i in (1, 3, 5))
    rows = strings[1 + colours:1 + colours + height]
    pixels = [[palette[row[x * per_pixel:(x + 1) * per_pixel]] for x in range(width)] for row in rows]
    return width, height, pixels


def ico_bytes(width, height, pixels):
    colour = bytearray()
    mask = bytearray()
    mask_stride = ((width + 31) // 32) * 4
    for row in reversed(pixels):  # bottom-up, as in a bitmap
        bits = bytearray(mask_stride)
        for x, pixel in enumerate(row):
            if pixel is None:
                colour += b"\0\0\0\0"
                bits[x // 8] |= 0x80 >> (x % 8)
            else:
                colour += bytes((pixel[2], pixel[1], pixel[0], 255))
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = header + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    source, target = sys.argv[1], sys.argv[2]
    data = ico_bytes(*read_xpm(source))
    with open(target + ".tmp", "wb") as f:
        f.write(data)
    os.replace(target + ".tmp", target)


if __name__ == "__main__":
    main()
