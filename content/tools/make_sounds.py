#!/usr/bin/env python3
"""Synthesises the default sounds as mono 16-bit PCM RIFF WAVE files.

Usage: make_sounds.py [CONTENT_FOLDER]
(default: the content/ folder above this script's folder)

Writes
  resource/interface/   beep, start, alarm, clickend, "Engine alarm"
  resource/environment/ wind, seagul1, seagul2
  boats/Skiff/Sounds/   BuoyCollision, Horn, Wind, Spray, Engine, Coolwater
                        (the other boats' content scripts copy them)
  boats/{Kittiwake,Petrel,Shearwater,Puffin}/Sounds/  klapperen (a luffing sail)
  boats/{Kittiwake,Petrel,Shearwater}/Sounds/  block (a sheet through its block)

The looping sounds (wind, horn, spray, engine drone) are built so that
their last sample runs into their first: tones whose frequencies are whole
multiples of 1 / duration, and noise filtered around the loop, so a
looping buffer has no click at the seam. Deterministic: every noise source
has its own fixed seed, so every run writes the same bytes. Standard
library only.
"""

import math
import os
import random
import struct
import sys

RATE = 22050


def write_wav(path, samples):
    """samples: floats in -1..1 (clipped), written as 16-bit PCM mono."""
    data = bytearray()
    for s in samples:
        v = int(round(max(-1.0, min(1.0, s)) * 32767))
        data += struct.pack("<h", v)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def count(seconds):
    return int(round(seconds * RATE))


def envelope(n, attack, release):
    """Linear attack and release (seconds) over n samples."""
    a, r = max(1, count(attack)), max(1, count(release))
    return [min(1.0, i / a, (n - 1 - i) / r) for i in range(n)]


def tone(seconds, partials, attack=0.005, release=0.02, gain=0.6):
    """partials: (frequency Hz, amplitude) pairs; an enveloped one-shot."""
    n = count(seconds)
    env = envelope(n, attack, release)
    out = []
    for i in range(n):
        t = i / RATE
        out.append(gain * env[i] * sum(a * math.sin(2 * math.pi * f * t) for f, a in partials))
    return out


def loop_noise(seconds, seed, smoothing):
    """White noise low-passed by a one-pole filter run twice round the
    loop, so that the filter state at the end equals the state at the start.
    smoothing 0..1: larger is darker."""
    n = count(seconds)
    rnd = random.Random(seed)
    white = [rnd.uniform(-1, 1) for _ in range(n)]
    y = 0.0
    out = [0.0] * n
    for _ in range(2):
        for i in range(n):
            y = smoothing * y + (1 - smoothing) * white[i]
            out[i] = y
    peak = max(abs(v) for v in out) or 1.0
    return [v / peak for v in out]


def loop_tone(seconds, harmonics, base):
    """A drone of whole harmonics of a base that fits the loop exactly."""
    n = count(seconds)
    cycles = max(1, round(base * n / RATE))
    f0 = cycles * RATE / n
    return [sum(a * math.sin(2 * math.pi * f0 * k * i / RATE + k) for k, a in harmonics) for i in range(n)]


def modulate(samples, seconds, rates_depths):
    """Amplitude modulation by whole-cycle sines (keeps the loop seamless)."""
    n = len(samples)
    out = []
    for i, s in enumerate(samples):
        m = 1.0
        for rate, depth in rates_depths:
            cycles = max(1, round(rate * seconds))
            m *= 1 - depth + depth * 0.5 * (1 + math.sin(2 * math.pi * cycles * i / n))
        out.append(s * m)
    return out


def scale(samples, gain):
    return [gain * s for s in samples]


def concat(*parts):
    out = []
    for p in parts:
        out += p
    return out


def silence(seconds):
    return [0.0] * count(seconds)


def gull(seed, calls):
    """Falling squawks: a harmonic tone whose pitch drops within each call."""
    rnd = random.Random(seed)
    out = []
    for _ in range(calls):
        n = count(rnd.uniform(0.18, 0.3))
        f_start, f_end = rnd.uniform(1500, 1900), rnd.uniform(900, 1200)
        env = envelope(n, 0.02, 0.08)
        phase = 0.0
        for i in range(n):
            f = f_start + (f_end - f_start) * i / n
            phase += 2 * math.pi * f / RATE
            s = math.sin(phase) + 0.5 * math.sin(2 * phase) + 0.25 * math.sin(3 * phase)
            out.append(0.35 * env[i] * s)
        out += silence(rnd.uniform(0.06, 0.15))
    return out


def thud(seconds, seed):
    """A knock: a low decaying tone with a short burst of noise."""
    n = count(seconds)
    rnd = random.Random(seed)
    out = []
    for i in range(n):
        t = i / RATE
        decay = math.exp(-t * 18)
        out.append(0.8 * decay * (math.sin(2 * math.pi * 95 * t) + 0.4 * math.sin(2 * math.pi * 210 * t))
                   + 0.3 * math.exp(-t * 60) * rnd.uniform(-1, 1))
    return out


