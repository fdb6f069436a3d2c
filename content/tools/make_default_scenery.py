#!/usr/bin/env python3
"""Writes the default scenery "Gull Island": a square of open water,
1.6 km on each side, with a coast along its western edge, a wooded island
with a lighthouse in the north-east and a sand bank in the south, two
marker buoys and a chart.

Usage: make_default_scenery.py [OUTPUT_FOLDER]
(default: content/sceneries/GullIsland next to this script's folder).
Deterministic. Uses the patch, bitmap and binary-data writers of
make_scenery_fixture.py.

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
import struct
import sys

sys.dont_write_bytecode = True  # the sibling modules below leave no cache in the tree

from make_scenery_fixture import bmp, code, hex_block, leaf
from make_buoys import buoy_file

GUID = "{A7C3E915-4B2D-4E8F-B061-3D9F52C8E7A4}"
# The height maps are cached by GUID and version: a change of the terrain
# needs a new version, or users keep the old maps.
VERSION = 1
TILES = 16
TILE_SIZE = 25.0
COLS = ROWS = 4
HALF = COLS * TILES * TILE_SIZE / 2
ISLAND = (330.0, 280.0)
BANK = (-480.0, 350.0)
START = (-150.0, -200.0, 0.785)
LIGHTHOUSE = (330.0, 280.0, 20.0)
# Geographic centre of the scene (radians): open sea off a made-up coast.
CENTRE_LAT, CENTRE_LON = 0.9512, 0.1871


def shore_y(x):
    return -600.0 + 60.0 * math.sin(x / 180.0)


def terrain(x, y):
    sea = -14.0 + max(0.0, shore_y(x) - y) * 0.09
    island = 20.0 - 20.0 * (math.hypot(x - ISLAND[0], y - ISLAND[1]) / 160.0) ** 2
    bank = -1.2 - 12.8 * (math.hypot(x - BANK[0], y - BANK[1]) / 200.0) ** 2
    return max(sea, island, bank)


def node_xy(R, C):
    return -HALF + R * TILE_SIZE, -HALF + C * TILE_SIZE


def node_height(R, C):
    return terrain(*node_xy(R, C))


def normal_byte(R, C):
    """The node's surface normal in the patch file's 8-bit form."""
    x, y = node_xy(R, C)
    e = TILE_SIZE / 2
    nx = -(terrain(x + e, y) - terrain(x - e, y)) / (2 * e)
    ny = -(terrain(x, y + e) - terrain(x, y - e)) / (2 * e)
    s = 7 / math.sqrt(nx * nx + ny * ny + 1)
    x4 = max(0, min(14, int(round(nx * s + 7))))
    y4 = max(0, min(14, int(round(ny * s + 7))))
    return x4 + 16 * y4


def colour565(h):
    """Sea bed sand, beach, grass and rock by height (m)."""
    if h < -2:
        r, g, b = 150, 140, 100
    elif h < 1.5:
        r, g, b = 214, 198, 150
    elif h < 14:
        r, g, b = 70, 120, 50
    else:
        r, g, b = 120, 118, 110
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def patch_bytes(row, col):
    """A "PATCH200" file with full trees, colours and normals."""
    n = TILES

    def record(r, c):
        R, C = row * n + r, col * n + c
        h = node_height(R, C)
        return colour565(h), code(h) | (normal_byte(R, C) << 24)

    out = bytearray(b"PATCH200")
    for r, c in ((0, 0), (0, n), (n, 0), (n, n)):
        colour, word = record(r, c)
        out += struct.pack("<HHI", colour, 0, word)
    nodes = bytearray()
    count = 0

    def tree(a, b, cc):
        nonlocal count
        m = ((a[0] + b[0]) // 2, (a[1] + b[1]) // 2)
        left, right = (cc, a, m), (b, cc, m)
        has_l = not leaf(left[0], left[1])
        has_r = not leaf(right[0], right[1])
        colour, word = record(*m)
        nodes.extend(struct.pack("<II", colour, word))
        nodes.append((1 if has_l else 0) | (2 if has_r else 0))
        count += 1
        if has_l:
            tree(*left)
        if has_r:
            tree(*right)

    tree((0, n), (n, 0), (0, 0))
    tree((n, 0), (0, n), (n, n))
    out += struct.pack("<II", 0, count) + nodes
    return bytes(out)


def patch_range(row, col):
    values = [node_height(row * TILES + r, col * TILES + c) for r in range(TILES + 1) for c in range(TILES + 1)]
    return min(values), max(values)


CHART_SIZE = 256


def chart_pixel(px, py):
    """The chart: north up, pixel (0, 0) at the north-west corner; depth
    contours at 5 and 10 m."""
    x = HALF - (py + 0.5) * 2 * HALF / CHART_SIZE
    y = -HALF + (px + 0.5) * 2 * HALF / CHART_SIZE
    h = terrain(x, y)
    if h >= 0:
        return (232, 214, 160) if h < 3 else (190, 205, 150)
    if h > -5:
        return (170, 210, 235)
    if h > -10:
        return (190, 222, 242)
    return (214, 234, 250)


def geo_of(x, y):
    """Latitude and longitude (rad) of a scene point on the WGS84
    ellipsoid near the centre: the meridian radius M and the prime-vertical
    radius N at the centre's latitude turn metres into radians."""
    a, f = 6378137.0, 1 / 298.257223563
    e2 = f * (2 - f)
    s = math.sin(CENTRE_LAT)
    m = a * (1 - e2) / (1 - e2 * s * s) ** 1.5
    n = a / math.sqrt(1 - e2 * s * s)
    return CENTRE_LAT + x / m, CENTRE_LON + y / (n * math.cos(CENTRE_LAT))


