#!/usr/bin/env python3
"""Renders the Orvelle window headless from the artwork in assets/gui.

    tools/compose_preview.py [--assets DIR] [--out DIR]

Writes orvelle-window-preview.png (the window at rest, 736 x 899) and
orvelle-window-automaster.png (the panel slid down over the AutoMaster rack)
into docs/. The layers are stacked the way the editor stacks them: the fixed
background, the AutoMaster rack, the moving panel with its knobs, rings,
meters and switches, the hands, then the fixed controls and the eyes at rest.
The code-drawn widgets are sketched after their drawing rules so the picture
shows whether every control lands on its art.
"""

import argparse
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cairo  # noqa: E402
from PIL import Image  # noqa: E402

import artlib as A  # noqa: E402
from artlib import (BOLD, MONO, REGULAR, SEMIBOLD, Font, circle, fill, linear, mix, radial, rgba, rrect,  # noqa: E402
                    stroke, text, with_alpha)

W, H = 736, 899
S = 2

KNOBS = [  # knob bounds, ring centre, colours, proportion, bipolar, read-out box and text
    ((168, 514), (193, 537), (0xffad5100, 0xffe1d418), 0.30, False, (237, 512), "30%"),
    ((168, 398), (193, 422), (0xff1f3f9c, 0xff4ec3ff), 0.20, False, (237, 396), "20%"),
    ((518, 398), (542, 422), (0xff1f3f9c, 0xff4ec3ff), 0.12, False, (587, 396), "12%"),
    ((168, 287), (193, 311), (0xff975197, 0xffffbac2), 0.35, False, (237, 277), "35%"),
    ((517, 513), (542, 537), (0xff2b9897, 0xffbcffc2), 0.50, False, (587, 513), "100%"),
    ((517, 629), (542, 653), (0xff4aa657, 0xffd4ff1a), 0.61, True, (587, 628), "+22%"),
    ((517, 746), (542, 769), (0xff6f0418, 0xffff7900), 0.58, False, (587, 745), "+1.0"),
    ((168, 747), (193, 770), (0xffffdc57, 0xffd4ff1a), 0.56, False, (237, 746), "+1.5"),
    ((168, 628), (193, 652), (0xff4aa657, 0xffd4ff1a), 0.67, True, (237, 627), "+33%"),
]


BYPASS_BOUNDS = (590, 8, 44, 24)
MATCH_BOUNDS = (625, 8, 47, 24)


def load(assets, name):
    return cairo.ImageSurface.create_from_png(os.path.join(assets, name))


def draw_image(ctx, img, x, y, w, h, alpha=1.0):
    ctx.save()
    ctx.translate(x, y)
    ctx.scale(w / img.get_width(), h / img.get_height())
    ctx.set_source_surface(img, 0, 0)
    ctx.get_source().set_filter(cairo.FILTER_BEST)
    ctx.paint_with_alpha(alpha)
    ctx.restore()


def draw_rotated(ctx, img, x, y, w, angle):
    s = w / img.get_width()
    cx, cy = x + w / 2.0, y + w / 2.0
    ctx.save()
    ctx.translate(cx, cy)
    ctx.rotate(angle)
    ctx.scale(s, s)
    ctx.translate(-img.get_width() / 2.0, -img.get_height() / 2.0)
    ctx.set_source_surface(img, 0, 0)
    ctx.get_source().set_filter(cairo.FILTER_BEST)
    ctx.paint()
    ctx.restore()


def svg_paths(path):
    """Fill colour and path data of each <path> of a simple SVG file."""
    src = open(path, encoding="utf-8").read()
    vb = [float(v) for v in re.search(r'viewBox="([^"]+)"', src).group(1).split()]
    out = []
    for m in re.finditer(r"<path([^>]*)/>", src):
        attrs = m.group(1)
        col = re.search(r'fill="([^"]+)"', attrs).group(1)
        d = re.search(r' d="([^"]+)"', attrs).group(1)
        out.append((col, d))
    return vb, out


