"""Drawing helpers shared by the artwork generator and the preview composer.

Everything is drawn with cairo in design units (the editor's 736 x 899 space)
and written as optimised 8-bit RGBA PNG files. Text is drawn from the outlines
of the TrueType files kept in assets/gui (read with fontTools), so the output
never depends on the fonts installed on the machine.
"""

import logging
import math
import os

import cairo
import numpy as np
from PIL import Image
from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

logging.getLogger("fontTools").setLevel(logging.ERROR)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GUI_DIR = os.path.join(ROOT, "assets", "gui")


# ----------------------------------------------------------------------------
# colours


def rgba(argb_or_hex, alpha=None):
    """0xAARRGGBB (int) or '#rrggbb' -> (r, g, b, a) floats."""
    if isinstance(argb_or_hex, str):
        h = argb_or_hex.lstrip("#")
        r, g, b = int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16)
        a = int(h[6:8], 16) if len(h) == 8 else 255
    else:
        v = argb_or_hex
        a, r, g, b = (v >> 24) & 255, (v >> 16) & 255, (v >> 8) & 255, v & 255
    c = (r / 255.0, g / 255.0, b / 255.0, a / 255.0)
    if alpha is not None:
        c = (c[0], c[1], c[2], alpha)
    return c


def mix(c1, c2, t):
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


def with_alpha(c, a):
    return (c[0], c[1], c[2], a)


def shade(c, f):
    """Scale the brightness of a colour (f > 1 lighter, < 1 darker)."""
    if f >= 1:
        return (c[0] + (1 - c[0]) * (f - 1), c[1] + (1 - c[1]) * (f - 1),
                c[2] + (1 - c[2]) * (f - 1), c[3])
    return (c[0] * f, c[1] * f, c[2] * f, c[3])


# Palette of the editor (same values as the code's palette constants).
ACCENT = rgba(0xffe94560)
TEXT = rgba(0xfff0f0f0)
MUTED = rgba(0xff808090)
GREEN = rgba(0xff40c878)
BLUE = rgba(0xff4088e0)
RED = rgba(0xffdd3030)
AMBER = rgba(0xffe5b13a)
DEEP = rgba(0xff0f0f18)
PHOSPHOR = rgba(0xff64ffa0)

# Materials of the hardware.
CHASSIS = rgba("#15161a")
PANEL = rgba("#24262c")
PANEL_HI = rgba("#2d3037")
PANEL_LO = rgba("#1b1d22")
PRINT = rgba("#c9ccd3")        # silk-screen captions
PRINT_DIM = rgba("#8a8f99")
WELL = rgba("#0c0d10")

# Section identities (the two ends of each section's knob ring).
SECTION_COLOURS = {
    "spectral": (rgba(0xff975197), rgba(0xffffbac2)),
    "comp": (rgba(0xff1f3f9c), rgba(0xff4ec3ff)),
    "analog": (rgba(0xffad5100), rgba(0xffe1d418)),
    "stereo": (rgba(0xff2b9897), rgba(0xffbcffc2)),
    "eq": (rgba(0xff4aa657), rgba(0xffd4ff1a)),
    "clip": (rgba(0xffffdc57), rgba(0xffd4ff1a)),
    "limiter": (rgba(0xff6f0418), rgba(0xffff7900)),
}


# ----------------------------------------------------------------------------
# surfaces and output


def surface(w, h):
    return cairo.ImageSurface(cairo.FORMAT_ARGB32, int(w), int(h))


def context(surf, scale=1.0):
    ctx = cairo.Context(surf)
    ctx.set_antialias(cairo.ANTIALIAS_BEST)
    if scale != 1.0:
        ctx.scale(scale, scale)
    return ctx


def to_array(surf):
    """Premultiplied BGRA cairo data as a float32 (h, w, 4) array (B, G, R, A)."""
    surf.flush()
    h, w, stride = surf.get_height(), surf.get_width(), surf.get_stride()
    buf = np.frombuffer(surf.get_data(), dtype=np.uint8).reshape(h, stride)
    return buf[:, : w * 4].reshape(h, w, 4).astype(np.float32)


def from_array(arr):
    h, w = arr.shape[:2]
    surf = surface(w, h)
    stride = surf.get_stride()
    data = np.clip(np.rint(arr), 0, 255).astype(np.uint8)
    buf = np.frombuffer(surf.get_data(), dtype=np.uint8).reshape(h, stride)
    buf[:, : w * 4] = data.reshape(h, w * 4)
    surf.mark_dirty()
    return surf


