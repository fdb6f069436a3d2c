#!/usr/bin/env python3
"""Writes the small default scenery: a 2 x 2 patch island with a chart,
two buoys and one placed object.

Usage: make_scenery_fixture.py [OUTPUT_FOLDER]
(default: content/sceneries/Testbay next to this script's folder)

Terrain: 8 tiles of 25 m per patch side, 17 x 17 grid nodes. Node (R, C)
of the whole grid (R along x, north; C along y, east) has the height
    h(R, C) = 12 - 0.35 ((R - 8)^2 + (C - 8)^2)   metres
so the island's top (12 m) is the scene origin and the corners lie 32.8 m
deep. Patches 0 and 3 are written in the newer patch format with full
trees, patch 1 in the older format with full trees, and patch 2 in the
newer format with its trees cut three levels below the roots (the loader
fills the rest by averaging). Tests rely on this description.
"""

import os
import struct
import sys

sys.dont_write_bytecode = True  # the sibling module below leaves no cache in the tree

from scenery_writer import Grid, bmp, buoy_items, code, object_items, patch_file, scenery_text, start_lines

TILES = 8
TILE_SIZE = 25.0
GUID = "{5D1C7A3E-2B94-4F60-8E1D-93A6C0B47F21}"
VERSION = 1


def height(R, C):
    return 12.0 - 0.35 * ((R - 8) ** 2 + (C - 8) ** 2)


GRID = Grid(TILES, TILE_SIZE, 2, 2, lambda x, y: height((x + 200.0) / TILE_SIZE, (y + 200.0) / TILE_SIZE))


def patch_bytes(row, col, old, max_depth):
    """One patch file, in the older format or the newer, its trees cut
    max_depth levels below the roots."""
    n = TILES
    h = lambda r, c: height(row * n + r, col * n + c)
    if old:
        # blue, green, red (5-6-5 ranges), unused
        corner = lambda r, c: struct.pack("<4f", h(r, c), 0.0, 0.0, 1.0) + bytes((8, 40, 20, 0))
        node = lambda r, c: struct.pack("<fHH", h(r, c), 15 | (15 << 5), 0x4D22)
        return patch_file(n, corner, node, b"PATCH100", max_depth)
    corner = lambda r, c: struct.pack("<HHI", 0x4D22, 0, code(h(r, c)) | (0x77 << 24))
    node = lambda r, c: struct.pack("<II", 0x4D22, code(h(r, c)) | (0x77 << 24))
    return patch_file(n, corner, node, b"PATCH200", max_depth)


def chart_pixel(x, y):
    # y runs south from the top row; the chart covers the whole grid.
    R = (63 - y) / 63 * 16
    C = x / 63 * 16
    return (230, 210, 150) if height(R, C) >= 0 else (150, 190, 230)


def scenery(thumbnail):
    places = buoy_items([("north.buo", "North cardinal", (150, 0, 0)), ("port.buo", "Port hand", (-120, 60, 0))])
    places += start_lines(-160, -160, 0.785)
    places += object_items([("beacon.wrl", "Beacon", (0, 0, 12), 0)])
    return scenery_text(
        "Scenery1", GUID, VERSION, [("DescEnglish", "Test bay"), ("DescDutch", "Testbaai")], GRID, GRID.ranges(),
        "0.9 0.08 0s", "0 0 64 64 0 0 0 0 64 64 0.9000314 0.07995 0.8999686 0.08005",
        "(-40s False 0s 0.2s 0.6s 1s) (0s False 0.9s 0.85s 0.6s 1s) (10s False 0.2s 0.6s 0.2s 1s)",
        "(-5s False 0.6s 0.75s 0.9s 1s) (0s False 0.9s 0.85s 0.6s 1s)", (-0.02, 2006, 0.002), thumbnail, places)


BUOY = """KORVAAL RTTIFile001A\r
object TRTTIFileHeader\r
  Header = 'Korvaal Vellomar Craft Buoy 1.0A'\r
  GUIDStr = '%s'\r
  Version = 1\r
  DescEnglish = '%s'\r
end\r
object Buoy1: TBuoyType\r
  Mass = 60\r
end\r
"""

BEACON = """#VRML V2.0 utf8
Transform {
  children [
    Shape {
      appearance Appearance { material Material { diffuseColor 0.9 0.9 0.1 } }
      geometry Box { size 1 1 4 }
    }
  ]
}
"""


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "sceneries", "Testbay")
    for sub in ("", "textures", "objects", "buoys"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    kinds = {0: (False, 99), 1: (True, 99), 2: (False, 3), 3: (False, 99)}
    for index, (old, depth) in kinds.items():
        name = "%08X.spc" % index
        with open(os.path.join(out, name), "wb") as f:
            f.write(patch_bytes(index // GRID.cols, index % GRID.cols, old, depth))
    with open(os.path.join(out, "chart.bmp"), "wb") as f:
        f.write(bmp(64, 64, chart_pixel))
    with open(os.path.join(out, "textures", "terrain.bmp"), "wb") as f:
        f.write(bmp(16, 16, lambda x, y: (120 + 8 * ((x + y) % 4), 110, 80)))
    with open(os.path.join(out, "textures", "water.bmp"), "wb") as f:
        f.write(bmp(16, 16, lambda x, y: (40, 80, 140 + 4 * (x % 4))))
    thumbnail = bmp(8, 8, lambda x, y: chart_pixel(x * 8, y * 8))
    with open(os.path.join(out, "scenery.scn"), "wb") as f:
        f.write(scenery(thumbnail).encode("cp1252"))
    for name, guid, text in (("north.buo", "{0E7A4C55-1F2B-4D8A-9C3E-6B1D2F4A8C01}", "North cardinal"),
                             ("port.buo", "{0E7A4C55-1F2B-4D8A-9C3E-6B1D2F4A8C02}", "Port hand")):
        with open(os.path.join(out, "buoys", name), "wb") as f:
            f.write((BUOY % (guid, text)).encode("cp1252"))
    with open(os.path.join(out, "objects", "beacon.wrl"), "w", newline="\n") as f:
        f.write(BEACON)


if __name__ == "__main__":
    main()
