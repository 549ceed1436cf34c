#pragma once

#include "LookaheadRing.h"

#include <algorithm>
#include <atomic>
#include <cmath>

// The pieces of the lookahead limiter that its base-rate, oversampled and brick
// stages share: the slew-limited gain law with its knee, the 27-tap smoothing
// kernel, the release stages, and the base-rate gain computers.

// Settings the limiter's block entry derives from its parameters.
struct LimiterShape
{
    static constexpr int kernelSize = LookaheadRing::historySize;

    float knee = 3.0f;        // dB of reduction before the slew rate starts to grow
    float attackCap = 0.3f;   // largest slew step, dB per sample
    float kernel[kernelSize] {};   // normalised Hann window, kernel[0] on the newest value

    LimiterShape() { makeKernel(); }

    // w[n] = (0.5 - 0.5 cos (2 pi n / 26)) / 13: w[0] = w[26] = 0, sum 1.
    void makeKernel() noexcept
    {
        for (int n = 0; n < kernelSize; ++n)
            kernel[n] = (float) ((0.5 - 0.5 * std::cos (2.0 * 3.141592653589793 * n / 26.0)) / 13.0);
    }

    // Reads the limiter's attack (0..100 %) and knee (dB) settings.
    void set (float attackPercent, float kneeDb) noexcept
    {
        attackCap = 0.3f - 0.22f * std::clamp (attackPercent / 100.0f, 0.0f, 1.0f);
        knee = kneeDb < 0.5f ? 0.5f : std::min (kneeDb, 12.0f);
    }
};

namespace limiterlaw
{
    constexpr float modernSlewFloor = 0.1f;
    constexpr float vintageSlewFloor = 0.2f;

    // Gain in dB that brings a peak m down to 1.0 (0 when it is not above).
    inline float gainForPeak (float m) noexcept
    {
        return m > 1.0f ? -20.0f * std::log10 (m) : 0.0f;
    }

    inline float dbToGain (float db) noexcept
    {
        return std::pow (10.0f, db / 20.0f);
    }

    // Slew rate in dB per step: at its floor until the reduction is deeper than
    // the knee, then 0.01214 dB more per further dB, never above the cap (the
    // cap wins when it is below the floor).
    inline float slewRate (float slewDb, float knee, float floor, float cap) noexcept
    {
        const float rate = std::max ((std::abs (slewDb) - knee) * 0.01214f + floor, floor);
        return std::min (rate, cap);
    }

    // Moves the slew gain toward the target by at most rate, never above 0 dB.
    inline float slewToward (float slewDb, float target, float rate) noexcept
    {
        const float d = target - slewDb;
        if (d < 0.0f)
            slewDb += std::max (d, -rate);
        else if (d > 0.001f)
            slewDb += std::min (d, rate);
        return std::min (slewDb, 0.0f);
    }

    // Stores the slew gain in the 27-entry history and returns the kernel's
    // weighted sum of the history, never above the slew gain.
    inline float kernelSmooth (const LimiterShape& shape, float* history, int& index, float slewDb) noexcept
    {
        constexpr int size = LimiterShape::kernelSize;
        history[index] = slewDb;
        index = index + 1 == size ? 0 : index + 1;

        float s = 0.0f;
        int h = index - 1;
        for (int k = 0; k < size; ++k)
        {
            if (h < 0)
                h += size;
            s += shape.kernel[k] * history[h];
            --h;
        }
        return std::min (s, slewDb);
    }

    // The vintage computer's two cascaded asymmetric smoothers.
    inline float vintageSmooth (float& smoothA, float& smoothB, float slewDb) noexcept
    {
        smoothA += (slewDb - smoothA) * (slewDb < smoothA ? 0.8f : 0.02f);
        smoothB += (smoothA - smoothB) * (smoothA < smoothB ? 0.8f : 0.02f);
        return std::min (std::min (slewDb, smoothB), 0.0f);
    }
}

// The release stages after the lookahead gain: a single one-pole release, or
// the dual release, which lets short peaks go in 40 ms and held reduction in
// 200 ms by comparing the gain with its 150 ms average.
struct LimiterRelease
{
    float envelopeDb = 0.0f;
    float coefficient = 1.0f;
    float fastDb = 0.0f;
    float slowDb = 0.0f;
    float c40 = 1.0f, c200 = 1.0f, c150 = 1.0f;

    void prepare (double rate) noexcept
    {
        c40 = 1.0f - std::exp (-1.0f / (0.040f * (float) rate));
        c200 = 1.0f - std::exp (-1.0f / (0.200f * (float) rate));
        c150 = 1.0f - std::exp (-1.0f / (0.150f * (float) rate));
        envelopeDb = fastDb = slowDb = 0.0f;
    }

    void setReleaseMs (double rate, float ms) noexcept
    {
        coefficient = 1.0f - std::exp (-1.0f / ((float) rate * ms * 0.001f));
    }

    void clearDual() noexcept { fastDb = slowDb = 0.0f; }

    // g: the gain after the safety step. Never returns more than g.
    float process (float g, bool dual, bool lfDecouple) noexcept
    {
        if (dual)
        {
            slowDb += (g - slowDb) * c150;
            if (g >= fastDb)
            {
                const float ratio = std::clamp ((slowDb - g) / 3.0f, 0.0f, 1.0f);
                fastDb += (g - fastDb) * (c200 + (c40 - c200) * ratio);
            }
            else
            {
                fastDb = g;
            }
            return std::min (fastDb, g);
        }

        if (lfDecouple)
            return g;

        envelopeDb = g < envelopeDb ? g : envelopeDb + (g - envelopeDb) * coefficient;
        return envelopeDb;
    }
};

// Everything one base-rate lookahead sample needs besides its rings.
struct LookaheadStep
{
    const LimiterShape& shape;
    int lookahead;      // samples, 1..4096
    int markDelay;      // the true-peak latency; marks are written when 1..8191
    bool guard;         // true-peak byte: unmarked positions count 1 dB more
    bool vintage;       // vintage smoothing instead of the modern kernel
    bool plainScan = false;   // scan the whole window (the reference the fast search equals)
};

// The per-channel gain computer: writes sample and mark into the ring, works
// out the gain that keeps the window's peak at or below 1.0 and returns the
// sample from `lookahead` calls earlier times that gain (no ceiling).
float lookaheadChannelSample (LookaheadRing& ring, const LookaheadStep& step, float sample, float truePeak) noexcept;

// The stereo computation on both rings at once. Writes the pair, returns the
// gain in dB after the safety step (release not yet applied) and hands back the
// delayed pair. Counts a main-limiter event when the safety step had to cut
// deeper than the smoothing had reached.
float lookaheadLinkedGain (LookaheadRing& left, LookaheadRing& right, WindowPeak<LookaheadRing::size>& windowPeak,
                           const LookaheadStep& step, float xL, float xR, float truePeak,
                           float& delayedL, float& delayedR, std::atomic<int>* eventCount) noexcept;

// Finishes a linked sample: both rings take the final gain, the right ring the
// left's slew gain, and both advance.
void lookaheadLinkedFinish (LookaheadRing& left, LookaheadRing& right, float finalGainDb) noexcept;

// The window peak by a plain scan of lookahead + 1 positions ending at w
// (the reference the fast search must always equal).
float lookaheadWindowScan (const LookaheadRing& left, const LookaheadRing* right, int w, int lookahead, bool guard) noexcept;
