#include "InputFilters.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double twoPi = 6.283185307179586;

    InputFilters::Coefficients normalise (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
    {
        // Dividing by a0 lets runBiquad treat a0 as 1, so the returned record holds only five
        // terms.
        return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
    }

    InputFilters::Coefficients butterworthHighPass (double f, double rate) noexcept
    {
        // w is the corner in radians per sample: 50 Hz at 48 kHz gives about 0.00654.
        const double w = twoPi * f / rate;
        const double cw = std::cos (w);
        // Dividing by sqrt 2 sets Q to 1/sqrt 2, the maximally flat Butterworth response.
        const double alpha = std::sin (w) / std::sqrt (2.0);
        // The numerator terms sum to zero, which puts a zero at DC, so a constant offset is fully
        // removed.
        return normalise ((1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
    }

    InputFilters::Coefficients butterworthLowPass (double f, double rate) noexcept
    {
        const double w = twoPi * f / rate;
        const double cw = std::cos (w);
        const double alpha = std::sin (w) / std::sqrt (2.0);
        // At DC the numerator and denominator both sum to 2(1 - cw), giving unity gain; at Nyquist
        // the numerator b0 - b1 + b2 is zero.
        return normalise ((1.0 - cw) / 2.0, 1.0 - cw, (1.0 - cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
    }

    // The gentle 16 kHz shelf the two top High Cut positions become where
    // their frequency is out of reach.
    InputFilters::Coefficients highShelf16k (double gainDb, double q, double rate) noexcept
    {
        // A is the square root of the linear gain: -0.1 dB gives A of about 0.9943.
        const double A = std::pow (10.0, gainDb / 40.0);
        const double w = twoPi * 16000.0 / rate;
        const double cw = std::cos (w);
        // Here Q comes from the caller (0.8 or 0.7) rather than the Butterworth value.
        const double alpha = std::sin (w) / (2.0 * q);
        const double sa = 2.0 * std::sqrt (A) * alpha;
        // The gain is exactly 1 at DC and A squared (the full gainDb) at Nyquist, so only the top
        // of the band is touched.
        return normalise (A * ((A + 1.0) + (A - 1.0) * cw + sa),
                          -2.0 * A * ((A - 1.0) + (A + 1.0) * cw),
                          A * ((A + 1.0) + (A - 1.0) * cw - sa),
                          (A + 1.0) - (A - 1.0) * cw + sa,
                          2.0 * ((A - 1.0) - (A + 1.0) * cw),
                          (A + 1.0) - (A - 1.0) * cw - sa);
    }

    inline double runBiquad (const InputFilters::Coefficients& c, InputFilters::State& s, double x) noexcept
    {
        // The order of the shifts matters: x2 takes x1, and y2 takes y1, before either is
        // overwritten.
        const double y = c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 - c.a1 * s.y1 - c.a2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }
}

InputFilters::Coefficients InputFilters::designLowCut (int index, double rate) noexcept
{
    index = std::clamp (index, 0, 7);
    // The negated comparison also rejects a NaN rate.
    if (index == lowCutOff || ! (rate > 0.0))
        return {};

    // 50 Hz at most: far below any rate's limit.
    return butterworthHighPass (lowCutFrequencies[index], rate);
}

InputFilters::Coefficients InputFilters::designHighCut (int index, double rate) noexcept
{
    index = std::clamp (index, 0, 7);
    if (index == highCutOff || ! (rate > 0.0))
        return {};

    const float f = highCutFrequencies[index];
    const float nyquist = (float) (0.5 * rate);

    // The shelves sit at 16 kHz; below 35.6 kHz that would be past 0.45 x
    // rate, so there the position becomes a low-pass at the highest safe
    // frequency instead.
    const bool shelfFits = 16000.0 <= 0.45 * rate;
    // Only positions 6 and 5 become shelves, and only when their table frequency reaches Nyquist.
    // Index 6 at 48 kHz: 55000 is at least 24000, and 16000 is at most 21600, so it gets the -0.1
    // dB shelf. Index 5 at 48 kHz (23400 Hz, below Nyquist) falls through to the low-pass.
    if (index == 6 && f >= nyquist && shelfFits)
        return highShelf16k (-0.1, 0.8, rate);
    if (index == 5 && f >= nyquist && shelfFits)
        return highShelf16k (-0.2, 0.7, rate);

    // Together with the next line the corner ends up as the smaller of f and 0.45 x rate. Index 4
    // at 32 kHz: 16150 is at least 15200, so fc is 15040, and the cap then makes it 14400.
    double fc = f < 0.95f * nyquist ? (double) f : 0.94 * (double) nyquist;
    fc = std::min (fc, 0.45 * rate);
    return butterworthLowPass (fc, rate);
}

int InputFilters::lowCutIndexForParameter (int value) noexcept
{
    // Values 0..6 map straight across, anything above 6 maps to index 7, and negatives map to 0.
    return value > 6 ? 7 : std::max (0, value);
}

int InputFilters::highCutIndexForParameter (int value) noexcept
{
    // Values above 5 select the off index, so index 6 is never returned here.
    return value > 5 ? highCutOff : std::max (0, value);
}

void InputFilters::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // Clearing the history keeps old samples from running through coefficients designed for a new
    // rate.
    for (auto& s : lowCutState)
        s = {};
    for (auto& s : highCutState)
        s = {};
    lowCut = designLowCut (lowCutIndex, sampleRate);
    highCut = designHighCut (highCutIndex, sampleRate);
}

void InputFilters::setLowCutIndex (int index) noexcept
{
    index = std::clamp (index, 0, 7);
    // An unchanged index skips the redesign; a change keeps the filter state running, so switching
    // positions does not restart the filter.
    if (index != lowCutIndex)
    {
        lowCutIndex = index;
        lowCut = designLowCut (index, sampleRate);
    }
}

void InputFilters::setHighCutIndex (int index) noexcept
{
    index = std::clamp (index, 0, 7);
    if (index != highCutIndex)
    {
        highCutIndex = index;
        highCut = designHighCut (index, sampleRate);
    }
}

void InputFilters::process (float* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    if (numChannels <= 0 || numSamples <= 0 || channels == nullptr)
        return;

    // The low cut runs above index 0 and the high cut below index 7; with both off the block is
    // left untouched.
    const bool runLow = lowCutIndex > lowCutOff;
    const bool runHigh = highCutIndex < highCutOff;
    if (! runLow && ! runHigh)
        return;

    // Only two states exist per filter, so any channel past the second passes unfiltered.
    for (int ch = 0; ch < std::min (numChannels, 2); ++ch)
    {
        float* data = channels[ch] + startSample;
        for (int i = 0; i < numSamples; ++i)
        {
            // Both biquads run in double, and the result is rounded to float once on the way back.
            double x = data[i];
            if (runLow)
                x = runBiquad (lowCut, lowCutState[ch], x);
            if (runHigh)
                x = runBiquad (highCut, highCutState[ch], x);
            data[i] = (float) x;
        }
    }
}
