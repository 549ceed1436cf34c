#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

// One crossover filter of the Glue: a second-order section run twice in cascade
// (fourth-order Linkwitz-Riley) in transposed direct form II, with its own
// state per channel and stage.
struct GlueCrossoverFilter
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float state[2][2][2] {};   // [channel][stage][s1, s2]

    void designLowPass (float frequencyHz, double sampleRate) noexcept;
    void designHighPass (float frequencyHz, double sampleRate) noexcept;
    void clear() noexcept;

    inline float process (float x, int channel) noexcept
    {
        for (auto& s : state[channel])
        {
            const float y = b0 * x + s[0];
            s[0] = b1 * x - a1 * y + s[1];
            s[1] = b2 * x - a2 * y;
            x = y;
        }
        return x;
    }
};

// Detector and gain smoothers of one Glue band.
struct GlueBand
{
    float meanSquare = 0.0f;
    float gainFast = 1.0f;
    float gainSlow = 1.0f;
    float targetGain = 1.0f;
    float detectorCoef = 0.0f;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float slowAttackCoef = 0.0f;
};

// The Glue: a three-band downward compressor whose thresholds, ratios, knees,
// band link and makeup all follow one amount (0..1). A plain record: the live
// chain and the AutoMaster both prepare it, write its settings and process.
struct GlueCompressor
{
    enum { low = 0, mid = 1, high = 2, overall = 3 };

    double sampleRate = 44100.0;
    bool bypassed = false;
    float makeupDb = 5.75f;
    float amountTarget = 0.0f;
    float amount = 0.0f;
    float amountCoef = 0.0f;

    GlueCrossoverFilter lowSplitLowPass;
    GlueCrossoverFilter lowSplitHighPass;
    GlueCrossoverFilter highSplitLowPass;
    GlueCrossoverFilter highSplitHighPass;
    float xoverLowHz = 200.0f;
    float xoverHighHz = 3000.0f;

    float attackMs[3] { 30.0f, 22.0f, 22.0f };
    float releaseMs[3] { 60.0f, 30.0f, 30.0f };
    float ratioAdd[3] { 3.0f, 5.0f, 7.0f };
    float thresholdOffsetDb[3] {};
    float kneeOffsetDb[3] {};

    GlueBand bands[3];
    float makeupStateDb = 0.0f;

    // Lowest low, mid, high and overall gain of the last process call, in dB.
    std::atomic<float> publishedGainDb[4] { { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f } };
    float blockMinGain[4] { 1.0f, 1.0f, 1.0f, 1.0f };
    int32_t samplesSincePublish = 0;

    // Offline gain-reduction measurement: while on, every processed sample adds
    // the overall gain in dB to the sum and counts itself.
    bool measureGainReduction = false;
    double measuredGainSumDb = 0.0;
    int measuredGainCount = 0;

    // The block size is accepted for callers that know it; nothing here depends
    // on it. Designs the crossovers for the stored frequencies and resets.
    void prepare (double newSampleRate, int maxBlockSize = 0);

    void reset() noexcept;

    // What a bypassed Glue clears: published figures, makeup, meter accumulators.
    void resetBypassed() noexcept;

    // Stores both crossover frequencies and designs the four filters (kept
    // below 0.45 x the rate). Does nothing to the filters while the rate is 0.
    void setCrossovers (float lowHz, float highHz) noexcept;

    // Channels 0 and 1 in place; nothing while bypassed or with fewer than 2 channels.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Advances one band by one sample; returns its gain in dB (at most 0).
    float computeBandGain (GlueBand& band, float left, float right,
                           float thresholdDb, float ratio, float kneeDb) noexcept;

private:
    void designCrossovers() noexcept;
    void updateBandCoefficients() noexcept;

    // Inputs of the per-block coefficient cache.
    float cachedRate = -1.0f;
    float cachedAttackMs[3] { -1.0f, -1.0f, -1.0f };
    float cachedReleaseMs[3] { -1.0f, -1.0f, -1.0f };
    float makeupCoef = 0.0f;
};
