/*
 * Widens or narrows a stereo pair in mid/side form, leaving the side below a crossover alone or,
 * with bass mono, removing it. prepare designs matching low- and high-pass Butterworth sections,
 * clears their state and puts the width ramp at 1. process then rebuilds every sample as mid plus
 * or minus a new side.
 */
#include "StereoWidth.h"

#include <cmath>

void StereoWidth::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;

    const double w = 2.0 * juce::MathConstants<double>::pi * crossoverHz / sampleRate;
    const double cw = std::cos (w);
    // alpha is sin(w) / (2Q) with Q = 1/sqrt(2), the Butterworth value.
    const double alpha = std::sin (w) / std::sqrt (2.0);
    // k divides every coefficient by a0 = 1 + alpha, so a0 becomes 1.
    const double k = 1.0 / (1.0 + alpha);

    lowPass.b0 = (float) ((1.0 - cw) * 0.5 * k);
    lowPass.b1 = (float) ((1.0 - cw) * k);
    lowPass.b2 = lowPass.b0;
    lowPass.a1 = (float) (-2.0 * cw * k);
    lowPass.a2 = (float) ((1.0 - alpha) * k);

    highPass.b0 = (float) ((1.0 + cw) * 0.5 * k);
    highPass.b1 = (float) (-(1.0 + cw) * k);
    highPass.b2 = highPass.b0;
    // Low- and high-pass share one denominator at the same frequency.
    highPass.a1 = lowPass.a1;
    highPass.a2 = lowPass.a2;

    for (auto& s : lowPassState)  s = {};
    for (auto& s : highPassState) s = {};

    // Example: at 48000 Hz a width change takes 2400 samples.
    widthRamp.reset ((int) std::floor (0.05 * sampleRate));
    widthRamp.setCurrentAndTargetValue (1.0f);
}

void StereoWidth::process (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || right == nullptr || numSamples < 1)
        return;

    for (int n = 0; n < numSamples; ++n)
    {
        const float l = left[n], r = right[n];
        const float side = (l - r) * 0.5f;

        // Two identical stages in cascade square each Butterworth response.
        const float lp = lowPassState[1].process (lowPass, lowPassState[0].process (lowPass, side));
        const float hp = highPassState[1].process (highPass, highPassState[0].process (highPass, side));

        const float w = widthRamp.getNextValue();
        // Without bass mono, only the side above the low band (side minus lp) is scaled, so width
        // 0 still leaves the bass side.
        const float newSide = bassMono ? hp * w : lp + (side - lp) * w;

        const float mid = (l + r) * 0.5f;
        // With newSide equal to side, this gives l and r back exactly.
        left[n] = mid + newSide;
        right[n] = mid - newSide;
    }
}