def draw_svg(ctx, path, x, y, w, h, recolour=None):
    vb, paths = svg_paths(path)
    ctx.save()
    ctx.translate(x, y)
    ctx.scale(w / vb[2], h / vb[3])
    ctx.translate(-vb[0], -vb[1])
    for col, d in paths:
        ctx.new_path()
        toks = re.findall(r"[MLCZ]|-?[0-9.]+", d)
        i = 0
        cmd = None
        while i < len(toks):
            t = toks[i]
            if t in "MLCZ":
                cmd = t
                i += 1
                if cmd == "Z":
                    ctx.close_path()
                continue
            n = {"M": 2, "L": 2, "C": 6}[cmd]
            v = [float(q) for q in toks[i:i + n]]
            i += n
            if cmd == "M":
                ctx.move_to(*v)
                cmd = "L"
            elif cmd == "L":
                ctx.line_to(*v)
            else:
                ctx.curve_to(*v)
        fill(ctx, rgba(recolour or col))
    ctx.restore()


# ----------------------------------------------------------------------------
# code-drawn widgets, sketched after their drawing rules


def value_ring(ctx, cx, cy, prop, ca, cb, bipolar):
    r, th = 33.6, 2.3
    a0, a1 = 1.25 * math.pi, 2.75 * math.pi

    def arc(c, s, e):
        c.new_path()
        c.arc(cx, cy, r, s - math.pi / 2, e - math.pi / 2)

    arc(ctx, a0, a1)
    stroke(ctx, rgba(0x33ffffff), th, cap=cairo.LINE_CAP_ROUND)
    a = a0 + prop * (a1 - a0)
    org = (a0 + a1) / 2 if bipolar else a0
    lo, hi = min(a, org), max(a, org)
    if hi - lo > 1e-4:
        n = max(1, int((hi - lo) / 0.045))
        for k in range(n):
            s = lo + (hi - lo) * k / n
            e = lo + (hi - lo) * (k + 1) / n
            t = max(0.0, min(1.0, ((s + e) / 2 - a0) / (a1 - a0)))
            arc(ctx, s, e)
            stroke(ctx, mix(rgba(ca), rgba(cb), t), th, cap=cairo.LINE_CAP_ROUND)


def juce_em(font, height):
    """Em size of a framework font of this height: the framework's height is
    the typeface's ascent plus descent (hhea), not its em."""
    f = A.Font.get(font)
    return height * f.upm / (f.tt["hhea"].ascent - f.tt["hhea"].descent)


def juce_ascent(font, height):
    f = A.Font.get(font)
    return height * f.tt["hhea"].ascent / (f.tt["hhea"].ascent - f.tt["hhea"].descent)


def centred_line(label, font, height, ax, ay, aw, ah):
    """One line of text centred in an area as the framework draws it: the
    advance centred across, the font's height box centred down. Returns the
    em size, the left end, the baseline and the advance."""
    em = juce_em(font, height)
    width = A.Font.get(font).advance(label, em)
    return em, ax + (aw - width) / 2.0, ay + (ah - height) / 2.0 + juce_ascent(font, height), width


def draw_line(ctx, label, font, layout, colour):
    em, left, baseline, _ = layout
    ctx.new_path()
    A.Font.get(font).path(ctx, label, em, left, baseline, align="left", baseline=True)
    fill(ctx, colour)


TOGGLE_LABEL = (SEMIBOLD, 12.5)   # the toggle pills' label font
TOGGLE_SMALL = (REGULAR, 11.0)    # the pulsing pill's smaller text


def toggle_label_layout(x, y, w, h, label, pulsing):
    """Where a toggle pill draws its text: the plain style centres the label
    font in the shape; the pulsing style (Match) sets the smaller font 8 units
    in from the left, on the baseline the label font would use."""
    wp, hp = max(w - 1.2, 0), max(h - 1.2, 0)
    if not pulsing:
        return TOGGLE_LABEL[0], centred_line(label, *TOGGLE_LABEL, x + 0.6, y + 0.6, wp, hp)
    inset = min(wp, 8.0)
    dy = (juce_ascent(*TOGGLE_LABEL) - juce_ascent(*TOGGLE_SMALL)) - (TOGGLE_LABEL[1] - TOGGLE_SMALL[1]) / 2.0
    return TOGGLE_SMALL[0], centred_line(label, *TOGGLE_SMALL, x + 0.6 + inset, y + 0.6 + dy, wp - inset, hp)


