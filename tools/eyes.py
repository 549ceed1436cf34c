"""The character's eyes: the layered gaze set, the flame strip, the sprite sheet
of the spontaneous clip and the static SVG.

Geometry (design units of the 736 x 899 window), shared with the gaze code:
eye centres (pupil pivots) at (245.2, 158.5) and (490.2, 158.5), lids pivot on
y = 145, brows pivot on (330, 84.2) and (400.2, 84.2), flames stand on y = 188.5.
"""

import math

import cairo

import artlib as A
from artlib import circle, ellipse, fill, linear, mix, radial, rgba, stroke, with_alpha

W, H = 736, 899
EYES = {"l": 245.2, "r": 490.2}
PUPIL_Y = 158.5
LID_Y = 145.0
SCLERA_Y = 146.0
SCLERA_RX, SCLERA_RY = 60.0, 50.5
TILT = {"l": -0.07, "r": 0.07}
BROW_PIVOT = {"l": (330.0, 84.2), "r": (400.2, 84.2)}

OUTLINE = rgba("#0d0e11")
WHITE = rgba("#f6f3ec")
WHITE_EDGE = rgba("#d4d0c8")
BROW = rgba("#dfe2e8")
BROW_SHADE = rgba("#a9aeb8")

# sprite cells: 910 x 230 pixels drawn at 1:1 into the eyes box at (-86.17, 20.83)
CELL_W, CELL_H = 910, 230
COLS, ROWS, FRAMES = 8, 6, 48
BOX_X, BOX_Y = -86.17, 20.83


def sclera_path(ctx, side, inset=0.0):
    ex = EYES[side]
    ctx.save()
    ctx.translate(ex, SCLERA_Y)
    ctx.rotate(TILT[side])
    # slightly egg-shaped: fuller at the top
    rx, ry = SCLERA_RX - inset, SCLERA_RY - inset
    ctx.new_sub_path()
    ctx.move_to(-rx, 0)
    ctx.curve_to(-rx, -ry * 0.58, -rx * 0.56, -ry * 1.02, 0, -ry * 1.02)
    ctx.curve_to(rx * 0.56, -ry * 1.02, rx, -ry * 0.58, rx, 0)
    ctx.curve_to(rx, ry * 0.55, rx * 0.55, ry * 0.98, 0, ry * 0.98)
    ctx.curve_to(-rx * 0.55, ry * 0.98, -rx, ry * 0.55, -rx, 0)
    ctx.close_path()
    ctx.restore()


def draw_base(ctx, side):
    ex = EYES[side]
    # soft contact shadow on the face
    A.shadow(ctx, lambda c: (sclera_path(c, side, -2.5), c.fill()), 10, (0, 0, 0, 1), 0, 5, 0.55)
    # outline body: heavier along the top (the lash line), thin at the bottom
    sclera_path(ctx, side, -2.4)
    fill(ctx, OUTLINE)
    ctx.save()
    ctx.translate(0, -2.4)
    ctx.translate(ex, SCLERA_Y)
    ctx.scale(1.0, 0.985)
    ctx.translate(-ex, -SCLERA_Y)
    sclera_path(ctx, side, -2.6)
    fill(ctx, OUTLINE)
    ctx.restore()
    # the white
    sclera_path(ctx, side)
    fill(ctx, radial(ex - 10, SCLERA_Y - 14, 4, SCLERA_RX * 1.15,
                     [(0, WHITE), (0.62, mix(WHITE, WHITE_EDGE, 0.35)), (1, WHITE_EDGE)]))
    # shade of the upper lid inside the eye
    ctx.save()
    sclera_path(ctx, side)
    ctx.clip()
    ctx.save()
    ctx.translate(ex, SCLERA_Y - SCLERA_RY * 1.25)
    ctx.scale(SCLERA_RX * 1.25, SCLERA_RY * 0.75)
    circle(ctx, 0, 0, 1)
    fill(ctx, radial(0, 0, 0.55, 1.0, [(0, (0.25, 0.24, 0.3, 0.42)), (1, (0.25, 0.24, 0.3, 0.0))]))
    ctx.restore()
    ctx.restore()
    # a little flick at the outer corner
    ctx.save()
    ctx.translate(ex, SCLERA_Y)
    ctx.rotate(TILT[side])
    rx, ry = SCLERA_RX + 1.0, SCLERA_RY + 1.0
    flick = -1 if side == "l" else 1
    ctx.new_path()
    ctx.move_to(flick * rx * 0.96, -ry * 0.52)
    ctx.curve_to(flick * rx * 1.06, -ry * 0.62, flick * rx * 1.1, -ry * 0.72, flick * rx * 1.16, -ry * 0.86)
    stroke(ctx, OUTLINE, 3.0, cap=cairo.LINE_CAP_ROUND)
    ctx.restore()


