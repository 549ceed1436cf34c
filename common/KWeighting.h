#pragma once

// The K-weighting of the loudness meters: a high shelf followed by a high-pass,
// both recomputed for the sample rate and run in double precision.
//
// The high-pass numerator 1, -2, 1 is divided by a0 like the denominator, which
// gives the stage unity gain at high frequencies; readings therefore sit about
// 0.04 dB below those of the undivided published coefficients.

// One biquad in direct form I with double coefficients and state.
struct LoudnessBiquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    void clearState() noexcept { x1 = x2 = y1 = y2 = 0.0; }

    // Copies the coefficients of another stage and leaves the state alone.
    void setCoefficients (const LoudnessBiquad& other) noexcept
    {
        b0 = other.b0; b1 = other.b1; b2 = other.b2; a1 = other.a1; a2 = other.a2;
    }

    double process (double x) noexcept
    {
        // The previous output enters last, which keeps the recursion short.
        const double y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
        x2 = x1; x1 = x;
        y2 = y1; y1 = y;
        return y;
    }
};

namespace kweighting
{
    // Stage 1, the high shelf (about +4 dB above 2 kHz), state cleared.
    LoudnessBiquad makeShelf (double sampleRate) noexcept;

    // Stage 2, the high-pass at about 38 Hz, state cleared.
    LoudnessBiquad makeHighPass (double sampleRate) noexcept;
}

// The two stages for one channel.
struct KWeightingFilter
{
    LoudnessBiquad shelf;     // identity until prepared
    LoudnessBiquad highPass;

    // Designs both stages for the rate and clears their state.
    void prepare (double sampleRate) noexcept;
    void reset() noexcept { shelf.clearState(); highPass.clearState(); }

    double process (double x) noexcept { return highPass.process (shelf.process (x)); }
};
