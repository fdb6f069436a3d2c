#!/usr/bin/env python3
"""Draws the first, plain versions of the interface pictures in
resource/interface/:

  interface.tga        the overlay skin (256 x 256): every region the skin
                       loaders cut from it gets a plain look of its role,
                       the main menu's two borders included (the menu bar's
                       left cap and foot at 147 to 205, 38 to 57; the
                       sub-menus' frame over the window frame's pieces at 0
                       to 68, 35 to 95), and every state of a button looks
                       different from the others; the time page's two
                       step glyphs at 191 to 199, 112 to 117
  statusbar.tga        the status bar's pictures (256 x 128): the bar's strip
                       (0 to 140, 0 to 30), the value panels' frame (0 to
                       24, 32 to 56), the state icons, the seven control-mode
                       pictures and the three buttons' four states (20 x 20
                       each from 176, 68: a row per button, the columns
                       disabled, pressed, hot, normal); the replay buttons'
                       faces (17 x 17: the up states disabled, pressed, hot,
                       normal from 0, 60, the down states from 180, 0) and
                       their glyphs (11 x 11: to the start, reverse, pause,
                       forward, to the end from 180, 20; disabled from
                       180, 32)
  wheel.tga            the on-screen steering wheel (512 x 512): the upper
                       half of the wheel at 0, 256 to 495, 511 (its centre
                       on the bottom edge) and the marker strip at 496, 256
                       to 511, 511; the upper half of the image stays empty
  instrument 01.tga .. instrument 07.tga
                       the seven engine dashboards (512 x 256 each): the
                       face at (0, 0) in the dashboard's size, and one row
                       of parts below it (needles, lamps, key, lever, clutch,
                       buttons and glyphs) at y = face height + 1, in the
                       columns of the first dashboard's layout
  EmptyChart.bmp       the chart shown without a scenery (512 x 512): open
                       water with a grid of ten lines each way
  boat.tga             the boat settings window's load page (256 x 256): a
                       boat seen from above at 0, 0 to 252, 110 and from
                       the side at 0, 111 to 253, 163, bow to the right,
                       on the rectangles the page cuts

Usage: make_interface_images.py [CONTENT_FOLDER]
(default: the content/ folder above this script's folder). Deterministic.
init.jpg is made by the C++ tool make_init_image (JPEG needs libjpeg),
instruments.tga by make_instrument_skin.py.
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # the sibling modules below leave no cache in the tree

from picture_writers import Canvas, bmp8_bytes, tga_rle_bytes, write

GREY = (214, 214, 214, 255)
LIGHT = (250, 250, 250, 255)
DARK = (96, 96, 96, 255)
BLUE = (46, 84, 140, 235)
BLUE_LIGHT = (92, 136, 196, 235)
BLACK = (20, 20, 20, 255)


def glyph_cross(c, left, top, size, colour):
    c.line(left + 3, top + 3, left + size - 4, top + size - 4, colour, 1.4)
    c.line(left + size - 4, top + 3, left + 3, top + size - 4, colour, 1.4)


def button_row(c, left, top, width, height, count, faces):
    """count buttons side by side, the i-th in faces[i % len(faces)]."""
    for i in range(count):
        x = left + i * width
        c.panel(x, top, x + width, top + height, faces[i % len(faces)])


def interface_skin():
    c = Canvas(256, 256)
    # Caption bar strip and the window's caption tab.
    c.gradient(0, 0, 256, 22, BLUE_LIGHT, BLUE)
    c.gradient(117, 22, 199, 38, BLUE_LIGHT, BLUE)
    # Caption buttons: 13 x 13, disabled/normal, pressed, hot in turn.
    faces = [GREY, (180, 180, 180, 255), LIGHT]
    button_row(c, 0, 22, 13, 13, 9, faces)
    for i in range(9):
        glyph_cross(c, i * 13, 22, 13, DARK)
    button_row(c, 206, 44, 13, 13, 3, faces)
    # Window frame pieces.
    c.panel(0, 35, 68, 95, (200, 206, 214, 230), LIGHT, DARK)
    c.panel(199, 22, 230, 39, (200, 206, 214, 230), LIGHT, DARK)
    # Scroll-bar arrows (68..94, 38..63) and track and thumb pieces.
    for x, y, d in ((68, 38, "up"), (81, 38, "down"), (68, 50, "left"), (80, 50, "right")):
        c.panel(x, y, x + 13, y + 13, GREY)
        m = 6.5
        pts = {"up": ((x + 3, y + 9), (x + 10, y + 9), (x + m, y + 3)),
               "down": ((x + 3, y + 4), (x + 10, y + 4), (x + m, y + 10)),
               "left": ((x + 9, y + 3), (x + 9, y + 10), (x + 3, y + m)),
               "right": ((x + 4, y + 3), (x + 4, y + 10), (x + 10, y + m))}[d]
        c.triangle(pts, DARK)
    c.fill(94, 38, 121, 51, (170, 170, 170, 200))
    c.fill(121, 38, 134, 65, (170, 170, 170, 200))
    c.panel(94, 51, 119, 64, LIGHT)
    c.panel(134, 38, 147, 65, LIGHT)
    # Combo drop button images (3 x 11 x 16) and the track-bar groove.
    button_row(c, 3, 68, 10, 16, 3, [(180, 180, 180, 255), LIGHT, GREY])
    for i in range(3):
        x = 3 + i * 10
        c.triangle(((x + 2, 74), (x + 8, 74), (x + 5, 78)), DARK)
    c.fill(34, 68, 256, 84, (160, 160, 160, 60))
    c.fill(36, 74, 253, 78, (120, 120, 120, 220))
    c.frame(36, 74, 253, 78, DARK, LIGHT)
    # Dialog buttons, 76 x 24: normal, hot, pressed.
    for i, face in enumerate([GREY, LIGHT, (176, 176, 176, 255)]):
        x = 3 + i * 76
        c.gradient(x, 84, x + 76, 108, face, (face[0] - 30, face[1] - 30, face[2] - 30, 255))
        c.frame(x, 84, x + 76, 108, LIGHT if i < 2 else DARK, DARK if i < 2 else LIGHT)
    # Edit-box frame: white field, thin grey edge.
    c.fill(0, 95, 231, 148, (255, 255, 255, 0))
    c.frame(0, 95, 3, 148, DARK, DARK)
    c.fill(3, 108, 231, 111, (128, 128, 128, 255))
    # Caption toggles, check boxes, button frames, radio buttons, state buttons.
    button_row(c, 3, 111, 13, 19, 6, faces)
    # The toggle's down images (42..81) carry a pin, the up ones a ring.
    for i in range(6):
        x = 3 + i * 13
        if i < 3:
            c.ring(x + 6.5, 120.5, 3, 1.2, DARK)
        else:
            c.disc(x + 6.5, 120.5, 3.2, DARK)
    for x, checked in ((81, False), (93, True)):
        c.panel(x, 111, x + 13, 124, (255, 255, 255, 255), DARK, LIGHT)
        if checked:
            c.line(x + 3, 117, x + 5, 120, BLACK, 1.6)
            c.line(x + 5, 120, x + 10, 114, BLACK, 1.6)
    c.panel(105, 111, 134, 129, GREY)
    c.panel(134, 111, 163, 129, (176, 176, 176, 255), DARK, LIGHT)
    c.panel(164, 111, 230, 117, GREY)
    for x, checked in ((165, False), (178, True)):
        c.disc(x + 6.5, 118.5, 6, DARK)
        c.disc(x + 6.5, 118.5, 5, (255, 255, 255, 255))
        if checked:
            c.disc(x + 6.5, 118.5, 2.5, BLACK)
    # The one-minute step glyphs of the time page, back and forward
    # (191..195 and 195..199, 112..117), on a clear ground.
    c.fill(191, 112, 199, 117, (0, 0, 0, 0))
    c.triangle(((194.5, 112), (194.5, 117), (191, 114.5)), BLACK)
    c.triangle(((195.5, 112), (195.5, 117), (199, 114.5)), BLACK)
    # Group title line and frames, and the vertical track-bar groove.
    c.fill(3, 130, 256, 133, (150, 150, 150, 220))
    c.fill(0, 148, 3, 234, (150, 150, 150, 220))
    c.fill(3, 133, 19, 256, (160, 160, 160, 60))
    c.fill(9, 135, 13, 254, (120, 120, 120, 220))
    # The main menu. Border A, the menu bar's left cap (147..156, 38..54)
    # and its foot (147..205, 54..57); border B, the sub-menus' frame, is
    # cut from the window frame's pieces drawn above.
    c.gradient(147, 38, 156, 54, (236, 236, 236, 230), (200, 200, 200, 230))
    c.line(147.5, 38, 147.5, 54, (120, 120, 120, 255), 1)
    c.gradient(147, 54, 205, 57, (150, 150, 150, 255), (90, 90, 90, 255))
    return c


CONTROL_PICTURES = [  # (rectangle, mark): the control-mode pictures
    ((140, 100, 168, 118), "-"), ((84, 100, 112, 118), "E1"), ((84, 81, 112, 99), "E2"),
    ((112, 100, 140, 118), "F"), ((28, 81, 56, 99), "R1"), ((56, 81, 84, 99), "R2"), ((28, 100, 56, 118), "L"),
]
BUTTON_FACES = [(150, 150, 150, 160), (120, 160, 210, 255), (236, 240, 246, 255), (200, 204, 210, 255)]


def status_button_glyph(c, x, y, button, colour):
    """The boat button's hull, the mooring button's bollard, the wheel's ring."""
    if button == 0:
        c.triangle(((x + 3, y + 9), (x + 17, y + 9), (x + 13, y + 14)), colour)
        c.fill(x + 4, y + 9, x + 13, y + 14, colour)
        c.fill(x + 9, y + 4, x + 11, y + 9, colour)
    elif button == 1:
        c.fill(x + 8, y + 6, x + 12, y + 15, colour)
        c.fill(x + 6, y + 5, x + 14, y + 7, colour)
        c.fill(x + 5, y + 14, x + 15, y + 16, colour)
    else:
        c.ring(x + 10, y + 10, 6.5, 1.6, colour)
        c.line(x + 4, y + 10, x + 16, y + 10, colour, 1.2)
        c.line(x + 10, y + 10, x + 10, y + 16, colour, 1.2)


