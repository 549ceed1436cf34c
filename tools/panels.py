"""The window's backgrounds, the AutoMaster and intro racks and the hands.

All coordinates are design units of the 736 x 899 window; the places are the
ones the editor gives its controls, so every control lands on its art.
"""

import math

import cairo

import artlib as A
from artlib import (ACCENT, BOLD, SEMIBOLD, REGULAR, Font, PRINT, PRINT_DIM, SECTION_COLOURS, circle,
                    ellipse, engraved, fill, linear, mix, radial, rgba, rrect, screw, shade, stroke, text,
                    with_alpha)

W, H = 736, 899
SCALE = 2
PANEL_TOP = 258.0          # top edge of the moving front panel

# ----------------------------------------------------------------------------
# layout of the front panel (moving layer)

# Section modules (x, y, w, h).
MODULES = {
    "spectral": (14, 264, 708, 100),
    "comp": (14, 372, 708, 106),
    "analog": (14, 486, 348, 113),
    "stereo": (372, 486, 350, 113),
    "eq": (14, 607, 708, 102),
    "clip": (14, 717, 348, 118),
    "limiter": (372, 717, 350, 118),
}

# Recessed trays of the top bar's pills (x, y, w, h): undo and redo; the A, B
# and copy pills; the Bypass and Match toggles (590..634 and 625..672, Bypass
# above Match).
PILL_TRAYS = ((386, 5.5, 68, 29), (456, 5.5, 124, 29), (587, 5.5, 88, 29))

# Title plates: inside each section's title hot spot (x, w from the hot spot),
# one common height and one centre line per row.
TITLE_H = 28.0
TITLES = {
    "spectral": ("SPECTRAL", 30.27, 107.25, 289.6),
    "comp": ("COMP", 28.24, 81.06, 399.8),
    "analog": ("ANALOG", 27.74, 94.05, 513.6),
    "stereo": ("STEREO", 380.69, 91.35, 513.6),
    "eq": ("EQ", 27.74, 52.34, 633.7),
    "clip": ("CLIP", 28.91, 68.67, 750.0),
    "limiter": ("LIMITER", 379.88, 94.76, 750.0),
}

# The off overlays' boxes: (X, Y, W, H, SX, SY) as laid out by the editor.
OFF_BOXES = {
    "spectral": (30.82, 273.28, 107.2, 31.8, 1.04, 1.02),
    "comp": (28.23, 382.44, 81.06, 33.88, 1.05, 1.07),
    "analog": (27.97, 497.75, 94.05, 31.2, 1.04, 1.07),
    "eq": (27.74, 617.41, 52.34, 32.5, 1.06, 1.06),
    "clip": (28.91, 733.89, 68.67, 31.44, 1.03, 1.04),
    "limiter": (379.88, 728.27, 94.76, 39.52, 1.02, 1.08),
    "stereo": (382.51, 493.58, 91.35, 41.25, 1.06, 1.21),
}

# Section LEDs: lamp centre = placement value + 7.02.
LEDS = {
    "spectral": (31.2, 343.43), "comp": (30.54, 456.87), "analog": (30.58, 576.74),
    "stereo": (392.83, 576.74), "eq": (30.88, 688.11), "clip": (31.08, 808.67),
    "limiter": (393.03, 809.44),
}
# the LED hot spots (13 x 11) beside each lamp carry a small power glyph
LED_HOTSPOTS = {
    "spectral": (48.67, 343.69), "comp": (48.67, 457.13), "analog": (48.67, 577.00),
    "stereo": (410.84, 577.00), "eq": (48.67, 688.68), "clip": (48.67, 808.92),
    "limiter": (410.84, 808.92),
}

# Main knobs: knob bounds origin (rounded as the editor does), ring bounds
# origin, caption, section and value read-out box.
KNOBS = [
    # name, knob x, y (top-left, 50 x 50), ring centre, caption, section, read-out box origin
    ("drive", 168, 514, (193, 537), "COLOR", "analog", (237, 512)),
    ("glue", 168, 398, (193, 422), "GLUE", "comp", (237, 396)),
    ("detail", 518, 398, (542, 422), "DETAIL", "comp", (587, 396)),
    ("amount", 168, 287, (193, 311), "AMOUNT", "spectral", (237, 277)),
    ("width", 517, 513, (542, 537), "WIDTH", "stereo", (587, 513)),
    ("air", 517, 629, (542, 653), "SHINE", "eq", (587, 628)),
    ("limgain", 517, 746, (542, 769), "LIMIT", "limiter", (587, 745)),
    ("clipgain", 168, 747, (193, 770), "CLIP", "clip", (237, 746)),
    ("bass", 168, 628, (193, 652), "BASS", "eq", (237, 627)),
]
BIPOLAR = {"air", "bass"}
RING_R = 33.6


def px(ctx_units_fn):
    return ctx_units_fn


def new_canvas():
    s = A.surface(W * SCALE, H * SCALE)
    ctx = A.context(s)
    ctx.scale(SCALE, SCALE)
    return s, ctx


# ----------------------------------------------------------------------------
# shared pieces


def anodised(ctx, x, y, w, h, r, top, bottom, edge=True):
    rrect(ctx, x, y, w, h, r)
    fill(ctx, linear(0, y, 0, y + h, [(0, top), (1, bottom)]))
    if edge:
        rrect(ctx, x + 0.5, y + 0.5, w - 1, h - 1, max(0, r - 0.5))
        stroke(ctx, linear(0, y, 0, y + h, [(0, (1, 1, 1, 0.10)), (0.08, (1, 1, 1, 0.03)),
                                            (0.9, (0, 0, 0, 0.0)), (1, (0, 0, 0, 0.35))]), 1.0)


def recess(ctx, x, y, w, h, r, colour=rgba("#0b0c0f"), depth=1.0):
    """A machined recess: dark fill, inner shadow at the top, light lip below."""
    rrect(ctx, x, y + 0.6, w, h, r)
    fill(ctx, (1, 1, 1, 0.06 * depth))
    rrect(ctx, x, y, w, h, r)
    fill(ctx, colour)
    A.shadow(ctx, lambda c: (rrect(c, x, y, w, h, r), c.fill()), 3.0 * depth, (0, 0, 0, 1), 0, 1.5 * depth,
             0.9, inner=True)


def power_glyph(ctx, cx, cy, r, colour):
    ctx.new_path()
    ctx.arc(cx, cy, r, -math.pi / 2 + 0.75, -math.pi / 2 - 0.75 + 2 * math.pi)
    stroke(ctx, colour, 1.0, cap=cairo.LINE_CAP_ROUND)
    ctx.new_path()
    ctx.move_to(cx, cy - r - 0.8)
    ctx.line_to(cx, cy - 0.6)
    stroke(ctx, colour, 1.0, cap=cairo.LINE_CAP_ROUND)


