#!/usr/bin/env python3
"""Generates Orvelle's artwork (every image and vector drawing of assets/gui).

    tools/make_art.py [--out DIR] [--only NAME ...] [--check DIR]

Without --out the files are written to assets/gui. --check DIR renders every
asset into a temporary folder and compares it with the files in DIR (pixels
for PNG, bytes for SVG); it exits 1 when anything differs or is missing.

The art is drawn in the editor's design space (736 x 899 units) at twice that
resolution with cairo; all positions below are the places where the editor
puts its controls, so the controls land on their art. Output is
deterministic: no clock, no unseeded randomness, fonts read from assets/gui.
"""

import argparse
import math
import multiprocessing
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cairo  # noqa: E402
import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

from artlib import *  # noqa: E402,F401,F403
import artlib as A  # noqa: E402
import eyes as E  # noqa: E402
import panels as P  # noqa: E402

ASSETS = {}


def asset(name):
    def reg(fn):
        ASSETS[name] = fn
        return fn
    return reg


def canvas(w_units, h_units, px_w, px_h):
    """Surface of px_w x px_h pixels whose context draws in w_units x h_units."""
    s = A.surface(px_w, px_h)
    ctx = A.context(s)
    ctx.scale(px_w / float(w_units), px_h / float(h_units))
    return s, ctx


# ----------------------------------------------------------------------------
# knob faces: rotationally symmetric bodies (the code rotates the whole image),
# pointer at 12 o'clock; the static shadow lives in the background.


def knob_face(size_px, units, body_r, style):
    s, ctx = canvas(units, units, size_px, size_px)
    c = units / 2.0
    if style == "big":
        # knurled skirt
        circle(ctx, c, c, body_r)
        fill(ctx, radial(c, c, body_r * 0.6, body_r,
                         [(0, rgba("#2a2c32")), (0.85, rgba("#1c1d22")), (1, rgba("#121317"))]))
        n = 72
        for i in range(n):
            a = 2 * math.pi * i / n
            ctx.new_path()
            ctx.move_to(c + math.sin(a) * (body_r * 0.83), c - math.cos(a) * (body_r * 0.83))
            ctx.line_to(c + math.sin(a) * (body_r - 0.25), c - math.cos(a) * (body_r - 0.25))
            stroke(ctx, rgba("#3b3e46", 0.55) if i % 2 == 0 else rgba("#08090b", 0.55), 0.55)
        circle(ctx, c, c, body_r - 0.3)
        stroke(ctx, rgba("#5a5e68", 0.55), 0.6)
        # spun cap
        cap = body_r * 0.78
        circle(ctx, c, c, cap + 0.7)
        fill(ctx, rgba("#0a0b0d", 0.9))
        circle(ctx, c, c, cap)
        fill(ctx, radial(c, c, 0, cap, [(0, rgba("#3c3f47")), (0.7, rgba("#30333a")),
                                         (0.93, rgba("#25272d")), (1, rgba("#4a4e57"))]))
        for k in range(1, 14):
            circle(ctx, c, c, cap * k / 14.0)
            stroke(ctx, (1, 1, 1, 0.025 if k % 2 else 0.0) if k % 2 else (0, 0, 0, 0.05), 0.18)
        # pointer: light line with a soft glow
        x0, y1, y0 = c, c - cap * 0.24, c - cap * 0.93

        def ptr(cc):
            cc.move_to(x0, y0)
            cc.line_to(x0, y1)
            cc.set_line_width(2.4)
            cc.set_line_cap(cairo.LINE_CAP_ROUND)
            cc.stroke()
        A.glow(ctx, ptr, size_px / units * 1.6, rgba("#ffffff"), 0.35)
        ctx.new_path()
        ctx.move_to(x0, y0)
        ctx.line_to(x0, y1)
        stroke(ctx, rgba("#f3f4f6"), 2.1, cap=cairo.LINE_CAP_ROUND)
    else:
        accent = {"input": rgba(0xffe94560), "filter": rgba(0xff4fc4ff), "trim": rgba("#e8eaee")}[style]
        circle(ctx, c, c, body_r)
        fill(ctx, radial(c, c, 0, body_r, [(0, rgba("#3a3d45")), (0.72, rgba("#2b2d33")),
                                            (0.9, rgba("#1e2025")), (1, rgba("#121317"))]))
        n = 36
        for i in range(n):
            a = 2 * math.pi * i / n
            ctx.new_path()
            ctx.move_to(c + math.sin(a) * body_r * 0.8, c - math.cos(a) * body_r * 0.8)
            ctx.line_to(c + math.sin(a) * (body_r - 0.2), c - math.cos(a) * (body_r - 0.2))
            stroke(ctx, rgba("#43464f", 0.6) if i % 2 == 0 else rgba("#0b0c0e", 0.5), body_r * 0.05)
        circle(ctx, c, c, body_r * 0.72)
        fill(ctx, radial(c, c, 0, body_r * 0.72, [(0, rgba("#41444c")), (1, rgba("#2c2e34"))]))
        circle(ctx, c, c, body_r * 0.72)
        stroke(ctx, rgba("#0b0c0e", 0.8), body_r * 0.05)
        circle(ctx, c, c, body_r - body_r * 0.03)
        stroke(ctx, rgba("#60646e", 0.5), body_r * 0.05)
        lw = body_r * 0.17

        def ptr(cc):
            cc.move_to(c, c - body_r * 0.86)
            cc.line_to(c, c - body_r * 0.3)
            cc.set_line_width(lw)
            cc.set_line_cap(cairo.LINE_CAP_ROUND)
            cc.stroke()
        if style != "trim":
            A.glow(ctx, ptr, size_px / units * 1.2, accent, 0.55)
        ctx.new_path()
        ctx.move_to(c, c - body_r * 0.86)
        ctx.line_to(c, c - body_r * 0.3)
        stroke(ctx, accent, lw, cap=cairo.LINE_CAP_ROUND)
    return s