REPLAY_DOWN_FACES = [(110, 110, 118, 200), (70, 110, 170, 255), (150, 180, 220, 255), (120, 140, 170, 255)]


def replay_glyph(c, x, y, button, colour):
    """To the start, reverse, pause, forward, to the end, in 11 x 11."""
    if button == 0:
        c.fill(x + 1, y + 1, x + 3, y + 10, colour)
        c.triangle(((x + 10, y + 1), (x + 10, y + 10), (x + 3, y + 5.5)), colour)
    elif button == 1:
        c.triangle(((x + 9, y + 1), (x + 9, y + 10), (x + 2, y + 5.5)), colour)
    elif button == 2:
        c.fill(x + 2, y + 1, x + 5, y + 10, colour)
        c.fill(x + 6, y + 1, x + 9, y + 10, colour)
    elif button == 3:
        c.triangle(((x + 2, y + 1), (x + 2, y + 10), (x + 9, y + 5.5)), colour)
    else:
        c.triangle(((x + 1, y + 1), (x + 1, y + 10), (x + 8, y + 5.5)), colour)
        c.fill(x + 8, y + 1, x + 10, y + 10, colour)


def replay_buttons(c):
    for state in range(8):
        x, y = (17 * state, 60) if state < 4 else (180 + 17 * (state - 4), 0)
        face = BUTTON_FACES[state] if state < 4 else REPLAY_DOWN_FACES[state - 4]
        if state % 4 == 1 or state >= 4:
            c.panel(x, y, x + 17, y + 17, face, (60, 60, 70, 255), (255, 255, 255, 255))
        else:
            c.panel(x, y, x + 17, y + 17, face)
        if state % 4 == 2:
            c.frame(x + 1, y + 1, x + 16, y + 16, (255, 255, 255, 255), (255, 255, 255, 255))
    for button in range(5):
        x = 180 + 11 * button
        replay_glyph(c, x, 20, button, (30, 40, 60, 255))
        replay_glyph(c, x, 32, button, (130, 130, 136, 255))