def toggle_pill(ctx, x, y, w, h, label, on=False, brightness=None):
    """The Bypass and Match toggles: plain, or pulsing when a brightness is
    given (the on colour's brightness times it)."""
    wp, hp = max(w - 1.2, 0), max(h - 1.2, 0)
    rrect(ctx, x + 0.6, y + 0.6, wp, hp, 6)
    if on:
        r, g, b = 0xc1 / 255.0, 0x6d / 255.0, 0x2f / 255.0
        k = min(brightness if brightness is not None else 1.0, 1.0 / max(r, g, b))
        fill(ctx, (r * k, g * k, b * k, 1.0), True)
        stroke(ctx, rgba(0xfff8a51e), 1.2)
    else:
        fill(ctx, linear(0, y + 0.6, 0, y + 0.6 + hp, [(0, rgba(0xff4d4d4d)), (1, rgba(0xff333333))]), True)
        stroke(ctx, rgba(0x40000000), 1.0)
    font, layout = toggle_label_layout(x, y, w, h, label, brightness is not None)
    draw_line(ctx, label, font, layout, rgba(0xffffffff) if on else rgba(0xffe6e6e6))


def pill(ctx, x, y, w, h, label, on=False, glyph=0, disabled=False):
    wp, hp = max(w - 1.2, 0), max(h - 1.2, 0)
    ctx.push_group()
    rrect(ctx, x + 0.6, y + 0.6, wp, hp, 6)
    if on:
        fill(ctx, rgba(0xffc16d2f), True)
        stroke(ctx, rgba(0xfff8a51e), 1.2)
    else:
        fill(ctx, linear(0, y, 0, y + hp, [(0, rgba(0xff4d4d4d)), (1, rgba(0xff333333))]), True)
        stroke(ctx, rgba(0x40000000), 1.0)
    col = rgba(0xffffffff) if on else rgba(0xffe6e6e6)
    cx, cy = x + 0.6 + wp / 2, y + 0.6 + hp / 2
    if glyph in (1, 2):
        r = 0.27 * min(wp, hp)
        ctx.save()
        ctx.translate(cx, cy + 0.8)
        if glyph == 1:
            ctx.scale(-1, 1)
        ctx.new_path()
        ctx.arc(0, 0, r, -0.56 * math.pi - math.pi / 2, 0.56 * math.pi - math.pi / 2)
        stroke(ctx, col, 1.5, cap=cairo.LINE_CAP_ROUND)
        ang = 0.56 * math.pi
        ex, ey = r * math.sin(ang), -r * math.cos(ang)
        dx, dy = math.cos(ang), math.sin(ang)
        ctx.move_to(ex + 0.8 * r * dx, ey + 0.8 * r * dy)
        ctx.line_to(ex - 0.1 * r * dx - 0.52 * r * dy, ey - 0.1 * r * dy + 0.52 * r * dx)
        ctx.line_to(ex - 0.1 * r * dx + 0.52 * r * dy, ey - 0.1 * r * dy - 0.52 * r * dx)
        ctx.close_path()
        fill(ctx, col)
        ctx.restore()
    elif glyph == 3:
        third = max(wp / 3, 0)
        draw_line(ctx, label[0], SEMIBOLD, centred_line(label[0], SEMIBOLD, 12.8, x + 0.6, y + 0.6, third, hp), col)
        draw_line(ctx, label[1], SEMIBOLD, centred_line(label[1], SEMIBOLD, 12.8, x + 0.6 + wp - third, y + 0.6, third, hp),
                  col)
        L = 0.55 * wp / 3
        ctx.new_path()
        ctx.move_to(cx - L / 2, cy)
        ctx.line_to(cx + L / 2 - 2, cy)
        stroke(ctx, col, 1.4)
        ctx.move_to(cx + L / 2 - 4, cy - 3.2)
        ctx.line_to(cx + L / 2 - 4, cy + 3.2)
        ctx.line_to(cx + L / 2 + 1, cy)
        fill(ctx, col)
    else:
        draw_line(ctx, label, SEMIBOLD, centred_line(label, SEMIBOLD, 12.8, x + 0.6, y + 0.6, wp, hp), col)
    ctx.pop_group_to_source()
    ctx.paint_with_alpha(0.35 if disabled else 1.0)


def gradient_meter(ctx, x, y, w, h, v, from_top, ca, cb):
    rrect(ctx, x, y, w, h, 3)
    fill(ctx, rgba(0xff060608), True)
    fill(ctx, linear(0, y, 0, y + h, [(0, rgba(0x88000000)), (1, rgba(0x33000000))]))
    if v > 0.001:
        bh = v * h
        by = y if from_top else y + h - bh
        ctx.save()
        rrect(ctx, x, y, w, h, 3)
        ctx.clip()
        rrect(ctx, x, by, w, bh, 3)
        fill(ctx, linear(0, y, 0, y + h, [(0, rgba(ca)), (1, rgba(cb))]))
        e = by + bh if from_top else by
        rrect(ctx, x + 1, e - 1.2, w - 2, 2, 1)
        fill(ctx, with_alpha(A.shade(mix(rgba(ca), rgba(cb), v), 1.35), 0.9))
        ctx.restore()
    rrect(ctx, x, y, w, h, 3)
    stroke(ctx, rgba(0x30ffffff), 1)