def draw_sclera_mask(ctx, side, inset=1.2):
    sclera_path(ctx, side, inset)
    fill(ctx, (1, 1, 1, 1))


def draw_pupil(ctx, side):
    ex = EYES[side]
    cy = PUPIL_Y
    r = 24.0
    circle(ctx, ex, cy, r + 1.2)
    fill(ctx, rgba("#0a0b0e"))
    circle(ctx, ex, cy, r)
    fill(ctx, radial(ex, cy, r * 0.45, r, [(0, rgba("#2c3d52")), (0.55, rgba("#1c2838")), (1, rgba("#0e141c"))]))
    # iris fibres
    for i in range(36):
        a = 2 * math.pi * i / 36
        ctx.new_path()
        ctx.move_to(ex + math.cos(a) * r * 0.62, cy + math.sin(a) * r * 0.62)
        ctx.line_to(ex + math.cos(a) * r * 0.93, cy + math.sin(a) * r * 0.93)
        stroke(ctx, (0.55, 0.72, 0.95, 0.07), 0.8)
    circle(ctx, ex, cy, r * 0.6)
    fill(ctx, rgba("#050608"))
    # catch lights
    ellipse(ctx, ex - 8.5, cy - 9.0, 6.6, 6.0)
    fill(ctx, (1, 1, 1, 0.96))
    circle(ctx, ex + 8.5, cy + 8.0, 2.6)
    fill(ctx, (1, 1, 1, 0.8))


def brow_path(ctx, side):
    px_, py_ = BROW_PIVOT[side]
    s = 1 if side == "l" else -1
    # inner end at the pivot, outer end over the eye's outer corner
    ctx.new_path()
    ctx.move_to(px_ + s * 1.5, py_ - 4.6)
    ctx.curve_to(px_ - s * 30, py_ - 19, px_ - s * 80, py_ - 23, px_ - s * 134, py_ - 6)
    ctx.curve_to(px_ - s * 137, py_ - 4.8, px_ - s * 137, py_ - 1.2, px_ - s * 133.5, py_ - 1.4)
    ctx.curve_to(px_ - s * 80, py_ - 14.5, px_ - s * 32, py_ - 9, px_ + s * 0.5, py_ + 4.6)
    ctx.curve_to(px_ + s * 4.5, py_ + 4.2, px_ + s * 4.5, py_ - 4.0, px_ + s * 1.5, py_ - 4.6)
    ctx.close_path()


def draw_brow(ctx, side):
    px_, py_ = BROW_PIVOT[side]
    A.shadow(ctx, lambda c: (brow_path(c, side), c.fill()), 4, (0, 0, 0, 1), 0, 2.5, 0.6)
    brow_path(ctx, side)
    fill(ctx, linear(0, py_ - 20, 0, py_ + 5, [(0, BROW), (1, BROW_SHADE)]), True)
    stroke(ctx, OUTLINE, 1.8, join=cairo.LINE_JOIN_ROUND)


def draw_flame_mask(ctx, side):
    sclera_path(ctx, side, 2.0)
    fill(ctx, (1, 1, 1, 1))


def full_layer():
    s = A.surface(W * 2, H * 2)
    ctx = A.context(s)
    ctx.scale(2, 2)
    return s, ctx


def layer(name):
    s, ctx = full_layer()
    if name == "eyes_base":
        for side in ("l", "r"):
            draw_base(ctx, side)
    elif name == "eyes_sclera":
        for side in ("l", "r"):
            draw_sclera_mask(ctx, side)
    elif name == "eyes_flame_mask":
        for side in ("l", "r"):
            draw_flame_mask(ctx, side)
    elif name == "eyes_pupil_l":
        draw_pupil(ctx, "l")
    elif name == "eyes_pupil_r":
        draw_pupil(ctx, "r")
    elif name == "eyes_brow_l":
        draw_brow(ctx, "l")
    elif name == "eyes_brow_r":
        draw_brow(ctx, "r")
    return s


# ----------------------------------------------------------------------------
# flames: four square frames, each standing on the middle of its bottom edge