@asset("knob_up.png")
def knob_up():
    return knob_face(160, 50, 22.6, "big")


@asset("output_vis.png")
def output_vis():
    return knob_face(64, 18, 8.6, "trim")


@asset("petit_knob.png")
def petit_knob():
    return knob_face(64, 21, 10.0, "input")


@asset("filter_knob.png")
def filter_knob():
    return knob_face(64, 22, 10.4, "filter")


# ----------------------------------------------------------------------------
# lamps, LEDs, dots


LED_COLOUR = rgba("#4dff8e")


@asset("led_on.png")
def led_on():
    # drawn at 14.04 x 14.04 units over the socket painted in the background
    s, ctx = canvas(14.04, 14.04, 32, 32)
    c = 7.02
    circle(ctx, c, c, 7.0)
    fill(ctx, radial(c, c, 0, 7.0, [(0, with_alpha(LED_COLOUR, 0.55)), (0.45, with_alpha(LED_COLOUR, 0.22)),
                                     (1, with_alpha(LED_COLOUR, 0.0))]))
    circle(ctx, c, c, 3.4)
    fill(ctx, radial(c, c - 0.5, 0, 3.4, [(0, rgba("#f2fff6")), (0.45, rgba("#8dffb6")),
                                           (0.85, rgba("#2fd46c")), (1, rgba("#1f9a4e"))]))
    ellipse(ctx, c - 0.9, c - 1.3, 1.2, 0.75)
    fill(ctx, (1, 1, 1, 0.75))
    return s


@asset("rond_stereo.png")
def rond_stereo():
    s, ctx = canvas(15.2, 15.2, 32, 32)
    c = 7.6
    circle(ctx, c, c, 7.5)
    fill(ctx, radial(c, c, 0, 7.5, [(0, rgba(0xffbcffc2, 0.55)), (0.5, rgba(0xff2b9897, 0.28)),
                                     (1, rgba(0xff2b9897, 0.0))]))
    circle(ctx, c, c, 3.6)
    fill(ctx, radial(c, c - 0.6, 0, 3.6, [(0, rgba("#f4fff6")), (0.5, rgba(0xffbcffc2)),
                                           (1, rgba(0xff2b9897))]))
    return s


