#!/usr/bin/env python3
"""Makes the pictures of the launcher-side windows as PNG files:

  launcher.png          500 x 480  the launcher's background
  start_situation.png   450 x 400  the start-situation window's background
  updates.png           450 x 400  the updates window's background
  configure.png         450 x 400  the configuration window's background
  button*.png           288 x 26   the launcher's column of buttons
                                   (normal, _over, _down, _disabled)
  small_button*.png      90 x 26   OK and Cancel (normal, _over, _down)
  minimize*.png, close*.png  12 x 12  the window's own buttons
  website*.png           20 x 215  the web-site strip at the left edge
  update.png             16 x 16   the icon beside the update text
  find_session.png,      600 x 400 the find-session and join-session windows'
  join_session.png                 backgrounds
  zoom_in*.png,          24 x 24   the join-session chart's zoom buttons
  zoom_out*.png                    (normal, _over)

Usage: make_launcher_pictures.py [output folder]
(default: content/resource/interface/launcher/ beside this script's folder).
Deterministic: the same bytes on every run. Standard library only."""
import math
import os
import sys

sys.dont_write_bytecode = True  # the sibling module below leaves no cache in the tree

from picture_writers import png_bytes, write

# ---------------------------------------------------------------- the canvas


class Canvas:
    def __init__(self, w, h, colour=(0, 0, 0, 255)):
        self.w, self.h = w, h
        self.px = [list(colour) for _ in range(w * h)]

    def blend(self, x, y, rgba):
        if not (0 <= x < self.w and 0 <= y < self.h):
            return
        r, g, b, a = rgba
        p = self.px[y * self.w + x]
        t = a / 255.0
        p[0] = int(round(p[0] * (1 - t) + r * t))
        p[1] = int(round(p[1] * (1 - t) + g * t))
        p[2] = int(round(p[2] * (1 - t) + b * t))
        p[3] = max(p[3], a)

    def fill(self, x0, y0, x1, y1, rgba):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.blend(x, y, rgba)

    def vgradient(self, x0, y0, x1, y1, top, bottom):
        n = max(1, y1 - y0 - 1)
        for y in range(y0, y1):
            t = (y - y0) / n
            c = tuple(int(round(top[i] + (bottom[i] - top[i]) * t)) for i in range(4))
            self.fill(x0, y, x1, y + 1, c)

    def disc(self, cx, cy, radius, rgba):
        for y in range(int(cy - radius - 1), int(cy + radius + 2)):
            for x in range(int(cx - radius - 1), int(cx + radius + 2)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                cover = max(0.0, min(1.0, radius - d + 0.5))
                if cover > 0:
                    self.blend(x, y, rgba[:3] + (int(rgba[3] * cover),))

    def polygon(self, points, rgba):
        ys = [p[1] for p in points]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            yc = y + 0.5
            xs = []
            for i in range(len(points)):
                (xa, ya), (xb, yb) = points[i], points[(i + 1) % len(points)]
                if (ya <= yc < yb) or (yb <= yc < ya):
                    xs.append(xa + (yc - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                self.fill(int(round(xs[i])), y, int(round(xs[i + 1])), y + 1, rgba)

    def frame(self, x0, y0, x1, y1, rgba):
        self.fill(x0, y0, x1, y0 + 1, rgba)
        self.fill(x0, y1 - 1, x1, y1, rgba)
        self.fill(x0, y0, x0 + 1, y1, rgba)
        self.fill(x1 - 1, y0, x1, y1, rgba)

    def save(self, path):
        write(path, png_bytes(self.w, self.h, self.px))


# ---------------------------------------------------------------- block letters

# 5 x 7 letters, one string per row, '#' set.
GLYPHS = {
    "O": [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "N": ["#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"],
    "D": ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    "R": ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    "E": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    "V": ["#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "],
    "I": ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"],
    "K": ["#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"],
    "H": ["#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "L": ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    "M": ["#   #", "## ##", "# # #", "#   #", "#   #", "#   #", "#   #"],
    "W": ["#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"],
    "B": ["#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "],
    " ": ["     "] * 7,
}


def text(canvas, x, y, s, scale, rgba, shadow=None):
    for ch in s:
        rows = GLYPHS[ch]
        for ry, row in enumerate(rows):
            for rx, cell in enumerate(row):
                if cell == "#":
                    if shadow:
                        canvas.fill(x + rx * scale + 2, y + ry * scale + 2, x + (rx + 1) * scale + 2,
                                    y + (ry + 1) * scale + 2, shadow)
                    canvas.fill(x + rx * scale, y + ry * scale, x + (rx + 1) * scale, y + (ry + 1) * scale, rgba)
        x += 6 * scale


def text_width(s, scale):
    return len(s) * 6 * scale - scale


# ---------------------------------------------------------------- pictures

NAVY = (10, 24, 56, 255)
SKY_TOP = (18, 42, 92, 255)
SKY_LOW = (96, 150, 196, 255)
SEA_TOP = (22, 74, 120, 255)
SEA_LOW = (6, 26, 52, 255)


def seascape(w, h, horizon, sun):
    c = Canvas(w, h, NAVY)
    c.vgradient(0, 0, w, horizon, SKY_TOP, SKY_LOW)
    c.disc(sun[0], sun[1], sun[2] + 10, (255, 220, 150, 50))
    c.disc(sun[0], sun[1], sun[2], (255, 236, 180, 255))
    c.vgradient(0, horizon, w, h, SEA_TOP, SEA_LOW)
    # Wave crests: short light strokes, their spacing growing towards the viewer.
    y = horizon + 3.0
    k = 0
    while y < h:
        amp = 1 + (y - horizon) / 60.0
        for x in range(w):
            yy = int(y + amp * math.sin(x / (9.0 + (y - horizon) / 6.0) + k * 1.7))
            if (x + k * 13) % 23 < 14:
                c.blend(x, yy, (190, 215, 235, 70))
        y += 4 + (y - horizon) / 12.0
        k += 1
    return c


def boat(c, x, y, s):
    """A motor boat's side view, bow to the right, waterline at y."""
    hull = [(x, y - 6 * s), (x + 52 * s, y - 6 * s), (x + 62 * s, y - 11 * s), (x + 58 * s, y - 2 * s),
            (x + 50 * s, y + 2 * s), (x + 6 * s, y + 2 * s)]
    c.polygon(hull, (236, 240, 244, 255))
    c.polygon([(x, y - 1 * s), (x + 57 * s, y - 1 * s), (x + 50 * s, y + 2 * s), (x + 6 * s, y + 2 * s)],
              (160, 30, 36, 255))
    cabin = [(x + 14 * s, y - 6 * s), (x + 18 * s, y - 14 * s), (x + 36 * s, y - 14 * s), (x + 44 * s, y - 6 * s)]
    c.polygon(cabin, (220, 226, 232, 255))
    c.polygon([(x + 21 * s, y - 8 * s), (x + 23 * s, y - 12 * s), (x + 35 * s, y - 12 * s), (x + 39 * s, y - 8 * s)],
              (40, 60, 90, 255))
    # Bow wave and wake.
    for i in range(30):
        c.blend(int(x + 58 * s + i * 0.6), int(y + 1 * s - i * 0.08), (255, 255, 255, 160 - i * 5))
        c.blend(int(x - i * 2), int(y + 1 * s + (i % 3) - 1), (255, 255, 255, 150 - i * 5))


def launcher():
    c = seascape(500, 480, 205, (390, 150, 26))
    boat(c, 150, 236, 3)
    title = "ONDREVIK HELM"
    text(c, (500 - text_width(title, 4)) // 2, 44, title, 4, (255, 255, 255, 255), (0, 0, 0, 110))
    # The buttons' column and the update line stand on darker glass.
    c.fill(96, 246, 404, 438, (0, 10, 30, 120))
    c.frame(96, 246, 404, 438, (200, 220, 240, 90))
    c.fill(0, 438, 500, 466, (0, 10, 30, 90))
    # The outer edge.
    c.frame(0, 0, 500, 480, (200, 220, 240, 160))
    c.fill(0, 0, 500, 20, (0, 10, 30, 120))
    return c


def start_situation():
    c = seascape(450, 400, 60, (400, 30, 14))
    c.fill(0, 0, 450, 40, (0, 10, 30, 150))
    c.fill(0, 40, 450, 400, (0, 10, 30, 90))
    c.fill(10, 40, 440, 392, (0, 10, 30, 110))
    c.frame(0, 0, 450, 400, (200, 220, 240, 160))
    return c


def updates_window():
    """The updates window's background, 450 x 400: a title band, the
    message and history area, and the button band at the bottom."""
    c = seascape(450, 400, 60, (60, 30, 14))
    c.fill(0, 0, 450, 40, (0, 10, 30, 150))
    c.fill(0, 40, 450, 400, (0, 10, 30, 90))
    c.fill(10, 42, 440, 296, (0, 10, 30, 110))
    c.fill(0, 362, 450, 400, (0, 10, 30, 120))
    c.frame(0, 0, 450, 400, (200, 220, 240, 160))
    return c


def configure_window():
    """The configuration window's background, 450 x 400: a title band, the
    pages' area and the button band at the bottom."""
    c = seascape(450, 400, 60, (90, 30, 14))
    c.fill(0, 0, 450, 40, (0, 10, 30, 150))
    c.fill(0, 40, 450, 400, (0, 10, 30, 90))
    c.fill(10, 42, 440, 348, (0, 10, 30, 110))
    c.fill(0, 352, 450, 400, (0, 10, 30, 120))
    c.frame(0, 0, 450, 400, (200, 220, 240, 160))
    return c


def session_window():
    """The find-session and join-session windows' background, 600 x 400."""
    c = seascape(600, 400, 60, (540, 30, 14))
    c.fill(0, 0, 600, 40, (0, 10, 30, 150))
    c.fill(0, 40, 600, 400, (0, 10, 30, 90))
    c.fill(6, 70, 594, 360, (0, 10, 30, 110))
    c.frame(0, 0, 600, 400, (200, 220, 240, 160))
    return c


def zoom_button(plus, hot):
    c = button(24, 24, *BUTTON_STATES["_over" if hot else ""])
    white = (255, 255, 255, 255)
    c.fill(6, 11, 18, 13, white)
    if plus:
        c.fill(11, 6, 13, 18, white)
    return c


def button(w, h, top, bottom, edge):
    c = Canvas(w, h, (0, 0, 0, 0))
    c.vgradient(1, 1, w - 1, h - 1, top, bottom)
    c.fill(2, 2, w - 2, h // 2, (255, 255, 255, 28))
    c.frame(0, 0, w, h, edge)
    # Round the corners by clearing them.
    for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
        c.px[y * w + x] = [0, 0, 0, 0]
    return c


BUTTON_STATES = {
    "": ((40, 92, 150, 235), (16, 44, 86, 235), (150, 190, 230, 255)),
    "_over": ((70, 130, 196, 245), (28, 70, 124, 245), (220, 236, 255, 255)),
    "_down": ((14, 40, 80, 245), (36, 84, 140, 245), (150, 190, 230, 255)),
    "_disabled": ((90, 96, 104, 200), (60, 64, 70, 200), (130, 136, 142, 220)),
}


def window_button(glyph, hot):
    c = Canvas(12, 12, (0, 0, 0, 0))
    c.fill(0, 0, 12, 12, (170, 40, 40, 255) if hot and glyph == "close" else
           (60, 110, 170, 255) if hot else (20, 40, 80, 230))
    c.frame(0, 0, 12, 12, (200, 220, 240, 255))
    white = (255, 255, 255, 255)
    if glyph == "close":
        for i in range(3, 9):
            c.fill(i, i, i + 1, i + 1, white)
            c.fill(11 - i, i, 12 - i, i + 1, white)
    else:
        c.fill(3, 8, 9, 9, white)
    return c


def website(hot):
    c = Canvas(20, 215, (0, 0, 0, 0))
    c.vgradient(0, 0, 20, 215, (40, 92, 150, 230) if not hot else (70, 130, 196, 240),
                (16, 44, 86, 230) if not hot else (28, 70, 124, 240))
    c.frame(0, 0, 20, 215, (150, 190, 230, 255))
    for i, ch in enumerate("WEB"):
        text(c, 5, 70 + i * 24, ch, 2, (255, 255, 255, 255))
    return c


def update_icon():
    c = Canvas(16, 16, (0, 0, 0, 0))
    c.disc(8, 8, 7.5, (30, 150, 60, 255))
    white = (255, 255, 255, 255)
    c.fill(7, 3, 9, 10, white)
    c.polygon([(4, 8), (12, 8), (8, 13)], white)
    return c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resource", "interface", "launcher")
    os.makedirs(out, exist_ok=True)
    pictures = {"launcher.png": launcher(), "start_situation.png": start_situation(),
                "updates.png": updates_window(), "update.png": update_icon(),
                "configure.png": configure_window()}
    for suffix, (top, bottom, edge) in BUTTON_STATES.items():
        pictures["button%s.png" % suffix] = button(288, 26, top, bottom, edge)
        if suffix != "_disabled":
            pictures["small_button%s.png" % suffix] = button(90, 26, top, bottom, edge)
    for glyph in ("minimize", "close"):
        pictures[glyph + ".png"] = window_button(glyph, False)
        pictures[glyph + "_over.png"] = window_button(glyph, True)
    pictures["find_session.png"] = session_window()
    pictures["join_session.png"] = session_window()
    for name, plus in (("zoom_in", True), ("zoom_out", False)):
        pictures[name + ".png"] = zoom_button(plus, False)
        pictures[name + "_over.png"] = zoom_button(plus, True)
    pictures["website.png"] = website(False)
    pictures["website_over.png"] = website(True)
    for name, canvas in sorted(pictures.items()):
        canvas.save(os.path.join(out, name))


if __name__ == "__main__":
    main()
