#!/usr/bin/env python3
"""Writes the four playback-device impulse responses embedded in Orvelle.

    python3 tools/make_impulse_responses.py [output folder]   (default: assets/ir)

The responses are synthesised, not measured: each is a direct sound plus a few
early reflections and a short diffuse tail, shaped by the filters that make the
device recognisable, then scaled so that the listening aid (with the fixed
filter and gain the chain applies after the convolution) plays pink noise at
about the loudness it came in with. The chain convolves the first channel only;
the second channel is the same device heard from a slightly different place.

Everything is computed in plain Python with its own random generator, so the
same files come out on every machine. File formats (the chain and the asset
index rely on them):

    macbook_1.aif     AIFF, 2 ch, 24 bit, 48000 Hz, 33471 frames, 200880 bytes
    car_1.wav         WAV PCM, 2 ch, 16 bit, 48000 Hz, 5295 frames, 21224 bytes
    smartphone_1.wav  as car_1.wav, with a 28-byte JUNK chunk before "fmt ", 21260 bytes
    homecinema_1.wav  as smartphone_1.wav, 21260 bytes
"""

import cmath
import math
import os
import struct
import sys

RATE = 48000.0


# --- random numbers -----------------------------------------------------------

class Random:
    """xorshift64*: small, fast enough and identical everywhere."""

    def __init__(self, seed):
        self.state = (seed * 0x9E3779B97F4A7C15 + 1) & 0xFFFFFFFFFFFFFFFF

    def next_u64(self):
        x = self.state
        x ^= (x >> 12)
        x ^= (x << 25) & 0xFFFFFFFFFFFFFFFF
        x ^= (x >> 27)
        self.state = x
        return (x * 0x2545F4914F6CDD1D) & 0xFFFFFFFFFFFFFFFF

    def uniform(self):
        return (self.next_u64() >> 11) * (1.0 / 9007199254740992.0)

    def gauss(self):
        u1 = max(self.uniform(), 1e-300)
        u2 = self.uniform()
        return math.sqrt(-2.0 * math.log(u1)) * math.cos(2.0 * math.pi * u2)


# --- filters (audio-EQ-cookbook biquads) ----------------------------------------

def _normalise(b0, b1, b2, a0, a1, a2):
    return (b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0)


