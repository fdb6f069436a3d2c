#!/usr/bin/env python3
"""Makes the environment's default textures as 32-bit uncompressed TGA files:
sun.tga (the sun, the moon and the haze glow share it), windlayer.tga,
wave.tga, particle.tga and cloud000.tga .. cloud005.tga; and the six faces
of the sky box that the water reflects, as 24-bit BMP files: back.bmp,
bottom.bmp, front.bmp, left.bmp, right.bmp, top.bmp.

Usage: tools/make_environment_textures.py [output folder]
(default: content/resource/environment/ beside this script's folder).
Deterministic: the same bytes on every run. Standard library only."""
import math
import os
import random
import struct
import sys

SIZE = 64


def write_tga(path, size, pixel):
    """pixel(x, y) -> (r, g, b, a) in 0..255; rows stored bottom-up."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 32, 8)
    body = bytearray()
    for y in range(size):
        for x in range(size):
            r, g, b, a = (max(0, min(255, int(round(c)))) for c in pixel(x, y))
            body += bytes((b, g, r, a))
    with open(path, "wb") as f:
        f.write(header + body)


def write_bmp(path, size, pixel):
    """pixel(x, y) -> (r, g, b) in 0..255, y from the top; 24-bit, rows
    stored bottom-up (size * 3 is a multiple of 4, so no row padding)."""
    body = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            r, g, b = (max(0, min(255, int(round(c)))) for c in pixel(x, y))
            body += bytes((b, g, r))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + body)


SKY_SIZE = 128
ZENITH = (62, 112, 190)
HORIZON = (196, 212, 228)
SEA = (34, 58, 78)


def sky_colour(elevation):
    """A clear day: haze at the horizon turning deep blue overhead; below
    the horizon the dark of the open sea."""
    if elevation >= 0:
        t = math.sin(elevation) ** 0.55
        return tuple(h + (z - h) * t for h, z in zip(HORIZON, ZENITH))
    t = min(1.0, math.sin(-elevation) ** 0.4)
    return tuple(h + (s - h) * t for h, s in zip(HORIZON, SEA))


def sky_face(face):
    """The colour of pixel (x, y) of one cube face. A side face looks level
    with its top row up; the top and bottom faces look straight up and
    down. Only the elevation of the pixel's direction matters."""
    def pixel(x, y):
        u = (2 * x + 1) / SKY_SIZE - 1
        v = 1 - (2 * y + 1) / SKY_SIZE
        if face == "top":
            e = math.atan2(1, math.hypot(u, v))
        elif face == "bottom":
            e = -math.atan2(1, math.hypot(u, v))
        else:
            e = math.atan2(v, math.hypot(u, 1))
        return sky_colour(e)
    return pixel


def value_noise(seed, cells):
    """A tileable noise of `cells` lattice cells per side, 0..1."""
    rnd = random.Random(seed)
    grid = [[rnd.random() for _ in range(cells)] for _ in range(cells)]

    def sample(u, v):
        x, y = u * cells, v * cells
        x0, y0 = int(math.floor(x)), int(math.floor(y))
        fx, fy = x - x0, y - y0
        sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        g = lambda i, j: grid[j % cells][i % cells]
        top = g(x0, y0) + sx * (g(x0 + 1, y0) - g(x0, y0))
        bottom = g(x0, y0 + 1) + sx * (g(x0 + 1, y0 + 1) - g(x0, y0 + 1))
        return top + sy * (bottom - top)

    return sample


def fractal(seed, u, v, octaves=4, base=4):
    total, weight, norm = 0.0, 1.0, 0.0
    for o in range(octaves):
        total += weight * value_noise(seed * 31 + o, base << o)(u, v)
        norm += weight
        weight *= 0.5
    return total / norm


def radial(x, y, size):
    c = (size - 1) / 2
    return math.hypot(x - c, y - c) / c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "content", "resource", "environment")
    os.makedirs(out, exist_ok=True)

    # A bright disc with a soft glow, white: the body colour tints it.
    def sun(x, y):
        r = radial(x, y, SIZE)
        a = 255 if r < 0.35 else 255 * max(0.0, 1 - (r - 0.35) / 0.65) ** 2
        return 255, 255, 255, a
    write_tga(os.path.join(out, "sun.tga"), SIZE, sun)

    # Faint streaks along u, tileable, in the alpha channel.
    streak = [fractal(7, 0, y / SIZE, octaves=3, base=8) for y in range(SIZE)]
    def windlayer(x, y):
        s = streak[y] * (0.6 + 0.4 * math.sin(2 * math.pi * x / SIZE) ** 2)
        return 255, 255, 255, 96 * max(0.0, s - 0.35) / 0.65
    write_tga(os.path.join(out, "windlayer.tga"), SIZE, windlayer)

    # Water: grey ripples around mid-grey, modulated by the vertex colour.
    def wave(x, y):
        n = fractal(11, x / SIZE, y / SIZE)
        g = 160 + 80 * (n - 0.5)
        return g, g, g, 255
    write_tga(os.path.join(out, "wave.tga"), SIZE, wave)

    # A soft round spray particle in the alpha channel.
    def particle(x, y):
        r = radial(x, y, SIZE)
        return 255, 255, 255, 255 * max(0.0, 1 - r) ** 1.5
    write_tga(os.path.join(out, "particle.tga"), SIZE, particle)

    # Six cloud types: coverage (alpha) from a tileable fractal, with the
    # threshold and softness of each type.
    kinds = [(0.45, 0.25), (0.55, 0.2), (0.35, 0.15), (0.5, 0.3), (0.6, 0.1), (0.3, 0.35)]
    for k, (threshold, softness) in enumerate(kinds):
        def cloud(x, y, k=k, threshold=threshold, softness=softness):
            n = fractal(100 + k, x / SIZE, y / SIZE, octaves=5, base=2 + k % 3)
            a = max(0.0, min(1.0, (n - threshold) / softness))
            return 255, 255, 255, 255 * a
        write_tga(os.path.join(out, "cloud%03d.tga" % k), SIZE, cloud)

    for face in ("back", "bottom", "front", "left", "right", "top"):
        write_bmp(os.path.join(out, face + ".bmp"), SKY_SIZE, sky_face(face))


if __name__ == "__main__":
    main()
