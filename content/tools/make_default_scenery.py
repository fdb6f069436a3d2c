#!/usr/bin/env python3
"""Writes the default scenery "Gull Island": a square of open water,
1.6 km on each side, with a coast along its western edge, a wooded island
with a lighthouse in the north-east and a sand bank in the south, two
marker buoys and a chart.

Usage: make_default_scenery.py [OUTPUT_FOLDER]
(default: content/sceneries/GullIsland next to this script's folder).
Deterministic. Uses the patch, scenery-file and bitmap writers of
scenery_writer.py.

Terrain: 4 x 4 patches of 16 tiles of 25 m, so 65 x 65 grid nodes from
x, y = -800 m to +800 m (x north, y east, the scene origin at the centre).
The height of a point is the highest of
  sea bed   -14 m, rising 0.09 m per metre west of the shore line
            y = -600 + 60 sin(x / 180)  (the coast: land west of it)
  island    20 - 20 (r / 160)^2 m,  r the distance from (330, 280)
  sand bank -1.2 - 12.8 (r / 200)^2 m, r the distance from (-480, 350)
so the island's shore is the circle of 160 m round its centre, the bank
reaches 1.2 m below the surface (sand within 50 m of its top), and the water between them is 14 m deep.
The boat's default start (-150, -200) lies in that deep water, heading
north-east (0.785 rad) towards the island.
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # the sibling modules below leave no cache in the tree

from scenery_writer import (Grid, bmp, buoy_items, chart_calibration, object_items, rgb565, scenery_text,
                            start_lines, write_files)
from make_buoys import buoy_file

GUID = "{A7C3E915-4B2D-4E8F-B061-3D9F52C8E7A4}"
# The height maps are cached by GUID and version: a change of the terrain
# needs a new version, or users keep the old maps.
VERSION = 1
ISLAND = (330.0, 280.0)
BANK = (-480.0, 350.0)
START = (-150.0, -200.0, 0.785)
LIGHTHOUSE = (330.0, 280.0, 20.0)
# Geographic centre of the scene (radians): open sea off a made-up coast.
CENTRE = (0.9512, 0.1871)


def shore_y(x):
    return -600.0 + 60.0 * math.sin(x / 180.0)


def terrain(x, y):
    sea = -14.0 + max(0.0, shore_y(x) - y) * 0.09
    island = 20.0 - 20.0 * (math.hypot(x - ISLAND[0], y - ISLAND[1]) / 160.0) ** 2
    bank = -1.2 - 12.8 * (math.hypot(x - BANK[0], y - BANK[1]) / 200.0) ** 2
    return max(sea, island, bank)


GRID = Grid(tiles=16, tile_size=25.0, cols=4, rows=4, terrain=terrain)


def colour565(h):
    """Sea bed sand, beach, grass and rock by height (m)."""
    if h < -2:
        return rgb565(150, 140, 100)
    if h < 1.5:
        return rgb565(214, 198, 150)
    if h < 14:
        return rgb565(70, 120, 50)
    return rgb565(120, 118, 110)


# About 1.6 m a pixel over the 1600 m of the grid.
CHART_SIZE = 1024


def chart_pixel(px, py):
    """The chart: land, the lighthouse as a red disc of 6 m, and the sea
    shaded by the 5 and 10 m depth contours."""
    x, y = GRID.chart_xy(px, py, CHART_SIZE)
    if math.hypot(x - LIGHTHOUSE[0], y - LIGHTHOUSE[1]) <= 6.0:
        return (200, 30, 30)
    h = terrain(x, y)
    if h >= 0:
        return (232, 214, 160) if h < 3 else (190, 205, 150)
    if h > -5:
        return (170, 210, 235)
    if h > -10:
        return (190, 222, 242)
    return (214, 234, 250)


def scenery(thumbnail):
    places = buoy_items([("bank.buo", "Sand bank", (-340, 350, 0)),
                         ("island.buo", "Island shoal", (130, 180, 0))])
    places += start_lines(*START)
    places += object_items([("lighthouse.wrl", "Lighthouse", LIGHTHOUSE, 0)])
    return scenery_text(
        "GullIsland", GUID, VERSION,
        [("DescEnglish", "Gull Island"), ("DescDutch", "Meeuweneiland"), ("DescGerman", "Möweninsel"),
         ("DescFrench", "Île aux Mouettes")],
        GRID, GRID.ranges(), "%.7f %.7f 0s" % CENTRE, chart_calibration(GRID, CENTRE, CHART_SIZE),
        "(-20s False 0.45s 0.42s 0.3s 1s) (-1s False 0.84s 0.78s 0.59s 1s)"
        " (1.5s False 0.84s 0.78s 0.59s 1s) (3s False 0.27s 0.47s 0.2s 1s) (14s False 0.3s 0.42s 0.22s 1s)"
        " (20s False 0.47s 0.46s 0.43s 1s)",
        "(-10s False 0.84s 0.92s 0.98s 1s) (-5s False 0.75s 0.87s 0.95s 1s)"
        " (0s False 0.91s 0.84s 0.63s 1s) (3s False 0.75s 0.8s 0.59s 1s)",
        (0.035, 2025, 0.0025), thumbnail, places)


LIGHTHOUSE_WRL = """#VRML V2.0 utf8
# A white tower of 12 m on a grey base, with a red lantern house. VRML's
# y axis is up.
Transform {
  children [
    Transform {
      translation 0 1 0
      children Shape {
        appearance Appearance { material Material { diffuseColor 0.5 0.5 0.5 } }
        geometry Box { size 5 2 5 }
      }
    }
    Transform {
      translation 0 8 0
      children Shape {
        appearance Appearance { material Material { diffuseColor 0.95 0.95 0.92 } }
        geometry Box { size 2.5 12 2.5 }
      }
    }
    Transform {
      translation 0 15 0
      children Shape {
        appearance Appearance { material Material { diffuseColor 0.8 0.1 0.1 emissiveColor 0.3 0.05 0.05 } }
        geometry Box { size 3 2 3 }
      }
    }
  ]
}
"""


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "sceneries", "GullIsland")
    files = [("%08X.spc" % i, GRID.patch_bytes(i // GRID.cols, i % GRID.cols, colour565, GRID.tile_size / 2))
             for i in range(GRID.rows * GRID.cols)]
    thumbnail = bmp(64, 64, lambda x, y: chart_pixel(x * 4 + 2, y * 4 + 2))
    files += [
        ("chart.bmp", bmp(CHART_SIZE, CHART_SIZE, chart_pixel)),
        ("textures/terrain.bmp",
         bmp(32, 32, lambda x, y: (150 + 12 * ((x * 7 + y * 3) % 5), 140 + 6 * ((x + 2 * y) % 4), 110))),
        ("textures/water.bmp", bmp(32, 32, lambda x, y: (36, 78 + 4 * ((x + y) % 3), 120 + 6 * ((x * 3 + y) % 4)))),
        ("scenery.scn", scenery(thumbnail).encode("cp1252")),
        ("objects/lighthouse.wrl", LIGHTHOUSE_WRL.encode("ascii")),
    ]
    marks = (("bank.buo", "{C4E2A817-3B5F-4D96-8A1E-7F2C90B4D6E1}", "Sand bank", (0.1, 0.6, 0.15), "cone"),
             ("island.buo", "{C4E2A817-3B5F-4D96-8A1E-7F2C90B4D6E2}", "Island shoal", (0.85, 0.1, 0.1), "sphere"))
    for name, guid, text, colour, mark in marks:
        files.append(("buoys/" + name, buoy_file(guid, [("English", text)], colour, colour, mark).encode("cp1252")))
    write_files(out, files)


if __name__ == "__main__":
    main()