def rgba_image(surf):
    """Straight-alpha RGBA PIL image of a cairo surface."""
    a = to_array(surf)
    alpha = a[..., 3:4]
    safe = np.where(alpha > 0, alpha, 1.0)
    rgb = np.where(alpha > 0, a[..., :3] * 255.0 / safe, 0.0)
    out = np.concatenate([rgb[..., 2:3], rgb[..., 1:2], rgb[..., 0:1], alpha], axis=2)
    return Image.fromarray(np.clip(np.rint(out), 0, 255).astype(np.uint8), "RGBA")


def save_png(surf_or_image, path):
    img = surf_or_image if isinstance(surf_or_image, Image.Image) else rgba_image(surf_or_image)
    if img.mode != "RGBA":
        img = img.convert("RGBA")
    img.save(path, format="PNG", optimize=True)


def blur_array(a, radius):
    """Approximate gaussian blur of an (h, w, c) array: three box passes per axis."""
    if radius <= 0:
        return a
    r = max(1, int(round(radius / 1.6)))
    out = a
    for axis in (0, 1):
        for _ in range(3):
            pad = [(0, 0)] * out.ndim
            pad[axis] = (r + 1, r)
            p = np.pad(out, pad, mode="constant")
            c = np.cumsum(p, axis=axis, dtype=np.float64)
            n = out.shape[axis]
            hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
            lo = np.take(c, np.arange(0, n), axis=axis)
            out = ((hi - lo) / (2 * r + 1)).astype(np.float32)
    return out


def blurred(surf, radius):
    return from_array(blur_array(to_array(surf), radius))


def paint_surface(ctx, surf, x=0, y=0, alpha=1.0, operator=None):
    """Paints a device-pixel surface at device position (x, y)."""
    ctx.save()
    ctx.identity_matrix()
    if operator is not None:
        ctx.set_operator(operator)
    ctx.set_source_surface(surf, x, y)
    if alpha >= 1.0:
        ctx.paint()
    else:
        ctx.paint_with_alpha(alpha)
    ctx.restore()


def shadow(ctx, draw, radius, colour=(0, 0, 0, 1), dx=0.0, dy=0.0, alpha=1.0, inner=False):
    """Soft shadow (or inner shadow) of the shape that `draw(ctx)` fills.

    draw(ctx) must build and fill a path in the caller's user space; the shadow
    is rendered on a scratch surface with the same transform, blurred and
    composited. radius, dx, dy are in device pixels.
    """
    m = ctx.get_matrix()
    rec = cairo.RecordingSurface(cairo.CONTENT_COLOR_ALPHA, None)
    rc = cairo.Context(rec)
    rc.set_antialias(cairo.ANTIALIAS_BEST)
    rc.set_matrix(m)
    rc.set_source_rgba(1, 1, 1, 1)
    draw(rc)
    ex, ey, ew, eh = rec.ink_extents()
    if ew <= 0 or eh <= 0:
        return
    pad = int(math.ceil(radius * 2.2 + abs(dx) + abs(dy))) + 2
    x0, y0 = int(math.floor(ex)) - pad, int(math.floor(ey)) - pad
    w, h = int(math.ceil(ew)) + 2 * pad + 2, int(math.ceil(eh)) + 2 * pad + 2
    mask = surface(w, h)
    mc = cairo.Context(mask)
    mc.set_source_surface(rec, -x0, -y0)
    mc.paint()
    if inner:
        # shadow of everything outside the shape, clipped to the shape
        inv = surface(w, h)
        ic = cairo.Context(inv)
        ic.set_source_rgba(1, 1, 1, 1)
        ic.paint()
        ic.set_operator(cairo.OPERATOR_DEST_OUT)
        ic.set_source_surface(mask, 0, 0)
        ic.paint()
        b = blurred(inv, radius)
        col = surface(w, h)
        cc = cairo.Context(col)
        cc.set_source_rgba(*colour[:3], colour[3] * alpha)
        cc.mask_surface(b, dx, dy)
        cc.set_operator(cairo.OPERATOR_DEST_IN)
        cc.set_source_surface(mask, 0, 0)
        cc.paint()
        paint_surface(ctx, col, x0, y0)
    else:
        b = blurred(mask, radius)
        ctx.save()
        ctx.identity_matrix()
        ctx.set_source_rgba(*colour[:3], colour[3] * alpha)
        ctx.mask_surface(b, x0 + dx, y0 + dy)
        ctx.restore()


def glow(ctx, draw, radius, colour, alpha=1.0):
    shadow(ctx, draw, radius, colour, 0, 0, alpha)


