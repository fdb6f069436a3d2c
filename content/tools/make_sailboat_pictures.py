"""Writes the sailing boats' textures and pictures: the topsides of the
Kittiwake, the keelboat (white with a red stripe in "default", deep blue
with a white one in "Blue"), of the Petrel, the dinghy (navy with a white stripe in "default", white with
a navy one in "White"), of the Shearwater, the trailer-sailer (white with
a navy stripe in "default", navy with a white one in "Navy"), and of the
Puffin, the catboat (cream with a green stripe in "default", green with a
cream one in "Green"), the stern flags of the Shearwater and the Puffin in
each style's folder and each boat's picture beside her boat file (what the
boat select window shows). The same bytes on every run.

    python3 content/tools/make_sailboat_pictures.py [content folder]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_boat_textures as bt  # noqa: E402
import picture_writers as pw  # noqa: E402

NAVY = (30, 42, 90, 255)
CREAM = (236, 228, 204, 255)
GREEN = (31, 90, 60, 255)
SAIL = (246, 242, 228, 255)
TAN_SAIL = (226, 206, 170, 255)
SPAR = (150, 110, 60, 255)
ALLOY = (170, 175, 180, 255)
PETREL_NAVY = (32, 58, 110, 255)
PETREL_SAIL = (246, 246, 240, 255)
PETREL_SPAR = (150, 150, 160, 255)
GENAKER = (215, 55, 30, 255)
KITTIWAKE_BLUE = (30, 60, 120, 255)


def swallowtail_flag(field, band):
    """A field with a band along its middle, cut into a swallowtail at the
    fly (u = 0 is the pole edge)."""
    c = pw.Canvas(64, 32, field)
    c.fill(0, 12, 64, 20, band)
    for x in range(44, 64):
        depth = (x - 44) * 16 // 20
        for y in range(16 - depth, 16 + depth):
            c.put(x, y, (0, 0, 0, 0))
    return c


def sea_and_sky():
    c = pw.Canvas(128, 128, bt.SKY_TOP)
    c.gradient(0, 0, 128, 76, bt.SKY_TOP, bt.SKY_LOW)
    c.gradient(0, 76, 128, 128, bt.SEA_TOP, bt.SEA_LOW)
    return c


def hull_side(c, stern, stem, sheer_at, waterline, hull, stripe):
    """The topsides from stern to stem above the waterline, a sheer stripe
    under the gunwale, the bottom's boot-top below."""
    for x in range(stern, stem + 1):
        top = int(round(sheer_at(x)))
        for y in range(top, waterline):
            c.put(x, y, hull)
        for y in range(top + 2, top + 4):
            c.put(x, y, stripe)
    c.fill(stern, waterline, stem, waterline + 3, (25, 50, 115, 255))


def shearwater_picture():
    """The Shearwater from abeam, bow to the right: her sloop rig over the
    cabin, the outboard on the transom (128 x 128)."""
    c = sea_and_sky()
    sheer = lambda x: 82 - 6 * ((x - 16) / 100.0) ** 2
    hull_side(c, 16, 116, sheer, 92, bt.WHITE, NAVY)
    c.triangle(((116, 76), (116, 92), (121, 75)), bt.WHITE)
    c.fill(44, 72, 86, 78, bt.WHITE)
    c.fill(50, 74, 80, 76, NAVY)
    # The mast, the main sail abaft it on the boom, the jib before it.
    c.line(72, 76, 72, 8, ALLOY, 1.5)
    c.triangle(((71, 10), (71, 66), (36, 66)), SAIL)
    c.line(71, 67, 34, 67, ALLOY, 1.5)
    c.triangle(((73, 14), (73, 70), (110, 72)), SAIL)
    c.line(73, 12, 114, 78, ALLOY, 0.8)
    c.fill(10, 80, 16, 96, NAVY)
    return c


def kittiwake_picture():
    """The Kittiwake from abeam, bow to the right: her masthead sloop rig,
    the main on its boom over the cockpit, the jib to the stem head, the
    helmsman at the tiller and the hand forward of him (128 x 128)."""
    c = sea_and_sky()
    sheer = lambda x: 84 - 5 * ((x - 12) / 106.0) ** 2
    hull_side(c, 12, 116, sheer, 93, bt.WHITE, bt.RED)
    c.triangle(((116, 79), (116, 93), (121, 78)), bt.WHITE)
    # The cockpit coaming aft of the mast.
    c.fill(24, 80, 62, 82, bt.WHITE)
    c.line(70, 82, 70, 6, ALLOY, 1.5)
    c.triangle(((69, 8), (69, 70), (28, 70)), SAIL)
    c.line(69, 71, 26, 71, ALLOY, 1.5)
    c.triangle(((71, 10), (71, 76), (114, 79)), SAIL)
    c.line(71, 8, 118, 80, ALLOY, 0.8)
    # The crew: the helmsman aft, the hand amidships.
    c.line(30, 82, 30, 76, bt.BLUE, 2.0)
    c.disc(30, 75, 2, (222, 178, 140, 255))
    c.line(50, 82, 50, 77, bt.BLUE, 2.0)
    c.disc(50, 76, 2, (222, 178, 140, 255))
    return c


