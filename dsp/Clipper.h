#pragma once

#include "FourTimesOversampler.h"
#include "RampTarget.h"

#include <juce_dsp/juce_dsp.h>

// The clipper's transfer curve, positive half, sampled at i x 4/1023 for
// i = 0..1023: linear up to the knee at 0.78125, then an exponential approach
// to 1.0 with slope 1 at the knee.
extern const float clipperCurveTable[1024];

// Level above which the curve is flat at +-1; infinities are taken as this.
constexpr float clipperFlatLevel = 4.0f;

// -0.1 dBFS output trim after the curve.
constexpr float clipperOutputTrim = 0.98855f;

// The curve at x by linear interpolation in the table; odd-symmetric. NaN is
// taken as 0 and infinities as +-clipperFlatLevel, so no index is ever formed
// from a value that is not finite.
inline float clipperTransfer (float x) noexcept
{
    if (x != x)
        return 0.0f;

    const float sign = x >= 0.0f ? 1.0f : -1.0f;
    const float a = std::abs (x);

    if (a >= clipperFlatLevel)
        return sign;

    const float u = a / 0.0039100684f;
    const int i = (int) u;
    if (i < 1023)
        return sign * (clipperCurveTable[i] + (clipperCurveTable[i + 1] - clipperCurveTable[i]) * (u - (float) i));
    return sign * 0.99999994f;
}

// The curve applied in place to n values, as clipperTransfer takes each
// value that is finite after finiteInput (NaN as 0, infinities as
// +-clipperFlatLevel), four at a time; returns the smallest |y / x| over the
// values with |x| > 1e-10 (1 when there are none, or when none is smaller).
float clipperCurveInPlace (float* values, int n) noexcept;

// The clipper stage on one block, after the EQ: gain ramp, curve (directly or
// 4x oversampled), output trim and, after the oversampled path, the optional
// safety clamp. Keeps no state of its own.
struct ClipperStage
{
    using GainRamp = LinearGainRamp;

    // Processes left (and right, which may be null) in place with the ramp
    // already aimed at the clipper gain. The oversampled path runs only when
    // asked, the oversampler exists and there is a right channel; the block
    // must then fit the oversampler's prepared size. Returns the deepest
    // reduction of the curve itself in dB (0 or below); the trim is not counted.
    static float process (float* left, float* right, int numSamples, GainRamp& gainRamp,
                          juce::dsp::Oversampling<float>* oversampler, bool oversample, bool safeClamp) noexcept;
    static float process (float* left, float* right, int numSamples, GainRamp& gainRamp,
                          FourTimesOversampler* oversampler, bool oversample, bool safeClamp) noexcept;
};