def flame_strip():
    s = A.surface(1280, 320)
    ctx = A.context(s)
    for i in range(4):
        ctx.save()
        ctx.translate(i * 320, 0)
        ctx.rectangle(0, 0, 320, 320)
        ctx.clip()
        _flame(ctx, i)
        ctx.restore()
    return s


def _flame_shape(ctx, cx, base, w, h, sway, lick):
    ctx.new_path()
    ctx.move_to(cx - w, base)
    ctx.curve_to(cx - w * 1.15, base - h * 0.35, cx - w * 0.55 + sway * 0.4, base - h * 0.55,
                 cx - w * 0.35 + sway * 0.7, base - h * 0.78)
    ctx.curve_to(cx - w * 0.2 + sway, base - h * 0.9, cx + sway * 1.1 - lick, base - h * 0.96, cx + sway * 1.3, base - h)
    ctx.curve_to(cx + sway * 0.8 + w * 0.3, base - h * 0.8, cx + w * 0.7 + sway * 0.3, base - h * 0.62,
                 cx + w * 0.6, base - h * 0.42)
    ctx.curve_to(cx + w * 0.95, base - h * 0.5, cx + w * 1.15, base - h * 0.3, cx + w, base)
    ctx.close_path()


def _flame(ctx, i):
    cx, base = 160.0, 318.0
    sways = (-14, 6, 16, -4)
    licks = (10, -8, 4, -12)
    sw, lk = sways[i], licks[i]
    # outer flame
    _flame_shape(ctx, cx, base, 118, 300, sw, lk)
    fill(ctx, linear(0, base, 0, base - 300, [(0, rgba("#ff3b12", 0.95)), (0.45, rgba("#ff6a1a", 0.85)),
                                               (0.8, rgba("#ff9a2a", 0.45)), (1, rgba("#ffb03a", 0.0))]))
    # middle
    _flame_shape(ctx, cx + sw * 0.2, base, 80, 215, sw * 0.8, -lk)
    fill(ctx, linear(0, base, 0, base - 215, [(0, rgba("#ffb12a", 0.95)), (0.6, rgba("#ffc444", 0.75)),
                                               (1, rgba("#ffd060", 0.0))]))
    # core
    _flame_shape(ctx, cx + sw * 0.3, base, 44, 120, sw * 0.5, lk * 0.5)
    fill(ctx, linear(0, base, 0, base - 120, [(0, rgba("#fff6d0", 0.98)), (0.7, rgba("#ffe9a0", 0.7)),
                                               (1, rgba("#fff0b0", 0.0))]))
    # a couple of sparks
    for k in range(3):
        sx = cx + ((i * 37 + k * 53) % 160) - 80
        sy = base - 180 - ((i * 29 + k * 71) % 110)
        circle(ctx, sx, sy, 4.5 - k)
        fill(ctx, rgba("#ffc04a", 0.7))


# ----------------------------------------------------------------------------
# composition of a pose (the same rules the gaze code paints with)


class Pose:
    def __init__(self, **kw):
        self.pl = kw.get("pl", (0.0, 0.0))
        self.pr = kw.get("pr", (0.0, 0.0))
        self.scale = kw.get("scale", 1.0)
        self.squash = kw.get("squash", 1.0)
        self.lift = kw.get("lift", 0.0)
        self.raise_l = kw.get("raise_l", 0.0)
        self.raise_r = kw.get("raise_r", 0.0)
        self.squint = kw.get("squint", 0.0)      # 0..1 lower lids rising in a smile


def lid_matrix(squash):
    # (x, y) -> (x, squash * y + (1 - squash) * 145)
    return cairo.Matrix(1, 0, 0, squash, 0, (1 - squash) * LID_Y)