def led_socket(ctx, cx, cy):
    A.shadow(ctx, lambda c: (circle(c, cx, cy, 6.3), c.fill()), 2.0, (0, 0, 0, 1), 0, 1.0, 0.8)
    circle(ctx, cx, cy, 6.2)
    fill(ctx, linear(0, cy - 6.2, 0, cy + 6.2, [(0, rgba("#6a6f79")), (0.5, rgba("#2d3036")),
                                                 (1, rgba("#4b4f58"))]))
    circle(ctx, cx, cy, 4.8)
    fill(ctx, rgba("#0a0b0d"))
    circle(ctx, cx, cy, 3.5)
    fill(ctx, radial(cx, cy - 0.8, 0, 3.6, [(0, rgba("#2c4a36")), (0.7, rgba("#132219")),
                                            (1, rgba("#0b130e"))]))
    ellipse(ctx, cx - 0.9, cy - 1.3, 1.1, 0.7)
    fill(ctx, (1, 1, 1, 0.22))


def title_plate_rect(key):
    label, x, w, cy = TITLES[key]
    return x, cy - TITLE_H / 2.0, w, TITLE_H


def title_plate(ctx, key):
    label, x, w, cy = TITLES[key]
    x, y, w, h = title_plate_rect(key)
    ca, cb = SECTION_COLOURS[key]
    A.shadow(ctx, lambda c: (rrect(c, x, y, w, h, 5), c.fill()), 3, (0, 0, 0, 1), 0, 1.5, 0.75)
    rrect(ctx, x, y, w, h, 5)
    fill(ctx, linear(0, y, 0, y + h, [(0, rgba("#30333a")), (1, rgba("#1d1f24"))]))
    rrect(ctx, x + 0.5, y + 0.5, w - 1, h - 1, 4.5)
    stroke(ctx, linear(0, y, 0, y + h, [(0, (1, 1, 1, 0.16)), (0.5, (1, 1, 1, 0.03)), (1, (0, 0, 0, 0.3))]), 1)
    rrect(ctx, x, y, w, h, 5)
    stroke(ctx, rgba("#08090b"), 0.6)
    # identity stripe
    sx, sy, sw, sh = x + 6.0, y + 7.0, 2.6, h - 14.0
    A.glow(ctx, lambda c: (rrect(c, sx, sy, sw, sh, 1.3), c.fill()), 4, mix(ca, cb, 0.5), 0.5)
    rrect(ctx, sx, sy, sw, sh, 1.3)
    fill(ctx, linear(0, sy, 0, sy + sh, [(0, cb), (1, ca)]))
    # lettering: backlit white with a hint of the section colour
    f = Font.get(BOLD)
    avail = w - 22.0
    size, track = 15.0, 1.6
    while f.advance(label, size, track) > avail and size > 9:
        size -= 0.25
        track = max(0.8, track - 0.05)
    tx = x + 11.0 + avail / 2.0
    A.glow(ctx, lambda c: (f.path(c, label, size, tx, y + h / 2.0, track, "center", False), c.fill()),
           5, cb, 0.45)
    text(ctx, label, size, tx, y + h / 2.0, rgba("#f5f6f8"), BOLD, track, "center")


def off_image(key):
    """Dark veil over the title plate, sized to the overlay's box at 2x."""
    X, Y, Wb, Hb, SX, SY = OFF_BOXES[key]
    cl = lambda v: 0.5 if v < 0.5 else min(1.5, v)
    w2, h2 = cl(SX) * Wb, cl(SY) * Hb
    bx, by = X + Wb * 0.5 - w2 * 0.5, Y + Hb * 0.5 - h2 * 0.5
    pw, ph = int(math.ceil(w2 * 2)), int(math.ceil(h2 * 2))
    s = A.surface(pw, ph)
    ctx = A.context(s)
    ctx.scale(pw / w2, ph / h2)
    ctx.translate(-bx, -by)
    x, y, w, h = title_plate_rect(key)
    rrect(ctx, x - 0.6, y - 0.6, w + 1.2, h + 1.2, 5.5)
    fill(ctx, linear(0, y, 0, y + h, [(0, rgba("#15161a", 0.90)), (1, rgba("#0e0f12", 0.92))]))
    label = TITLES[key][0]
    f = Font.get(BOLD)
    avail = w - 22.0
    size, track = 15.0, 1.6
    while f.advance(label, size, track) > avail and size > 9:
        size -= 0.25
        track = max(0.8, track - 0.05)
    text(ctx, label, size, x + 11.0 + avail / 2.0, y + h / 2.0, rgba("#5c606a"), BOLD, track, "center")
    sx, sy, sw, sh = x + 6.0, y + 7.0, 2.6, h - 14.0
    rrect(ctx, sx, sy, sw, sh, 1.3)
    fill(ctx, rgba("#2a2c31"))
    return s


def knob_well(ctx, kx, ky, ring, caption, section, readout, bipolar):
    cx, cy = kx + 25.0, ky + 25.0
    rx, ry = ring
    ca, cb = SECTION_COLOURS[section]
    # shallow dish under the knob and its ring
    circle(ctx, rx, ry, RING_R + 3.2)
    fill(ctx, radial(rx, ry, RING_R - 6, RING_R + 3.2, [(0, rgba("#15161a")), (1, rgba("#1c1e23"))]))
    circle(ctx, rx, ry, RING_R + 3.2)
    stroke(ctx, linear(0, ry - RING_R, 0, ry + RING_R, [(0, (0, 0, 0, 0.55)), (1, (1, 1, 1, 0.08))]), 0.8)
    # track groove for the value ring
    ctx.new_path()
    ctx.arc(rx, ry, RING_R, 0, 2 * math.pi)
    stroke(ctx, rgba("#0a0b0d", 0.9), 4.2)
    # scale ticks (270 degrees from lower left)
    for i in range(11):
        a = 1.25 * math.pi + i * (1.5 * math.pi / 10)
        sa, ca_ = math.sin(a), -math.cos(a)
        r0, r1 = RING_R + 4.2, RING_R + (7.2 if i in (0, 5, 10) else 5.8)
        ctx.new_path()
        ctx.move_to(rx + sa * r0, ry + ca_ * r0)
        ctx.line_to(rx + sa * r1, ry + ca_ * r1)
        stroke(ctx, with_alpha(PRINT, 0.75 if i in (0, 5, 10) else 0.45), 0.9, cap=cairo.LINE_CAP_ROUND)
    if bipolar:
        circle(ctx, rx, ry - RING_R - 9.5, 1.2)
        fill(ctx, with_alpha(PRINT, 0.7))
    # knob pocket with the knob's cast shadow
    circle(ctx, cx, cy, 25.2)
    fill(ctx, rgba("#0b0c0e"))
    A.shadow(ctx, lambda c: (circle(c, cx, cy + 1.6, 22.4), c.fill()), 5, (0, 0, 0, 1), 0, 2.5, 0.95)
    circle(ctx, cx, cy, 25.2)
    stroke(ctx, linear(0, cy - 25, 0, cy + 25, [(0, (0, 0, 0, 0.5)), (1, (1, 1, 1, 0.10))]), 0.8)
    # caption
    engraved(ctx, caption, 8.0, rx, ry + RING_R + 12.3, PRINT, BOLD, 1.6)
    # value read-out window
    bx, by = readout
    A.shadow(ctx, lambda c: (rrect(c, bx - 2, by - 0.5, 30, 17, 3.5), c.fill()), 1.5, (1, 1, 1, 1), 0, 0.8, 0.05)
    rrect(ctx, bx - 2, by - 0.5, 30, 17, 3.5)
    fill(ctx, linear(0, by, 0, by + 17, [(0, rgba("#08090b")), (1, rgba("#111216"))]))
    rrect(ctx, bx - 2, by - 0.5, 30, 17, 3.5)
    stroke(ctx, with_alpha(mix(ca, cb, 0.5), 0.28), 0.6)


