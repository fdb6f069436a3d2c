"""Writes the default boats' textures and pictures: the Skiff's stern flag
and topsides in each of her visual styles' folders (3DObjects for
"default", styles/Red for "Red", whose topsides are red), her picture
beside her boat file (what the boat select window shows), the
Kittiwake's flag, the Tern's topsides (orange in "default", grey in
"Grey") and picture, and the Gannet's topsides (navy in "default", white
in "White") and picture. The same bytes on every run.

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


def skiff_topsides(hull, stripe):
    """The topsides from the gunwale (row 0) down to the chine (row 63),
    transom (column 0) to stem: a sheer stripe below the gunwale and a
    thin boot-top above the chine, both in the stripe colour."""
    c = pw.Canvas(128, 64, hull)
    c.fill(0, 4, 128, 12, stripe)
    c.fill(0, 56, 128, 60, stripe)
    return c


SKY_TOP, SKY_LOW = (120, 170, 225, 255), (200, 225, 245, 255)
SEA_TOP, SEA_LOW = (40, 100, 150, 255), (20, 60, 100, 255)


def abeam_on_the_sea(hull, stripe, stern, sheer_top, sheer_rise, waterline):
    """A canvas of sky over a calm sea (128 x 128) with a motor boat's
    topsides seen from abeam, bow to the right: from the transom (x
    stern) to the stem (x 116), the gunwale rising from sheer_top by
    sheer_rise to the bow, down to the waterline, a sheer stripe two pixels
    below the gunwale."""
    c = pw.Canvas(128, 128, SKY_TOP)
    c.gradient(0, 0, 128, 76, SKY_TOP, SKY_LOW)
    c.gradient(0, 76, 128, 128, SEA_TOP, SEA_LOW)
    for x in range(stern, 117):
        top = int(round(sheer_top - sheer_rise * ((x - stern) / (116.0 - stern)) ** 2))
        for y in range(top, waterline):
            c.put(x, y, hull)
        for y in range(top + 2, top + 4):
            c.put(x, y, stripe)
    return c


def skiff_picture():
    """The Skiff seen from abeam on a calm sea, bow to the right (128 x 128,
    stretched over the window's picture panel)."""
    # The topsides from the transom (x 14) to the stem (x 116), the sheer
    # rising to the bow; the bottom below the waterline (y 80).
    c = abeam_on_the_sea(WHITE, BLUE, 14, 66, 8, 80)
    c.triangle(((116, 58), (116, 80), (124, 57)), WHITE)
    c.line(116, 58.5, 123.5, 57.5, BLUE, 2.0)
    c.fill(14, 80, 116, 84, (25, 50, 115, 255))
    # The console and the helm's screen, the outboard on the transom.
    c.fill(58, 50, 70, 64, BLUE)
    c.fill(60, 46, 68, 50, (150, 190, 220, 255))
    c.fill(6, 52, 16, 66, BLUE)
    c.fill(9, 66, 13, 86, (60, 60, 70, 255))
    return c


ORANGE = (240, 100, 20, 255)
GREY = (140, 145, 150, 255)


def tern_picture():
    """The Tern seen from abeam on a calm sea, bow to the right: orange
    topsides with a white sheer stripe, the console and its radar arch
    amidships, the jets' nozzles low on the transom (128 x 128)."""
    c = abeam_on_the_sea(ORANGE, WHITE, 10, 64, 9, 80)
    c.triangle(((116, 55), (116, 80), (124, 54)), ORANGE)
    c.line(116, 56.5, 123.5, 55.5, WHITE, 2.0)
    c.fill(10, 80, 116, 84, (25, 50, 115, 255))
    c.fill(60, 46, 74, 62, BLUE)
    c.fill(62, 42, 72, 46, (150, 190, 220, 255))
    c.line(66, 42, 66, 26, (60, 60, 70, 255), 1.0)
    c.fill(4, 74, 10, 79, (40, 50, 70, 255))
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


NAVY = (28, 46, 84, 255)


def gannet_picture():
    """The Gannet seen from abeam on a calm sea, bow to the right: navy
    topsides with a white sheer stripe, the white deckhouse with its window
    band and raked windscreen, the radar arch aft of it with its scanner
    (128 x 128)."""
    c = abeam_on_the_sea(NAVY, WHITE, 8, 64, 7, 82)
    c.triangle(((116, 57), (116, 82), (123, 56)), NAVY)
    c.fill(8, 82, 116, 86, (25, 50, 115, 255))
    # The deckhouse from 30 % to 68 % of her length, the windscreen raked.
    c.fill(40, 48, 70, 62, WHITE)
    c.triangle(((70, 48), (70, 62), (84, 62)), WHITE)
    c.fill(44, 51, 68, 55, (25, 35, 50, 255))
    c.line(70.5, 49, 82, 60.5, (25, 35, 50, 255), 1.5)
    # The arch over the cockpit and the scanner on it.
    c.line(38, 62, 33, 40, WHITE, 2.0)
    c.fill(28, 38, 36, 40, WHITE)
    c.fill(25, 35, 39, 37, (50, 50, 60, 255))
    c.fill(2, 70, 8, 72, (170, 130, 80, 255))
    return c


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    boats = os.path.join(content, "boats")
    skiff = os.path.join(boats, "Skiff")
    for folder, hull, stripe in (("3DObjects", WHITE, BLUE), (os.path.join("styles", "Red"), RED, WHITE)):
        folder = os.path.join(skiff, folder)
        os.makedirs(folder, exist_ok=True)
        pw.write(os.path.join(folder, "SkiffFlag.tga"), pw.tga_bytes(skiff_flag()))
        pw.write(os.path.join(folder, "SkiffTopsides.tga"), pw.tga_bytes(skiff_topsides(hull, stripe)))
    pw.write(os.path.join(skiff, "Skiff.bmp"), pw.bmp_bytes(skiff_picture()))
    folder = os.path.join(boats, "Kittiwake", "3DObjects")
    os.makedirs(folder, exist_ok=True)
    pw.write(os.path.join(folder, "KittiwakeFlag.tga"), pw.tga_bytes(kittiwake_flag()))
    motor_boat(boats, "Tern", (ORANGE, WHITE), ("Grey", GREY, ORANGE), tern_picture())
    # Her sister file with the bucket levers' dashboard shows the same boat.
    pw.write(os.path.join(boats, "Tern", "TernBuckets.bmp"), pw.bmp_bytes(tern_picture()))
    motor_boat(boats, "Gannet", (NAVY, WHITE), ("White", WHITE, NAVY), gannet_picture())


def motor_boat(boats, name, default, style, picture):
    """A motor boat's topsides in "default" (hull and stripe colours) and in
    her one other style (its name, hull and stripe colours), and her
    picture."""
    top = os.path.join(boats, name)
    for folder, hull, stripe in (("3DObjects",) + default, (os.path.join("styles", style[0]),) + style[1:]):
        folder = os.path.join(top, folder)
        os.makedirs(folder, exist_ok=True)
        pw.write(os.path.join(folder, name + "Topsides.tga"), pw.tga_bytes(skiff_topsides(hull, stripe)))
    pw.write(os.path.join(top, name + ".bmp"), pw.bmp_bytes(picture))


if __name__ == "__main__":
    main()
