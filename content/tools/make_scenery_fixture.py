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

import math
import os
import struct
import sys

TILES = 8
TILE_SIZE = 25.0
COLS = ROWS = 2
GUID = "{5D1C7A3E-2B94-4F60-8E1D-93A6C0B47F21}"
VERSION = 1


def height(R, C):
    return 12.0 - 0.35 * ((R - 8) ** 2 + (C - 8) ** 2)


def code(h):
    h = max(-16384.0, min(16383.0, h))
    return (int(round(h * 512.0)) + 8388608) & 0xFFFFFF


def leaf(a, b):
    return abs(a[0] - b[0]) < 2 and abs(a[1] - b[1]) < 2


def patch_bytes(row, col, old, max_depth, height_at=None, tiles=None):
    """One patch file. height_at(R, C) gives the height of whole-grid node
    (R, C) (this fixture's island when None); tiles is the tiles per patch
    side (TILES when None)."""
    n = tiles or TILES
    height_at = height_at or height
    h = lambda r, c: height_at(row * n + r, col * n + c)
    out = bytearray(b"PATCH100" if old else b"PATCH200")
    for r, c in ((0, 0), (0, n), (n, 0), (n, n)):
        if old:
            out += struct.pack("<4f", h(r, c), 0.0, 0.0, 1.0)
            out += bytes((8, 40, 20, 0))  # blue, green, red (5-6-5 ranges), unused
        else:
            out += struct.pack("<HHI", 0x4D22, 0, code(h(r, c)) | (0x77 << 24))
    nodes = bytearray()
    count = 0

    def tree(a, b, cc, depth):
        nonlocal count
        m = ((a[0] + b[0]) // 2, (a[1] + b[1]) // 2)
        left, right = (cc, a, m), (b, cc, m)
        has_l = depth < max_depth and not leaf(left[0], left[1])
        has_r = depth < max_depth and not leaf(right[0], right[1])
        if old:
            nodes.extend(struct.pack("<fHH", h(*m), 15 | (15 << 5), 0x4D22))
        else:
            nodes.extend(struct.pack("<II", 0x4D22, code(h(*m)) | (0x77 << 24)))
        nodes.append((1 if has_l else 0) | (2 if has_r else 0))
        count += 1
        if has_l:
            tree(*left, depth + 1)
        if has_r:
            tree(*right, depth + 1)

    tree((0, n), (n, 0), (0, 0), 0)
    tree((n, 0), (0, n), (n, n), 0)
    out += struct.pack("<II", 0, count) + nodes
    return bytes(out)


def bmp(width, height_px, pixel):
    row = bytearray()
    rows = []
    pad = (4 - (width * 3) % 4) % 4
    for y in range(height_px - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        rows.append(bytes(row) + b"\0" * pad)
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height_px, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + data


def chart_pixel(x, y):
    # y runs south from the top row; the chart covers the whole grid.
    R = (63 - y) / 63 * 16
    C = x / 63 * 16
    return (230, 210, 150) if height(R, C) >= 0 else (150, 190, 230)


def hex_block(data, indent="    "):
    lines = []
    for i in range(0, len(data), 32):
        lines.append(indent + data[i:i + 32].hex().upper())
    return "\r\n".join(lines)


def patch_range(row, col):
    values = [height(row * TILES + r, col * TILES + c) for r in range(TILES + 1) for c in range(TILES + 1)]
    return min(values), max(values)


def scenery_text(thumbnail):
    ranges = [patch_range(i // COLS, i % COLS) for i in range(ROWS * COLS)]
    mins = " ".join("%.3fs" % lo for lo, _ in ranges)
    maxs = " ".join("%.3fs" % hi for _, hi in ranges)
    blob = struct.pack("<I", len(thumbnail)) + thumbnail
    lines = [
        "KORVAAL RTTIFile001A",
        "object TRTTIFileHeader",
        "  Header = 'Korvaal Scenery 2.00'",
        "  GUIDStr = '%s'" % GUID,
        "  Version = %d" % VERSION,
        "  DescEnglish = 'Test bay'",
        "  DescDutch = 'Testbaai'",
        "end",
        "object Scenery1: TScenery",
        "  PatchColCount = %d" % COLS,
        "  PatchRowCount = %d" % ROWS,
        "  Alpha = 255",
        "  AirPressure = 101325",
        "  DEMRef.DatumName = 'WGS 1984'",
        "  DEMRef.SceneCenterGeo = (0.9 0.08 0s)",
        "  ChartCalibration.Ref.DatumName = 'WGS 1984'",
        "  ChartCalibration.InitParams = (0 0 64 64 0 0 0 0 64 64 0.9000314 0.07995 0.8999686 0.08005)",
        "  ChartFile = 'chart.bmp'",
        "  HeightColors.Items = ((-40s False 0s 0.2s 0.6s 1s) (0s False 0.9s 0.85s 0.6s 1s)"
        " (10s False 0.2s 0.6s 0.2s 1s))",
        "  HeightColorsChart.Items = ((-5s False 0.6s 0.75s 0.9s 1s) (0s False 0.9s 0.85s 0.6s 1s))",
        "  MgnVariation = -0.02",
        "  MgnRefYear = 2006",
        "  MgnAnnualDrift = 0.002",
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
        "      FileName = 'north.buo'",
        "      Description = 'North cardinal'",
        "      Position = (150s 0s 0s)",
        "    end",
        "    item",
        "      FileName = 'port.buo'",
        "      Description = 'Port hand'",
        "      Position = (-120s 60s 0s)",
        "    end>",
        "  DefaultBoatPos = (-160s -160s)",
        "  DefaultBoatRz = 0.785s",
        "  Objects = <",
        "    item",
        "      FileName = 'beacon.wrl'",
        "      Description = 'Beacon'",
        "      Collision = False",
        "      Position = (0s 0s 12s)",
        "      Rz = 0s",
        "    end>",
        "  PatchMaxList = (%d (%s))" % (ROWS * COLS, maxs),
        "  PatchMinList = (%d (%s))" % (ROWS * COLS, mins),
        "end",
        "",
    ]
    return "\r\n".join(lines)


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
            f.write(patch_bytes(index // COLS, index % COLS, old, depth))
    with open(os.path.join(out, "chart.bmp"), "wb") as f:
        f.write(bmp(64, 64, chart_pixel))
    with open(os.path.join(out, "textures", "terrain.bmp"), "wb") as f:
        f.write(bmp(16, 16, lambda x, y: (120 + 8 * ((x + y) % 4), 110, 80)))
    with open(os.path.join(out, "textures", "water.bmp"), "wb") as f:
        f.write(bmp(16, 16, lambda x, y: (40, 80, 140 + 4 * (x % 4))))
    thumbnail = bmp(8, 8, lambda x, y: chart_pixel(x * 8, y * 8))
    with open(os.path.join(out, "scenery.scn"), "wb") as f:
        f.write(scenery_text(thumbnail).encode("cp1252"))
    for name, guid, text in (("north.buo", "{0E7A4C55-1F2B-4D8A-9C3E-6B1D2F4A8C01}", "North cardinal"),
                             ("port.buo", "{0E7A4C55-1F2B-4D8A-9C3E-6B1D2F4A8C02}", "Port hand")):
        with open(os.path.join(out, "buoys", name), "wb") as f:
            f.write((BUOY % (guid, text)).encode("cp1252"))
    with open(os.path.join(out, "objects", "beacon.wrl"), "w", newline="\n") as f:
        f.write(BEACON)


if __name__ == "__main__":
    main()
