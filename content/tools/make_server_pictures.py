#!/usr/bin/env python3
"""Makes the session server's pictures as PNG files:

  MULTIPLAYER_START.png, MULTIPLAYER_STOP.png   32 x 32   the tray icons
                                                          (running, stopped)
  page_summary.png, page_environment.png,      100 x 64   the page buttons
  page_session.png, page_connection.png,
  page_stop.png, page_players.png, page_chat.png
  ImagePopup.png                                20 x 150  the stripe beside
                                                          the tray menu

Usage: make_server_pictures.py [output folder]
(default: content/resource/interface/server/ beside this script's folder).
Deterministic: the same bytes on every run. Standard library only."""
import math
import os
import sys

sys.dont_write_bytecode = True  # the sibling module below leaves no cache in the tree

from picture_writers import png_bytes, write


class Canvas:
    def __init__(self, w, h, colour=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(colour) for _ in range(w * h)]

    def put(self, x, y, rgba):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = list(rgba)

    def fill(self, x0, y0, x1, y1, rgba):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y * self.w + x] = list(rgba)

    def disc(self, cx, cy, r, rgba):
        for y in range(self.h):
            for x in range(self.w):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if d <= r:
                    self.put(x, y, rgba)

    def gradient(self, top, bottom):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            c = tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
            self.fill(0, y, self.w, y + 1, c)

    def save(self, path):
        write(path, png_bytes(self.w, self.h, self.px))


def tray(running):
    c = Canvas(32, 32)
    c.disc(16, 16, 15, (30, 50, 90, 255))
    c.disc(16, 16, 12, (40, 170, 70, 255) if running else (190, 50, 40, 255))
    # A white sail on the disc.
    for y in range(8, 24):
        for x in range(14, 14 + (y - 8) // 2 + 1):
            c.put(x, y, (255, 255, 255, 255))
    c.fill(12, 24, 24, 26, (255, 255, 255, 255))
    return c


def page_button(accent, glyph):
    c = Canvas(100, 64)
    c.gradient((235, 240, 248, 255), (200, 210, 228, 255))
    c.fill(0, 0, 100, 1, (255, 255, 255, 255))
    c.fill(0, 63, 100, 64, (120, 130, 150, 255))
    glyph(c, accent)
    return c


def glyph_summary(c, a):
    for i in range(4):
        c.fill(34, 14 + i * 9, 66, 19 + i * 9, a)


def glyph_environment(c, a):
    c.disc(50, 28, 12, (240, 190, 40, 255))
    for x in range(20, 80):
        y = int(48 + 4 * math.sin(x / 5.0))
        c.fill(x, y, x + 1, y + 3, a)


def glyph_session(c, a):
    c.disc(35, 30, 8, a)
    c.disc(65, 30, 8, a)
    c.fill(30, 44, 70, 50, a)


def glyph_connection(c, a):
    c.fill(20, 30, 80, 34, a)
    c.disc(20, 32, 7, a)
    c.disc(80, 32, 7, a)


def glyph_stop(c, a):
    c.fill(36, 18, 64, 46, (190, 50, 40, 255))


def glyph_players(c, a):
    for i, x in enumerate((30, 50, 70)):
        c.disc(x, 24, 6, a)
        c.fill(x - 7, 33, x + 7, 46, a)


def glyph_chat(c, a):
    c.fill(24, 16, 76, 40, a)
    for i in range(8):
        c.fill(34 + i, 40 + i, 40, 41 + i, a)


def popup_stripe():
    c = Canvas(20, 150)
    c.gradient((128, 128, 128, 255), (40, 60, 110, 255))
    return c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resource", "interface", "server")
    if out in ("-h", "--help"):
        print(__doc__)
        return
    os.makedirs(out, exist_ok=True)
    tray(True).save(os.path.join(out, "MULTIPLAYER_START.png"))
    tray(False).save(os.path.join(out, "MULTIPLAYER_STOP.png"))
    accent = (40, 70, 140, 255)
    for name, glyph in (("summary", glyph_summary), ("environment", glyph_environment), ("session", glyph_session),
                        ("connection", glyph_connection), ("stop", glyph_stop), ("players", glyph_players),
                        ("chat", glyph_chat)):
        page_button(accent, glyph).save(os.path.join(out, "page_%s.png" % name))
    popup_stripe().save(os.path.join(out, "ImagePopup.png"))


if __name__ == "__main__":
    main()