def input_meter(ctx, x, y, w, h, peak_l, peak_r, txt):
    rrect(ctx, x, y, w, h, 2.5)
    fill(ctx, rgba(0xff0f0f18), True)
    fill(ctx, linear(0, y, 0, y + h, [(0, rgba(0x55000000)), (1, rgba(0x10ffffff))]))
    iw, ih = w - 4, h - 4
    rh = (ih - 1) / 2
    for row, pk in enumerate((peak_l, peak_r)):
        ry = y + 2 + row * (rh + 1)
        sx = 2.0
        while sx + 3.4 <= iw + 2.5:
            lvl = -42 + max(0, min(1, (sx + 1.7 - 2) / iw)) * 48
            col = 0xffff3b2f if lvl >= 3 else 0xfff2da32 if lvl >= 0 else 0xff2bd24a if lvl >= -10 else 0xff2a9df4
            lit = sx + 1.7 <= pk * iw + 2
            ctx.rectangle(x + sx, ry, 3.4, rh)
            fill(ctx, with_alpha(rgba(col), 247 / 255.0 if lit else 33 / 255.0))
            sx += 4.7
    text(ctx, txt, 9.5, x + 5.7, y + h / 2 + 0.7, (0, 0, 0, 0.55), SEMIBOLD, 0, "left")
    text(ctx, txt, 9.5, x + 5, y + h / 2, rgba(0xffffffff), SEMIBOLD, 0, "left")
    rrect(ctx, x, y, w, h, 2.5)
    stroke(ctx, rgba(0x30ffffff), 1)


def tile(ctx, x, y, w, h, fillc, border):
    rrect(ctx, x + 3, y + 2, w - 6, h - 4, 4)
    fill(ctx, rgba(fillc), True)
    ctx.save()
    ctx.translate(0, 1)
    stroke(ctx, rgba(0xff000000), 1, True)
    ctx.restore()
    rrect(ctx, x + 3, y + 2, w - 6, h - 4, 4)
    stroke(ctx, rgba(border), 1)


def digital_screen(ctx, x, y, w, h):
    items = [("LUFS S", "GOOD", "-9.4", 0xff4fc4ff, None), ("LUFS I", "GOOD", "-10.1", 0xff4fc4ff, None),
             ("PEAK", "", "-0.3", 0xff4fc4ff, None), ("DYNAMICS", "PUNCHY", "8.9", 0xff4fc4ff, None),
             ("STEREO", "OK", "", 0xff4fc4ff, 0.86)]
    n = len(items)
    for i, (lab, verdict, val, col, bar) in enumerate(items):
        x0, bw, bh = x + i * (w / n) + 3, w / n - 6, h - 4
        rrect(ctx, x0, y + 2, bw, bh, 4)
        fill(ctx, rgba(0xff0e0e10))
        rrect(ctx, x0, y + 3, bw, bh, 4)
        stroke(ctx, rgba(0xff000000), 1)
        rrect(ctx, x0, y + 2, bw, bh, 4)
        stroke(ctx, rgba(0x16ffffff), 1)
        tx, tw = x0 + 5, bw - 10
        Aa = bh - 6
        lh = min(9, Aa)
        rest = Aa - lh
        text(ctx, lab, 8.2, tx + tw / 2, y + 5 + lh / 2, rgba(0xff80858f), REGULAR, 0, "center")
        vh = min(9, rest) if verdict else 0
        if verdict:
            text(ctx, verdict, 8.2, tx + tw / 2, y + 5 + Aa - vh / 2, rgba(col), BOLD, 0, "center")
        my, mh = y + lh + 5, rest - vh
        if bar is None:
            text(ctx, val, 16, tx + tw / 2, my + mh / 2, rgba(0xffededed), BOLD, 0, "center")
        else:
            bx, by, tw2 = tx + 1, my + (mh - 7) / 2, tw - 2
            rrect(ctx, bx, by, tw2, 7, 3.5)
            fill(ctx, rgba(0xff060608))
            cx = bx + tw2 / 2
            vx = bx + bar * tw2
            rrect(ctx, cx, by, vx - cx, 7, 3.5)
            fill(ctx, rgba(col))
            ctx.rectangle(cx - 0.5, by - 1.5, 1, 10)
            fill(ctx, rgba(0x80ffffff))


