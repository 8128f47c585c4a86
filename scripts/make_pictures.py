#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the window pictures of ui/pictures/ as 32 x 32, 16-colour XPM files.

    scripts/make_pictures.py            rewrite ui/pictures/*.xpm
    scripts/make_pictures.py --png DIR  also write 8x enlarged PNG previews

The pictures are drawn in code rather than by hand so that a change of a
palette colour or a proportion is one edit; the XPM files it writes are what
the build uses.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 32
NONE = " "

# The colours the pictures choose from; each picture uses at most 16 of them
# (the transparent one counts too).
COLOURS = {
    ".": "#000000",  # black
    "w": "#FFFFFF",  # white
    "s": "#C0C0C0",  # silver
    "g": "#808080",  # grey
    "d": "#404040",  # dark grey
    "r": "#FF0000",  # red
    "m": "#800000",  # maroon
    "p": "#FF8080",  # pink highlight
    "b": "#80A8FF",  # light blue (notebook rules)
    "n": "#000080",  # navy
    "B": "#0000FF",  # blue
    "c": "#00FFFF",  # cyan
    "t": "#008080",  # teal
    "y": "#FFFF00",  # yellow
    "o": "#808000",  # olive
    "G": "#008000",  # green
    "l": "#00FF00",  # lime
    "P": "#800080",  # purple
    "k": "#A05020",  # brown
    "K": "#603010",  # dark brown
    "e": "#E0D8C0",  # beige (computer case)
    "E": "#B0A888",  # beige shadow
}


class Canvas:
    def __init__(self):
        self.px = [[NONE] * SIZE for _ in range(SIZE)]

    def set(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def get(self, x, y):
        return self.px[y][x]

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, c):
        """Every pixel whose centre lies within r of (cx, cy)."""
        for y in range(SIZE):
            for x in range(SIZE):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def ring(self, cx, cy, r_in, r_out, c):
        for y in range(SIZE):
            for x in range(SIZE):
                d2 = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2
                if r_in * r_in < d2 <= r_out * r_out:
                    self.set(x, y, c)

    def poly(self, points, c):
        """Fills the pixels whose centres lie inside the polygon."""
        n = len(points)
        for y in range(SIZE):
            for x in range(SIZE):
                px, py = x + 0.5, y + 0.5
                inside = False
                for i in range(n):
                    (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
                    if (y0 > py) != (y1 > py):
                        xc = x0 + (py - y0) * (x1 - x0) / (y1 - y0)
                        if px < xc:
                            inside = not inside
                if inside:
                    self.set(x, y, c)

    def stroke(self, points, width, c, edge=None, edge_width=0.6):
        """A thick polyline; `edge` colours the soft rim just outside it."""
        half = width / 2
        for y in range(SIZE):
            for x in range(SIZE):
                d = min(
                    _segment_distance(x + 0.5, y + 0.5, points[i], points[i + 1])
                    for i in range(len(points) - 1))
                if d <= half:
                    self.set(x, y, c)
                elif edge and d <= half + edge_width:
                    self.set(x, y, edge)

    def outline(self, fill_colours, c):
        """Puts a one-pixel border of c around the pixels of fill_colours."""
        marks = []
        for y in range(SIZE):
            for x in range(SIZE):
                if self.px[y][x] != NONE:
                    continue
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    nx, ny = x + dx, y + dy
                    if 0 <= nx < SIZE and 0 <= ny < SIZE and \
                            self.px[ny][nx] in fill_colours:
                        marks.append((x, y))
                        break
        for x, y in marks:
            self.set(x, y, c)


def _segment_distance(px, py, a, b):
    (ax, ay), (bx, by) = a, b
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))


# ---------------------------------------------------------------- pictures


def notebook():
    """A sheet of ruled notebook paper with a spiral binding."""
    c = Canvas()
    c.rect(9, 2, 29, 31, "s")  # shadow
    c.rect(8, 1, 28, 30, "w")
    c.frame(8, 1, 28, 30, "g")
    for y in range(8, 30, 3):
        for x in range(9, 28):
            c.set(x, y, "b")
    for y in range(2, 30):
        c.set(12, y, "r")
    # Spiral binding: a punched hole near the left edge and a wire loop
    # round the edge for each ring.
    for y in range(3, 29, 4):
        c.set(10, y + 1, "d")
        c.set(10, y, "d")
        c.set(9, y, ".")
        c.set(9, y + 1, ".")
        for x in range(5, 10):
            c.set(x, y, "d")
        c.set(4, y + 1, "d")
        for x in range(5, 9):
            c.set(x, y + 1, "s")
        c.set(8, y + 1, "g")
    return c


def open_book():
    """An open book seen from the front, its pages curving to the spine."""
    c = Canvas()

    def top(x):
        # 0 at the spine, 1 at the outer edge of either page.
        t = (15 - x) / 13 if x <= 15 else (x - 16) / 13
        return round(11 - 14 * t + 9 * t * t)

    height = 17
    for x in range(1, 31):
        tp = top(min(max(x, 2), 29))
        b = tp + height
        for y in range(b + 1, b + 4):
            c.set(x, y, "n")  # cover
    for x in range(2, 30):
        tp = top(x)
        b = tp + height
        for y in range(tp, b + 1):
            c.set(x, y, "w")
        c.set(x, tp, ".")
        c.set(x, b + 1, "s")  # edges of the pages beneath
        c.set(x, b + 2, "g")
    # Cover outline and the page stack's outer edges.
    c.outline({"n"}, ".")
    for x in (2, 29):
        for y in range(top(x), top(x) + height + 2):
            c.set(x, y, ".")
    for y in range(top(15), top(15) + height + 3):
        c.set(15, y, "g")
        c.set(16, y, "s")
    # Lines of print that follow the curve of the pages.
    for row in range(3, height - 1, 2):
        for x in list(range(4, 12)) + list(range(20, 28)):
            if (x in (11, 27) and row % 4 == 1) or (x == 10 and row == 15):
                continue
            c.set(x, top(x) + row, "g")
    return c


def computer():
    """A desktop computer: monitor on a flat system unit, keyboard in front."""
    c = Canvas()
    # Monitor.
    c.rect(5, 1, 26, 16, "e")
    c.frame(5, 1, 26, 16, ".")
    for x in range(6, 26):
        c.set(x, 2, "w")
    for y in range(2, 16):
        c.set(6, y, "w")
        c.set(25, y, "E")
    for x in range(7, 26):
        c.set(x, 15, "E")
    c.rect(8, 3, 23, 13, "n")
    c.frame(8, 3, 23, 13, "d")
    for y, x0, x1 in ((5, 10, 17), (7, 10, 20), (9, 10, 15), (11, 10, 18)):
        for x in range(x0, x1 + 1):
            c.set(x, y, "c")
    c.set(10, 12, "w")  # cursor
    c.set(24, 14, "l")  # power light
    # Neck.
    c.rect(13, 17, 18, 17, "E")
    c.frame(12, 17, 19, 17, ".")
    # System unit.
    c.rect(2, 18, 29, 23, "e")
    c.frame(2, 18, 29, 23, ".")
    for x in range(3, 29):
        c.set(x, 19, "w")
        c.set(x, 22, "E")
    for x in range(17, 27):
        c.set(x, 20, ".")
    for x in range(17, 27):
        c.set(x, 21, "d")
    c.set(21, 20, "g")
    c.set(5, 20, "l")
    c.rect(8, 20, 10, 21, "E")
    # Keyboard, a slab seen from above and in front.
    c.poly([(3, 25), (29, 25), (31, 31), (1, 31)], "e")
    c.outline({"e"}, ".")
    for y in range(25, 32):
        for x in range(32):
            if c.get(x, y) == "e" and (x < 2 or x > 29):
                pass
    c.line(3, 25, 28, 25, ".")
    c.line(1, 30, 30, 30, ".")
    for row, y in enumerate((26, 28)):
        start = 4 - row
        for x in range(start, 28 + row, 2):
            c.set(x, y, "g")
    for x in range(10, 22):
        c.set(x, 29, "g")  # space bar
    for x in range(2, 30):
        if c.get(x, 29) == "e":
            c.set(x, 29, "E")
    return c


def _book(c, x0, x1, top, body, shade, band, bottom=26):
    c.rect(x0, top, x1, bottom, body)
    for y in range(top + 1, bottom):
        c.set(x1, y, shade)
    for y in (top + 2, bottom - 3):
        for x in range(x0 + 1, x1):
            c.set(x, y, band)
    c.frame(x0 - 1, top - 1, x1 + 1, bottom, ".")


def _shelf(c):
    c.rect(0, 27, 31, 29, "k")
    for x in range(32):
        c.set(x, 27, "y" if x % 7 == 3 else "k")
        c.set(x, 30, "K")
        c.set(x, 31, ".")
    for x in range(32):
        c.set(x, 26, ".")
        c.set(x, 27, "k")


def shelf_left():
    """A row of books standing on a shelf."""
    c = Canvas()
    _book(c, 2, 5, 8, "r", "m", "y")
    _book(c, 7, 9, 12, "n", "B", "s")
    _book(c, 11, 15, 6, "G", "o", "y")
    _book(c, 17, 19, 10, "m", "r", "y")
    _book(c, 21, 24, 16, "B", "n", "w")
    # A tall book leaning on the short last one, resting on its lower left
    # corner with its side against that book's top corner.
    p = (27.2, 26.5)
    theta, length, width = math.atan2(p[0] - 24.6, p[1] - 15.5), 17.5, 3.5
    up = (-math.sin(theta) * length, -math.cos(theta) * length)
    across = (math.cos(theta) * width, -math.sin(theta) * width)
    q = (p[0] + across[0], p[1] + across[1])
    c.poly([p, q, (q[0] + up[0], q[1] + up[1]), (p[0] + up[0], p[1] + up[1])], "P")
    c.outline({"P"}, ".")
    for along in (0.16, 0.86):
        a = (p[0] + up[0] * along + across[0] * 0.15,
             p[1] + up[1] * along + across[1] * 0.15)
        b = (a[0] + across[0] * 0.7, a[1] + across[1] * 0.7)
        c.stroke([a, b], 0.9, "y")
    _shelf(c)
    return c


def shelf_right():
    """Another row of books on a shelf: a short pile lying down and a few
    standing volumes."""
    c = Canvas()
    # The pile, lying flat at the left end.
    for y0, x0, x1, body, shade in ((22, 9, 19, "t", "G"), (18, 10, 18, "r", "m"),
                                   (14, 9, 17, "y", "o")):
        c.rect(x0, y0, x1, y0 + 3, body)
        for x in range(x0, x1 + 1):
            c.set(x, y0 + 3, shade)
        c.set(x0 + 2, y0 + 1, "w")
        c.set(x0 + 2, y0 + 2, "w")
        c.frame(x0 - 1, y0 - 1, x1 + 1, y0 + 4, ".")
    _book(c, 22, 25, 7, "P", "n", "y")
    _book(c, 27, 29, 10, "G", "o", "w")
    _shelf(c)
    return c


def _hands(c, cx, cy, hour_angle, minute_angle, hour_len, minute_len):
    for angle, length in ((hour_angle, hour_len), (minute_angle, minute_len)):
        a = math.radians(angle)
        c.stroke([(cx, cy), (cx + length * math.sin(a), cy - length * math.cos(a))],
                 1.2, ".")


def alarm_clock():
    """A red twin-bell alarm clock, ten past ten."""
    c = Canvas()
    # Feet.
    c.stroke([(9.5, 26), (6.5, 30.5)], 2, ".")
    c.stroke([(22.5, 26), (25.5, 30.5)], 2, ".")
    # Bells and the hammer between them.
    for cx in (7.5, 24.5):
        c.disc(cx, 7.5, 5, "s")
        c.disc(cx - 1, 6.5, 2.2, "w")
    c.outline({"s", "w"}, ".")
    c.rect(15, 2, 16, 6, "g")
    c.rect(14, 1, 17, 2, ".")
    # Body.
    c.disc(16, 18, 11, "r")
    c.disc(16, 18, 11, "r")
    c.ring(16, 18, 9.2, 11, "m")
    c.ring(16, 18, 9.2, 11, "r")
    for y in range(32):
        for x in range(32):
            d = math.hypot(x + 0.5 - 16, y + 0.5 - 18)
            if 9.2 < d <= 11 and (x + 0.5 - 16) + (y + 0.5 - 18) > 6:
                c.set(x, y, "m")
            if 9.6 < d <= 10.6 and (x + 0.5 - 16) + (y + 0.5 - 18) < -9:
                c.set(x, y, "p")
    c.outline({"r", "m", "p"}, ".")
    # Face.
    c.disc(16, 18, 7.5, "w")
    c.ring(16, 18, 7.5, 8.3, "m")
    for i in range(12):
        a = math.radians(i * 30)
        x = 16 + 6.3 * math.sin(a)
        y = 18 - 6.3 * math.cos(a)
        c.set(int(x), int(y), "." if i % 3 == 0 else "g")
    _hands(c, 16, 18, -60, 60, 3.8, 5.6)
    c.set(15, 17, ".")
    c.set(16, 17, "r")
    return c


def wristwatch():
    """A wristwatch with a leather strap, ten past ten."""
    c = Canvas()
    # Strap, above and below the case.
    c.rect(11, 0, 20, 9, "k")
    c.rect(11, 23, 20, 31, "k")
    for y in list(range(0, 10)) + list(range(23, 32)):
        c.set(10, y, ".")
        c.set(21, y, ".")
        c.set(20, y, "K")
    for y in (2, 5, 27, 30):
        c.set(15, y, "K")
        c.set(16, y, "K")
    for y in range(0, 10, 2):
        c.set(12, y, "K")
        c.set(19, y, "K")
    for y in range(24, 32, 2):
        c.set(12, y, "K")
        c.set(19, y, "K")
    # Lugs, case and crown.
    c.rect(26, 14, 27, 17, "s")
    c.frame(25, 13, 28, 18, ".")
    c.disc(16, 16, 9.5, "s")
    for y in range(32):
        for x in range(32):
            d = math.hypot(x + 0.5 - 16, y + 0.5 - 16)
            if 7.5 < d <= 9.5:
                side = (x + 0.5 - 16) + (y + 0.5 - 16)
                c.set(x, y, "w" if side < -6 else "g" if side > 6 else "s")
    c.outline({"s", "g", "w"}, ".")
    c.disc(16, 16, 7.5, "w")
    c.ring(16, 16, 7.5, 8.2, "d")
    for i in range(12):
        a = math.radians(i * 30)
        x = 16 + 6.2 * math.sin(a)
        y = 16 - 6.2 * math.cos(a)
        c.set(int(x), int(y), "." if i % 3 == 0 else "g")
    _hands(c, 16, 16, -60, 60, 3.6, 5.5)
    c.set(15, 15, "r")
    return c


def check_mark():
    """A bold black check mark."""
    c = Canvas()
    c.stroke([(4.5, 17), (12, 25.5), (28, 6)], 4.6, ".", edge="g", edge_width=0.7)
    return c


PICTURES = {
    "notebook": notebook,
    "open_book": open_book,
    "computer": computer,
    "shelf_left": shelf_left,
    "shelf_right": shelf_right,
    "alarm_clock": alarm_clock,
    "wristwatch": wristwatch,
    "check_mark": check_mark,
}


# ---------------------------------------------------------------- output


def to_xpm(name, canvas):
    used = sorted({ch for row in canvas.px for ch in row})
    if len(used) > 16:
        raise SystemExit(f"{name}: {len(used)} colours, at most 16 allowed")
    lines = ["/* XPM */", f"static const char *{name}[] = {{",
             f'"{SIZE} {SIZE} {len(used)} 1",']
    for ch in used:
        colour = "None" if ch == NONE else COLOURS[ch]
        lines.append(f'"{ch} c {colour}",')
    rows = ['"' + "".join(row) + '"' for row in canvas.px]
    lines.extend(r + "," for r in rows[:-1])
    lines.append(rows[-1])
    lines.append("};")
    return "\n".join(lines) + "\n"


def to_png(canvas, scale=8):
    """An enlarged preview on a light checkerboard, so transparency shows."""
    width = SIZE * scale
    raw = bytearray()
    for y in range(width):
        raw.append(0)
        for x in range(width):
            ch = canvas.px[y // scale][x // scale]
            if ch == NONE:
                light = ((x // 16) + (y // 16)) % 2 == 0
                rgb = (230, 230, 230) if light else (200, 210, 200)
            else:
                h = COLOURS[ch]
                rgb = (int(h[1:3], 16), int(h[3:5], 16), int(h[5:7], 16))
            raw.extend(rgb)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + \
            struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, width, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "ui", "pictures")
    png_dir = None
    if len(argv) == 3 and argv[1] == "--png":
        png_dir = argv[2]
        os.makedirs(png_dir, exist_ok=True)
    elif len(argv) != 1:
        raise SystemExit(__doc__)
    os.makedirs(out, exist_ok=True)
    for name, draw in PICTURES.items():
        canvas = draw()
        with open(os.path.join(out, name + ".xpm"), "w", newline="\n") as f:
            f.write(to_xpm(name, canvas))
        if png_dir:
            with open(os.path.join(png_dir, name + ".png"), "wb") as f:
                f.write(to_png(canvas))


if __name__ == "__main__":
    main(sys.argv)