def meter_tray(ctx, x, y, w, h, caption=None, scale_side=None, cap_y=None):
    recess(ctx, x - 3, y - 3, w + 6, h + 6, 4.5, rgba("#08090b"), 1.0)
    if caption:
        engraved(ctx, caption, 6.5, x + w / 2.0, cap_y if cap_y else y - 10, PRINT_DIM, BOLD, 1.2)
    if scale_side is not None:
        sx = scale_side
        for i in range(5):
            yy = y + h * i / 4.0
            ctx.new_path()
            ctx.move_to(sx, yy)
            ctx.line_to(sx + (3.5 if i in (0, 4) else 2.2), yy)
            stroke(ctx, with_alpha(PRINT_DIM, 0.8), 0.7)


def vent(ctx, x, y, w, h, n, vertical=False):
    for i in range(n):
        if vertical:
            xx = x + i * (w / float(n))
            rrect(ctx, xx, y, w / float(n) * 0.45, h, w / float(n) * 0.22)
        else:
            yy = y + i * (h / float(n))
            rrect(ctx, x, yy, w, h / float(n) * 0.45, h / float(n) * 0.22)
        ctx.save()
        ctx.clip_preserve()
        fill(ctx, rgba("#060708"))
        ctx.restore()


# ----------------------------------------------------------------------------
# moving layer: the front panel


def panel_outline(ctx):
    rrect(ctx, 4, PANEL_TOP, W - 8, H - PANEL_TOP + 30, 10)


def background_mobile():
    s, ctx = new_canvas()
    # (no shadow above the plate: the layer stays clear there so the head
    # behind it takes the clicks)
    # the plate itself
    panel_outline(ctx)
    fill(ctx, linear(0, PANEL_TOP, 0, H, [(0, rgba("#2a2c32")), (0.5, rgba("#24262c")), (1, rgba("#1f2126"))]))
    A.apply_grain(s, 3.0, 11, streak=60, levels=2)
    ctx = A.context(s)
    ctx.scale(SCALE, SCALE)
    # rolled top lip that the hands hold
    lip = PANEL_TOP
    ctx.save()
    panel_outline(ctx)
    ctx.clip()
    ctx.rectangle(0, lip, W, 5)
    fill(ctx, linear(0, lip, 0, lip + 5, [(0, rgba("#7c818c")), (0.25, rgba("#4a4e57")), (1, rgba("#2a2c32"))]))
    ctx.rectangle(0, lip + 5, W, 3)
    fill(ctx, linear(0, lip + 5, 0, lip + 8, [(0, (0, 0, 0, 0.45)), (1, (0, 0, 0, 0))]))
    ctx.restore()
    panel_outline(ctx)
    stroke(ctx, rgba("#08090b"), 1.0)
    # side screws
    for yy in (300, 590, 860):
        screw(ctx, 8.0 + 0.5, yy, 2.6, 0.3 + yy * 0.01)
        screw(ctx, W - 8.5, yy, 2.6, 1.1 + yy * 0.01)
    # modules
    for key, (x, y, w, h) in MODULES.items():
        A.shadow(ctx, lambda c, x=x, y=y, w=w, h=h: (rrect(c, x, y, w, h, 7), c.fill()), 2.5, (1, 1, 1, 1), 0, 0.8,
                 0.06)
        rrect(ctx, x, y, w, h, 7)
        fill(ctx, linear(0, y, 0, y + h, [(0, rgba("#202227")), (1, rgba("#1b1c21"))]))
        A.shadow(ctx, lambda c, x=x, y=y, w=w, h=h: (rrect(c, x, y, w, h, 7), c.fill()), 4, (0, 0, 0, 1), 0, 2.0,
                 0.85, inner=True)
        rrect(ctx, x + 0.5, y + 0.5, w - 1, h - 1, 6.5)
        stroke(ctx, rgba("#0a0b0d", 0.8), 1.0)
    # bottom tray for the monitor tile, meters tile and digital screen
    recess(ctx, 18, 839, 700, 54, 8, rgba("#111215"), 1.2)
    # section titles, LEDs and hot spot glyphs
    for key in MODULES:
        title_plate(ctx, key)
        lx, ly = LEDS[key]
        led_socket(ctx, lx + 7.02, ly + 7.02)
        hx, hy = LED_HOTSPOTS[key]
        power_glyph(ctx, hx + 6.5, hy + 5.5, 3.0, with_alpha(PRINT_DIM, 0.85))
    # knobs
    for name, kx, ky, ring, caption, section, readout in KNOBS:
        knob_well(ctx, kx, ky, ring, caption, section, readout, name in BIPOLAR)
    spectral_details(ctx)
    comp_details(ctx)
    analog_details(ctx)
    stereo_details(ctx)
    eq_details(ctx)
    clip_limiter_details(ctx)
    return s


