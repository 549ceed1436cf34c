#pragma once

#include "RampTarget.h"

// Second-order coefficients (a0 normalised to 1) and one direct-form-I stage.
struct StereoBiquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

struct StereoBiquadState
{
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    inline float process (const StereoBiquad& c, float x) noexcept
    {
        const float y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1; x1 = x;
        y2 = y1; y1 = y;
        return y;
    }
};

// The Stereo stage: mid/side width with the side below a fixed 120 Hz crossover
// either kept at unity width or, with bass mono, removed. A plain record.
struct StereoWidth
{
    double sampleRate = 48000.0;
    float crossoverHz = 120.0f;
    bool bassMono = true;
    StereoBiquad lowPass, highPass;
    StereoBiquadState lowPassState[2], highPassState[2];
    LinearGainRamp widthRamp { 1.0f };

    // Designs the crossover, clears the filters and puts the width at 1 with a
    // ramp length of 50 ms.
    void prepare (double newSampleRate) noexcept;

    // Width factor: 0 removes the scaled part of the side, 1 is unity, 2 doubles it.
    void setWidthTarget (float factor) noexcept    { setRampTarget (widthRamp, factor); }

    // In place; nothing when right is null or numSamples < 1.
    void process (float* left, float* right, int numSamples) noexcept;
};
