"""What every scenery script writes alike: patch files, the scenery file's
text, the chart's geographic corners and the small binary helpers behind
them. Standard library only; every function is deterministic."""

import math
import os
import struct


def code(h):
    """A height (m) in the newer patch format's 24-bit form: 1/512 m steps
    around 2^23."""
    h = max(-16384.0, min(16383.0, h))
    return (int(round(h * 512.0)) + 8388608) & 0xFFFFFF


def leaf(a, b):
    """Whether the triangle edge from grid node a to b is one tile long, so
    that the tree ends there."""
    return abs(a[0] - b[0]) < 2 and abs(a[1] - b[1]) < 2


def bmp(width, height_px, pixel):
    """A 24-bit BMP file; pixel(x, y) gives (r, g, b), row 0 at the top."""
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


def hex_block(data, indent="    "):
    lines = []
    for i in range(0, len(data), 32):
        lines.append(indent + data[i:i + 32].hex().upper())
    return "\r\n".join(lines)


def patch_file(n, corner, node, magic=b"PATCH200", max_depth=math.inf):
    """One patch of n tiles a side: the four corners, then the two triangle
    trees in depth-first order, each node followed by its child flags.
    corner(r, c) and node(r, c) give a patch node's record bytes; trees are
    cut max_depth levels below their roots (the loader fills the rest by
    averaging)."""
    out = bytearray(magic)
    for r, c in ((0, 0), (0, n), (n, 0), (n, n)):
        out += corner(r, c)
    nodes = bytearray()
    count = 0

    def tree(a, b, cc, depth):
        nonlocal count
        m = ((a[0] + b[0]) // 2, (a[1] + b[1]) // 2)
        left, right = (cc, a, m), (b, cc, m)
        has_l = depth < max_depth and not leaf(left[0], left[1])
        has_r = depth < max_depth and not leaf(right[0], right[1])
        nodes.extend(node(*m))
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


class Grid:
    """The terrain's grid: cols x rows patches of `tiles` tiles of
    `tile_size` metres, centred on the scene origin (R along x, north; C
    along y, east). terrain(x, y) gives the height in metres."""

    def __init__(self, tiles, tile_size, cols, rows, terrain):
        self.tiles, self.tile_size, self.cols, self.rows = tiles, tile_size, cols, rows
        self.terrain = terrain
        self.half = cols * tiles * tile_size / 2

    def node_xy(self, R, C):
        return -self.half + R * self.tile_size, -self.half + C * self.tile_size

    def node_height(self, R, C):
        return self.terrain(*self.node_xy(R, C))

    def normal_byte(self, R, C, step):
        """The node's surface normal in the patch file's 8-bit form, from
        central differences `step` metres either side."""
        x, y = self.node_xy(R, C)
        t = self.terrain
        nx = -(t(x + step, y) - t(x - step, y)) / (2 * step)
        ny = -(t(x, y + step) - t(x, y - step)) / (2 * step)
        s = 7 / math.sqrt(nx * nx + ny * ny + 1)
        x4 = max(0, min(14, int(round(nx * s + 7))))
        y4 = max(0, min(14, int(round(ny * s + 7))))
        return x4 + 16 * y4

    def patch_range(self, row, col):
        n = self.tiles
        values = [self.node_height(row * n + r, col * n + c) for r in range(n + 1) for c in range(n + 1)]
        return min(values), max(values)

    def ranges(self):
        return [self.patch_range(i // self.cols, i % self.cols) for i in range(self.rows * self.cols)]

    def patch_bytes(self, row, col, colour565, normal_step, cut_flat=False):
        """A "PATCH200" file with colours and normals; colour565(h) gives a
        node's colour by height. With cut_flat, a patch whose nodes all
        have one height keeps only its tree roots."""
        n = self.tiles
        low, high = self.patch_range(row, col)
        max_depth = 0 if cut_flat and low == high else math.inf

        def record(r, c):
            R, C = row * n + r, col * n + c
            h = self.node_height(R, C)
            return colour565(h), code(h) | (self.normal_byte(R, C, normal_step) << 24)

        def corner(r, c):
            colour, word = record(r, c)
            return struct.pack("<HHI", colour, 0, word)

        return patch_file(n, corner, lambda r, c: struct.pack("<II", *record(r, c)), max_depth=max_depth)

    def chart_xy(self, px, py, size):
        """The scene point under the centre of chart pixel (px, py): north
        up, pixel (0, 0) at the north-west corner, the chart covering the
        whole grid."""
        return (self.half - (py + 0.5) * 2 * self.half / size,
                -self.half + (px + 0.5) * 2 * self.half / size)


def rgb565(r, g, b):
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def geo_of(centre, x, y):
    """Latitude and longitude (rad) of a scene point on the WGS84 ellipsoid
    near the centre (lat, lon in rad): the meridian radius M and the
    prime-vertical radius N at the centre's latitude turn metres into
    radians."""
    lat, lon = centre
    a, f = 6378137.0, 1 / 298.257223563
    e2 = f * (2 - f)
    s = math.sin(lat)
    m = a * (1 - e2) / (1 - e2 * s * s) ** 1.5
    n = a / math.sqrt(1 - e2 * s * s)
    return lat + x / m, lon + y / (n * math.cos(lat))


def chart_calibration(grid, centre, size):
    """The InitParams of a chart of size x size pixels covering the grid."""
    north_west = geo_of(centre, grid.half, -grid.half)
    south_east = geo_of(centre, -grid.half, grid.half)
    return "0 0 %d %d 0 0 0 0 %d %d %.9f %.9f %.9f %.9f" % (size, size, size, size, north_west[0], north_west[1],
                                                            south_east[0], south_east[1])


def item_lines(key, items):
    """A collection property: items are lists of "Name = value" lines."""
    if not items:
        return []
    lines = ["  %s = <" % key]
    for i, fields in enumerate(items):
        lines += ["    item"] + ["      " + f for f in fields]
        lines.append("    end" + (">" if i == len(items) - 1 else ""))
    return lines


def buoy_items(buoys):
    """(file name, description, (x, y, z)) of each buoy."""
    return item_lines("Buoys", [["FileName = '%s'" % name, "Description = '%s'" % text,
                                 "Position = (%gs %gs %gs)" % position] for name, text, position in buoys])


def object_items(objects):
    """(file name, description, (x, y, z), heading in rad) of each object."""
    return item_lines("Objects", [["FileName = '%s'" % name, "Description = '%s'" % text, "Collision = False",
                                   "Position = (%gs %gs %gs)" % position, "Rz = %.17gs" % rz]
                                  for name, text, position, rz in objects])


def scenery_text(object_name, guid, version, descriptions, grid, ranges, centre_text, calibration,
                 height_colours, chart_colours, magnetic, thumbnail, places):
    """The scenery file. descriptions are (key, text) pairs of the header;
    ranges the patches' (min, max) heights; magnetic (variation, reference
    year, annual drift); places the lines of buoys, default start and
    objects."""
    mins = " ".join("%.3fs" % lo for lo, _ in ranges)
    maxs = " ".join("%.3fs" % hi for _, hi in ranges)
    blob = struct.pack("<I", len(thumbnail)) + thumbnail
    count = grid.rows * grid.cols
    lines = [
        "KORVAAL RTTIFile001A",
        "object TRTTIFileHeader",
        "  Header = 'Korvaal Scenery 2.00'",
        "  GUIDStr = '%s'" % guid,
        "  Version = %d" % version,
    ] + ["  %s = '%s'" % d for d in descriptions] + [
        "end",
        "object %s: TScenery" % object_name,
        "  PatchColCount = %d" % grid.cols,
        "  PatchRowCount = %d" % grid.rows,
        "  Alpha = 255",
        "  AirPressure = 101325",
        "  DEMRef.DatumName = 'WGS 1984'",
        "  DEMRef.SceneCenterGeo = (%s)" % centre_text,
        "  ChartCalibration.Ref.DatumName = 'WGS 1984'",
        "  ChartCalibration.InitParams = (%s)" % calibration,
        "  ChartFile = 'chart.bmp'",
        "  HeightColors.Items = (%s)" % height_colours,
        "  HeightColorsChart.Items = (%s)" % chart_colours,
        "  MgnVariation = %s" % magnetic[0],
        "  MgnRefYear = %s" % magnetic[1],
        "  MgnAnnualDrift = %s" % magnetic[2],
        "  TextureFile = 'terrain.bmp'",
        "  TextureSize = 50",
        "  Thumbnail.Data = {",
        hex_block(blob) + "}",
        "  TilesPerPatch = %d" % grid.tiles,
        "  TileSize = %g" % grid.tile_size,
        "  TimeZone = tzCEST",
        "  WaterLevel = 0",
        "  WaterTextureFile = 'water.bmp'",
        "  WaterTextureSize = 20",
        "  WaterTextureAlpha = 96",
    ] + places + [
        "  PatchMaxList = (%d (%s))" % (count, maxs),
        "  PatchMinList = (%d (%s))" % (count, mins),
        "end",
        "",
    ]
    return "\r\n".join(lines)


def start_lines(x, y, rz):
    return ["  DefaultBoatPos = (%gs %gs)" % (x, y), "  DefaultBoatRz = %gs" % rz]


def write_files(out, files):
    """Writes (relative path, bytes) pairs below out, making the folders."""
    for path, data in files:
        full = os.path.join(out, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