def spectral_details(ctx):
    # display window for the spectral curve (component at 276, 273, 344 x 81)
    x, y, w, h = 276, 273, 344, 81
    A.shadow(ctx, lambda c: (rrect(c, x - 4, y - 4, w + 8, h + 8, 7), c.fill()), 2, (1, 1, 1, 1), 0, 0.8, 0.07)
    rrect(ctx, x - 4, y - 4, w + 8, h + 8, 7)
    fill(ctx, linear(0, y - 4, 0, y + h + 4, [(0, rgba("#0c0d10")), (1, rgba("#17181c"))]))
    rrect(ctx, x, y, w, h, 4)
    fill(ctx, radial(x + w / 2, y + h / 2, 0, w * 0.6, [(0, rgba("#0c1420")), (1, rgba("#06080c"))]))
    ctx.save()
    rrect(ctx, x, y, w, h, 4)
    ctx.clip()
    plot_w, plot_h = w - 6, h - 6
    ox, oy = x + 4, y + 4
    for f in (50, 100, 200, 500, 1000, 2000, 5000, 10000):
        gx = ox + (math.log10(f) - math.log10(20)) / 3.0 * plot_w
        ctx.new_path()
        ctx.move_to(gx, y + 2)
        ctx.line_to(gx, y + h - 11)
        stroke(ctx, (0.55, 0.75, 1.0, 0.11 if f in (100, 1000, 10000) else 0.055), 0.6)
        if f in (100, 1000, 10000):
            text(ctx, {100: "100", 1000: "1k", 10000: "10k"}[f], 5.6, gx, y + h - 5.5, (0.6, 0.78, 1.0, 0.38),
                 SEMIBOLD, 0.3, "center")
    for db in (-3, 3):
        yy = oy + (0.5 - math.copysign(math.sqrt(abs(db) / 6.0) * 6.0, db) / 12.0) * plot_h
        ctx.new_path()
        ctx.move_to(x + 2, yy)
        ctx.line_to(x + w - 2, yy)
        stroke(ctx, (0.55, 0.75, 1.0, 0.05), 0.6)
    ctx.new_path()
    ctx.move_to(x + 2, oy + plot_h / 2.0)
    ctx.line_to(x + w - 2, oy + plot_h / 2.0)
    stroke(ctx, (0.55, 0.75, 1.0, 0.16), 0.7)
    # glass reflection
    rrect(ctx, x, y, w, h * 0.45, 4)
    fill(ctx, linear(0, y, 0, y + h * 0.45, [(0, (1, 1, 1, 0.035)), (1, (1, 1, 1, 0.0))]))
    ctx.restore()
    A.shadow(ctx, lambda c: (rrect(c, x, y, w, h, 4), c.fill()), 4, (0, 0, 0, 1), 0, 2, 0.9, inner=True)
    # quality selector bay (radios at 642, 295 and 642, 316; 54 x 16 each)
    recess(ctx, 638.5, 291.5, 61, 44.5, 5, rgba("#0a0b0d"))
    engraved(ctx, "QUALITY", 6.3, 669, 284.2, PRINT_DIM, BOLD, 1.3)


def comp_details(ctx):
    for i, x in enumerate((277, 298, 319)):
        pass
    meter_tray(ctx, 277, 393, 56, 66, "GLUE  GR", cap_y=383.5)
    # dividers between the three band meters
    for x in (291, 312):
        ctx.rectangle(x + 1.5, 393, 4, 66)
        fill(ctx, rgba("#08090b"))
    meter_tray(ctx, 468, 393, 14, 66, "LIFT", cap_y=383.5)
    # trim knob at 690, 422 (18 x 18)
    cx, cy = 699, 431
    circle(ctx, cx, cy, 12.5)
    fill(ctx, rgba("#121316"))
    circle(ctx, cx, cy, 12.5)
    stroke(ctx, linear(0, cy - 12, 0, cy + 12, [(0, (0, 0, 0, 0.6)), (1, (1, 1, 1, 0.1))]), 0.8)
    A.shadow(ctx, lambda c: (circle(c, cx, cy + 1, 8.6), c.fill()), 3, (0, 0, 0, 1), 0, 1.5, 0.9)
    for i in range(7):
        a = 1.25 * math.pi + i * (1.5 * math.pi / 6)
        sa, ca_ = math.sin(a), -math.cos(a)
        ctx.new_path()
        ctx.move_to(cx + sa * 13.8, cy + ca_ * 13.8)
        ctx.line_to(cx + sa * 15.6, cy + ca_ * 15.6)
        stroke(ctx, with_alpha(PRINT, 0.5), 0.7, cap=cairo.LINE_CAP_ROUND)
    engraved(ctx, "TRIM", 6.5, cx, cy - 21.5, PRINT_DIM, BOLD, 1.2)
    engraved(ctx, "OUT", 5.6, cx, cy + 21.5, with_alpha(PRINT_DIM, 0.8), BOLD, 1.0)


def analog_details(ctx):
    # valve window at (283, 509, 63, 71): the lamps light it from the code
    x, y, w, h = 283, 509, 63, 71
    recess(ctx, x, y, w, h, 8, rgba("#0a0a0b"), 1.2)
    cx = x + w / 2.0
    # glass envelope
    ctx.new_path()
    ctx.move_to(cx - 13, y + 60)
    ctx.line_to(cx - 13, y + 19)
    ctx.curve_to(cx - 13, y + 8, cx - 7, y + 4.5, cx, y + 4.5)
    ctx.curve_to(cx + 7, y + 4.5, cx + 13, y + 8, cx + 13, y + 19)
    ctx.line_to(cx + 13, y + 60)
    ctx.close_path()
    fill(ctx, linear(cx - 13, 0, cx + 13, 0, [(0, rgba("#1d2024", 0.95)), (0.3, rgba("#2a2e34", 0.9)),
                                               (0.55, rgba("#15171a", 0.95)), (1, rgba("#202328", 0.95))]), True)
    stroke(ctx, rgba("#4a505a", 0.6), 0.6)
    # getter flash at the top
    ellipse(ctx, cx, y + 10, 8, 4)
    fill(ctx, radial(cx, y + 9, 0, 9, [(0, rgba("#6c6f78", 0.5)), (1, rgba("#2a2c31", 0.1))]))
    # anode plates
    for dx in (-8.5, 5.0):
        ctx.rectangle(cx + dx, y + 23, 3.5, 26)
        fill(ctx, linear(cx + dx, 0, cx + dx + 3.5, 0, [(0, rgba("#474b53")), (1, rgba("#25282d"))]))
    # grid and cathode
    for dx in (-3.2, 0, 3.2):
        ctx.new_path()
        ctx.move_to(cx + dx, y + 47)
        ctx.line_to(cx + dx, y + 25)
        stroke(ctx, rgba("#5b4a3c", 0.7), 0.6)
    # base and pins
    rrect(ctx, cx - 14, y + 58, 28, 7, 2)
    fill(ctx, linear(0, y + 58, 0, y + 65, [(0, rgba("#2e2b27")), (1, rgba("#141312"))]))
    # reflection
    ctx.new_path()
    ctx.move_to(cx - 9.5, y + 56)
    ctx.line_to(cx - 9.5, y + 19)
    ctx.curve_to(cx - 9.5, y + 12, cx - 6, y + 9, cx - 3, y + 8)
    stroke(ctx, (1, 1, 1, 0.10), 1.2, cap=cairo.LINE_CAP_ROUND)