def scenery_text(thumbnail):
    ranges = [patch_range(i // COLS, i % COLS) for i in range(ROWS * COLS)]
    mins = " ".join("%.3fs" % lo for lo, _ in ranges)
    maxs = " ".join("%.3fs" % hi for _, hi in ranges)
    blob = struct.pack("<I", len(thumbnail)) + thumbnail
    north_west = geo_of(HALF, -HALF)
    south_east = geo_of(-HALF, HALF)
    lines = [
        "KORVAAL RTTIFile001A",
        "object TRTTIFileHeader",
        "  Header = 'Korvaal Scenery 2.00'",
        "  GUIDStr = '%s'" % GUID,
        "  Version = %d" % VERSION,
        "  DescEnglish = 'Gull Island'",
        "  DescDutch = 'Meeuweneiland'",
        "  DescGerman = 'Möweninsel'",
        "  DescFrench = 'Île aux Mouettes'",
        "end",
        "object GullIsland: TScenery",
        "  PatchColCount = %d" % COLS,
        "  PatchRowCount = %d" % ROWS,
        "  Alpha = 255",
        "  AirPressure = 101325",
        "  DEMRef.DatumName = 'WGS 1984'",
        "  DEMRef.SceneCenterGeo = (%.7f %.7f 0s)" % (CENTRE_LAT, CENTRE_LON),
        "  ChartCalibration.Ref.DatumName = 'WGS 1984'",
        "  ChartCalibration.InitParams = (0 0 %d %d 0 0 0 0 %d %d %.9f %.9f %.9f %.9f)"
        % (CHART_SIZE, CHART_SIZE, CHART_SIZE, CHART_SIZE, north_west[0], north_west[1], south_east[0],
           south_east[1]),
        "  ChartFile = 'chart.bmp'",
        "  HeightColors.Items = ((-20s False 0.45s 0.42s 0.3s 1s) (-1s False 0.84s 0.78s 0.59s 1s)"
        " (1.5s False 0.84s 0.78s 0.59s 1s) (3s False 0.27s 0.47s 0.2s 1s) (14s False 0.3s 0.42s 0.22s 1s)"
        " (20s False 0.47s 0.46s 0.43s 1s))",
        "  HeightColorsChart.Items = ((-10s False 0.84s 0.92s 0.98s 1s) (-5s False 0.75s 0.87s 0.95s 1s)"
        " (0s False 0.91s 0.84s 0.63s 1s) (3s False 0.75s 0.8s 0.59s 1s))",
        "  MgnVariation = 0.035",
        "  MgnRefYear = 2025",
        "  MgnAnnualDrift = 0.0025",
        "  TextureFile = 'terrain.bmp'",
        "  TextureSize = 50",
        "  Thumbnail.Data = {",
        hex_block(blob) + "}",
        "  TilesPerPatch = %d" % TILES,
        "  TileSize = %g" % TILE_SIZE,
        "  TimeZone = tzCEST",
        "  WaterLevel = 0",
        "  WaterTextureFile = 'water.bmp'",
        "  WaterTextureSize = 20",
        "  WaterTextureAlpha = 96",
        "  Buoys = <",
        "    item",
        "      FileName = 'bank.buo'",
        "      Description = 'Sand bank'",
        "      Position = (-340s 350s 0s)",
        "    end",
        "    item",
        "      FileName = 'island.buo'",
        "      Description = 'Island shoal'",
        "      Position = (130s 180s 0s)",
        "    end>",
        "  DefaultBoatPos = (%gs %gs)" % START[:2],
        "  DefaultBoatRz = %gs" % START[2],
        "  Objects = <",
        "    item",
        "      FileName = 'lighthouse.wrl'",
        "      Description = 'Lighthouse'",
        "      Collision = False",
        "      Position = (%gs %gs %gs)" % LIGHTHOUSE,
        "      Rz = 0s",
        "    end>",
        "  PatchMaxList = (%d (%s))" % (ROWS * COLS, maxs),
        "  PatchMinList = (%d (%s))" % (ROWS * COLS, mins),
        "end",
        "",
    ]
    return "\r\n".join(lines)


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
    for sub in ("", "textures", "objects", "buoys"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    for index in range(ROWS * COLS):
        with open(os.path.join(out, "%08X.spc" % index), "wb") as f:
            f.write(patch_bytes(index // COLS, index % COLS))
    with open(os.path.join(out, "chart.bmp"), "wb") as f:
        f.write(bmp(CHART_SIZE, CHART_SIZE, chart_pixel))
    with open(os.path.join(out, "textures", "terrain.bmp"), "wb") as f:
        f.write(bmp(32, 32, lambda x, y: (150 + 12 * ((x * 7 + y * 3) % 5), 140 + 6 * ((x + 2 * y) % 4), 110)))
    with open(os.path.join(out, "textures", "water.bmp"), "wb") as f:
        f.write(bmp(32, 32, lambda x, y: (36, 78 + 4 * ((x + y) % 3), 120 + 6 * ((x * 3 + y) % 4))))
    thumbnail = bmp(64, 64, lambda x, y: chart_pixel(x * 4 + 2, y * 4 + 2))
    with open(os.path.join(out, "scenery.scn"), "wb") as f:
        f.write(scenery_text(thumbnail).encode("cp1252"))
    marks = (("bank.buo", "{C4E2A817-3B5F-4D96-8A1E-7F2C90B4D6E1}", "Sand bank", (0.1, 0.6, 0.15), "cone"),
             ("island.buo", "{C4E2A817-3B5F-4D96-8A1E-7F2C90B4D6E2}", "Island shoal", (0.85, 0.1, 0.1), "sphere"))
    for name, guid, text, colour, mark in marks:
        with open(os.path.join(out, "buoys", name), "wb") as f:
            f.write(buoy_file(guid, [("English", text)], colour, colour, mark).encode("cp1252"))
    with open(os.path.join(out, "objects", "lighthouse.wrl"), "w", newline="\n") as f:
        f.write(LIGHTHOUSE_WRL)


if __name__ == "__main__":
    main()
