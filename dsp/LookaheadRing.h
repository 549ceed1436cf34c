#pragma once

#include "WindowPeak.h"

#include <algorithm>
#include <cstring>

// One channel of the base-rate lookahead limiter: the delayed input, the true
// peaks known for it, and the gain state of the per-channel gain computers.
// The processor holds two (left, right).
//
// Write it only through the limiter's operations and clear it with clear():
// the window search keeps a summary of the ring that must follow every write.
struct LookaheadRing
{
    static constexpr int size = 8192;
    static constexpr int mask = size - 1;
    static constexpr int historySize = 27;

    // Who last wrote the ring, so that a window search can tell whether its
    // summary still describes it.
    enum class Writer : int { other = 0, ownComputer = 1, linkedPair = 2 };

    float samples[size] {};          // limiter input (after the limiter gain)
    float truePeakMarks[size] {};    // true peak known for the sample there; 0 = not known
    int writeIndex = 0;              // 0..8191
    float slewGainDb = 0.0f;         // slew-limited gain before smoothing
    float gainDb = 0.0f;             // final gain of the last sample
    float gainHistory[historySize] {};   // last 27 slew gains (modern computer)
    int gainHistoryIndex = 0;        // next slot to write
    float smoothA = 0.0f, smoothB = 0.0f; // vintage computer's two smoothers

    Writer lastWriter = Writer::other;
    WindowPeak<size> windowPeak;     // the window search of the ring's own computer

    // Zeroes every field.
    void clear() noexcept
    {
        std::fill (std::begin (samples), std::end (samples), 0.0f);
        std::fill (std::begin (truePeakMarks), std::end (truePeakMarks), 0.0f);
        writeIndex = 0;
        slewGainDb = 0.0f;
        gainDb = 0.0f;
        std::fill (std::begin (gainHistory), std::end (gainHistory), 0.0f);
        gainHistoryIndex = 0;
        smoothA = smoothB = 0.0f;
        lastWriter = Writer::other;
        windowPeak.invalidate();
    }

    // A plain delay: writes the sample (its mark unknown) and returns the one
    // `delay` samples earlier. The gain state is left alone.
    float delaySample (float x, int delay) noexcept
    {
        samples[writeIndex] = x;
        truePeakMarks[writeIndex] = 0.0f;
        const float out = samples[(writeIndex - delay) & mask];
        writeIndex = (writeIndex + 1) & mask;
        lastWriter = Writer::other;
        return out;
    }
};

// What a window position counts in the lookahead limiter's peak search: its
// true-peak mark when one is known, else its sample peak, raised by 1 dB while
// the true-peak guard is on.
inline float lookaheadWindowValue (float samplePeak, float mark, bool guard) noexcept
{
    if (mark > 0.0f)
        return std::max (mark, samplePeak);
    return guard ? samplePeak * 1.1220185f : samplePeak;
}