def stereo_details(ctx):
    # stereo field window behind the two dots (632, 534, 50 x 24)
    x, y, w, h = 632, 534, 50, 24
    recess(ctx, x + 2, y + 2, w - 4, h - 4, 10, rgba("#07090a"))
    ctx.new_path()
    ctx.move_to(x + w / 2.0, y + 5)
    ctx.line_to(x + w / 2.0, y + h - 5)
    stroke(ctx, (1, 1, 1, 0.08), 0.6)
    engraved(ctx, "L", 6.0, x - 4, y + h / 2.0, PRINT_DIM, BOLD, 0)
    engraved(ctx, "R", 6.0, x + w + 4, y + h / 2.0, PRINT_DIM, BOLD, 0)
    engraved(ctx, "FIELD", 6.0, x + w / 2.0, y - 7.5, PRINT_DIM, BOLD, 1.3)
    # bay of the LM key (448, 560, 43 x 35)
    recess(ctx, 446, 558, 47, 39, 6.5, rgba("#0b0c0e"))
    engraved(ctx, "LOW MONO", 5.6, 469.5, 549.5, PRINT_DIM, BOLD, 1.0)


def eq_details(ctx):
    # printed response sketch between the two knobs
    cx, cy = 367, 655
    w = 150
    ctx.new_path()
    for i in range(0, 101):
        t = i / 100.0
        xx = cx - w / 2 + t * w
        yy = cy + 7 * (-1 / (1 + math.exp((t - 0.18) * 22))) + 7 * (-1 / (1 + math.exp(-(t - 0.82) * 22))) + 5
        if i == 0:
            ctx.move_to(xx, yy)
        else:
            ctx.line_to(xx, yy)
    stroke(ctx, with_alpha(PRINT_DIM, 0.45), 1.1, cap=cairo.LINE_CAP_ROUND, join=cairo.LINE_JOIN_ROUND)
    ctx.new_path()
    ctx.move_to(cx - w / 2, cy + 5)
    ctx.line_to(cx + w / 2, cy + 5)
    stroke(ctx, with_alpha(PRINT_DIM, 0.18), 0.6)
    engraved(ctx, "LOW END", 6.0, cx - w / 2 + 18, cy + 17, PRINT_DIM, BOLD, 1.2)
    engraved(ctx, "AIR", 6.0, cx + w / 2 - 10, cy + 17, PRINT_DIM, BOLD, 1.2)


def clip_limiter_details(ctx):
    meter_tray(ctx, 304, 744, 13, 66, "GR", scale_side=320.5, cap_y=733.5)
    text(ctx, "0", 6.8, 326.0, 746.5, PRINT_DIM, SEMIBOLD, 0, "left")
    meter_tray(ctx, 663, 744, 13, 66, "GR", scale_side=679.5, cap_y=733.5)
    text(ctx, "0", 6.8, 685.0, 746.5, PRINT_DIM, SEMIBOLD, 0, "left")
    # key bays for CL (448, 793) and TP (602, 793)
    recess(ctx, 446, 791, 47, 39, 6.5, rgba("#0b0c0e"))
    recess(ctx, 600, 791, 46, 39, 6.5, rgba("#0b0c0e"))
    engraved(ctx, "CLEAN", 5.6, 469.5, 782.5, PRINT_DIM, BOLD, 1.0)
    engraved(ctx, "TRUE PEAK", 5.6, 623, 782.5 + 0, PRINT_DIM, BOLD, 1.0)


def background_v3(head=None, panel=None):
    """A flat single-layer variant: the head with the panel already in place."""
    head = head if head is not None else background_fixe()
    panel = panel if panel is not None else background_mobile()
    out = A.surface(head.get_width(), head.get_height())
    ctx = A.context(out)
    ctx.set_source_surface(head, 0, 0)
    ctx.paint()
    ctx.set_source_surface(panel, 0, 0)
    ctx.paint()
    return out


# ----------------------------------------------------------------------------
# fixed layer: the head and the cavity behind the panel

HEAD_PLATE = (118, 46, 500, 260)      # the character's face plate, runs on behind the panel


def background_fixe():
    s, ctx = new_canvas()
    ctx.rectangle(0, 0, W, H)
    fill(ctx, rgba("#141519"))
    cavity(ctx)
    head(ctx)
    return s