def draw_pose(ctx, pose):
    """Draws the eyes in design units into ctx (whose user space is design units)."""
    base = ctx.get_matrix()

    def with_lid(extra=None):
        m = cairo.Matrix(*base)
        ctx.set_matrix(m)
        ctx.transform(lid_matrix(pose.squash))
        if extra is not None:
            ctx.transform(extra)

    for side in ("l", "r"):
        ctx.save()
        with_lid()
        if pose.squint > 0.001:
            _squint_clip(ctx, side, pose.squint)
        draw_base(ctx, side)
        ctx.restore()
        # pupil: scale about the pupil pivot, then the offset, then the lid
        ex = EYES[side]
        off = pose.pl if side == "l" else pose.pr
        ctx.save()
        with_lid()
        if pose.squint > 0.001:
            _squint_clip(ctx, side, pose.squint)
        sclera_path(ctx, side, 1.2)
        ctx.clip()
        m = cairo.Matrix(1, 0, 0, 1, off[0], off[1])
        ctx.transform(m)
        ctx.translate(ex, PUPIL_Y)
        ctx.scale(pose.scale, pose.scale)
        ctx.translate(-ex, -PUPIL_Y)
        draw_pupil(ctx, side)
        ctx.restore()
        if pose.squint > 0.001:
            ctx.save()
            with_lid()
            _squint_line(ctx, side, pose.squint)
            ctx.restore()
    for side in ("l", "r"):
        raise_ = pose.raise_l if side == "l" else pose.raise_r
        s = max(0.6, 1 + 0.5 * (pose.lift + raise_))
        px_, py_ = BROW_PIVOT[side]
        ctx.save()
        with_lid()
        ctx.translate(0, -4 * raise_)
        ctx.translate(px_, py_)
        ctx.scale(s, s)
        ctx.translate(-px_, -py_)
        draw_brow(ctx, side)
        ctx.restore()


def _squint_ends(k):
    bottom = SCLERA_Y + SCLERA_RY + 6
    return bottom - k * 34.0, bottom - k * 78.0


def _squint_curve(ctx, side, k):
    ex = EYES[side]
    end_y, top = _squint_ends(k)
    ctx.move_to(ex - SCLERA_RX - 8, end_y)
    ctx.curve_to(ex - SCLERA_RX * 0.5, top, ex + SCLERA_RX * 0.5, top, ex + SCLERA_RX + 8, end_y)


def _squint_clip(ctx, side, k):
    ex = EYES[side]
    ctx.new_path()
    ctx.move_to(ex - SCLERA_RX - 20, SCLERA_Y - SCLERA_RY - 40)
    ctx.line_to(ex + SCLERA_RX + 20, SCLERA_Y - SCLERA_RY - 40)
    end_y, top = _squint_ends(k)
    ctx.line_to(ex + SCLERA_RX + 20, end_y)
    ctx.line_to(ex + SCLERA_RX + 8, end_y)
    ctx.curve_to(ex + SCLERA_RX * 0.5, top, ex - SCLERA_RX * 0.5, top, ex - SCLERA_RX - 8, end_y)
    ctx.line_to(ex - SCLERA_RX - 20, end_y)
    ctx.close_path()
    ctx.clip()


def _squint_line(ctx, side, k):
    ctx.save()
    sclera_path(ctx, side, -2.4)
    ctx.clip()
    ctx.new_path()
    _squint_curve(ctx, side, k)
    stroke(ctx, OUTLINE, 4.0, cap=cairo.LINE_CAP_ROUND)
    ctx.restore()


# ----------------------------------------------------------------------------
# the spontaneous clip: 48 frames, 8 x 6 cells of 910 x 230 (1:1 with the
# eyes box); automatic plays show frames 0 to 36, so the clip is back at rest
# by frame 36.


def smooth(x):
    x = max(0.0, min(1.0, x))
    return x * x * (3 - 2 * x)


def clip_pose(f):
    def seg(a, b):
        return smooth((f - a) / float(b - a))

    # blink at 3..7
    squash = 1.0
    if 3 <= f <= 7:
        d = abs(f - 5) / 2.0
        squash = 0.06 + 0.94 * smooth(d)
    # glance left (8..12), right (13..18), back (19..21)
    gx = 0.0
    gx += -26 * seg(8, 11)
    gx += 52 * seg(13, 17)
    gx += -26 * seg(19, 22)
    gy = -6 * seg(8, 11) + 6 * seg(19, 22)
    # happy squint 23..33 with brows up
    squint = 0.0
    lift = 0.0
    if 23 <= f <= 35:
        up = seg(23, 27)
        down = seg(31, 35)
        squint = 0.62 * (up - down)
        lift = 0.35 * (up - down)
    raise_l = 0.0
    raise_r = 0.0
    # a curious brow raise while looking right
    raise_r = 0.9 * (seg(13, 16) - seg(19, 22))
    # a second quick blink at the very end of the sheet (intro only)
    if 41 <= f <= 45:
        d = abs(f - 43) / 2.0
        squash = min(squash, 0.06 + 0.94 * smooth(d))
    scale = 1.0 + 0.08 * (seg(23, 27) - seg(31, 35))
    return Pose(pl=(gx, gy), pr=(gx, gy), squash=squash, squint=squint, lift=lift, raise_l=raise_l,
                raise_r=raise_r, scale=scale)