def lamp(strength):
    # 63 x 71 units, over the valve window painted at (283, 509) in the background
    s, ctx = canvas(63, 71, 126, 142)
    cx, cy = 31.5, 33.0
    warm = rgba("#ff8a2a")
    if strength == "soft":
        ellipse(ctx, cx, cy, 30, 34)
        fill(ctx, radial(cx, cy, 0, 1.0, [(0, rgba("#ffb45a", 0.0))]))
        ctx.save()
        ctx.translate(cx, cy)
        ctx.scale(1.0, 1.15)
        circle(ctx, 0, 0, 29)
        fill(ctx, radial(0, 0, 0, 29, [(0, rgba("#ffae4a", 0.55)), (0.35, rgba("#ff8026", 0.32)),
                                       (0.7, rgba("#ff6a10", 0.10)), (1, rgba("#ff5a00", 0.0))]))
        ctx.restore()
        # warm filament and the heater glow inside the plates
        for dx in (-3.2, 0, 3.2):
            ctx.new_path()
            ctx.move_to(cx + dx, cy + 14)
            ctx.line_to(cx + dx, cy - 8)
            stroke(ctx, rgba("#ffc070", 0.85), 0.9, cap=cairo.LINE_CAP_ROUND)
        ctx.rectangle(cx - 6, cy - 9, 12, 24)
        fill(ctx, linear(0, cy - 9, 0, cy + 15, [(0, rgba("#ff9a3a", 0.12)), (0.5, rgba("#ffb050", 0.28)),
                                                  (1, rgba("#ff9a3a", 0.12))]))
    else:
        ctx.save()
        ctx.translate(cx, cy + 2)
        ctx.scale(1.0, 1.3)
        circle(ctx, 0, 0, 20)
        fill(ctx, radial(0, 0, 0, 20, [(0, rgba("#fff1c8", 0.9)), (0.25, rgba("#ffc46a", 0.6)),
                                       (0.6, with_alpha(warm, 0.22)), (1, with_alpha(warm, 0.0))]))
        ctx.restore()
        for dx in (-3.2, 0, 3.2):
            ctx.new_path()
            ctx.move_to(cx + dx, cy + 14)
            ctx.line_to(cx + dx, cy - 8)
            stroke(ctx, rgba("#fff4d8"), 1.0, cap=cairo.LINE_CAP_ROUND)
    return s


@asset("lampe_on_soft.png")
def lampe_soft():
    return lamp("soft")


@asset("lampe_on_hard.png")
def lampe_hard():
    return lamp("hard")


# ----------------------------------------------------------------------------
# three-state switches (TP, LM, CL) and segment radios


def push_button(label, state, w_px, h_px, colour):
    units_w, units_h = w_px / 2.0, h_px / 2.0
    s, ctx = canvas(units_w, units_h, w_px, h_px)
    x, y, w, h = 2.0, 1.5, units_w - 4.0, units_h - 4.0
    down = state == "pressed"
    if down:
        y += 0.8
    # body
    A.shadow(ctx, lambda c: (rrect(c, x, y, w, h, 5), c.fill()), 3, (0, 0, 0, 1), 0, 2 if not down else 1,
             0.7 if not down else 0.5)
    rrect(ctx, x, y, w, h, 5)
    top = "#3a3d45" if not down else "#2c2e34"
    fill(ctx, linear(0, y, 0, y + h, [(0, rgba(top)), (1, rgba("#1f2126"))]))
    rrect(ctx, x + 0.4, y + 0.4, w - 0.8, h - 0.8, 4.6)
    stroke(ctx, linear(0, y, 0, y + h, [(0, (1, 1, 1, 0.22 if not down else 0.08)), (0.5, (1, 1, 1, 0.04)),
                                        (1, (0, 0, 0, 0.3))]), 0.8)
    rrect(ctx, x, y, w, h, 5)
    stroke(ctx, rgba("#07080a", 0.95), 0.6)
    # lamp strip
    lx, ly, lw, lh = x + w * 0.26, y + 4.0, w * 0.48, 2.6
    rrect(ctx, lx, ly, lw, lh, 1.3)
    if state == "on":
        A.glow(ctx, lambda c: (rrect(c, lx, ly, lw, lh, 1.3), c.fill()), 5, colour, 0.9)
        rrect(ctx, lx, ly, lw, lh, 1.3)
        fill(ctx, linear(0, ly, 0, ly + lh, [(0, mix(colour, (1, 1, 1, 1), 0.6)), (1, colour)]))
    else:
        fill(ctx, rgba("#101114"))
        rrect(ctx, lx, ly, lw, lh, 1.3)
        stroke(ctx, (1, 1, 1, 0.06), 0.4)
    # label
    col = rgba("#f4f5f7") if state == "on" else rgba("#9aa0aa")
    if state == "on":
        A.glow(ctx, lambda c: (Font.get(BOLD).path(c, label, 11.5, x + w / 2, y + h * 0.62, 0.6, "center", False),
                               c.fill()), 3, colour, 0.5)
    text(ctx, label, 11.5, x + w / 2, y + h * 0.62, col, BOLD, 0.6, "center")
    return s