def cavity(ctx):
    # the recess the AutoMaster rack lives in, seen when the panel slides down
    y0 = 236
    ctx.rectangle(0, y0, W, H - y0)
    fill(ctx, linear(0, y0, 0, H, [(0, rgba("#0b0c0e")), (0.35, rgba("#101114")), (1, rgba("#0c0d0f"))]))
    # perforated back wall
    for yy in range(300, 890, 10):
        for xx in range(120, 620, 10):
            off = 5 if (yy // 10) % 2 else 0
            circle(ctx, xx + off, yy, 1.4)
    fill(ctx, rgba("#060607", 0.9))
    # rails
    for rx in (82, 634):
        ctx.rectangle(rx, y0 + 30, 20, H - y0 - 30)
        fill(ctx, linear(rx, 0, rx + 20, 0, [(0, rgba("#2a2d33")), (0.5, rgba("#3a3e46")), (1, rgba("#1d1f24"))]))
        ctx.rectangle(rx, y0 + 30, 20, H - y0 - 30)
        stroke(ctx, rgba("#060708"), 0.8)
        for yy in range(y0 + 40, H, 16):
            rrect(ctx, rx + 7, yy, 6, 6, 1)
            fill(ctx, rgba("#07080a"))
    # soft light from the opening above
    ctx.rectangle(0, y0, W, 160)
    fill(ctx, linear(0, y0, 0, y0 + 160, [(0, (0.6, 0.7, 0.8, 0.05)), (1, (0, 0, 0, 0))]))
    # the shelf edge of the head
    ctx.rectangle(0, y0, W, 3)
    fill(ctx, linear(0, y0, 0, y0 + 3, [(0, rgba("#3b3f47")), (1, rgba("#15161a"))]))


def head(ctx):
    # top bar
    ctx.rectangle(0, 0, W, 40)
    fill(ctx, linear(0, 0, 0, 40, [(0, rgba("#34373e")), (0.1, rgba("#2b2d33")), (1, rgba("#212328"))]))
    ctx.rectangle(0, 39, W, 1.2)
    fill(ctx, rgba("#0a0b0d"))
    ctx.rectangle(0, 40.2, W, 0.8)
    fill(ctx, (1, 1, 1, 0.05))
    # chassis face below the bar (down to the shelf)
    ctx.rectangle(0, 41, W, 195)
    fill(ctx, linear(0, 41, 0, 236, [(0, rgba("#1d1f24")), (1, rgba("#17181c"))]))

    # input module: knob at (10, 9, 21 x 21), auto-input key at (96, 8, 34 x 26)
    recess(ctx, 4, 5, 130, 31, 7, rgba("#17181c"), 0.8)
    cx, cy = 20.5, 19.5
    circle(ctx, cx, cy, 12.4)
    fill(ctx, rgba("#0d0e10"))
    A.shadow(ctx, lambda c: (circle(c, cx, cy + 1, 10), c.fill()), 3, (0, 0, 0, 1), 0, 1.5, 0.9)
    for i in range(7):
        a = 1.25 * math.pi + i * (1.5 * math.pi / 6)
        ctx.new_path()
        ctx.move_to(cx + math.sin(a) * 13.3, cy - math.cos(a) * 13.3)
        ctx.line_to(cx + math.sin(a) * 14.9, cy - math.cos(a) * 14.9)
        stroke(ctx, with_alpha(PRINT, 0.45), 0.7, cap=cairo.LINE_CAP_ROUND)
    engraved(ctx, "INPUT", 8.2, 62, 16.5, PRINT, BOLD, 1.5)
    engraved(ctx, "FILTERS", 5.2, 67, 26.8, PRINT_DIM, BOLD, 1.0)
    # input meter slot (144, 12, 229 x 14)
    recess(ctx, 141.5, 9.5, 234, 19, 4.5, rgba("#0b0c0f"))
    for db, lab in ((-30, "-30"), (-20, "-20"), (-10, "-10"), (0, "0")):
        xx = 144 + 2 + (db + 42) / 48.0 * 225
        text(ctx, lab, 4.6, xx, 34.0, with_alpha(PRINT_DIM, 0.8), SEMIBOLD, 0, "center")
    # pill trays
    for (x, y, w, h) in PILL_TRAYS:
        recess(ctx, x, y, w, h, 8, rgba("#17181c"), 0.8)
    # save / menu icons
    recess(ctx, 682, 7, 50, 26, 7, rgba("#17181c"), 0.8)

    # --- the face ------------------------------------------------------------
    hx, hy, hw, hh = HEAD_PLATE
    A.shadow(ctx, lambda c: (rrect(c, hx, hy, hw, hh, 70), c.fill()), 16, (0, 0, 0, 1), 0, 6, 0.8)
    rrect(ctx, hx, hy, hw, hh, 70)
    fill(ctx, linear(0, hy, 0, hy + 200, [(0, rgba("#32353c")), (0.35, rgba("#2a2c32")), (1, rgba("#222429"))]))
    # rim light
    rrect(ctx, hx + 1, hy + 1, hw - 2, hh - 2, 69)
    stroke(ctx, linear(0, hy, 0, hy + 120, [(0, (1, 1, 1, 0.22)), (1, (1, 1, 1, 0.0))]), 1.5)
    rrect(ctx, hx, hy, hw, hh, 70)
    stroke(ctx, rgba("#0a0b0d"), 1.0)
    # soft top sheen
    ctx.save()
    rrect(ctx, hx, hy, hw, hh, 70)
    ctx.clip()
    ellipse(ctx, hx + hw / 2, hy + 6, hw * 0.42, 40)
    fill(ctx, radial(hx + hw / 2, hy + 6, 0, 1, [(0, (1, 1, 1, 0.0))]))
    ctx.save()
    ctx.translate(hx + hw / 2, hy + 4)
    ctx.scale(hw * 0.45, 46)
    circle(ctx, 0, 0, 1)
    fill(ctx, radial(0, 0, 0, 1, [(0, (1, 1, 1, 0.07)), (1, (1, 1, 1, 0.0))]))
    ctx.restore()
    # eye sockets: soft hollows the eyes sit in
    for ex in (245.2, 490.2):
        ctx.save()
        ctx.translate(ex, 146)
        ctx.scale(84, 70)
        circle(ctx, 0, 0, 1)
        fill(ctx, radial(0, 0, 0, 1, [(0, (0, 0, 0, 0.5)), (0.7, (0, 0, 0, 0.22)), (1, (0, 0, 0, 0))]))
        ctx.restore()
    ctx.restore()
    # logo bed (the logo itself is drawn by the editor at 224, 229, 298 x 24)
    ctx.save()
    ctx.translate(373, 241.4)
    ctx.scale(190, 22)
    circle(ctx, 0, 0, 1)
    fill(ctx, radial(0, 0, 0, 1, [(0, (0, 0, 0, 0.35)), (1, (0, 0, 0, 0))]))
    ctx.restore()

    # left cheek of the chassis: grille and badge
    recess(ctx, 16, 72, 86, 150, 9, rgba("#111215"), 1.0)
    for row in range(12):
        for col in range(6):
            cx_ = 27 + col * 12.8 + (6.4 if row % 2 else 0)
            cy_ = 84 + row * 11.2
            if cx_ < 96:
                circle(ctx, cx_, cy_, 3.2)
                fill(ctx, rgba("#050506"))
                circle(ctx, cx_, cy_ + 0.4, 3.2)
                stroke(ctx, (1, 1, 1, 0.05), 0.4)
    engraved(ctx, "MASTERING", 6.0, 59, 64.5, PRINT_DIM, BOLD, 1.6)
    # right cheek: Auto Master socket (button art at 643.82, 62.36, 65 x 65)
    acx, acy = 676.33, 94.87
    circle(ctx, acx, acy, 33.8)
    fill(ctx, linear(0, acy - 34, 0, acy + 34, [(0, rgba("#0b0c0e")), (1, rgba("#1f2126"))]))
    circle(ctx, acx, acy, 33.8)
    stroke(ctx, linear(0, acy - 34, 0, acy + 34, [(0, (0, 0, 0, 0.6)), (1, (1, 1, 1, 0.12))]), 1.0)
    circle(ctx, acx, acy, 31.5)
    fill(ctx, radial(acx, acy, 0, 31.5, [(0, rgba("#222429")), (1, rgba("#121316"))]))
    A.shadow(ctx, lambda c: (circle(c, acx, acy, 31.5), c.fill()), 5, (0, 0, 0, 1), 0, 2, 0.9, inner=True)
    engraved(ctx, "AUTOMASTER", 6.6, acx, 142.0, PRINT, BOLD, 1.5)
    engraved(ctx, "ONE-CLICK MASTER", 5.0, acx, 151.5, PRINT_DIM, BOLD, 0.9)
    # latency screen sits at (628, 42, 100 x 18); give it a bezel
    recess(ctx, 625.5, 40.5, 105, 21, 5, rgba("#0c0d10"), 0.8)
    # vents under the Auto Master
    for i in range(6):
        rrect(ctx, 640, 172 + i * 9, 72, 3.6, 1.8)
        fill(ctx, rgba("#060607"))
        rrect(ctx, 640, 172.6 + i * 9, 72, 3.6, 1.8)
        stroke(ctx, (1, 1, 1, 0.04), 0.4)
    # corner screws of the head
    for (sx, sy) in ((8, 50), (728, 50), (8, 228), (728, 228)):
        screw(ctx, sx, sy, 2.6, sx * 0.1)


# ----------------------------------------------------------------------------
# the AutoMaster rack unit (1057 x 662, drawn at 528 x 331 units)

GLASS = (32.66, 61.14, 462.96, 242.53)


def rack_automaster():
    s = A.surface(1057, 662)
    ctx = A.context(s)
    ctx.scale(1057 / 528.0, 662 / 331.0)
    w, h = 528.0, 331.0
    # rack front with ears
    rrect(ctx, 0.5, 0.5, w - 1, h - 1, 6)
    fill(ctx, linear(0, 0, 0, h, [(0, rgba("#3a3d44")), (0.06, rgba("#2c2e34")), (1, rgba("#1e2025"))]))
    A.apply_grain(s, 3.0, 21, streak=50, levels=2)
    ctx = A.context(s)
    ctx.scale(1057 / 528.0, 662 / 331.0)
    rrect(ctx, 1, 1, w - 2, h - 2, 5.5)
    stroke(ctx, linear(0, 0, 0, h, [(0, (1, 1, 1, 0.18)), (0.1, (1, 1, 1, 0.03)), (1, (0, 0, 0, 0.4))]), 1.4)
    rrect(ctx, 0.5, 0.5, w - 1, h - 1, 6)
    stroke(ctx, rgba("#060708"), 1.0)
    for ex in (0, w - 24):
        ctx.rectangle(ex + (2 if ex == 0 else 0), 2, 22, h - 4)
        fill(ctx, linear(ex, 0, ex + 24, 0, [(0, rgba("#25272c")), (1, rgba("#2f3238"))] if ex == 0 else
                         [(0, rgba("#2f3238")), (1, rgba("#25272c"))]))
        for yy in (22, h - 22):
            rrect(ctx, ex + 6, yy - 5, 12, 10, 5)
            fill(ctx, rgba("#08090a"))
            screw(ctx, ex + 12, yy, 3.6, yy * 0.07 + ex)
    # title strip
    text(ctx, "AUTOMASTER", 13.5, 46, 30.5, rgba("#e8eaee"), BOLD, 3.2, "left")
    tw = Font.get(BOLD).advance("AUTOMASTER", 13.5, 3.2)
    text(ctx, "ANALYSIS  ·  TARGET  ·  APPLY", 6.4, 46 + tw + 14, 31.0, PRINT_DIM, BOLD, 1.6, "left")
    # status LEDs
    for i, col in enumerate((rgba(0xff64ffa0), rgba(0xffe5b13a), rgba(0xffe94560))):
        lx = 430 + i * 16
        circle(ctx, lx, 30.5, 3.6)
        fill(ctx, rgba("#0b0c0e"))
        circle(ctx, lx, 30.5, 2.5)
        fill(ctx, radial(lx, 29.8, 0, 2.6, [(0, mix(col, (1, 1, 1, 1), 0.35) if i == 0 else shade(col, 0.35)),
                                              (1, shade(col, 0.7) if i == 0 else shade(col, 0.2))]))
        if i == 0:
            A.glow(ctx, lambda c, lx=lx: (circle(c, lx, 30.5, 2.6), c.fill()), 6, col, 0.6)
    # CRT bezel around the glass
    gx, gy, gw, gh = GLASS
    A.shadow(ctx, lambda c: (rrect(c, gx - 11, gy - 11, gw + 22, gh + 22, 15), c.fill()), 3, (1, 1, 1, 1), 0, 1.2,
             0.08)
    rrect(ctx, gx - 11, gy - 11, gw + 22, gh + 22, 15)
    fill(ctx, linear(0, gy - 11, 0, gy + gh + 11, [(0, rgba("#0b0c0e")), (1, rgba("#17181c"))]))
    rrect(ctx, gx - 6, gy - 6, gw + 12, gh + 12, 12)
    fill(ctx, linear(0, gy - 6, 0, gy + gh + 6, [(0, rgba("#1d1f24")), (0.5, rgba("#141518")),
                                                  (1, rgba("#24262b"))]))
    rrect(ctx, gx - 6, gy - 6, gw + 12, gh + 12, 12)
    stroke(ctx, (0, 0, 0, 0.8), 0.8)
    rrect(ctx, gx - 1.5, gy - 1.5, gw + 3, gh + 3, 9.5)
    fill(ctx, rgba("#020303"))
    # glass (the screen paints over it with its own glow)
    rrect(ctx, gx, gy, gw, gh, 8)
    fill(ctx, radial(gx + gw / 2, gy + gh / 2, 0, gw * 0.6, [(0, rgba("#03160c")), (1, rgba("#010a06"))]))
    # bottom strip: captions under the glass
    by = gy + gh + 17.5
    for i, lab in enumerate(("CAPTURE", "ANALYSE", "SEARCH", "REFINE", "APPLY")):
        text(ctx, lab, 5.4, gx + 40 + i * (gw - 80) / 4.0, by, PRINT_DIM, BOLD, 1.4, "center")
        if i < 4:
            ax = gx + 40 + i * (gw - 80) / 4.0 + (gw - 80) / 8.0
            ctx.new_path()
            ctx.move_to(ax - 6, by)
            ctx.line_to(ax + 6, by)
            stroke(ctx, with_alpha(PRINT_DIM, 0.5), 0.6)
    return s


# ----------------------------------------------------------------------------
# intro frame holding the "Manual" and "Automatic" boxes (682.09 x 166.38 units)

INTRO_RACK = (24.30, 258.29, 682.09, 166.38)
INTRO_MANUAL = (59.28, 305.59, 288.29, 92.11)
INTRO_AUTO = (384.57, 305.10, 285.97, 88.53)


def rack_intro():
    rx, ry, rw, rh = INTRO_RACK
    pw, ph = int(round(rw * 2)), int(round(rh * 2))
    s = A.surface(pw, ph)
    ctx = A.context(s)
    ctx.scale(pw / rw, ph / rh)
    A.shadow(ctx, lambda c: (rrect(c, 6, 6, rw - 12, rh - 12, 14), c.fill()), 10, (0, 0, 0, 1), 0, 4, 0.7)
    rrect(ctx, 4, 4, rw - 8, rh - 8, 14)
    fill(ctx, linear(0, 0, 0, rh, [(0, rgba("#30333a")), (0.12, rgba("#26282e")), (1, rgba("#1b1d21"))]))
    rrect(ctx, 4.5, 4.5, rw - 9, rh - 9, 13.5)
    stroke(ctx, linear(0, 0, 0, rh, [(0, (1, 1, 1, 0.2)), (0.2, (1, 1, 1, 0.03)), (1, (0, 0, 0, 0.4))]), 1.2)
    rrect(ctx, 4, 4, rw - 8, rh - 8, 14)
    stroke(ctx, rgba("#07080a"), 1.0)
    for (sx, sy) in ((16, 16), (rw - 16, 16), (16, rh - 16), (rw - 16, rh - 16)):
        screw(ctx, sx, sy, 3.4, sx * 0.03)
    for (zx, zy, zw, zh), col in ((INTRO_MANUAL, rgba(0xff4fc4ff)), (INTRO_AUTO, ACCENT)):
        x, y = zx - rx, zy - ry
        A.shadow(ctx, lambda c, x=x, y=y, zw=zw, zh=zh: (rrect(c, x, y, zw, zh, 11), c.fill()), 3, (1, 1, 1, 1),
                 0, 1.2, 0.08)
        rrect(ctx, x, y, zw, zh, 11)
        fill(ctx, linear(0, y, 0, y + zh, [(0, rgba("#0c0d10")), (1, rgba("#15161a"))]))
        A.shadow(ctx, lambda c, x=x, y=y, zw=zw, zh=zh: (rrect(c, x, y, zw, zh, 11), c.fill()), 6, (0, 0, 0, 1),
                 0, 3, 0.9, inner=True)
        # a coloured light line along the lower edge
        ctx.new_path()
        ctx.move_to(x + 26, y + zh - 7)
        ctx.line_to(x + zw - 26, y + zh - 7)
        A.glow(ctx, lambda c, x=x, y=y, zw=zw, zh=zh: (rrect(c, x + 26, y + zh - 8, zw - 52, 2, 1), c.fill()),
               6, col, 0.7)
        rrect(ctx, x + 26, y + zh - 8, zw - 52, 2, 1)
        fill(ctx, linear(x + 26, 0, x + zw - 26, 0, [(0, with_alpha(col, 0.0)), (0.5, col),
                                                     (1, with_alpha(col, 0.0))]))
    return s


# ----------------------------------------------------------------------------
# the character's hands holding the panel's top edge (601.49 x 179.67 units at
# 67.25, 167.17 in the window)

HANDS_BOX = (67.25, 167.17, 601.49, 179.67)
GLOVE = rgba("#eceae6")
GLOVE_SHADE = rgba("#b9b6b0")
GLOVE_LINE = rgba("#1a1b1e")


def _hand(ctx, cx, mirror):
    """One cartoon glove gripping the lip at y = PANEL_TOP: the back of the
    hand tilts away above the lip, four fingers curl over its front."""
    edge = PANEL_TOP
    ctx.save()
    ctx.translate(cx, edge)
    ctx.scale(-1.12 if mirror else 1.12, 1.12)
    ctx.translate(0, -edge)
    # (x, width, reach below the lip)
    fingers = [(-22.5, 14.0, 11.5), (-7.6, 14.6, 13.5), (7.4, 14.6, 13.0), (21.6, 13.4, 10.5)]

    def back(c):
        c.new_path()
        c.move_to(-31, edge - 2)
        c.curve_to(-35, edge - 14, -31, edge - 29, -20, edge - 33)
        c.curve_to(-8, edge - 37, 12, edge - 37, 22, edge - 33)
        c.curve_to(33, edge - 28, 35, edge - 14, 30, edge - 2)
        c.close_path()

    def cuff(c):
        c.new_path()
        c.move_to(-21, edge - 31)
        c.curve_to(-24, edge - 38, -22, edge - 46, -16, edge - 48)
        c.curve_to(-5, edge - 51, 7, edge - 51, 17, edge - 48)
        c.curve_to(23, edge - 46, 25, edge - 38, 21, edge - 31)
        c.curve_to(8, edge - 35, -8, edge - 35, -21, edge - 31)
        c.close_path()

    def finger(c, fx, fw, reach):
        top = edge - 12.0
        bot = edge + reach
        r = fw / 2.0
        c.new_sub_path()
        c.move_to(fx - r, top)
        c.line_to(fx - r, bot - r)
        c.arc_negative(fx, bot - r, r, math.pi, 0)
        c.line_to(fx + r, top)
        c.close_path()

    def all_fingers(c):
        for fx, fw, reach in fingers:
            finger(c, fx, fw, reach)

    # shadows: under the fingertips on the panel, and of the whole hand
    A.shadow(ctx, lambda c: (all_fingers(c), c.fill()), 6, (0, 0, 0, 1), 0, 4.5, 0.65)
    A.shadow(ctx, lambda c: (back(c), c.fill()), 8, (0, 0, 0, 1), 0, 3, 0.45)
    # cuff
    cuff(ctx)
    fill(ctx, linear(0, edge - 51, 0, edge - 31, [(0, rgba("#f7f6f3")), (1, GLOVE_SHADE)]), True)
    stroke(ctx, GLOVE_LINE, 2.0, join=cairo.LINE_JOIN_ROUND)
    # back of the hand
    back(ctx)
    fill(ctx, linear(0, edge - 37, 0, edge, [(0, rgba("#f8f7f4")), (0.65, GLOVE), (1, GLOVE_SHADE)]), True)
    stroke(ctx, GLOVE_LINE, 2.2, join=cairo.LINE_JOIN_ROUND)
    # the three stitched lines of a cartoon glove
    for dx in (-9.0, 0.0, 9.0):
        ctx.new_path()
        ctx.move_to(dx * 0.9, edge - 31)
        ctx.curve_to(dx * 0.95, edge - 26, dx, edge - 22, dx * 1.02, edge - 18)
        stroke(ctx, with_alpha(GLOVE_LINE, 0.75), 1.3, cap=cairo.LINE_CAP_ROUND)
    # fingers over the lip, outer ones first so the middle ones overlap them
    for idx in (0, 3, 1, 2):
        fx, fw, reach = fingers[idx]
        finger(ctx, fx, fw, reach)
        fill(ctx, linear(fx - fw / 2, 0, fx + fw / 2, 0, [(0, GLOVE_SHADE), (0.35, rgba("#fbfaf8")),
                                                         (0.7, GLOVE), (1, GLOVE_SHADE)]), True)
        stroke(ctx, GLOVE_LINE, 2.0, join=cairo.LINE_JOIN_ROUND)
        # knuckle fold where the finger bends over the lip
        ctx.new_path()
        ctx.move_to(fx - fw * 0.3, edge - 1.2)
        ctx.curve_to(fx - fw * 0.1, edge + 0.6, fx + fw * 0.1, edge + 0.6, fx + fw * 0.3, edge - 1.2)
        stroke(ctx, with_alpha(GLOVE_LINE, 0.55), 1.1, cap=cairo.LINE_CAP_ROUND)
        # soft highlight
        ellipse(ctx, fx - fw * 0.14, edge + reach * 0.42, fw * 0.14, reach * 0.22)
        fill(ctx, (1, 1, 1, 0.6))
    ctx.restore()


def hands():
    x0, y0, w, h = HANDS_BOX
    pw, ph = int(round(w * 2)), int(round(h * 2))
    s = A.surface(pw, ph)
    ctx = A.context(s)
    ctx.scale(pw / w, ph / h)
    ctx.translate(-x0, -y0)
    _hand(ctx, 112.0, False)
    _hand(ctx, 624.0, True)
    return s
