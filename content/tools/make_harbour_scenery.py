#!/usr/bin/env python3
"""Writes the harbour scenery "Harbour": open water south of a straight
coast, a pier with a berth in the north-east, four ships that the
simulator sails along their scripts (two container ships and two patrol
boats, found by their descriptions) and a chart.

Usage: make_harbour_scenery.py [OUTPUT_FOLDER]
(default: content/sceneries/Harbour next to this script's folder).
Deterministic. Uses the patch, scenery-file and bitmap writers of
scenery_writer.py.

Terrain: 10 x 10 patches of 16 tiles of 50 m, so 161 x 161 grid nodes
from x, y = -4000 m to +4000 m (x north, y east, the scene origin at the
centre). The sea bed lies 15 m deep; the land is a flat quay 4 m high:
  the coast    x >= 950 (land north of it)
  the pier     625 <= x, 3000 <= y <= 3600, and its root 625 <= x,
               3600 <= y <= 3700, enclosing a basin between pier and coast.
A patch whose nodes all have one height is written with its trees cut at
the roots (the loader fills the rest by averaging), so the open sea costs
little.

The ships' starts (objects' translations; the patrol boats are put on
their fixed starting points by the simulator, and stand there in the file
too):
  container_ship_01  (-2000, -3000), heading east along the coast
  container_ship_02  (570, 3300), at the berth south of the pier, bow west
  patrol_01          (-200, 3324), circling off the harbour
  patrol_02          (-980, 3454)
The script checks that every track of the ships' scripts (the first
container ship's for 2000 s) runs over water at least 3 m deep.
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # the sibling modules below leave no cache in the tree

from scenery_writer import Grid, bmp, chart_calibration, object_items, rgb565, scenery_text, start_lines, write_files

GUID = "{6E41D8A2-7C35-4B19-A0F6-92D3B8E15C47}"
# The height maps are cached by GUID and version: a change of the terrain
# needs a new version, or users keep the old maps.
VERSION = 1
SEA_BED = -15.0
QUAY = 4.0
START = (180.0, 3420.0, -0.2)
# Geographic centre of the scene (radians): a made-up coast.
CENTRE = (0.9425, 0.0785)

SHIPS = [
    # file, description, (x, y, z), initial heading (rad)
    ("container_ship.wrl", "container_ship_01", (-2000.0, -3000.0, 0.0), math.pi / 2),
    ("container_ship.wrl", "container_ship_02", (570.0, 3300.0, 0.0), -1.6580627893946132),
    ("patrol_boat.wrl", "patrol_01", (-200.0, 3324.0, 0.0), math.pi / 4),
    ("patrol_boat.wrl", "patrol_02", (-980.0, 3454.0, 0.0), -0.26179938779914946),
]


def terrain(x, y):
    on_land = x >= 950 or (x >= 625 and 3000 <= y <= 3600) or (x >= 625 and 3600 <= y <= 3700)
    return QUAY if on_land else SEA_BED


GRID = Grid(tiles=16, tile_size=50.0, cols=10, rows=10, terrain=terrain)
HALF = GRID.half


def colour565(h):
    """Sea bed sand and the quay's concrete by height (m)."""
    return rgb565(150, 140, 100) if h < 0 else rgb565(150, 150, 146)


# ---- the ships' scripts, to check that they run over water

CONTAINER_SHIP_2_TURNS = [(-0.004, 125), (-0.002, 200), (-0.0065, 310), (-0.003, 340), (0, 500), (0, math.inf)]
PATROL_BOAT_2_TURNS = [(-0.04, 76), (0.001, 200), (0, math.inf)]


def speed(slot, t):
    if slot == 0:
        return 5 * t / 120 if t < 120 else 5
    if slot == 1:
        return 5 if t < 500 else (5 * (1 - (t - 500) / 120) if t < 620 else 0)
    if slot == 2:
        return 10
    return 2 if t < 200 else (2 * (1 - (t - 200) / 30) if t < 230 else 0)


def track(slot, seconds, step=0.5):
    _, _, (x, y, _), heading = SHIPS[slot]
    turns = {1: CONTAINER_SHIP_2_TURNS, 3: PATROL_BOAT_2_TURNS}.get(slot)
    state, t = 1, 0.0
    while t <= seconds:
        v = speed(slot, t)
        turn = 0.07 * step if slot == 2 else 0.0
        if turns:
            rate, ends = turns[min(state, len(turns)) - 1]
            turn = rate * step
            state += t >= ends
        heading += turn
        x += v * step * math.cos(heading)
        y += v * step * math.sin(heading)
        yield x, y
        t += step


