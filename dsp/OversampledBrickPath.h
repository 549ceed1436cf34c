#pragma once

#include "LookaheadLimiter.h"

#include <vector>

// The limiter's oversampled path: a lookahead brick-wall limiter that runs on
// the 4x signal with the modern gain law, so the peaks it sees include most of
// those between the base-rate samples. Its window is 4 x the lookahead (8 for
// a lookahead of 1), which delays the base-rate signal by the lookahead.
//
// The reactive Type I limiter passes its 4x samples through the same rings
// with a window of 0.
struct OversampledBrickPath
{
    static constexpr int ringSize = 32768;
    static constexpr int ringMask = ringSize - 1;
    static constexpr int maxWindow = 16384;

    OversampledBrickPath() : ringL ((size_t) ringSize), ringR ((size_t) ringSize) {}

    std::vector<float> ringL, ringR;
    int writeIndex = 0;
    int window = 8;
    float slewDb = 0.0f;
    float gainDb = 0.0f;
    float history[LimiterShape::kernelSize] {};
    int historyIndex = 0;
    bool plainScan = false;   // scan the whole window (the reference the fast search equals)

    static int windowFor (int lookahead) noexcept
    {
        return lookahead <= 1 ? 8 : std::min (4 * lookahead, maxWindow);
    }

    // Base-rate delay of the path for a lookahead.
    static int baseRateDelay (int lookahead) noexcept { return windowFor (lookahead) / 4; }

    void reset() noexcept;

    // Limits n 4x pairs in place (times the ceiling); returns the final gain of
    // the last pair in dB.
    float process (float* left, float* right, int numSamples, int lookahead, const LimiterShape& shape,
                   LimiterRelease& release, bool dualRelease, float ceiling) noexcept;

    // Writes a pair and reads it straight back (window 0).
    void passThrough (float left, float right) noexcept
    {
        window = 0;
        ringL[(size_t) writeIndex] = left;
        ringR[(size_t) writeIndex] = right;
        writeIndex = (writeIndex + 1) & ringMask;
        windowPeak.invalidate();
    }

    // The window peak by a plain scan (the reference for the fast search).
    float scanWindow (int w) const noexcept;

private:
    WindowPeak<ringSize> windowPeak;
};
