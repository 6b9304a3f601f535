#!/usr/bin/env python3
"""Draws the program icon and the game icons as XPM files in gui/images/.

Each picture is a shaded badge (a shape filled with a gradient) carrying a
letter, so the icons are told apart by colour, shape and letter. The colour
count of every picture is fixed; the gradients are split into exactly as many
shades as that count needs. Two characters per pixel, "None" for the
transparent pixels that give each image its mask.

Run from anywhere:  python3 tools/make_images.py
"""

import colorsys
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "gui", "images")

# (file stem, size, colour count, shape, letters, hue) by image index.
# Index 18 repeats index 0 and index 22 repeats index 8.
ICONS = {
    0: ("rvsetup", 32, 359, "shield", "RV", 0.60),
    1: ("game_01", 32, 152, "circle", "A", 0.00),
    2: ("game_02", 32, 922, "square", "B", 0.08),
    3: ("game_03", 32, 136, "diamond", "C", 0.16),
    4: ("game_04", 32, 795, "square", "D", 0.30),
    5: ("game_05", 32, 251, "hexagon", "E", 0.45),
    6: ("game_06", 32, 671, "rounded", "F", 0.52),
    7: ("game_07", 48, 1919, "square", "G", 0.70),
    8: ("game_08", 32, 303, "octagon", "H", 0.80),
    9: ("game_09", 32, 633, "rounded", "I", 0.90),
    10: ("game_10", 32, 954, "square", "J", 0.04),
    11: ("game_11", 32, 702, "rounded", "K", 0.12),
    12: ("game_12", 32, 860, "square", "L", 0.22),
    13: ("game_13", 32, 407, "circle", "M", 0.35),
    14: ("game_14", 32, 473, "hexagon", "N", 0.50),
    15: ("game_15", 32, 708, "rounded", "O", 0.57),
    16: ("game_16", 32, 700, "rounded", "P", 0.65),
    17: ("game_17", 32, 107, "diamond", "Q", 0.75),
    19: ("game_19", 32, 779, "square", "S", 0.95),
    20: ("game_20", 32, 206, "circle", "T", 0.27),
    21: ("game_21", 32, 388, "octagon", "U", 0.40),
    23: ("game_23", 32, 393, "shield", "W", 0.85),
    24: ("game_24", 32, 856, "square", "X", 0.18),
}
COPIES = {18: ("game_18", 0), 22: ("game_22", 8)}

# A 5x7 bitmap font for the letters the icons use.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
}

# Printable characters usable in an XPM string (no quote, backslash or "?").
CODE_CHARS = "".join(chr(c) for c in range(32, 127) if chr(c) not in "\"\\?")


def inside(shape, x, y, s):
    """Whether pixel (x, y) of an s-by-s canvas belongs to the badge."""
    cx = cy = (s - 1) / 2.0
    u, v = (x - cx) / (s / 2.0), (y - cy) / (s / 2.0)  # -1 .. 1
    if shape == "circle":
        return u * u + v * v <= 1.0
    if shape == "square":  # nearly the whole canvas; only the corners cut
        r = 0.12
        du, dv = max(abs(u) - (1 - r), 0), max(abs(v) - (1 - r), 0)
        return du * du + dv * dv <= r * r
    if shape == "rounded":
        r = 0.35
        if abs(u) > 0.97 or abs(v) > 0.97:
            return False
        du, dv = max(abs(u) - (0.97 - r), 0), max(abs(v) - (0.97 - r), 0)
        return du * du + dv * dv <= r * r
    if shape == "diamond":
        return abs(u) + abs(v) <= 1.05
    if shape == "hexagon":
        return abs(v) <= 0.9 and abs(u) + abs(v) * 0.5 <= 1.0
    if shape == "octagon":
        return abs(u) <= 0.97 and abs(v) <= 0.97 and abs(u) + abs(v) <= 1.4
    if shape == "shield":
        if v < 0.2:
            return abs(u) <= 0.9 and v >= -0.95
        return abs(u) <= 0.9 * (1 - (v - 0.2) / 0.85)
    raise ValueError(shape)