def lowpass(f, q=0.7071):
    w = 2 * math.pi * f / RATE
    alpha = math.sin(w) / (2 * q)
    c = math.cos(w)
    return _normalise((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha)


def highpass(f, q=0.7071):
    w = 2 * math.pi * f / RATE
    alpha = math.sin(w) / (2 * q)
    c = math.cos(w)
    return _normalise((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha)


def peak(f, q, gain_db):
    a = 10 ** (gain_db / 40)
    w = 2 * math.pi * f / RATE
    alpha = math.sin(w) / (2 * q)
    c = math.cos(w)
    return _normalise(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a)


def low_shelf(f, q, gain_db):
    a = 10 ** (gain_db / 40)
    w = 2 * math.pi * f / RATE
    alpha = math.sin(w) / (2 * q)
    c = math.cos(w)
    s = 2 * math.sqrt(a) * alpha
    return _normalise(a * ((a + 1) - (a - 1) * c + s), 2 * a * ((a - 1) - (a + 1) * c),
                      a * ((a + 1) - (a - 1) * c - s), (a + 1) + (a - 1) * c + s,
                      -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - s)


def high_shelf(f, q, gain_db):
    a = 10 ** (gain_db / 40)
    w = 2 * math.pi * f / RATE
    alpha = math.sin(w) / (2 * q)
    c = math.cos(w)
    s = 2 * math.sqrt(a) * alpha
    return _normalise(a * ((a + 1) + (a - 1) * c + s), -2 * a * ((a - 1) + (a + 1) * c),
                      a * ((a + 1) + (a - 1) * c - s), (a + 1) - (a - 1) * c + s,
                      2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - s)


def butterworth4_q():
    return (0.5411961001461971, 1.3065629648763766)


def run_filters(x, filters):
    for (b0, b1, b2, a1, a2) in filters:
        x1 = x2 = y1 = y2 = 0.0
        out = [0.0] * len(x)
        for i, v in enumerate(x):
            y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
            x2, x1 = x1, v
            y2, y1 = y1, y
            out[i] = y
        x = out
    return x


def response_power(filters, f):
    z = cmath.exp(-1j * 2 * math.pi * f / RATE)
    h = 1.0 + 0j
    for (b0, b1, b2, a1, a2) in filters:
        h *= (b0 + b1 * z + b2 * z * z) / (1 + a1 * z + a2 * z * z)
    return abs(h) ** 2


# --- measurement -----------------------------------------------------------------

# K-weighting at 48 kHz (the loudness meters' pre-filter).
K_WEIGHTING = [
    (1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585),
    (1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621),
]

# Pink noise has equal power per octave: 1/12-octave points from 20 Hz to 20 kHz,
# equally weighted.
MEASURE_FREQS = [20.0 * 2 ** (k / 12.0) for k in range(0, 120)]


def ir_power(ir, f):
    """|H(f)|^2 of a sampled response (Horner's scheme)."""
    z = cmath.exp(-1j * 2 * math.pi * f / RATE)
    acc = 0j
    for v in reversed(ir):
        acc = acc * z + v
    return abs(acc) ** 2


def loudness_gain_db(ir, after_filters, after_gain_db):
    """K-weighted loudness change of pink noise through the response, the
    chain's fixed device filter and its gain."""
    num = den = 0.0
    for f in MEASURE_FREQS:
        k = response_power(K_WEIGHTING, f)
        num += k * ir_power(ir, f) * response_power(after_filters, f)
        den += k
    return 10 * math.log10(num / den) + after_gain_db


def band_level_db(ir, lo, hi):
    pts = [f for f in MEASURE_FREQS if lo <= f < hi]
    return 10 * math.log10(sum(ir_power(ir, f) for f in pts) / len(pts))


# --- building a response -------------------------------------------------------

def excitation(length, rng, reflections, tail_start_ms, tail_rt60_s, tail_level_db, pre_delay=8):
    """A unit direct sound, early reflections (ms, gain) and an exponentially
    decaying noise tail whose onset ramps in over 3 ms."""
    x = [0.0] * length
    x[pre_delay] = 1.0
    for ms, gain in reflections:
        pos = pre_delay + ms * RATE / 1000.0
        i = int(pos)
        frac = pos - i
        if i + 1 < length:
            x[i] += gain * (1 - frac)
            x[i + 1] += gain * frac
    start = pre_delay + int(tail_start_ms * RATE / 1000.0)
    level = 10 ** (tail_level_db / 20.0)
    ramp = int(0.003 * RATE)
    decay = -6.907755278982137 / (tail_rt60_s * RATE)  # ln(10^-3): 60 dB
    for i in range(start, length):
        n = i - start
        env = level * math.exp(decay * n) * min(1.0, n / ramp)
        x[i] += env * rng.gauss()
    return x


def fade_out(x, samples):
    n = len(x)
    for i in range(samples):
        g = 0.5 + 0.5 * math.cos(math.pi * (i + 1) / samples)
        x[n - samples + i] *= g
    return x


def make_device(spec, seed):
    channels = []
    for ch, shift in enumerate((0.0, spec["spread_ms"])):
        rng = Random(seed * 2 + ch)
        refl = [(ms + shift * (k % 3), g * (0.9 if ch and k % 2 else 1.0))
                for k, (ms, g) in enumerate(spec["reflections"])]
        x = excitation(spec["frames"], rng, refl, spec["tail_start_ms"],
                       spec["tail_rt60_s"], spec["tail_level_db"])
        y = run_filters(x, spec["filters"])
        channels.append(fade_out(y, spec["fade"]))

    # Scale to the loudness the chain expects, measured on the channel it uses.
    gain_db = loudness_gain_db(channels[0], spec["after_filters"], spec["after_gain_db"])
    scale = 10 ** (round(-gain_db, 2) / 20.0)
    peak_value = max(abs(v) for c in channels for v in c) * scale
    if peak_value > spec["max_peak"]:
        scale *= spec["max_peak"] / peak_value
    channels = [[v * scale for v in c] for c in channels]
    return channels


# --- file writers ----------------------------------------------------------------

def _quantise(v, bits):
    full = (1 << (bits - 1)) - 1
    q = int(round(v * full))
    return max(-full - 1, min(full, q))


def write_wav(path, channels, with_junk):
    frames = len(channels[0])
    data = bytearray()
    for i in range(frames):
        for c in channels:
            data += struct.pack("<h", _quantise(c[i], 16))
    chunks = bytearray()
    if with_junk:
        chunks += b"JUNK" + struct.pack("<I", 28) + bytes(28)
    chunks += b"fmt " + struct.pack("<IHHIIHH", 16, 1, len(channels), int(RATE),
                                    int(RATE) * len(channels) * 2, len(channels) * 2, 16)
    chunks += b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks)


def _extended80(value):
    """IEEE 754 80-bit extended, big-endian (AIFF sample rate)."""
    exponent = int(math.floor(math.log2(value)))
    mantissa = int(value * 2 ** (63 - exponent))
    return struct.pack(">HQ", exponent + 16383, mantissa)


def write_aiff(path, channels):
    frames = len(channels[0])
    data = bytearray()
    for i in range(frames):
        for c in channels:
            q = _quantise(c[i], 24) & 0xFFFFFF
            data += bytes(((q >> 16) & 0xFF, (q >> 8) & 0xFF, q & 0xFF))
    comm = b"COMM" + struct.pack(">IhIh", 18, len(channels), frames, 24) + _extended80(RATE)
    ssnd = b"SSND" + struct.pack(">III", 8 + len(data), 0, 0) + data
    if len(data) % 2:
        ssnd += b"\0"
    body = b"AIFF" + comm + ssnd
    with open(path, "wb") as f:
        f.write(b"FORM" + struct.pack(">I", len(body)) + body)


# --- the four devices --------------------------------------------------------------

Q1, Q2 = butterworth4_q()

DEVICES = {
    # Small laptop speakers on a desk in a room: nothing much below 250 Hz, a
    # short boxy resonance of the chassis, a presence bump, a soft top.
    "macbook_1.aif": dict(
        frames=33471, fade=4000, spread_ms=0.25, max_peak=0.97,
        reflections=[(0.6, 0.45), (1.1, -0.3), (2.3, 0.22), (3.7, 0.16), (5.2, -0.12), (7.9, 0.08)],
        tail_start_ms=6.0, tail_rt60_s=0.42, tail_level_db=-17.0,
        filters=[highpass(250.0, Q1), highpass(250.0, Q2),
                 peak(330.0, 1.4, 3.0),        # small driver's own resonance
                 peak(680.0, 7.0, 7.0),        # boxy chassis resonance, rings briefly
                 peak(1250.0, 1.6, -3.0),
                 peak(3200.0, 1.3, 6.0),       # presence
                 lowpass(15000.0)],
        after_filters=[high_shelf(6300.0, 1.0, -6.0)], after_gain_db=0.0),

    # A phone's single small speaker: nothing below ~400 Hz, peaky mids, a narrow top.
    "smartphone_1.wav": dict(
        frames=5295, fade=800, spread_ms=0.15, max_peak=0.97,
        reflections=[(0.3, 0.3), (0.9, -0.2), (1.8, 0.12), (2.9, 0.07)],
        tail_start_ms=3.0, tail_rt60_s=0.07, tail_level_db=-22.0,
        filters=[highpass(420.0, Q1), highpass(420.0, Q2), highpass(300.0, 0.5),
                 peak(1100.0, 3.0, 5.0),
                 peak(1700.0, 3.0, -4.0),
                 peak(2600.0, 4.0, 7.0),
                 peak(4300.0, 3.0, 3.0),
                 lowpass(7200.0, Q1), lowpass(7200.0, Q2)],
        after_filters=[highpass(177.0, Q1), highpass(177.0, Q2)], after_gain_db=-1.0),

    # A car cabin: strong low-frequency cabin gain, uneven mids from doors and
    # glass, short hard reflections off the windows.
    "car_1.wav": dict(
        frames=5295, fade=800, spread_ms=0.6, max_peak=0.97,
        reflections=[(1.3, 0.5), (2.1, -0.35), (3.4, 0.3), (4.8, 0.2), (6.5, -0.15), (8.9, 0.1)],
        tail_start_ms=4.0, tail_rt60_s=0.09, tail_level_db=-14.0,
        filters=[highpass(28.0),
                 low_shelf(95.0, 0.7, 10.0),   # cabin gain
                 peak(180.0, 2.0, 3.0),
                 peak(320.0, 2.5, -5.0),
                 peak(900.0, 2.0, 3.0),
                 peak(2000.0, 1.8, -4.0),
                 peak(4000.0, 2.0, 3.0),
                 high_shelf(9000.0, 0.7, -4.0),
                 lowpass(16000.0)],
        after_filters=[], after_gain_db=0.5),

    # A home-cinema system in a living room: full range with a sub lift, every
    # speaker of the set arriving in turn, and a short, dense room.
    "homecinema_1.wav": dict(
        frames=5295, fade=1200, spread_ms=0.8, max_peak=0.97,
        reflections=[(0.7, 0.9), (1.9, 0.85), (3.1, 0.8), (4.4, 0.75), (5.7, 0.7),
                     (7.0, -0.6), (8.3, 0.6), (9.9, -0.55), (12.6, 0.5), (14.8, 0.45),
                     (17.9, 0.4), (21.5, -0.35)],
        tail_start_ms=5.0, tail_rt60_s=0.3, tail_level_db=-4.0,
        filters=[highpass(22.0),
                 low_shelf(75.0, 0.8, 7.0),    # sub lift
                 peak(45.0, 1.2, 3.0),
                 high_shelf(11000.0, 0.7, -2.0)],
        after_filters=[], after_gain_db=-18.0),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "ir")
    os.makedirs(out, exist_ok=True)

    for seed, (name, spec) in enumerate(sorted(DEVICES.items()), start=1):
        channels = make_device(spec, seed)
        path = os.path.join(out, name)
        if name.endswith(".aif"):
            write_aiff(path, channels)
        else:
            write_wav(path, channels, with_junk=name != "car_1.wav")

        ir = channels[0]
        level = loudness_gain_db(ir, spec["after_filters"], spec["after_gain_db"])
        bands = [band_level_db(ir, lo, hi) for lo, hi in
                 ((40, 100), (100, 250), (250, 500), (1000, 4000), (8000, 16000))]
        peak_db = 20 * math.log10(max(abs(v) for c in channels for v in c))
        print("%-18s %7d bytes  peak %+5.1f dBFS  listening level %+5.1f dB  bands %s" % (
            name, os.path.getsize(path), peak_db, level, " ".join("%+6.1f" % b for b in bands)))


if __name__ == "__main__":
    main()