def spectral_curve(ctx, x, y, w, h):
    pw, ph = w - 2 - 4, h - 2 - 4
    pts = []
    for i in range(200):
        t = i / 199.0
        g = -2.2 * math.exp(-((t - 0.55) / 0.07) ** 2) - 1.2 * math.exp(-((t - 0.78) / 0.05) ** 2) \
            - 0.6 * math.exp(-((t - 0.3) / 0.06) ** 2) + 0.15 * math.sin(t * 40)
        s = math.copysign(math.sqrt(min(abs(g), 6) / 6) * 6, g)
        pts.append((x + 1 + 3 + t * pw, y + 1 + 3 + (0.5 - s / 12) * ph))
    for width, col, op in ((9, 0x2bb5ff, 0.07), (6, 0x2bb5ff, 0.13), (3.4, 0x2bb5ff, 0.26), (2.1, 0x55c3ff, 0.6),
                           (1.2, 0xddf6ff, 0.95)):
        ctx.new_path()
        for i, p in enumerate(pts):
            (ctx.move_to if i == 0 else ctx.line_to)(*p)
        stroke(ctx, with_alpha(rgba(0xff000000 | col), op), width, cap=cairo.LINE_CAP_ROUND,
               join=cairo.LINE_JOIN_ROUND)


def eyes_at_rest(ctx, assets):
    base = load(assets, "eyes_base.png")
    draw_image(ctx, base, 0, 0, W, H)
    sclera = load(assets, "eyes_sclera.png")
    for n in ("eyes_pupil_l.png", "eyes_pupil_r.png"):
        ctx.push_group()
        draw_image(ctx, load(assets, n), 0, 0, W, H)
        pat = ctx.pop_group()
        ctx.save()
        ctx.set_source(pat)
        ctx.scale(W / sclera.get_width(), H / sclera.get_height())
        ctx.mask_surface(sclera, 0, 0)
        ctx.restore()
    for n in ("eyes_brow_l.png", "eyes_brow_r.png"):
        draw_image(ctx, load(assets, n), 0, 0, W, H)


def automaster_screen(ctx, assets, top):
    x, y = 104, 291
    rack = load(assets, "rack_automaster.png")
    ctx.save()
    ctx.rectangle(x, y, 528, min(331, top + 8.67))
    ctx.clip()
    draw_image(ctx, rack, x, y, 528, 331)
    gx, gy, gw, gh = x + 32.66, y + 61.14, 462.96, 242.53
    rrect(ctx, gx, gy, gw, gh, 8)
    fill(ctx, radial(gx + gw / 2, gy + gh / 2, 0, math.hypot(gw / 2, gh / 2),
                     [(0, rgba(0xff03160c)), (1, rgba(0xff010a06))]))
    ctx.save()
    rrect(ctx, gx, gy, gw, gh, 8)
    ctx.clip()
    yy = gy
    while yy < gy + gh:
        ctx.rectangle(gx, yy, gw, 1)
        yy += 3
    fill(ctx, rgba(0x0f000000))
    ctx.restore()
    P = rgba(0xff64ffa0)
    X, Y, Wt = gx + 14, gy + 12, gw - 28
    b = 0.95

    def glow_text(s, size, tx, ty, a, align="left"):
        text(ctx, s, size, tx - 0.6, ty - 0.6, with_alpha(P, 0.25 * a * b), MONO, 0, align)
        text(ctx, s, size, tx, ty, with_alpha(P, a * b), MONO, 0, align)
    glow_text("> ready for analysis", 21.75 * 0.72, X, Y + 15, 1)
    glow_text("play the LOUDEST part of your song", 20.25 * 0.72, X, Y + 69, 0.85)
    glow_text('and click "Analyze"', 20.25 * 0.72, X, Y + 96, 0.85)
    cw = Font.get(MONO).advance('and click "Analyze"', 20.25 * 0.72)
    ctx.rectangle(X + cw + 4, Y + 81 + 4 + 4, 7, 13)
    fill(ctx, with_alpha(P, 0.85 * b))
    cx = gx + gw / 2
    B = gy + gh
    mt = "MODE : PUNCHY"
    tw = Font.get(MONO).advance(mt, 18.75 * 0.72)
    mz = (cx - (tw + 40) / 2, B - 86, tw + 40, 30)
    rrect(ctx, *mz, 3)
    fill(ctx, with_alpha(P, 0.16 * b), True)
    stroke(ctx, with_alpha(P, 0.55 * b), 1)
    glow_text(mt, 18.75 * 0.72, mz[0] + (mz[2] - 16) / 2, mz[1] + 15, 0.95, "center")
    glow_text("PUNCHY: maximum impact, a master that hits hard", 14 * 0.72, cx, mz[1] - 13, 0.65, "center")
    for zx, lab in ((cx - 132, "Analyze"), (cx + 8, "Cancel")):
        rrect(ctx, zx, B - 44, 124, 28, 4)
        fill(ctx, with_alpha(P, 0.1 * b), True)
        stroke(ctx, with_alpha(P, 0.8 * b), 1.2)
        glow_text("[ %s ]" % lab, 20.25 * 0.72, zx + 62, B - 30, 1, "center")
    rrect(ctx, gx, gy, gw, gh, 8)
    stroke(ctx, with_alpha(P, 0.05 * b), 2)
    ctx.restore()