SWITCH_COLOURS = {"tp": rgba("#ff8a3c"), "cl": rgba("#ff8a3c"), "lm": rgba(0xff5fd6c8)}

for _key in ("tp", "lm", "cl"):
    for _state in ("on", "off", "pressed"):
        def _mk(key=_key, state=_state):
            w, h = (86, 70) if state == "on" else (85, 69)
            return push_button(key.upper(), state, w, h, SWITCH_COLOURS[key])
        ASSETS["%s_%s.png" % (_key, _state)] = _mk


def segment(state, colour_a, colour_b, label=None, w_px=110, h_px=32):
    uw, uh = w_px / 2.0, h_px / 2.0
    s, ctx = canvas(uw, uh, w_px, h_px)
    x, y, w, h = 0.5, 0.5, uw - 1, uh - 1
    rrect(ctx, x, y, w, h, 3.2)
    if state == "on":
        fill(ctx, linear(0, y, 0, y + h, [(0, colour_b), (0.5, mix(colour_a, colour_b, 0.35)), (1, colour_a)]))
        rrect(ctx, x + 0.5, y + 0.5, w - 1, h * 0.45, 2.6)
        fill(ctx, linear(0, y, 0, y + h * 0.45, [(0, (1, 1, 1, 0.28)), (1, (1, 1, 1, 0.04))]))
        rrect(ctx, x, y, w, h, 3.2)
        stroke(ctx, with_alpha(shade(colour_a, 0.5), 1.0), 0.6)
    else:
        fill(ctx, linear(0, y, 0, y + h, [(0, rgba("#1b1d22")), (1, rgba("#121317"))]))
        rrect(ctx, x + 0.3, y + 0.3, w - 0.6, h - 0.6, 3.0)
        stroke(ctx, linear(0, y, 0, y + h, [(0, (0, 0, 0, 0.6)), (1, (1, 1, 1, 0.09))]), 0.6)
    if label:
        col = rgba("#ffffff") if state == "on" else rgba("#8a8f99")
        text(ctx, label, 8.2, uw / 2, uh / 2, col, BOLD, 0.5, "center")
    return s


SPEC_A, SPEC_B = SECTION_COLOURS["spectral"]


@asset("spectral_seg_on.png")
def seg_on():
    return segment("on", SPEC_A, SPEC_B)


@asset("spectral_seg_off.png")
def seg_off():
    return segment("off", SPEC_A, SPEC_B)


# Images the index carries for older layouts: small segments in the same style.
for _name, _label in (("ll", "LOW LAT"), ("hq", "HI QUAL"), ("t1", "TYPE I"), ("t2", "TYPE II")):
    for _state in ("on", "off"):
        def _mk2(label=_label, state=_state):
            a, b = SECTION_COLOURS["limiter"] if label.startswith("TYPE") else (SPEC_A, SPEC_B)
            return segment(state, a, b, label)
        ASSETS["%s_%s.png" % (_name, _state)] = _mk2


# ----------------------------------------------------------------------------
# icons


ICON = rgba("#d7dae0")


@asset("save.png")
def save_icon():
    s, ctx = canvas(16, 16, 32, 32)
    # tray with a downward arrow
    ctx.new_path()
    ctx.move_to(2.2, 9.5)
    ctx.line_to(2.2, 13.2)
    ctx.line_to(13.8, 13.2)
    ctx.line_to(13.8, 9.5)
    stroke(ctx, ICON, 1.5, cap=cairo.LINE_CAP_ROUND, join=cairo.LINE_JOIN_ROUND)
    ctx.new_path()
    ctx.move_to(8, 2.2)
    ctx.line_to(8, 9.6)
    stroke(ctx, ICON, 1.5, cap=cairo.LINE_CAP_ROUND)
    ctx.new_path()
    ctx.move_to(4.9, 6.9)
    ctx.line_to(8, 10.0)
    ctx.line_to(11.1, 6.9)
    stroke(ctx, ICON, 1.5, cap=cairo.LINE_CAP_ROUND, join=cairo.LINE_JOIN_ROUND)
    return s


