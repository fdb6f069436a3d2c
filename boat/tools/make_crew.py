#!/usr/bin/env python3
"""Writes a sailing boat's crew of two into her 3D-object folder: for the
Petrel dinghy the helmsman who hikes (helm.wrl) and the crew member on
the trapeze (trapeze.wrl), for the Kittiwake keelboat the helmsman
(Helmsman.wrl) and the hand (Hand.wrl) who sit out on her windward deck,
the same two for the Shearwater trailer-sailer, the Puffin catboat's
helmsman alone; and the texture they wear (crew.dds).

    make_crew.py Petrel|Kittiwake|Shearwater|Puffin <3D-object folder>

Each model is a VRML tree of the twenty named body parts a crew member is
made of, round limbs and a round head with a face, dressed in a
foul-weather jacket, trousers, boots, a cap and a buoyancy aid, posed by
one set of key frames: the root's translation and rotation keys carry the whole body from one
side of the boat to the other, the hips and knees bend by their own. Key
time 0.5 sits on the centre line, 0 and 1 sit out (or hang out on the
wire) to starboard and port; the pose reads only the times 0 .. 1.

The hiking position runs over the root's translation key times, so each
model also keys its outermost pelvis places at the ends of its hiking
range, repeated outside 0 .. 1. The automatic hiking takes a member's
righting arm (m·g·position balances the rig's moment) to be his hiking
position: on the keelboat the range is ±his arm in metres, the lateral
offset of his centre of gravity when he sits out, and his pose keeps
that offset near the position all the way out (a range needs an arm of
at least 1 m, so that it spans the pose's times). The dinghy's range is
−1 .. 1, with her side decks at ±0.7.

VRML axes: x forward, y up, z to port. Units: m, rad. The origin is the
member's seat in the boat (the crew definition's Position). The same
bytes every run.
"""

import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "content", "tools"))
import picture_writers as pw  # noqa: E402

# Texture areas of the body parts (the crew's shared texture, as the crew
# loader maps each part's own texture square): u, v of the area's corner
# and its size, as shares of the picture. Several parts share the "skin"
# area; each part's shapes take their colours from stripes across its
# area by their texture points, so one area serves skin, sleeves and
# trouser legs.
AREAS = {
    "shoulders": (0.0, 0.0, 0.5),
    "head": (0.5, 0.0, 0.5),
    "hair": (0.0, 0.75, 0.25),
    "sleeve": (0.0, 0.5, 0.25),
    "foot": (0.25, 0.5, 0.25),
    "root": (0.5, 0.5, 0.25),
    "pantalon": (0.75, 0.5, 0.25),
    "skin": (0.25, 0.75, 0.25),
}

SKIN = (222, 178, 140)
# Two foul-weather jackets, one a member, so that the two are told apart.
JACKETS = ((200, 40, 32), (28, 52, 120))
# A buoyancy aid in high-visibility yellow over the jacket.
LIFE_JACKET = (240, 200, 20)
CAPS = ((25, 40, 90), (232, 232, 226))
TROUSERS = (45, 50, 60)
BOOT = (235, 235, 230)
EYE = (40, 32, 28)
MOUTH = (170, 90, 80)
STRIPES = {
    "shoulders": (JACKETS[0], JACKETS[1], LIFE_JACKET),
    "head": (SKIN,),
    "hair": CAPS,
    "sleeve": JACKETS,
    "foot": (BOOT,),
    "root": (TROUSERS,),
    "pantalon": (TROUSERS,),
    "skin": (SKIN, JACKETS[0], JACKETS[1], TROUSERS),
}


def stripe(area, colour):
    """The texture point (u, v) in a part's own square at the middle of
    the stripe of its area that has the colour."""
    stripes = STRIPES[area]
    return ((stripes.index(colour) + 0.5) / len(stripes), 0.5)