def moving_layer(ctx, assets, dy):
    ctx.save()
    ctx.translate(0, dy)
    draw_image(ctx, load(assets, "background_mobile.png"), 0, 0, W, H)
    m10 = load(assets, "minus_10.png")
    draw_image(ctx, m10, 318.85, 800.68, 15.21, 8.06)
    draw_image(ctx, m10, 679.18, 800.55, 15.21, 8.06)
    draw_image(ctx, load(assets, "hands.png"), 67.25, 167.17, 601.49, 179.67)
    knob = load(assets, "knob_up.png")
    for (kx, ky), (rx, ry), (ca, cb), prop, bip, (tx, ty), val in KNOBS:
        draw_rotated(ctx, knob, kx, ky, 50, 1.25 * math.pi + prop * 1.5 * math.pi)
        value_ring(ctx, rx, ry, prop, ca, cb, bip)
        text(ctx, val, 11.5, tx + 13, ty + 8, rgba(0xffffffff), SEMIBOLD, 0, "center")
    draw_rotated(ctx, load(assets, "output_vis.png"), 690, 422, 18, 1.25 * math.pi + 0.5 * 1.5 * math.pi)
    # glue band meters, detail, clip and limiter meters
    for x, v in ((277, 0.35), (298, 0.22), (319, 0.12)):
        gradient_meter(ctx, x, 393, 14, 66, v, True, 0xffff3a2a, 0xffb81616)
    gradient_meter(ctx, 468, 393, 14, 66, 0.3, False, 0xff5fb0ff, 0xff1d5bed)
    gradient_meter(ctx, 304, 744, 13, 66, 0.25, True, 0xffff3a2a, 0xffb81616)
    gradient_meter(ctx, 663, 744, 13, 66, 0.4, True, 0xffff3a2a, 0xffb81616)
    for x, lab in ((273, "L"), (294, "M"), (315, "H")):
        text(ctx, lab, 9, x + 11, 465.5, rgba(0xffffffff), REGULAR, 0, "center")
    # LEDs: 26 x 26 switches around each lamp centre, image drawn 14.04 wide
    led = load(assets, "led_on.png")
    for (lx, ly) in ((31.2, 343.43), (30.54, 456.87), (30.58, 576.74), (392.83, 576.74), (30.88, 688.11),
                     (31.08, 808.67), (393.03, 809.44)):
        bx, by = round(lx + 7.02 - 13), round(ly + 7.02 - 13)
        draw_image(ctx, led, bx + 13 - 7.02, by + 13 - 7.02, 14.04, 14.04)
    # three-image switches
    draw_image(ctx, load(assets, "tp_on.png"), 602, 793, 42, 35)
    draw_image(ctx, load(assets, "cl_on.png"), 448, 793, 43, 35)
    draw_image(ctx, load(assets, "lm_off.png"), 448, 560, 43, 35)
    # quality radios
    draw_image(ctx, load(assets, "spectral_seg_off.png"), 642, 295, 54, 16)
    draw_image(ctx, load(assets, "spectral_seg_on.png"), 642, 316, 54, 16)
    text(ctx, "Low Latency", 8.6, 669, 303, rgba(0xffffffff), BOLD, 0, "center")
    text(ctx, "High Quality", 8.6, 669, 324, rgba(0xffffffff), BOLD, 0, "center")
    # stereo dots at 100 %
    dot = load(assets, "rond_stereo.png")
    cx, cy = 632 + 25, 534 + 12
    for sgn in (-1, 1):
        draw_image(ctx, dot, cx + sgn * 7.6 - 7.6, cy - 7.6, 15.2, 15.2)
    # spectral curve
    spectral_curve(ctx, 276, 273, 344, 81)
    # bottom row
    tile(ctx, 23, 843, 99, 45, 0xff14161e, 0x224f8cff)
    text(ctx, "Monitor", 10, 72.5, 853.5, rgba(0xff80858f), BOLD, 0, "center")
    rrect(ctx, 29.5, 862.5, 86, 18, 4)
    fill(ctx, rgba(0xff0e0e10), True)
    stroke(ctx, rgba(0x18ffffff), 1)
    text(ctx, "None", 11.5, 37, 871.5, rgba(0xffffffff), REGULAR, 0, "left")
    ctx.move_to(29 + 87 - 13, 871.5 - 2)
    ctx.line_to(29 + 87 - 6, 871.5 - 2)
    ctx.line_to(29 + 87 - 9.5, 871.5 + 2)
    fill(ctx, rgba(0xd9ffffff))
    tile(ctx, 121, 843, 99, 45, 0xff0e0e10, 0x4c6bffb0)
    text(ctx, "Kestrum", 12.5, 170.5 + 0.6, 857 + 0.6, rgba(0x476bffb0), BOLD, 0, "center")
    text(ctx, "Kestrum", 12.5, 170.5, 857, rgba(0xffcfffe6), BOLD, 0, "center")
    for i, hh in enumerate((6, 10, 14, 11, 8, 12, 5, 9, 13, 7, 10, 6, 11)):
        rrect(ctx, 133 + i * 6, 882 - hh, 4, hh, 1)
        fill(ctx, with_alpha(rgba(0xff6bffb0), 0.55))
    digital_screen(ctx, 220, 843, 494, 45)
    ctx.restore()