def glyph_pixels(letters, s):
    """Pixels of the letters, scaled and centred, as a set of (x, y)."""
    n = len(letters)
    scale = max(1, (s * 5 // 8) // (7 if n == 1 else 8))
    width = n * 5 * scale + (n - 1) * scale
    height = 7 * scale
    x0, y0 = (s - width) // 2, (s - height) // 2
    pixels = set()
    for i, ch in enumerate(letters):
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            pixels.add((x0 + i * (5 + 1) * scale + col * scale + dx,
                                        y0 + row * scale + dy))
    return pixels


def rgb(h, s, v):
    r, g, b = colorsys.hsv_to_rgb(h % 1.0, max(0, min(1, s)), max(0, min(1, v)))
    return (round(r * 255), round(g * 255), round(b * 255))


def shades(group, count, colour_at, used):
    """Splits the group's pixels (sorted by gradient position) into count
    runs and gives each run its own colour, distinct from every used one."""
    group = sorted(group, key=lambda p: p[0])
    assigned = {}
    n = len(group)
    for k in range(count):
        run = group[k * n // count:(k + 1) * n // count]
        t = sum(p[0] for p in run) / len(run)
        colour = colour_at(t)
        step = 0
        while colour in used:  # nudge to the nearest free colour
            step += 1
            d = (step + 1) // 2 * (1 if step % 2 else -1)
            r, g, b = colour_at(t)
            colour = (max(0, min(255, r + d)), max(0, min(255, g + d // 2)),
                      max(0, min(255, b - d)))
            if step > 600:
                raise RuntimeError("no free colour")
        used.add(colour)
        for p in run:
            assigned[p[1]] = colour
    return assigned


def draw(size, colours, shape, letters, hue):
    s = size
    glyph = glyph_pixels(letters, s)
    outline = set()
    for (x, y) in glyph:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                q = (x + dx, y + dy)
                if q not in glyph:
                    outline.add(q)
    body, rim, text, edge = [], [], [], []
    transparent = []
    for y in range(s):
        for x in range(s):
            if not inside(shape, x, y, s):
                transparent.append((x, y))
                continue
            t = (x + 2 * y) / (3.0 * (s - 1))  # diagonal gradient position
            border = any(not inside(shape, x + dx, y + dy, s)
                         for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            if (x, y) in glyph:
                text.append((t, (x, y)))
            elif (x, y) in outline:
                edge.append((t, (x, y)))
            elif border:
                rim.append((t, (x, y)))
            else:
                body.append((t, (x, y)))
    if not transparent:
        raise RuntimeError("every image needs transparent pixels for its mask")
    groups = [
        (body, lambda t: rgb(hue, 0.55 + 0.35 * t, 0.98 - 0.45 * t)),
        (rim, lambda t: rgb(hue, 0.9, 0.40 - 0.2 * t)),
        (text, lambda t: rgb(hue + 0.5, 0.05 + 0.25 * t, 1.0 - 0.12 * t)),
        (edge, lambda t: rgb(hue, 0.95, 0.22 - 0.12 * t)),
    ]
    groups = [g for g in groups if g[0]]
    wanted = colours - 1  # one colour is "None"
    free = sum(len(g[0]) for g in groups)
    if wanted > free or wanted < len(groups):
        raise RuntimeError(f"cannot make {colours} colours from {free} pixels")
    # Shares proportional to the group sizes, each at least 1, summing exactly.
    counts = [max(1, wanted * len(g[0]) // free) for g in groups]
    while sum(counts) < wanted:
        i = max(range(len(groups)), key=lambda j: len(groups[j][0]) - counts[j])
        counts[i] += 1
    while sum(counts) > wanted:
        i = max(range(len(groups)), key=lambda j: counts[j])
        counts[i] -= 1
    used = set()
    pixels = {}
    for (group, colour_at), count in zip(groups, counts):
        if count > len(group):
            raise RuntimeError("group too small")
        pixels.update(shades(group, count, colour_at, used))
    for p in transparent:
        pixels[p] = None
    return pixels


def code(i):
    n = len(CODE_CHARS)
    return CODE_CHARS[i // n] + CODE_CHARS[i % n]


def write_xpm(path, name, size, pixels):
    palette = sorted({c for c in pixels.values() if c is not None})
    codes = {None: "  "}
    lines = [f"{size} {size} {len(palette) + 1} 2", "   c None"]
    for i, colour in enumerate(palette):
        c = code(i + 1)
        codes[colour] = c
        lines.append("%s c #%02X%02X%02X" % ((c,) + colour))
    for y in range(size):
        lines.append("".join(codes[pixels[(x, y)]] for x in range(size)))
    with open(path, "w") as f:
        f.write("/* XPM */\n")
        f.write("/* Generated by tools/make_images.py; do not edit. */\n")
        f.write(f"static const char* const {name}_xpm[] = {{\n")
        f.write(",\n".join('"%s"' % l for l in lines))
        f.write("};\n")
    return len(palette) + 1


def main():
    os.makedirs(OUT, exist_ok=True)
    drawn = {}
    for index, (stem, size, colours, shape, letters, hue) in sorted(ICONS.items()):
        pixels = draw(size, colours, shape, letters, hue)
        got = write_xpm(os.path.join(OUT, stem + ".xpm"), stem, size, pixels)
        if got != colours:
            raise RuntimeError(f"{stem}: {got} colours, wanted {colours}")
        drawn[index] = (size, pixels)
    for index, (stem, original) in sorted(COPIES.items()):
        size, pixels = drawn[original]
        write_xpm(os.path.join(OUT, stem + ".xpm"), stem, size, pixels)
    print(f"wrote {len(drawn) + len(COPIES)} images to {os.path.normpath(OUT)}")


if __name__ == "__main__":
    main()