@asset("menu.png")
def menu_icon():
    s, ctx = canvas(19, 16, 38, 32)
    for yy in (4.0, 8.0, 12.0):
        ctx.new_path()
        ctx.move_to(3.0, yy)
        ctx.line_to(16.0, yy)
        stroke(ctx, ICON, 1.6, cap=cairo.LINE_CAP_ROUND)
    return s


@asset("open_external.png")
def open_external():
    s, ctx = canvas(16, 16, 32, 32)
    ctx.new_path()
    ctx.move_to(7, 3)
    ctx.line_to(3, 3)
    ctx.line_to(3, 13)
    ctx.line_to(13, 13)
    ctx.line_to(13, 9)
    stroke(ctx, ICON, 1.4, cap=cairo.LINE_CAP_ROUND, join=cairo.LINE_JOIN_ROUND)
    ctx.new_path()
    ctx.move_to(8, 8)
    ctx.line_to(13.5, 2.5)
    stroke(ctx, ICON, 1.4, cap=cairo.LINE_CAP_ROUND)
    ctx.new_path()
    ctx.move_to(9.5, 2.5)
    ctx.line_to(13.5, 2.5)
    ctx.line_to(13.5, 6.5)
    stroke(ctx, ICON, 1.4, cap=cairo.LINE_CAP_ROUND, join=cairo.LINE_JOIN_ROUND)
    return s


@asset("auto_input.png")
def auto_input():
    # 34 x 26 units: a small key with a gain-setting glyph and "AUTO"
    s, ctx = canvas(34, 26, 68, 52)
    x, y, w, h = 1.5, 1.5, 31, 23
    A.shadow(ctx, lambda c: (rrect(c, x, y, w, h, 5), c.fill()), 2.5, (0, 0, 0, 1), 0, 1.5, 0.6)
    rrect(ctx, x, y, w, h, 5)
    fill(ctx, linear(0, y, 0, y + h, [(0, rgba("#393c44")), (1, rgba("#202227"))]))
    rrect(ctx, x + 0.4, y + 0.4, w - 0.8, h - 0.8, 4.6)
    stroke(ctx, linear(0, y, 0, y + h, [(0, (1, 1, 1, 0.2)), (1, (0, 0, 0, 0.25))]), 0.8)
    rrect(ctx, x, y, w, h, 5)
    stroke(ctx, rgba("#07080a"), 0.6)
    # level bars rising to a target line
    bx = 8.0
    for i, hh in enumerate((3.0, 5.0, 7.0, 9.0)):
        ctx.rectangle(bx + i * 3.2, 13.5 - hh, 2.1, hh)
        fill(ctx, mix(rgba(0xff4fc4ff), ACCENT, i / 3.0))
    ctx.new_path()
    ctx.move_to(6.5, 4.0)
    ctx.line_to(21.5, 4.0)
    stroke(ctx, with_alpha(ICON, 0.8), 0.7)
    # arrow
    ctx.new_path()
    ctx.move_to(23.5, 12.5)
    ctx.line_to(23.5, 5.2)
    stroke(ctx, ICON, 1.2, cap=cairo.LINE_CAP_ROUND)
    ctx.new_path()
    ctx.move_to(21.6, 7.2)
    ctx.line_to(23.5, 5.0)
    ctx.line_to(25.4, 7.2)
    stroke(ctx, ICON, 1.2, cap=cairo.LINE_CAP_ROUND, join=cairo.LINE_JOIN_ROUND)
    text(ctx, "AUTO", 6.4, 17, 19.3, ICON, BOLD, 0.9, "center")
    return s


@asset("minus_10.png")
def minus_10():
    s, ctx = canvas(15.21, 8.06, 31, 17)
    text(ctx, "-10", 7.4, 0.6, 4.1, PRINT_DIM, SEMIBOLD, 0.1, "left")
    return s


