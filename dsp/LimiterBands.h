#pragma once

#include "LookaheadLimiter.h"

#include <atomic>

// The limiter's band-splitting pieces: the two-band multiband pre-stage, the
// low-frequency decoupled output stage, and the 64-sample brick stage that
// catches what their recombination or a limited solo pushes over full scale.

// A fourth-order Linkwitz-Riley split for two channels: each band is two
// identical Butterworth biquads in cascade (direct form I), so low + high is
// an all-pass of the input.
struct LimiterCrossover
{
    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    struct Section
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

        float process (const Coefficients& c, float x) noexcept
        {
            const float y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    Coefficients lowPass, highPass;
    float designedHz = 0.0f;      // the setting the filters were designed from
    Section low[2][2], high[2][2];   // [channel][section]

    // Designs both filters: the frequency is at least 40 Hz and at most
    // 0.45 x the rate (48 kHz when the rate is not positive).
    void design (double rate, float hz) noexcept;

    // Redesigns when the setting moved by more than 0.5 Hz; the filter states
    // are kept.
    void follow (double rate, float hz) noexcept
    {
        if (std::abs (hz - designedHz) > 0.5f)
            design (rate, hz);
    }

    void clearState() noexcept;

    void split (int channel, float x, float& lowOut, float& highOut) noexcept
    {
        lowOut = low[channel][1].process (lowPass, low[channel][0].process (lowPass, x));
        highOut = high[channel][1].process (highPass, high[channel][0].process (highPass, x));
    }
};

// The band solos of the multiband and LF stages.
struct LimiterSolo
{
    bool low = false;       // low band alone (wins when both are on)
    bool high = false;      // high band alone
    bool limited = false;   // a soloed band goes through the brick stage

    bool any() const noexcept { return low || high; }
};

// A short fixed-lookahead limiter: returns each pair 64 samples later times a
// gain that keeps the louder channel at or under 1.0 (no ceiling).
struct LimiterBrickStage
{
    static constexpr int ringSize = 256;
    static constexpr int delay = 64;

    float ringL[ringSize] {}, ringR[ringSize] {};
    int writeIndex = 0;
    float slewDb = 0.0f;
    float history[LimiterShape::kernelSize] {};
    int historyIndex = 0;
    float envelopeDb = 0.0f;
    float releaseCoef = 1.0f;
    float gainDb = 0.0f;

    void reset() noexcept;
    void setReleaseMs (double rate, float ms) noexcept
    {
        releaseCoef = 1.0f - std::exp (-1.0f / ((float) rate * ms * 0.001f));
    }

    // Counts an LF event when the safety step cut deeper than the smoothing had.
    void process (float& outL, float& outR, float inL, float inR, const LimiterShape& shape,
                  std::atomic<int>* eventCount) noexcept;
};

// One-pole time coefficient 1 - e^(-1 / (rate x ms x 0.001)); attacks of
// 0.01 ms or less are instant (1.0).
float limiterTimeCoefficient (double rate, float ms) noexcept;
float limiterAttackCoefficient (double rate, float ms) noexcept;

// The two-band leveler ahead of the main limiter: splits at the crossover,
// levels each band with its own attack and release, and sums (or solos) them.
struct MultibandPreStage
{
    LimiterCrossover crossover;
    float lowRelease = 1.0f, highRelease = 1.0f, lowAttack = 1.0f, highAttack = 1.0f;
    float lowEnvelopeDb = 0.0f, highEnvelopeDb = 0.0f;
    float lowReductionDb = 0.0f, highReductionDb = 0.0f;

    // Zeroes the state and designs the crossover at its last setting.
    void prepare (double rate) noexcept;

    void configure (double rate, float crossHz, float lowRelMs, float highRelMs, float lowAtkMs, float highAtkMs) noexcept;

    // Runs the stereo block in place; gainAt (i) gives the limiter gain of
    // sample i. A soloed band leaves times the ceiling (through the brick
    // stage when the solo is limited). lowMinDb and highMinDb receive the block
    // minima of the two band reductions.
    template <typename GainAt>
    void process (float* left, float* right, int numSamples, GainAt&& gainAt, const LimiterSolo& solo,
                  LimiterBrickStage& brick, const LimiterShape& shape, float ceiling,
                  std::atomic<int>* lfEvents, float& lowMinDb, float& highMinDb) noexcept
    {
        lowMinDb = highMinDb = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            const float k = gainAt (i);
            float lowL, highL, lowR, highR;
            crossover.split (0, left[i] * k, lowL, highL);
            crossover.split (1, right[i] * k, lowR, highR);

            const float lowGain = bandGain (lowEnvelopeDb, lowReductionDb, std::max (std::abs (lowL), std::abs (lowR)),
                                            lowAttack, lowRelease);
            const float highGain = bandGain (highEnvelopeDb, highReductionDb, std::max (std::abs (highL), std::abs (highR)),
                                             highAttack, highRelease);

            if (! solo.any())
            {
                left[i] = lowL * lowGain + highL * highGain;
                right[i] = lowR * lowGain + highR * highGain;
            }
            else
            {
                float sL = solo.low ? lowL * lowGain : highL * highGain;
                float sR = solo.low ? lowR * lowGain : highR * highGain;
                if (solo.limited)
                    brick.process (sL, sR, sL, sR, shape, lfEvents);
                left[i] = sL * ceiling;
                right[i] = sR * ceiling;
            }

            lowMinDb = std::min (lowMinDb, lowReductionDb);
            highMinDb = std::min (highMinDb, highReductionDb);
        }
    }

private:
    static float bandGain (float& envelopeDb, float& reductionDb, float peak, float attack, float release) noexcept
    {
        const float target = limiterlaw::gainForPeak (peak);
        envelopeDb += (target - envelopeDb) * (target < envelopeDb ? attack : release);
        reductionDb = std::min (envelopeDb, 0.0f);
        return limiterlaw::dbToGain (reductionDb);
    }
};

// The low-frequency decoupled output stage: the main limiter's gain applied
// separately below and above the crossover, slower in the low band, then the
// brick stage and the ceiling.
struct LfDecoupleStage
{
    LimiterCrossover crossover;
    float lowRelease = 1.0f, highRelease = 1.0f, lowAttack = 1.0f;
    float link = 0.0f;
    float lowEnvelopeDb = 0.0f, highEnvelopeDb = 0.0f, linkEnvelopeDb = 0.0f;

    void prepare (double rate) noexcept;
    void configure (double rate, float crossHz, float lowRelMs, float lowAtkMs, float highRelMs, float linkPercent) noexcept;

    // One delayed pair with the main limiter's gain g (dB): the two output
    // samples, ceiling included.
    void process (float& outL, float& outR, float delayedL, float delayedR, float gainDb, const LimiterSolo& solo,
                  LimiterBrickStage& brick, const LimiterShape& shape, float ceiling, std::atomic<int>* lfEvents) noexcept;
};