def status_bar():
    c = Canvas(256, 128)
    # Bar background strip, light so the skin's dark labels read on it.
    c.gradient(0, 0, 140, 30, (232, 234, 238, 225), (196, 200, 208, 225))
    c.line(0, 0.5, 140, 0.5, (255, 255, 255, 255), 1)
    # The value panels' frame: 3-pixel sunken edges around a clear middle.
    c.frame(0, 32, 24, 56, (120, 124, 132, 255), (255, 255, 255, 255))
    c.frame(1, 33, 23, 55, (160, 164, 172, 255), (236, 236, 240, 255))
    c.frame(2, 34, 22, 54, (200, 204, 210, 160), (200, 204, 210, 160))
    # The control-mode pictures, each with its own mark.
    for (left, top, right, bottom), mark in CONTROL_PICTURES:
        c.panel(left, top, right, bottom, (120, 124, 132, 255), (180, 180, 190, 255), (40, 40, 46, 255))
        w = Canvas.text_width(mark)
        c.text(left + (right - left - w) // 2, top + 6, mark, (250, 250, 250, 255))
    # The three buttons' states: disabled, pressed, hot, normal.
    for button in range(3):
        for state, face in enumerate(BUTTON_FACES):
            x, y = 176 + 20 * state, 68 + 20 * button
            if state == 1:
                c.panel(x, y, x + 20, y + 20, face, (60, 60, 70, 255), (255, 255, 255, 255))
            else:
                c.panel(x, y, x + 20, y + 20, face)
            glyph = (110, 110, 110, 255) if state == 0 else (30, 40, 60, 255)
            status_button_glyph(c, x + (1 if state == 1 else 0), y + (1 if state == 1 else 0), button, glyph)
    replay_buttons(c)
    # State icons, on (top row) and off (bottom row).
    for left, colour in ((145, (90, 220, 90)), (156, (240, 200, 60)), (167, (230, 80, 60))):
        c.disc(left + 5.5, 5.5, 4.5, colour)
        c.disc(left + 5.5, 16.5, 4.5, (90, 90, 96))
    for left in (83, 153, 168, 198):
        c.disc(left + 7.5, 58.5, 6.5, (200, 200, 200) if left in (83, 198) else (90, 90, 96))
    return c


def steering_wheel():
    c = Canvas(512, 512)
    # The half wheel: centre on the picture's bottom edge, rim, spokes, hub.
    cx, cy = 248, 512
    wood = (126, 78, 40, 255)
    c.ring(cx, cy, 232, 18, wood)
    c.ring(cx, cy, 240, 2, (70, 40, 20, 255))
    for k in range(5):
        a = math.radians(180 + 45 * k)
        c.line(cx + 40 * math.cos(a), cy + 40 * math.sin(a), cx + 224 * math.cos(a), cy + 224 * math.sin(a),
               (150, 150, 156, 255), 7)
    c.disc(cx, cy, 42, (60, 60, 66, 255))
    c.disc(cx, cy, 26, (170, 170, 178, 255))
    # The marker strip: the wheel's top spoke marked red, tipped white.
    c.fill(496, 256, 512, 512, (0, 0, 0, 0))
    c.fill(500, 272, 508, 512, (220, 40, 30, 255))
    c.fill(500, 256, 508, 272, (250, 250, 250, 255))
    return c


DASHBOARDS = [(350, 150), (320, 150), (350, 150), (350, 150), (425, 200), (475, 200), (425, 200)]


def dashboard(variant):
    width, height = DASHBOARDS[variant - 1]
    c = Canvas(512, 256)
    c.gradient(0, 0, width, height, (58, 62, 70, 240), (28, 30, 36, 240))
    c.frame(0, 0, width, height, (120, 124, 132, 255), (10, 10, 12, 255))
    # Tachometer and the small gauges of the first layout, scaled to the face.
    sx, sy = width / 350, height / 150
    for cx, cy, r in ((143, 63, 48), (46, 39, 26), (46, 130 * 0.85, 20)):
        cx, cy = cx * sx, cy * sy
        c.disc(cx, cy, r, (235, 235, 228, 255))
        c.ring(cx, cy, r, 2, (20, 20, 20, 255))
        for k in range(11):
            a = math.radians(-215 + 215 * k / 10 - 90 + 197.5)
            c.line(cx + (r - 7) * math.cos(a), cy + (r - 7) * math.sin(a), cx + (r - 2) * math.cos(a),
                   cy + (r - 2) * math.sin(a), (20, 20, 20, 255), 1.2)
    c.text(int(143 * sx) - 11, int(63 * sy) + 20, "RPM", (40, 40, 40, 255))
    c.text(int(300 * sx), 6, "V%d" % variant, (200, 200, 200, 255))
    # Row of small pieces at y = height + 1: needles, lamps, key, lever, clutch, buttons.
    y = height + 1
    c.fill(0, y + 2, 43, y + 5, (230, 60, 40, 255))
    c.fill(0, y + 10, 53, y + 13, (230, 60, 40, 255))
    c.triangle(((4, y + 16), (4, y + 26), (97, y + 21)), (230, 60, 40, 255))
    for i, colour in enumerate([(240, 60, 40), (250, 200, 40), (60, 200, 60), (60, 140, 240), (240, 120, 40)]):
        c.disc(98 + i * 20 + 9.5, y + 9.5, 8.5, colour)
    c.disc(203, y + 5, 4.5, (250, 60, 40))
    c.disc(214.5, y + 5, 4, (90, 40, 36))
    c.fill(220, y, 226, y + 5, (0, 0, 0, 0))
    c.fill(220, y + 2, 226, y + 3, (255, 255, 255, 255))
    c.fill(227, y + 2, 233, y + 3, (255, 255, 255, 255))
    c.fill(229, y, 231, y + 5, (255, 255, 255, 255))
    c.disc(237.5, y + 3.5, 3, (255, 240, 160))
    for x, pressed in ((242, False), (256, True), (270, False), (284, True)):
        c.panel(x, y, x + 13, y + 13, (90, 92, 98, 255) if pressed else (130, 134, 142, 255))
    c.fill(298, y, 304, y + 23, (200, 200, 205, 255))
    c.gradient(305, y, 336, y + 16, (210, 210, 214, 255), (120, 120, 126, 255))
    c.gradient(341, y, 351, y + 44, (80, 220, 80, 255), (30, 120, 30, 255))
    c.panel(352, y, 366, y + 24, (110, 110, 116, 255))
    c.fill(355, y + 14, 363, y + 21, (230, 230, 230, 255))
    c.panel(367, y, 381, y + 24, (110, 110, 116, 255))
    c.fill(370, y + 3, 378, y + 10, (80, 220, 80, 255))
    return c


def empty_chart():
    c = Canvas(512, 512, (168, 204, 232, 255))
    for k in range(11):
        p = min(511, round(k * 51.1))
        for i in range(512):
            c.put(p, i, (120, 156, 190, 255))
            c.put(i, p, (120, 156, 190, 255))
    return c


def boat_views():
    """Plan and profile of a small open motor boat, each filling its
    rectangle: transom at the left edge, stem at the right."""
    c = Canvas(256, 256, (0, 0, 0, 0))
    back = (226, 232, 238, 255)
    hull = (250, 250, 246, 255)
    line = (40, 60, 110, 255)
    # From above: the beam grows from the transom to its widest a third
    # of the way forward, then narrows to the stem.
    c.fill(0, 0, 253, 111, back)
    mid, half = 55, 44

    def beam(x):
        t = x / 246.0
        if t < 0.4:
            return half * (0.82 + 0.18 * t / 0.4)
        return half * math.sqrt(max(0.0, 1 - ((t - 0.4) / 0.6) ** 2))

    for x in range(4, 251):
        b = beam(x - 4)
        for y in range(int(mid - b), int(mid + b) + 1):
            c.put(x, y, hull)
        c.put(x, int(mid - b), line)
        c.put(x, int(mid + b), line)
    for y in range(int(mid - beam(0)), int(mid + beam(0)) + 1):
        c.put(4, y, line)
    # The console and the outboard.
    c.fill(110, mid - 12, 126, mid + 12, line)
    c.fill(0, mid - 6, 6, mid + 6, line)
    # From the side: the sheer rising to the bow, the waterline below.
    c.fill(0, 111, 254, 164, back)
    for x in range(4, 251):
        t = (x - 4) / 246.0
        top = int(round(136 - 12 * t * t))
        bottom = int(round(156 - 14 * max(0.0, (t - 0.75) / 0.25) ** 2))
        for y in range(top, bottom + 1):
            c.put(x, y, hull)
        c.put(x, top, line)
        c.put(x, bottom, line)
    c.fill(110, 126, 126, 136, line)
    c.fill(0, 130, 6, 150, line)
    return c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..")
    out = os.path.join(top, "resource", "interface")
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "interface.tga"), tga_rle_bytes(interface_skin()))
    write(os.path.join(out, "statusbar.tga"), tga_rle_bytes(status_bar()))
    write(os.path.join(out, "wheel.tga"), tga_rle_bytes(steering_wheel()))
    for variant in range(1, 8):
        write(os.path.join(out, "instrument %02d.tga" % variant), tga_rle_bytes(dashboard(variant)))
    write(os.path.join(out, "EmptyChart.bmp"), bmp8_bytes(empty_chart()))
    write(os.path.join(out, "boat.tga"), tga_rle_bytes(boat_views()))


if __name__ == "__main__":
    main()