def check_tracks():
    """Every point of every track lies in a grid cell whose corners are all
    at least 3 m deep (off the grid is the open sea)."""
    for slot, seconds in ((0, 2000), (1, 700), (2, 200), (3, 300)):
        for x, y in track(slot, seconds):
            if not (-HALF <= x < HALF and -HALF <= y < HALF):
                continue
            R, C = int((x + HALF) // GRID.tile_size), int((y + HALF) // GRID.tile_size)
            corners = [GRID.node_height(R + a, C + b) for a in (0, 1) for b in (0, 1)]
            if max(corners) > -3:
                sys.exit("make_harbour_scenery.py: %s runs aground at (%.0f, %.0f)" % (SHIPS[slot][1], x, y))


CHART_SIZE = 256


def chart_pixel(px, py):
    return (200, 200, 190) if terrain(*GRID.chart_xy(px, py, CHART_SIZE)) >= 0 else (214, 234, 250)


def scenery(thumbnail):
    places = start_lines(*START) + object_items([(name, text, position, heading)
                                                 for name, text, position, heading in SHIPS])
    return scenery_text(
        "Harbour", GUID, VERSION,
        [("DescEnglish", "Harbour"), ("DescDutch", "Haven"), ("DescGerman", "Hafen"), ("DescFrench", "Port")],
        GRID, GRID.ranges(), "%.7f %.7f 0s" % CENTRE, chart_calibration(GRID, CENTRE, CHART_SIZE),
        "(-20s False 0.45s 0.42s 0.3s 1s) (-1s False 0.59s 0.55s 0.39s 1s)"
        " (1s False 0.59s 0.59s 0.57s 1s) (5s False 0.59s 0.59s 0.57s 1s)",
        "(-10s False 0.84s 0.92s 0.98s 1s) (0s False 0.78s 0.78s 0.75s 1s)",
        (0.02, 2025, 0.002), thumbnail, places)


def box(size, centre, colour):
    """A VRML box shape: size and centre in VRML's axes (x forward, y up,
    z to port's opposite side), colour as RGB."""
    return """    Transform {
      translation %g %g %g
      children Shape {
        appearance Appearance { material Material { diffuseColor %g %g %g } }
        geometry Box { size %g %g %g }
      }
    }""" % (centre + colour + size)


def model(comment, boxes):
    return "#VRML V2.0 utf8\n# %s\nTransform {\n  children [\n%s\n  ]\n}\n" % (comment, "\n".join(boxes))


def container_ship():
    """180 m long, 28 m beam, 12 m hull of which 7 m below the water; the
    bridge aft and rows of containers forward. The bow points along +x."""
    boxes = [box((180, 12, 28), (0, -1, 0), (0.15, 0.2, 0.35)),
             box((14, 16, 24), (-76, 13, 0), (0.92, 0.92, 0.9))]
    colours = [(0.75, 0.2, 0.15), (0.2, 0.45, 0.7), (0.85, 0.6, 0.1), (0.3, 0.6, 0.3)]
    for i in range(6):
        boxes.append(box((20, 8, 24), (-52 + 24 * i, 9, 0), colours[i % 4]))
    return model("A container ship. VRML's y axis is up, x is forward.", boxes)


def patrol_boat():
    """24 m long, 6 m beam, a wheelhouse amidships. The bow points along +x."""
    boxes = [box((24, 3, 6), (0, 0.3, 0), (0.25, 0.27, 0.3)),
             box((7, 3, 4.5), (-1, 3.3, 0), (0.9, 0.9, 0.88)),
             box((1, 3, 1), (-1, 6.3, 0), (0.2, 0.2, 0.2))]
    return model("A patrol boat. VRML's y axis is up, x is forward.", boxes)


def main():
    check_tracks()
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "sceneries", "Harbour")
    files = [("%08X.spc" % i, GRID.patch_bytes(i // GRID.cols, i % GRID.cols, colour565, GRID.tile_size, True))
             for i in range(GRID.rows * GRID.cols)]
    thumbnail = bmp(64, 64, lambda x, y: chart_pixel(x * 4 + 2, y * 4 + 2))
    files += [
        ("chart.bmp", bmp(CHART_SIZE, CHART_SIZE, chart_pixel)),
        ("textures/terrain.bmp",
         bmp(32, 32, lambda x, y: (140 + 10 * ((x * 5 + y * 3) % 4), 140 + 6 * ((x + 2 * y) % 4), 132))),
        ("textures/water.bmp", bmp(32, 32, lambda x, y: (34, 72 + 4 * ((x + y) % 3), 112 + 6 * ((x * 3 + y) % 4)))),
        ("scenery.scn", scenery(thumbnail).encode("cp1252")),
        ("objects/container_ship.wrl", container_ship().encode("ascii")),
        ("objects/patrol_boat.wrl", patrol_boat().encode("ascii")),
    ]
    write_files(out, files)


if __name__ == "__main__":
    main()