def noise_array(h, w, seed, streak=0.0):
    """Zero-mean noise in [-1, 1]; streak > 0 stretches it horizontally (brushed)."""
    rs = np.random.RandomState(seed)
    n = rs.standard_normal((h, w)).astype(np.float32)
    if streak > 0:
        n = blur_array(n[..., None], 0)[..., 0]
        k = int(streak)
        c = np.cumsum(np.pad(n, ((0, 0), (k + 1, k)), mode="wrap"), axis=1)
        n = (c[:, 2 * k + 1:] - c[:, : -2 * k - 1]) / math.sqrt(2 * k + 1)
        n = n[:, :w]
    n = n / (np.abs(n).max() + 1e-6)
    return n


def apply_grain(surf, amount, seed, streak=0.0, region=None, levels=None):
    """Adds subtle luminance grain (in 0..255 units) to opaque pixels in place."""
    a = to_array(surf)
    h, w = a.shape[:2]
    n = noise_array(h, w, seed, streak) * amount
    if levels:
        n = np.round(n * levels) / levels
    if region is not None:
        n = n * region
    alpha = a[..., 3] / 255.0
    for ch in range(3):
        a[..., ch] = np.clip(a[..., ch] + n * alpha, 0, a[..., 3])
    out = from_array(a)
    cctx = cairo.Context(surf)
    cctx.set_operator(cairo.OPERATOR_SOURCE)
    cctx.set_source_surface(out, 0, 0)
    cctx.paint()


# ----------------------------------------------------------------------------
# paths


def rrect(ctx, x, y, w, h, r):
    r = max(0.0, min(r, w / 2.0, h / 2.0))
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
    ctx.close_path()


def ellipse(ctx, cx, cy, rx, ry):
    ctx.save()
    ctx.translate(cx, cy)
    ctx.scale(rx, ry)
    ctx.new_sub_path()
    ctx.arc(0, 0, 1, 0, 2 * math.pi)
    ctx.restore()


def circle(ctx, cx, cy, r):
    ctx.new_sub_path()
    ctx.arc(cx, cy, r, 0, 2 * math.pi)


def linear(x0, y0, x1, y1, stops):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    for off, col in stops:
        g.add_color_stop_rgba(off, *col)
    return g


def radial(cx, cy, r0, r1, stops, fx=None, fy=None):
    g = cairo.RadialGradient(cx if fx is None else fx, cy if fy is None else fy, r0, cx, cy, r1)
    for off, col in stops:
        g.add_color_stop_rgba(off, *col)
    return g


def fill(ctx, src, preserve=False):
    if isinstance(src, tuple):
        ctx.set_source_rgba(*src)
    else:
        ctx.set_source(src)
    if preserve:
        ctx.fill_preserve()
    else:
        ctx.fill()


def stroke(ctx, src, width, preserve=False, cap=cairo.LINE_CAP_BUTT, join=cairo.LINE_JOIN_MITER):
    if isinstance(src, tuple):
        ctx.set_source_rgba(*src)
    else:
        ctx.set_source(src)
    ctx.set_line_width(width)
    ctx.set_line_cap(cap)
    ctx.set_line_join(join)
    if preserve:
        ctx.stroke_preserve()
    else:
        ctx.stroke()


def screw(ctx, cx, cy, r, angle=0.6):
    """A countersunk Phillips screw head."""
    shadow(ctx, lambda c: (circle(c, cx, cy + 0.4, r), c.fill()), 2.0, (0, 0, 0, 1), 0, 1.0, 0.7)
    circle(ctx, cx, cy, r)
    fill(ctx, radial(cx - r * 0.35, cy - r * 0.45, 0, r * 1.4,
                     [(0, rgba("#9aa0aa")), (0.55, rgba("#5a5f69")), (1, rgba("#2c2f36"))]))
    circle(ctx, cx, cy, r)
    stroke(ctx, rgba("#0b0c0e", 0.9), 0.5)
    ctx.save()
    ctx.translate(cx, cy)
    ctx.rotate(angle)
    for a in (0, math.pi / 2):
        ctx.save()
        ctx.rotate(a)
        ctx.rectangle(-r * 0.62, -r * 0.13, r * 1.24, r * 0.26)
        ctx.restore()
        fill(ctx, rgba("#1a1c20", 0.95))
    ctx.restore()


# ----------------------------------------------------------------------------
# text from font outlines


class _CairoPen(BasePen):
    def __init__(self, glyphset, ctx, x, y, s):
        super().__init__(glyphset)
        self.ctx, self.x, self.y, self.s = ctx, x, y, s

    def _p(self, pt):
        return self.x + pt[0] * self.s, self.y - pt[1] * self.s

    def _moveTo(self, pt):
        self.ctx.move_to(*self._p(pt))

    def _lineTo(self, pt):
        self.ctx.line_to(*self._p(pt))

    def _curveToOne(self, p1, p2, p3):
        self.ctx.curve_to(*self._p(p1), *self._p(p2), *self._p(p3))

    def _closePath(self):
        self.ctx.close_path()