def texture(size):
    """The texture areas striped in their colours, and the face on the
    head's: the head's sphere wraps its square once round from the back,
    so the face looks forward from the square's middle."""
    c = pw.Canvas(size, size, (128, 128, 128, 255))
    for name, (u0, v0, share) in AREAS.items():
        x0, y0, n = int(u0 * size), int(v0 * size), int(share * size)
        stripes = STRIPES[name]
        for i, colour in enumerate(stripes):
            c.fill(x0 + n * i // len(stripes), y0, x0 + n * (i + 1) // len(stripes), y0 + n, colour)
    u0, v0, share = AREAS["head"]
    n, x0, y0 = int(share * size), int(u0 * size), int(v0 * size)
    for du in (-0.05, 0.05):
        x = x0 + int((0.5 + du) * n)
        c.fill(x - 1, y0 + int(0.42 * n), x + 1, y0 + int(0.42 * n) + 2, EYE)
    c.fill(x0 + int(0.46 * n), y0 + int(0.62 * n), x0 + int(0.54 * n) + 1, y0 + int(0.62 * n) + 1, MOUTH)
    return c


def num(v):
    text = "%.4f" % v
    return "0" if text in ("0.0000", "-0.0000") else text.rstrip("0").rstrip(".")


def vec(*values):
    return " ".join(num(v) for v in values)


def face_set(points, normals, uvs, faces):
    """An IndexedFaceSet of its own normals and texture points, one of each
    a point, seen from both sides."""
    return ("IndexedFaceSet { solid FALSE coord Coordinate { point [" + ", ".join(vec(*p) for p in points)
            + "] } normal Normal { vector [" + ", ".join(vec(*n) for n in normals)
            + "] } texCoord TextureCoordinate { point [" + ", ".join(vec(*t) for t in uvs)
            + "] } coordIndex [" + " ".join(" ".join(str(i) for i in f) + " -1" for f in faces) + "] }")


def tube(radius, length, uv, rise=0.0, sides=12):
    """A round tube along y, centred rise above the origin, capped, of one
    colour."""
    points, normals, faces = [], [], []
    for k in range(sides):
        a = 2 * math.pi * k / sides
        n = (math.cos(a), 0, math.sin(a))
        for y in (rise - length / 2, rise + length / 2):
            points.append((radius * n[0], y, radius * n[2]))
            normals.append(n)
    for k in range(sides):
        j = (k + 1) % sides
        faces.append((2 * k, 2 * j, 2 * j + 1, 2 * k + 1))
    for end, y in ((-1, rise - length / 2), (1, rise + length / 2)):
        first = len(points)
        for k in range(sides):
            a = 2 * math.pi * k / sides
            points.append((radius * math.cos(a), y, radius * math.sin(a)))
            normals.append((0, end, 0))
        faces.append(tuple(range(first, first + sides)))
    return face_set(points, normals, [uv] * len(points), faces)


def ball(radius, uv=None, rings=8, sides=12):
    """A sphere; of one colour at uv, or with its own square wrapped once
    round it (u from the back through the front at 0.5, v from the top)."""
    points, normals, uvs, faces = [], [], [], []
    for i in range(rings + 1):
        polar = math.pi * i / rings
        for k in range(sides + 1):
            a = 2 * math.pi * k / sides
            n = (-math.sin(polar) * math.cos(a), math.cos(polar), math.sin(polar) * math.sin(a))
            points.append(tuple(radius * v for v in n))
            normals.append(n)
            uvs.append(uv if uv else (k / sides, 1 - i / rings))
    for i in range(rings):
        for k in range(sides):
            a, b = i * (sides + 1) + k, (i + 1) * (sides + 1) + k
            faces.append((a, a + 1, b + 1, b))
    return face_set(points, normals, uvs, faces)


def block(size, uv):
    """A box centred on the origin, of one colour."""
    hx, hy, hz = (s / 2 for s in size)
    points, normals, faces = [], [], []
    for axis in range(3):
        for sign in (-1, 1):
            n = tuple(sign if a == axis else 0 for a in range(3))
            u, v = [a for a in range(3) if a != axis]
            first = len(points)
            for du, dv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                p = [0.0, 0.0, 0.0]
                p[axis], p[u], p[v] = sign, du, dv
                points.append((p[0] * hx, p[1] * hy, p[2] * hz))
                normals.append(n)
            faces.append(tuple(range(first, first + 4)))
    return face_set(points, normals, [uv] * len(points), faces)


class Part:
    """A named body part: its joint in its parent's joint axes, its rest
    rotation about the joint, its shapes (VRML geometry texts) centred at
    offset from the joint, and its children.

    The shapes are the part's own visuals, so that they wear the part's
    texture area. The Transform's center places the joint: the frame
    stands at translation + center and its contents move by −center, so
    a center of −offset puts the frame on the joint and the shape offset
    from it, turning about the joint."""

    def __init__(self, name, joint, offset, geometry, rotation=(1, 0, 0, 0), children=(), keys=""):
        self.name, self.joint, self.offset, self.geometry = name, joint, offset, geometry
        self.rotation, self.children, self.keys = rotation, list(children), keys

    def text(self, depth, parent_offset=(0, 0, 0)):
        pad = "  " * depth
        at = [j - p + o for j, p, o in zip(self.joint, parent_offset, self.offset)]
        out = ["%sDEF %s Transform {" % (pad, self.name),
               "%s  translation %s" % (pad, vec(*at)),
               "%s  center %s" % (pad, vec(*[-o for o in self.offset])),
               "%s  rotation %s" % (pad, vec(*self.rotation)),
               "%s  children [" % pad]
        for geometry in self.geometry:
            out.append("%s    Shape { geometry %s }" % (pad, geometry))
        if self.keys:
            out.append(self.keys % {"pad": pad + "    "})
        for child in self.children:
            out.append(child.text(depth + 2, self.offset))
        out.append("%s  ]" % pad)
        out.append("%s}" % pad)
        return "\n".join(out)


def limb(name, joint, radius, length, uv, rotation=(1, 0, 0, 0), children=(), keys=""):
    """A round limb hanging down its part's −y from the joint, of the
    colour at uv."""
    return Part(name, joint, (0, -length / 2, 0), [tube(radius, length, uv)], rotation, children, keys)


def joint_keys(name, times, bends):
    """A joint's rotation about z at the pose times."""
    return ("%(pad)sDEF " + name + " OrientationInterpolator { key [" + vec(*times) + "] keyValue ["
            + ", ".join(vec(0, 0, 1, b) for b in bends) + "] }")


def body(times, thigh_bends, shin_bends, jacket):
    """The body above and below the root in the jacket of that colour; the
    hips and knees bend by the given angles at the pose times. Face, neck
    and hands show skin; the jacket's sleeves reach the wrists, the
    trousers the boots, and a buoyancy aid covers the chest."""
    skin, sleeve, trouser = stripe("skin", SKIN), stripe("skin", jacket), stripe("skin", TROUSERS)

    def arm(s):
        name = "left" if s > 0 else "right"
        # The forearm points forward, to the tiller or the sheet.
        hand = Part(name + "hand", (0, -0.26, 0), (0, -0.03, 0), [ball(0.045, skin)])
        forearm = limb(name + "forearm", (0, -0.28, 0), 0.045, 0.26, sleeve, (0, 0, 1, math.pi / 2), [hand])
        cuff = limb(name + "sleeve", (0, 0, 0), 0.06, 0.3, stripe("sleeve", jacket))
        return limb(name + "bicep", (0, 0.46, s * 0.2), 0.05, 0.28, sleeve, children=[cuff, forearm])

    def leg(s):
        name = "left" if s > 0 else "right"
        foot = Part(name + "foot", (0, -0.42, 0), (0.07, -0.03, 0), [block((0.26, 0.08, 0.1), stripe("foot", BOOT))])
        shin = limb(name + "shin", (0, -0.42, 0), 0.06, 0.42, trouser, (0, 0, 1, -math.pi / 2), [foot],
                    joint_keys(name + "Knee", times, shin_bends))
        pantalon = limb(name + "pantalon", (0, 0, 0), 0.085, 0.44, stripe("pantalon", TROUSERS))
        return limb(name + "thigh", (0, -0.04, s * 0.1), 0.075, 0.42, trouser, (0, 0, 1, math.pi / 2),
                    [pantalon, shin], joint_keys(name + "Hip", times, thigh_bends))

    cap = Part("hair", (0, 0, 0), (-0.01, 0.1, 0), [tube(0.105, 0.05, stripe("hair", CAPS[JACKETS.index(jacket)]))])
    head = Part("head", (0, 0.1, 0), (0, 0.06, 0), [ball(0.11)], children=[cap])
    neck = Part("neck", (0, 0.52, 0), (0, 0.05, 0), [tube(0.05, 0.1, skin)], children=[head])
    # The buoyancy aid: a thicker, shorter tube over the upper torso, its
    # centre 0.1 m above the torso's, so that the torso's box centre (the
    # part's weight) stays where the torso is.
    torso = [tube(0.17, 0.54, stripe("shoulders", jacket))]
    vest = tube(0.19, 0.3, stripe("shoulders", LIFE_JACKET), 0.1)
    shoulders = Part("shoulders", (0, 0.1, 0), (0, 0.27, 0), torso + [vest], children=[neck, arm(1), arm(-1)])
    return [shoulders, leg(1), leg(-1)]


def keys_text(range_times, times, translations, rotations):
    """The root's key tracks: translation keys at the hiking range's ends
    (the outermost places repeated) and at the pose times, rotation keys
    at the pose times."""
    low, high = range_times
    key_times, key_values = list(times), list(translations)
    if low < times[0]:
        key_times, key_values = [low] + key_times, [translations[0]] + key_values
    if high > times[-1]:
        key_times, key_values = key_times + [high], key_values + [translations[-1]]
    return ("%(pad)sDEF HikeClock TimeSensor { cycleInterval 1 }\n"
            "%(pad)sDEF HikeMove PositionInterpolator { key [" + vec(*key_times) + "] keyValue ["
            + ", ".join(vec(*t) for t in key_values) + "] }\n"
            "%(pad)sDEF HikeLean OrientationInterpolator { key [" + vec(*times) + "] keyValue ["
            + ", ".join(vec(*r) for r in rotations) + "] }")


def lean(angle):
    """Leaning out to port (positive) or starboard about the fore-and-aft
    axis."""
    return (1, 0, 0, angle)


class Pose:
    """The body at one key time: the pelvis at (height, across) over the
    seat, the lean of the whole body out over its side, and the bends of
    hips and knees."""

    def __init__(self, time, height, across, out_lean, hip, knee):
        self.time, self.height, self.across, self.lean = time, height, across, out_lean
        self.hip, self.knee = hip, knee


def model(poses, range_times, jacket):
    """A member in the jacket of that colour posed by poses (in time
    order, 0 .. 1) whose hiking position runs over range_times = (low,
    high)."""
    times = [p.time for p in poses]
    translations = [(0, p.height, p.across) for p in poses]
    rotations = [lean(p.lean) for p in poses]
    parts = body(times, [p.hip for p in poses], [p.knee for p in poses], jacket)
    # The root turns and moves by its keys alone, so its shape stands on
    # its origin (a center would shift the keys' translations).
    root = Part("root", (0, 0.12, 0), (0, 0, 0), [tube(0.16, 0.2, stripe("root", TROUSERS))], children=parts,
                keys=keys_text(range_times, times, translations, rotations))
    return "#VRML V2.0 utf8\n" + root.text(0) + "\n"


HALF = math.pi / 2
# Seated upright on the centre line, the thighs level and the shins down.
CENTRE = dict(height=0.12, across=0, out_lean=0, hip=HALF, knee=-HALF)


def dinghy_member(out_side, out_lean, straight_legs, jacket):
    """A dinghy sailor whose pelvis goes out to out_side = (height, reach)
    with a lean of out_lean at full hike, by way of the side decks at
    times 0.15 and 0.85; with straight_legs the legs straighten there (on
    the trapeze), else they stay bent under the hiking strap."""
    h, reach = out_side
    seat = (0.3, 0.68)
    hip = 0.0 if straight_legs else HALF * 0.8
    knee = 0.0 if straight_legs else -HALF * 0.8
    poses = [Pose(0, h, -reach, -out_lean, hip, knee), Pose(0.15, seat[0], -seat[1], -0.15, HALF, -HALF),
             Pose(0.5, **CENTRE), Pose(0.85, seat[0], seat[1], 0.15, HALF, -HALF),
             Pose(1, h, reach, out_lean, hip, knee)]
    return model(poses, (-1, 1), jacket)


def keelboat_member(arm, height, across, out_lean, jacket):
    """A keelboat sailor who sits out on the deck: the pelvis at (height,
    across) over the seat, the body leaning out by out_lean, facing forward
    with the knees drawn up (thighs 30° above the horizontal); his hiking
    range is ±arm, the offset of his centre of gravity sitting out."""
    if arm < 1:
        raise ValueError("a hiking range of ±%s m does not span the pose's key times 0 .. 1" % num(arm))
    hip = HALF + math.radians(30)
    poses = [Pose(0, height, -across, -out_lean, hip, -HALF), Pose(0.5, **CENTRE),
             Pose(1, height, across, out_lean, hip, -HALF)]
    return model(poses, (-arm, arm), jacket)


def petrel():
    # The helmsman hikes with his pelvis just outboard of the gunwale and
    # his body leaning out at 60°; the crew member on the wire stands on
    # the gunwale, his body all but level, his pelvis some 0.9 m outboard
    # of it (a leg's length).
    return {"helm.wrl": dinghy_member((0.32, 0.98), math.radians(60), False, JACKETS[0]),
            "trapeze.wrl": dinghy_member((0.36, 1.8), math.radians(83), True, JACKETS[1])}


def kittiwake():
    # Her sheer is 1.1 m over the keel, its half-breadth 1.0 m at the
    # helmsman's seat (x −2.25, beside the tiller's end) and 1.13 m at the
    # hand's (x −1.1); their seats are 0.95 and 1.0 m up. Each sits out on
    # the deck's edge, the seat bones a little inboard of it (half the
    # sitting hip breadth of 0.36 m, Pheasant & Haslegrave, Bodyspace,
    # 3rd ed., table of British adults), leaning out over the side: the
    # helmsman a little, with the tiller in his hand, the hand more. The
    # arms are the centre of gravity's offsets in those poses.
    return {"Helmsman.wrl": keelboat_member(1.0, 0.27, 0.96, math.radians(10), JACKETS[1]),
            "Hand.wrl": keelboat_member(1.15, 0.22, 1.05, math.radians(25), JACKETS[0])}


def shearwater():
    # The trailer-sailer's helmsman sits beside the tiller's end (x −2.55)
    # and her hand at the forward end of the cockpit (x −1.5), both on the
    # windward deck's edge 1.0 m up as on the Kittiwake: her sheer stands
    # 1.05 m over the keel and her half-breadth at the seats (1.1-1.2 m) is
    # a little more than the Kittiwake's, so the same poses keep them on
    # the deck with their seat bones inboard of its edge.
    return kittiwake()


def puffin():
    # The catboat is sailed by one: her helmsman sits on the windward side
    # deck beside the tiller's end (x −1.7), 0.9 m up, leaning out a little
    # as the Kittiwake's does.
    return {"Helmsman.wrl": keelboat_member(1.0, 0.27, 0.96, math.radians(10), JACKETS[1])}


BOATS = {"Petrel": petrel, "Kittiwake": kittiwake, "Shearwater": shearwater, "Puffin": puffin}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in BOATS:
        sys.stderr.write("usage: make_crew.py %s <3D-object folder>\n" % "|".join(BOATS))
        return 2
    folder = sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    for name, text in BOATS[sys.argv[1]]().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(text.encode("ascii"))
    pw.write(os.path.join(folder, "crew.dds"), pw.dds_bytes(texture(128)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