@asset("auto_button.png")
def auto_button():
    # the Auto Master key, 65 x 65 units over its socket in the head
    s, ctx = canvas(65, 65, 130, 130)
    c, r = 32.5, 30.5
    A.glow(ctx, lambda cc: (circle(cc, c, c, r - 2), cc.fill()), 10, ACCENT, 0.45)
    circle(ctx, c, c, r)
    fill(ctx, linear(0, c - r, 0, c + r, [(0, rgba("#5a5e68")), (0.5, rgba("#2a2c32")), (1, rgba("#16171b"))]))
    circle(ctx, c, c, r - 2.2)
    fill(ctx, rgba("#0b0c0e"))
    cr = r - 4.0
    circle(ctx, c, c, cr)
    fill(ctx, radial(c, c - cr * 0.55, 0, cr * 1.45,
                     [(0, rgba("#ff7a8f")), (0.4, rgba(0xffe94560)), (0.85, rgba("#9c2036")), (1, rgba("#5e1020"))]))
    # ring of light around the cap
    circle(ctx, c, c, cr - 1.0)
    stroke(ctx, (1, 1, 1, 0.18), 0.8)
    # glossy highlight
    ctx.save()
    ellipse(ctx, c, c - cr * 0.48, cr * 0.72, cr * 0.42)
    ctx.clip()
    circle(ctx, c, c, cr)
    fill(ctx, linear(0, c - cr, 0, c - cr * 0.1, [(0, (1, 1, 1, 0.42)), (1, (1, 1, 1, 0.0))]))
    ctx.restore()
    # sparkle + words
    sx, sy, sr = c, c - 8.0, 5.2
    ctx.new_path()
    ctx.move_to(sx, sy - sr)
    ctx.curve_to(sx + 0.8, sy - 0.8, sx + 0.8, sy - 0.8, sx + sr, sy)
    ctx.curve_to(sx + 0.8, sy + 0.8, sx + 0.8, sy + 0.8, sx, sy + sr)
    ctx.curve_to(sx - 0.8, sy + 0.8, sx - 0.8, sy + 0.8, sx - sr, sy)
    ctx.curve_to(sx - 0.8, sy - 0.8, sx - 0.8, sy - 0.8, sx, sy - sr)
    fill(ctx, rgba("#ffffff"))
    for (dx, dy, rr) in ((7.5, -11.5, 2.0), (-7.0, -4.5, 1.5)):
        circle(ctx, sx + dx, sy + dy + 4.0, rr * 0.5)
        fill(ctx, (1, 1, 1, 0.85))
    A.shadow(ctx, lambda cc: (Font.get(BOLD).path(cc, "AUTO", 11.5, c, c + 5.5, 1.0, "center", False), cc.fill()),
             2, (0, 0, 0, 1), 0, 1, 0.5)
    text(ctx, "AUTO", 11.5, c, c + 5.5, rgba("#ffffff"), BOLD, 1.0, "center")
    text(ctx, "MASTER", 6.4, c, c + 14.5, rgba("#ffe3e8"), BOLD, 1.3, "center")
    return s


@asset("kestrum.png")
def kestrum_tile():
    # 128 x 48 units: a meter badge in the tile style of the window
    s, ctx = canvas(128, 48, 256, 96)
    rrect(ctx, 1, 1, 126, 46, 6)
    fill(ctx, linear(0, 0, 0, 48, [(0, rgba("#16181d")), (1, rgba("#0e0f12"))]))
    rrect(ctx, 1, 1, 126, 46, 6)
    stroke(ctx, rgba(0x4c6bffb0), 1.0)
    heights = (14, 22, 30, 26, 18, 24, 12, 20)
    for i, hh in enumerate(heights):
        x = 10 + i * 6.5
        rrect(ctx, x, 40 - hh, 4.5, hh, 1.2)
        fill(ctx, linear(0, 40 - hh, 0, 40, [(0, rgba(0xffe5b13a)), (0.4, rgba(0xff40c878)),
                                              (1, rgba(0xff2a9df4))]))
    text(ctx, "Kestrum", 15, 92, 24, rgba(0xffcfffe6), BOLD, 0.3, "center")
    return s


# ----------------------------------------------------------------------------
# section "off" images: a dark veil over each title plate


@asset("spectral_off.png")
def off_spectral():
    return P.off_image("spectral")


@asset("comp_off.png")
def off_comp():
    return P.off_image("comp")


@asset("analog_off.png")
def off_analog():
    return P.off_image("analog")


@asset("eq_off.png")
def off_eq():
    return P.off_image("eq")


@asset("clip_off.png")
def off_clip():
    return P.off_image("clip")


@asset("limiter_off.png")
def off_limiter():
    return P.off_image("limiter")


@asset("stereo_off.png")
def off_stereo():
    return P.off_image("stereo")


# ----------------------------------------------------------------------------
# backgrounds, racks and hands (panels.py)


_cache = {}


def cached(key, make):
    if key not in _cache:
        _cache[key] = make()
    return _cache[key]


@asset("background_fixe.png")
def bg_fixe():
    return cached("fixe", P.background_fixe)


