#!/usr/bin/env python3
"""Writes the four match-buoy kinds into resource/buoys/: "Start buoy",
"Finish Buoy", "Blue buoy" and "Yellow buoy", each a buoy file (.buo) with
its mesh inline and a 32 x 32 icon (.tga) for the chart.

Usage: make_buoys.py [CONTENT_FOLDER]
(default: the content/ folder above this script's folder). Deterministic.

A buoy is a closed body of revolution about its z axis: a ballasted float
of radius 0.35 m from 0.2 m below the waterline (z = 0) to 0.9 m above
it, then a top mark. With 80 kg the float's draft is
80 / (1011 kg/m3 * pi * 0.35^2 m2) = 0.206 m, so the buoy floats with its
origin at the water surface. Its centre of gravity lies 0.1 m below the
waterline, under the metacentre (0.053 m above it): the buoy stands
upright. The mesh is also the buoy's collision and water-pressure mesh, so
its faces wind counter-clockwise seen from outside (their cross products
point outwards, as the water pressure engine expects).
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # the sibling modules below leave no cache in the tree

from picture_writers import Canvas, tga_rle_bytes, write

SIDES = 16
MASS = 80
CG = (0, 0, -0.1)
INERTIA = (15, 15, 5)
# The sphere a hull meets: around the body (0.35 m in radius) at the
# waterline, reaching from under it to above the band.
COLLISION_SPHERE = ((0, 0, 0.25), 0.45)

# (file name, GUID, English, Dutch, German, body colour, band colour, top)
KINDS = [
    ("Start buoy", "{2B7D1E40-6A3C-4F1B-9E58-0C4A7D2E1B01}", "Start buoy", "Startboei", "Startboje",
     (1.0, 0.45, 0.05), (1.0, 1.0, 1.0), "cone"),
    ("Finish Buoy", "{2B7D1E40-6A3C-4F1B-9E58-0C4A7D2E1B02}", "Finish buoy", "Finishboei", "Zielboje",
     (0.85, 0.1, 0.1), (1.0, 1.0, 1.0), "sphere"),
    ("Blue buoy", "{2B7D1E40-6A3C-4F1B-9E58-0C4A7D2E1B03}", "Blue buoy", "Blauwe boei", "Blaue Boje",
     (0.1, 0.25, 0.85), (0.1, 0.25, 0.85), "cone"),
    ("Yellow buoy", "{2B7D1E40-6A3C-4F1B-9E58-0C4A7D2E1B04}", "Yellow buoy", "Gele boei", "Gelbe Boje",
     (0.95, 0.85, 0.1), (0.95, 0.85, 0.1), "cone"),
]


def num(v):
    """A single in the object text: fixed-point, trailing zeros dropped."""
    text = ("%.5f" % v).rstrip("0").rstrip(".")
    return ("0" if text in ("", "-0") else text) + "s"


def profile(top):
    """(radius, z) from the bottom centre to the top centre, with the
    material index of each segment that follows a point."""
    points = [((0.0, -0.2), 0), ((0.35, -0.2), 0), ((0.35, 0.35), 1), ((0.35, 0.6), 0), ((0.35, 0.9), 0),
              ((0.05, 0.9), 0), ((0.05, 1.05), 2)]
    if top == "cone":
        points += [((0.25, 1.05), 2), ((0.0, 1.45), 2)]
    else:
        for k in range(0, 7):
            a = -math.pi / 2 + math.pi * k / 6
            points.append(((0.2 * math.cos(a) if k < 6 else 0.0, 1.25 + 0.2 * math.sin(a)), 2))
    return points


def revolve(points):
    """Vertices, normals and faces (with their materials) of the closed
    surface of revolution of a profile."""
    vertices, normals, faces = [], [], []
    for i in range(len(points) - 1):
        (r0, z0), material = points[i]
        (r1, z1), _ = points[i + 1]
        if r0 == 0 and r1 == 0:
            continue
        # Outward normal of the segment in the (r, z) plane.
        dr, dz = r1 - r0, z1 - z0
        length = math.hypot(dr, dz)
        nr, nz = dz / length, -dr / length
        base = len(vertices)
        for k in range(SIDES):
            a = 2 * math.pi * k / SIDES
            c, s = math.cos(a), math.sin(a)
            for r, z in ((r0, z0), (r1, z1)):
                vertices.append((r * c, r * s, z))
                normals.append((nr * c, nr * s, nz))
        for k in range(SIDES):
            p0, p1 = base + 2 * k, base + 2 * k + 1
            q0, q1 = base + 2 * ((k + 1) % SIDES), base + 2 * ((k + 1) % SIDES) + 1
            # Going round counter-clockwise seen from above, the quad
            # p0 q0 q1 p1 faces outwards.
            if r0 > 0:
                faces.append(((p0, q0, q1), material))
            if r1 > 0:
                faces.append(((p0, q1, p1), material))
    return vertices, normals, faces


def mesh_text(name, body, band, top, indent="    "):
    """The "Meshes" property of a buoy object: one item, faces grouped by
    material (body, band, top mark)."""
    vertices, normals, faces = revolve(profile(top))
    faces.sort(key=lambda f: f[1])
    counts = [sum(1 for f in faces if f[1] == m) for m in range(3)]
    colours = [body, band, body if top == "sphere" else band if band != body else body]
    flat = lambda rows: " ".join(num(v) for row in rows for v in row)
    lines = [
        indent + "Meshes = <",
        indent + "  item",
        indent + "    Name = '%s'" % name,
        indent + "    Vertices = (%d %s)" % (len(vertices), flat(vertices)),
        indent + "    Normals = (%d %s)" % (len(normals), flat(normals)),
        indent + "    Faces = (%d %s)" % (len(faces), " ".join("%d %d %d" % f[0] for f in faces)),
        indent + "    Materials = <",
    ]
    names = ["Body", "Band", "Top"]
    for m in range(3):
        r, g, b = colours[m]
        lines += [
            indent + "      item",
            indent + "        Name = '%s'" % names[m],
            indent + "        FaceCount = %d" % counts[m],
            indent + "        Power = 20",
            indent + "        Diffuse = (%s %s %s 1s)" % (num(r), num(g), num(b)),
            indent + "        Ambient = (%s %s %s 1s)" % (num(r * 0.4), num(g * 0.4), num(b * 0.4)),
            indent + "        Specular = (0.3s 0.3s 0.3s 1s)",
            indent + "      end" + (">" if m == 2 else ""),
        ]
    lines.append(indent + "  end>")
    return lines


def buoy_file(guid, descriptions, body, band, top, object_name="Buoy1"):
    """The whole buoy file text (CR LF lines). descriptions: (language
    suffix, text) pairs."""
    lines = [
        "KORVAAL RTTIFile001A",
        "object TRTTIFileHeader",
        "  Header = 'Korvaal Vellomar Craft Buoy 1.0A'",
        "  GUIDStr = '%s'" % guid,
        "  Version = 1",
    ]
    lines += ["  Desc%s = '%s'" % (lang, text) for lang, text in descriptions]
    lines += [
        "end",
        "object %s: TBuoyType" % object_name,
        "  Mass = %d" % MASS,
        "  CG = (%s %s %s)" % tuple(num(v) for v in CG),
        "  Inertia = (%s %s %s)" % tuple(num(v) for v in INERTIA),
        "  CollisionSpheres.Items = (((%s %s %s) %s))" % (tuple(num(v) for v in COLLISION_SPHERE[0]) +
                                                         (num(COLLISION_SPHERE[1]),)),
    ]
    lines += mesh_text(object_name, body, band, top, "  ")
    lines += ["end", ""]
    return "\r\n".join(lines)


def icon(body, band):
    c = Canvas(32, 32)
    to_byte = lambda colour: tuple(int(round(255 * v)) for v in colour)
    c.disc(16, 16, 14, (20, 20, 20, 255))
    c.disc(16, 16, 12, to_byte(body))
    if band != body:
        c.disc(16, 16, 5, to_byte(band))
    return c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..")
    out = os.path.join(top, "resource", "buoys")
    os.makedirs(out, exist_ok=True)
    for name, guid, english, dutch, german, body, band, mark in KINDS:
        text = buoy_file(guid, [("English", english), ("Dutch", dutch), ("German", german)], body, band, mark)
        write(os.path.join(out, name + ".buo"), text.encode("cp1252"))
        write(os.path.join(out, name + ".tga"), tga_rle_bytes(icon(body, band)))


if __name__ == "__main__":
    main()