def sprite_sheet():
    s = A.surface(CELL_W * COLS, CELL_H * ROWS)
    ctx = A.context(s)
    for f in range(FRAMES):
        col, row = f % COLS, f // COLS
        ctx.save()
        ctx.translate(col * CELL_W, row * CELL_H)
        ctx.rectangle(0, 0, CELL_W, CELL_H)
        ctx.clip()
        # the cell is drawn 1:1 into the eyes box (-86.17, 20.83, 910 x 230.44)
        ctx.scale(CELL_W / 910.0, CELL_H / 230.44)
        ctx.translate(-BOX_X, -BOX_Y)
        draw_pose(ctx, clip_pose(f))
        ctx.restore()
    return s


# ----------------------------------------------------------------------------
# static SVG of the eyes at rest, in the 455.07 x 115.24 box at (140.46, 78.16)

SVG_BOX = (140.46, 78.16, 455.07, 115.24)


class _SvgCtx:
    """Collects path data while mimicking the few cairo calls used above."""


def _ellipse_d(cx, cy, rx, ry, rot=0.0):
    pts = []
    for i in range(4):
        pass
    c, s = math.cos(rot), math.sin(rot)

    def p(x, y):
        return "%.2f %.2f" % (cx + x * c - y * s - SVG_BOX[0], cy + x * s + y * c - SVG_BOX[1])
    k = 0.5523
    return ("M%s C%s %s %s C%s %s %s C%s %s %s C%s %s %s Z" % (
        p(rx, 0), p(rx, ry * k), p(rx * k, ry), p(0, ry), p(-rx * k, ry), p(-rx, ry * k), p(-rx, 0),
        p(-rx, -ry * k), p(-rx * k, -ry), p(0, -ry), p(rx * k, -ry), p(rx, -ry * k), p(rx, 0)))


def eyes_svg():
    bx, by, bw, bh = SVG_BOX
    parts = []
    for side in ("l", "r"):
        ex = EYES[side]
        parts.append('<path fill="#0d0e11" d="%s"/>' % _ellipse_d(ex, SCLERA_Y, SCLERA_RX + 3.4, SCLERA_RY + 3.4,
                                                                 TILT[side]))
        parts.append('<path fill="#f6f3ec" d="%s"/>' % _ellipse_d(ex, SCLERA_Y, SCLERA_RX, SCLERA_RY, TILT[side]))
        parts.append('<path fill="#1c2838" d="%s"/>' % _ellipse_d(ex, PUPIL_Y, 24, 24))
        parts.append('<path fill="#050608" d="%s"/>' % _ellipse_d(ex, PUPIL_Y, 14.4, 14.4))
        parts.append('<path fill="#ffffff" d="%s"/>' % _ellipse_d(ex - 8.5, PUPIL_Y - 9, 6.6, 6.0))
        parts.append('<path fill="#ffffff" d="%s"/>' % _ellipse_d(ex + 8.5, PUPIL_Y + 8, 2.6, 2.6))
        px_, py_ = BROW_PIVOT[side]
        s = 1 if side == "l" else -1

        def q(x, y):
            return "%.2f %.2f" % (x - bx, y - by)
        d = ("M%s C%s %s %s C%s %s %s C%s %s %s C%s %s %s Z" % (
            q(px_ + s * 1.5, py_ - 4.6),
            q(px_ - s * 30, py_ - 19), q(px_ - s * 80, py_ - 23), q(px_ - s * 134, py_ - 6),
            q(px_ - s * 137, py_ - 4.8), q(px_ - s * 137, py_ - 1.2), q(px_ - s * 133.5, py_ - 1.4),
            q(px_ - s * 80, py_ - 14.5), q(px_ - s * 32, py_ - 9), q(px_ + s * 0.5, py_ + 4.6),
            q(px_ + s * 4.5, py_ + 4.2), q(px_ + s * 4.5, py_ - 4.0), q(px_ + s * 1.5, py_ - 4.6)))
        parts.append('<path fill="#dfe2e8" stroke="#0d0e11" stroke-width="1.8" d="%s"/>' % d)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="455.07" height="115.24" viewBox="0 0 455.07 115.24">\n'
            '  ' + "\n  ".join(parts) + '\n</svg>\n')
