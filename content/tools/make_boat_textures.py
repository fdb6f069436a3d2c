"""Writes the textures of the default boats' fittings into each boat's
3D-object folder: the Skiff's stern flag and the Kittiwake's flag. The
same bytes on every run.

    python3 content/tools/make_boat_textures.py [content folder]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import picture_writers as pw  # noqa: E402

WHITE = (245, 245, 240, 255)
BLUE = (20, 50, 140, 255)
RED = (200, 30, 40, 255)


def skiff_flag():
    """A blue field with a white cross set towards the pole (u = 0 is the
    pole edge, v = 0 the top)."""
    c = pw.Canvas(64, 32, BLUE)
    c.fill(18, 0, 24, 32, WHITE)
    c.fill(0, 13, 64, 19, WHITE)
    return c


def kittiwake_flag():
    """Red over white over red, with a red ring in the white."""
    c = pw.Canvas(64, 32, RED)
    c.fill(0, 10, 64, 22, WHITE)
    for y in range(10, 22):
        for x in range(24, 40):
            d = ((x + 0.5 - 32) ** 2 + (y + 0.5 - 16) ** 2) ** 0.5
            if 3.0 <= d <= 5.0:
                c.put(x, y, RED)
    return c


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    boats = os.path.join(content, "boats")
    for boat, name, make in (("Skiff", "SkiffFlag.tga", skiff_flag), ("Kittiwake", "KittiwakeFlag.tga", kittiwake_flag)):
        folder = os.path.join(boats, boat, "3DObjects")
        os.makedirs(folder, exist_ok=True)
        pw.write(os.path.join(folder, name), pw.tga_bytes(make()))


if __name__ == "__main__":
    main()