def bubbling(seconds, seed):
    """Cooling water leaving the exhaust: noise bursts at random moments."""
    n = count(seconds)
    base = loop_noise(seconds, seed, 0.7)
    rnd = random.Random(seed + 1)
    gate = [0.0] * n
    i = 0
    while i < n:
        length = count(rnd.uniform(0.02, 0.06))
        for j in range(i, min(n, i + length)):
            gate[j] = math.sin(math.pi * (j - i) / length)
        i += length + count(rnd.uniform(0.01, 0.05))
    env = envelope(n, 0.05, 0.2)
    return [0.5 * base[k] * gate[k] * env[k] for k in range(n)]


def flapping(seconds, seed, rate):
    """A luffing sail: the cloth snaps over at its flutter rate (a whole
    number of snaps round the loop), each snap a burst of bright noise
    decaying in some 10 ms, over the cloth's dark rustle."""
    n = count(seconds)
    rnd = random.Random(seed)
    out = [0.2 * v for v in loop_noise(seconds, seed, 0.9)]
    snaps = max(1, round(rate * seconds))
    period = n / snaps
    burst = count(0.05)
    for c in range(snaps):
        start = int(c * period + rnd.uniform(-0.15, 0.15) * period)
        level = rnd.uniform(0.45, 1.0)
        for k in range(burst):
            out[(start + k) % n] += level * math.exp(-k / count(0.01)) * rnd.uniform(-1, 1)
    return scale(out, 0.6)


def block_tick(seed):
    """A sheet running through its block: the sheave's click, a short
    burst of noise over a ping that dies in some 10 ms."""
    n = count(0.03)
    rnd = random.Random(seed)
    out = []
    for i in range(n):
        t = i / RATE
        out.append(0.5 * math.exp(-t * 900) * rnd.uniform(-1, 1)
                   + 0.45 * math.exp(-t * 220) * math.sin(2 * math.pi * 2600 * t))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..")
    interface = os.path.join(top, "resource", "interface")
    environment = os.path.join(top, "resource", "environment")
    boat = os.path.join(top, "boats", "Skiff", "Sounds")

    write_wav(os.path.join(interface, "beep.wav"), tone(0.12, [(880, 1.0)]))
    write_wav(os.path.join(interface, "start.wav"),
              concat(tone(0.12, [(523.25, 1.0), (1046.5, 0.2)]), tone(0.12, [(659.25, 1.0), (1318.5, 0.2)]),
                     tone(0.25, [(783.99, 1.0), (1567.98, 0.2)], release=0.15)))
    write_wav(os.path.join(interface, "alarm.wav"),
              concat(*[concat(tone(0.15, [(1200, 1.0), (2400, 0.3)]), silence(0.08)) for _ in range(3)]))
    write_wav(os.path.join(interface, "clickend.wav"), tone(0.03, [(2000, 1.0), (3100, 0.5)], 0.001, 0.02))
    write_wav(os.path.join(interface, "Engine alarm.wav"),
              concat(*[concat(tone(0.2, [(700, 1.0), (1400, 0.4)]), tone(0.2, [(560, 1.0), (1120, 0.4)]))
                       for _ in range(2)]))

    write_wav(os.path.join(environment, "wind.wav"),
              scale(modulate(loop_noise(3.0, 1, 0.97), 3.0, [(0.67, 0.5), (2.0, 0.2)]), 0.5))
    write_wav(os.path.join(environment, "seagul1.wav"), gull(2, 3))
    write_wav(os.path.join(environment, "seagul2.wav"), gull(3, 2))

    write_wav(os.path.join(boat, "BuoyCollision.wav"), thud(0.4, 4))
    write_wav(os.path.join(boat, "Horn.wav"), scale(loop_tone(1.0, [(1, 1.0), (2, 0.6), (3, 0.35), (4, 0.2)], 220),
                                                     0.35))
    write_wav(os.path.join(boat, "Wind.wav"),
              scale(modulate(loop_noise(2.0, 5, 0.95), 2.0, [(1.0, 0.4)]), 0.45))
    write_wav(os.path.join(boat, "Spray.wav"),
              scale(modulate(loop_noise(1.5, 6, 0.6), 1.5, [(2.0, 0.3), (5.33, 0.2)]), 0.4))
    drone = loop_tone(1.0, [(1, 1.0), (2, 0.7), (3, 0.5), (4, 0.25), (6, 0.15)], 45)
    rumble = loop_noise(1.0, 7, 0.9)
    engine = [0.8 * d + 0.25 * r for d, r in zip(drone, rumble)]
    write_wav(os.path.join(boat, "Engine.wav"), scale(modulate(engine, 1.0, [(15.0, 0.25)]), 0.3))
    write_wav(os.path.join(boat, "Coolwater.wav"), bubbling(1.2, 8))
    # The sails' flapping, looped while a sail luffs, its pitch following
    # the apparent wind: every sailing boat's.
    flap = flapping(2.0, 9, 9.0)
    for sailing in ("Kittiwake", "Petrel", "Shearwater", "Puffin"):
        write_wav(os.path.join(top, "boats", sailing, "Sounds", "klapperen.wav"), flap)
    # A sheet running out through its block, ticked per few centimetres:
    # the boats with fore-sail sheets.
    tick = block_tick(10)
    for sheeted in ("Kittiwake", "Petrel", "Shearwater"):
        write_wav(os.path.join(top, "boats", sheeted, "Sounds", "block.wav"), tick)


if __name__ == "__main__":
    main()