def fixed_controls(ctx, assets):
    draw_rotated(ctx, load(assets, "petit_knob.png"), 10, 9, 21, 1.25 * math.pi + 0.5 * 1.5 * math.pi)
    draw_image(ctx, load(assets, "auto_input.png"), 96, 8, 34, 26)
    ctx.move_to(61, 32)
    ctx.line_to(73, 32)
    ctx.line_to(67, 38)
    fill(ctx, rgba(0xd9ffffff))
    input_meter(ctx, 144, 12, 229, 14, 0.72, 0.69, "-4.2 dB")
    pill(ctx, 389, 8, 30, 24, "", glyph=1)
    pill(ctx, 421, 8, 30, 24, "", glyph=2, disabled=True)
    pill(ctx, 459, 8, 26, 24, "A", on=True)
    pill(ctx, 488, 8, 26, 24, "B")
    pill(ctx, 522, 8, 55, 24, "AB", glyph=3)
    # Bypass lies above Match and covers its left 9 units.
    toggle_pill(ctx, *MATCH_BOUNDS, "Match", on=True, brightness=1.0)
    toggle_pill(ctx, *BYPASS_BOUNDS, "Bypass")
    si = load(assets, "save.png")
    draw_image(ctx, si, 686, 12, 16, 16)
    mi = load(assets, "menu.png")
    draw_image(ctx, mi, 709, 12, 19, 16)
    # latency screen
    rrect(ctx, 628.5, 42.5, 99, 17, 3.5)
    fill(ctx, rgba(0xff0e0e10), True)
    stroke(ctx, rgba(0xff41454d), 1)
    text(ctx, "LATENCY :", 7.8, 635.5, 51, rgba(0xff70747e), REGULAR, 0, "left")
    text(ctx, "0.0 ms", 10, 720, 51, rgba(0xffd9dadd), BOLD, 0, "right")


def compose(assets, slid):
    surf = A.surface(W * S, H * S)
    ctx = A.context(surf)
    ctx.scale(S, S)
    ctx.rectangle(0, 0, W, H)
    fill(ctx, (0, 0, 0, 1))
    # contentView paint: background, Auto Master art, logo
    draw_image(ctx, load(assets, "background_fixe.png"), 0, 0, W, H)
    draw_image(ctx, load(assets, "auto_button.png"), 643.82, 62.36, 65.02, 65.01)
    draw_svg(ctx, os.path.join(assets, "logo_orvelle.svg"), 223.97, 229.40, 297.95, 23.95)
    dy = 414 if slid else 0
    if slid:
        automaster_screen(ctx, assets, dy)
    moving_layer(ctx, assets, dy)
    fixed_controls(ctx, assets)
    eyes_at_rest(ctx, assets)
    return A.rgba_image(surf)