class _SvgPen(BasePen):
    def __init__(self, glyphset, x, y, s):
        super().__init__(glyphset)
        self.x, self.y, self.s, self.d = x, y, s, []

    def _f(self, v):
        t = "%.3f" % v
        t = t.rstrip("0").rstrip(".")
        return "0" if t in ("-0", "") else t

    def _p(self, pt):
        return "%s %s" % (self._f(self.x + pt[0] * self.s), self._f(self.y - pt[1] * self.s))

    def _moveTo(self, pt):
        self.d.append("M" + self._p(pt))

    def _lineTo(self, pt):
        self.d.append("L" + self._p(pt))

    def _curveToOne(self, p1, p2, p3):
        self.d.append("C" + " ".join(self._p(p) for p in (p1, p2, p3)))

    def _closePath(self):
        self.d.append("Z")


class Font:
    _cache = {}

    def __init__(self, path):
        self.tt = TTFont(path)
        self.upm = self.tt["head"].unitsPerEm
        self.cmap = self.tt.getBestCmap()
        self.gs = self.tt.getGlyphSet()
        self.hmtx = self.tt["hmtx"]
        self.kern = {}
        if "kern" in self.tt:
            for t in self.tt["kern"].kernTables:
                if hasattr(t, "kernTable"):
                    self.kern.update(t.kernTable)
        os2 = self.tt["OS/2"]
        self.cap = getattr(os2, "sCapHeight", 0) or int(self.upm * 0.72)
        self.xh = getattr(os2, "sxHeight", 0) or int(self.upm * 0.5)

    @classmethod
    def get(cls, name):
        if name not in cls._cache:
            cls._cache[name] = Font(os.path.join(GUI_DIR, name))
        return cls._cache[name]

    def glyphs(self, text):
        return [self.cmap.get(ord(ch), ".notdef") for ch in text]

    def advance(self, text, size, tracking=0.0):
        s = size / self.upm
        names = self.glyphs(text)
        x = 0.0
        for i, g in enumerate(names):
            x += self.hmtx[g][0] * s
            if i + 1 < len(names):
                x += self.kern.get((g, names[i + 1]), 0) * s + tracking
        return x

    def _layout(self, text, size, tracking):
        s = size / self.upm
        names = self.glyphs(text)
        x = 0.0
        out = []
        for i, g in enumerate(names):
            out.append((g, x))
            x += self.hmtx[g][0] * s
            if i + 1 < len(names):
                x += self.kern.get((g, names[i + 1]), 0) * s + tracking
        return out

    def path(self, ctx, text, size, x, y, tracking=0.0, align="left", baseline=True):
        """Adds the text outline to ctx. y is the baseline, or the cap-height
        centre when baseline is False."""
        w = self.advance(text, size, tracking)
        if align == "center":
            x -= w / 2.0
        elif align == "right":
            x -= w
        if not baseline:
            y += self.cap * size / self.upm / 2.0
        s = size / self.upm
        for g, gx in self._layout(text, size, tracking):
            self.gs[g].draw(_CairoPen(self.gs, ctx, x + gx, y, s))
        return w

    def svg_path(self, text, size, x, y, tracking=0.0):
        s = size / self.upm
        d = []
        for g, gx in self._layout(text, size, tracking):
            pen = _SvgPen(self.gs, x + gx, y, s)
            self.gs[g].draw(pen)
            d.extend(pen.d)
        return "".join(d)

    def cap_height(self, size):
        return self.cap * size / self.upm


REGULAR = "myriadpro_regular.ttf"
SEMIBOLD = "myriadpro_semibold.ttf"
BOLD = "myriadpro_bold.ttf"
MONO = "crt_mono.ttf"
DISPLAY_BOLD = "vipnagorgialla_bdit.ttf"
DISPLAY = "vipnagorgialla_rgit.ttf"


def text(ctx, s, size, x, y, colour, font=BOLD, tracking=0.0, align="left", baseline=False):
    f = Font.get(font)
    ctx.new_path()
    w = f.path(ctx, s, size, x, y, tracking, align, baseline)
    fill(ctx, colour)
    return w


def engraved(ctx, s, size, x, y, colour=PRINT, font=BOLD, tracking=0.0, align="center",
             depth=0.5):
    """Silk-screened caption with a faint dark shadow above and a light edge
    below, as ink printed on anodised metal."""
    f = Font.get(font)
    for dy, col in ((-depth, (0, 0, 0, 0.55)), (depth, (1, 1, 1, 0.07))):
        ctx.new_path()
        f.path(ctx, s, size, x, y + dy, tracking, align, False)
        fill(ctx, col)
    ctx.new_path()
    f.path(ctx, s, size, x, y, tracking, align, False)
    fill(ctx, colour)