def puffin_picture():
    """The Puffin from abeam, bow to the right: her gaff main on the mast
    near the bow, the boom over the transom (128 x 128)."""
    c = sea_and_sky()
    sheer = lambda x: 84 - 7 * ((x - 14) / 104.0) ** 2
    hull_side(c, 14, 118, sheer, 94, CREAM, GREEN)
    c.triangle(((118, 77), (118, 94), (122, 76)), CREAM)
    c.line(98, 78, 98, 22, SPAR, 2.0)
    # Tack, clew, peak and throat of the four-sided sail; the gaff along
    # its head.
    c.triangle(((97, 70), (12, 68), (97, 36)), TAN_SAIL)
    c.triangle(((97, 36), (12, 68), (52, 10)), TAN_SAIL)
    c.line(97, 34, 52, 9, SPAR, 1.5)
    c.line(97, 71, 10, 69, SPAR, 1.5)
    return c


def petrel_picture():
    """The Petrel seen from abeam on a calm sea, bow to the right, under
    main, jib and genaker on the bowsprit (128 x 128)."""
    c = pw.Canvas(128, 128, bt.SKY_TOP)
    c.gradient(0, 0, 128, 96, bt.SKY_TOP, bt.SKY_LOW)
    c.gradient(0, 96, 128, 128, bt.SEA_TOP, bt.SEA_LOW)
    # The low hull: navy topsides with a white stripe, the sheer rising a
    # little to the bow; the bowsprit beyond the stem.
    sheer = lambda x: 92 - 3 * ((x - 14) / 90.0) ** 2
    for x in range(14, 105):
        top = int(round(sheer(x)))
        for y in range(top, 100):
            c.put(x, y, PETREL_NAVY)
        c.put(x, top + 1, bt.WHITE)
    c.triangle(((104, 89), (104, 100), (110, 88)), PETREL_NAVY)
    c.line(104, 89, 122, 89, PETREL_SPAR, 1.0)
    # The mast and the boom; the main sail, the jib and the genaker.
    c.line(66, 90, 66, 14, PETREL_SPAR, 1.5)
    c.line(66, 80, 34, 80, PETREL_SPAR, 1.5)
    c.triangle(((66, 16), (66, 79), (35, 79)), PETREL_SAIL)
    c.triangle(((68, 34), (101, 88), (72, 84)), PETREL_SAIL)
    c.triangle(((69, 30), (122, 88), (76, 86)), GENAKER)
    # The helmsman hiking aft, the crew on the wire amidships.
    c.line(40, 90, 30, 82, bt.BLUE, 2.0)
    c.disc(29, 81, 2, (222, 178, 140, 255))
    c.line(66, 42, 58, 86, PETREL_SPAR, 0.5)
    c.line(58, 86, 46, 89, GENAKER, 2.0)
    c.disc(45, 88, 2, (222, 178, 140, 255))
    return c


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    boats = os.path.join(content, "boats")
    for name, styles, flag, picture in (
            ("Kittiwake", (("3DObjects", bt.WHITE, bt.RED), (os.path.join("styles", "Blue"), KITTIWAKE_BLUE, bt.WHITE)),
             None, kittiwake_picture),
            ("Petrel", (("3DObjects", PETREL_NAVY, bt.WHITE), (os.path.join("styles", "White"), bt.WHITE, PETREL_NAVY)),
             None, petrel_picture),
            ("Shearwater", (("3DObjects", bt.WHITE, NAVY), (os.path.join("styles", "Navy"), NAVY, bt.WHITE)),
             swallowtail_flag(NAVY, bt.WHITE), shearwater_picture),
            ("Puffin", (("3DObjects", CREAM, GREEN), (os.path.join("styles", "Green"), GREEN, CREAM)),
             swallowtail_flag(bt.RED, bt.WHITE), puffin_picture)):
        for folder, hull, stripe in styles:
            folder = os.path.join(boats, name, folder)
            os.makedirs(folder, exist_ok=True)
            pw.write(os.path.join(folder, name + "Topsides.tga"), pw.tga_bytes(bt.skiff_topsides(hull, stripe)))
            if flag:
                pw.write(os.path.join(folder, name + "Flag.tga"), pw.tga_bytes(flag))
        pw.write(os.path.join(boats, name, name + ".bmp"), pw.bmp_bytes(picture()))


if __name__ == "__main__":
    main()