def ink_box(label, font, layout):
    """The extents of the label's outlines, in design units."""
    em, left, baseline, _ = layout
    surf = cairo.RecordingSurface(cairo.CONTENT_ALPHA, None)
    ctx = cairo.Context(surf)
    A.Font.get(font).path(ctx, label, em, left, baseline, align="left", baseline=True)
    return ctx.path_extents()


def check_top_bar_labels():
    """The Bypass and Match labels, drawn by their rules, each fit their own
    visible part of the pills and their tray, with room between them at every
    window scale (0.5 to 2.0: one transform of the whole design space, so the
    smallest scale leaves the least room in pixels). Returns the problems."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import panels

    problems = []
    bx, by, bw, bh = BYPASS_BOUNDS
    mx, my, mw, mh = MATCH_BOUNDS
    tray = next(t for t in panels.PILL_TRAYS if t[0] <= bx and mx + mw <= t[0] + t[2])
    for (x, y, w, h) in (BYPASS_BOUNDS, MATCH_BOUNDS):
        if not (tray[0] <= x and x + w <= tray[0] + tray[2] and tray[1] <= y and y + h <= tray[1] + tray[3]):
            problems.append("pill %s lies outside its tray %s" % ((x, y, w, h), tray))

    # Visible area of each label: Bypass its whole shape; Match what Bypass,
    # lying above it, leaves uncovered.
    visible = {"Bypass": (bx + 0.6, bx + bw - 0.6, True), "Match": (bx + bw, mx + mw - 0.6, False)}
    boxes = {}
    for label, bounds, pulsing in (("Bypass", BYPASS_BOUNDS, False), ("Match", MATCH_BOUNDS, True)):
        font, layout = toggle_label_layout(*bounds, label, pulsing)
        x, y, w, h = bounds
        inset = min(w - 1.2, 8.0) if pulsing else 0.0
        if layout[3] > w - 1.2 - inset:
            problems.append("%s is %.2f wide for a %.2f area: it would be shortened" % (label, layout[3], w - 1.2 - inset))
        box = ink_box(label, font, layout)
        boxes[label] = box
        if box[1] < y + 0.6 or box[3] > y + h - 0.6:
            problems.append("%s leaves its pill vertically: %.2f..%.2f" % (label, box[1], box[3]))
        lo, hi, _ = visible[label]
        for scale in [0.5 + 0.01 * i for i in range(151)]:
            if (box[0] - lo) * scale < 1.0 or (hi - box[2]) * scale < 1.0:
                problems.append("%s ink %.2f..%.2f is within a pixel of its visible edges %.2f..%.2f at scale %.2f"
                                % (label, box[0], box[2], lo, hi, scale))
                break
    gap = boxes["Match"][0] - boxes["Bypass"][2]
    if gap * 0.5 < 2.0:
        problems.append("Bypass and Match are %.2f units apart: under 2 pixels at scale 0.5" % gap)
    print("Bypass ink %.2f..%.2f, Match ink %.2f..%.2f, %.2f units apart (%.2f px at scale 0.5)"
          % (boxes["Bypass"][0], boxes["Bypass"][2], boxes["Match"][0], boxes["Match"][2], gap, gap * 0.5))
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--assets", default=A.GUI_DIR)
    ap.add_argument("--out", default=os.path.join(A.ROOT, "docs"))
    ap.add_argument("--scale", type=int, default=1, help="1 = design size, 2 = twice")
    ap.add_argument("--check-labels", action="store_true",
                    help="check that the top bar's Bypass and Match labels have room, draw nothing")
    args = ap.parse_args()
    if args.check_labels:
        problems = check_top_bar_labels()
        for p in problems:
            print("error: " + p, file=sys.stderr)
        return 1 if problems else 0
    os.makedirs(args.out, exist_ok=True)
    for slid, name in ((False, "orvelle-window-preview.png"), (True, "orvelle-window-automaster.png")):
        img = compose(args.assets, slid)
        if args.scale == 1:
            img = img.resize((W, H), Image.LANCZOS)
        img.save(os.path.join(args.out, name), optimize=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