@asset("background_mobile.png")
def bg_mobile():
    return cached("mobile", P.background_mobile)


@asset("background_v3.png")
def bg_v3():
    return P.background_v3(bg_fixe(), bg_mobile())


@asset("rack_automaster.png")
def rack_automaster():
    return P.rack_automaster()


@asset("rack_intro.png")
def rack_intro():
    return P.rack_intro()


@asset("hands.png")
def hands():
    return P.hands()


# ----------------------------------------------------------------------------
# the character's eyes (eyes.py)

for _n in ("eyes_base", "eyes_sclera", "eyes_pupil_l", "eyes_pupil_r", "eyes_brow_l", "eyes_brow_r",
           "eyes_flame_mask"):
    ASSETS[_n + ".png"] = (lambda n=_n: E.layer(n))

ASSETS["eyes_flame.png"] = E.flame_strip
ASSETS["eyes_anim.png"] = E.sprite_sheet


# ----------------------------------------------------------------------------
# vector art


@asset("logo_orvelle.svg")
def logo_svg():
    # word mark in a 297.95 x 23.95 box, filled with pure white only
    w, h = 297.95, 23.95
    f = Font.get(BOLD)
    size = h / (f.cap / f.upm)
    tracking = 0.0
    lo, hi = 0.0, 40.0
    for _ in range(40):
        tracking = (lo + hi) / 2
        if f.advance("ORVELLE", size, tracking) > w - 0.6:
            hi = tracking
        else:
            lo = tracking
    tracking = lo
    adv = f.advance("ORVELLE", size, tracking)
    d = f.svg_path("ORVELLE", size, (w - adv) / 2.0, h, tracking)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="297.95" height="23.95" '
            'viewBox="0 0 297.95 23.95">\n'
            '  <path fill="#ffffff" d="%s"/>\n'
            '</svg>\n' % d)


@asset("eyes.svg")
def eyes_svg():
    return E.eyes_svg()


# ----------------------------------------------------------------------------


def write_asset(name, out_dir):
    result = ASSETS[name]()
    path = os.path.join(out_dir, name)
    if isinstance(result, str):
        with open(path, "w", encoding="utf-8", newline="\n") as fh:
            fh.write(result)
    else:
        save_png(result, path)


def same_file(a, b):
    if a.endswith(".png"):
        try:
            ia, ib = Image.open(a), Image.open(b)
            ia.load()
            ib.load()
        except Exception:
            return False
        if ia.size != ib.size:
            return False
        return np.array_equal(np.asarray(ia.convert("RGBA")), np.asarray(ib.convert("RGBA")))
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=A.GUI_DIR)
    ap.add_argument("--only", nargs="*")
    ap.add_argument("--check", metavar="DIR")
    args = ap.parse_args()
    names = sorted(ASSETS)
    if args.only:
        names = [n for n in names if n in args.only or n.rsplit(".", 1)[0] in args.only]
    if args.check:
        tmp = tempfile.mkdtemp(prefix="orvelle-art-")
        try:
            render_all(names, tmp)
            passed, failed = 0, []
            for n in names:
                ref = os.path.join(args.check, n)
                if os.path.exists(ref) and same_file(os.path.join(tmp, n), ref):
                    passed += 1
                else:
                    failed.append(n)
            for n in failed:
                print("differs from the generator's output: " + n)
            print("%d passed, %d failed" % (passed, len(failed)))
            return 1 if failed else 0
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(args.out, exist_ok=True)
    render_all(names, args.out)
    return 0


def _job(job):
    group, out_dir = job
    for n in group:
        write_asset(n, out_dir)
    return len(group)


def render_all(names, out_dir):
    """Renders in a few worker processes; the backgrounds stay in one group so
    the flat variant reuses the two layers."""
    heavy = [["background_fixe.png", "background_mobile.png", "background_v3.png"], ["eyes_anim.png"]]
    groups = [[n for n in g if n in names] for g in heavy]
    taken = {n for g in groups for n in g}
    rest = [n for n in names if n not in taken]
    groups += [rest[i::3] for i in range(3)]
    groups = [g for g in groups if g]
    workers = max(1, min(len(groups), os.cpu_count() or 1))
    if workers == 1:
        for g in groups:
            _job((g, out_dir))
        return
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        pool.map(_job, [(g, out_dir) for g in groups], chunksize=1)


if __name__ == "__main__":
    sys.exit(main())
