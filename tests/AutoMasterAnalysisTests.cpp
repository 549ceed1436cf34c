// Transient and low-band analysis: regions of low-band punch, their level, the
// bass beats and the zero-phase filters.

#include "automaster/TransientAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

using namespace automaster;

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    // Adds a Hann-shaped 60 Hz burst to both channels.
    void addBurst (juce::AudioBuffer<float>& b, double rate, double startSeconds, double lengthSeconds, float amplitude, bool flatTop = false)
    {
        // Start and length are truncated to whole samples, and the loop stops at the buffer's end,
        // so a late burst is cut short.
        const int start = (int) (startSeconds * rate);
        const int length = (int) (lengthSeconds * rate);
        for (int i = 0; i < length && start + i < b.getNumSamples(); ++i)
        {
            // The Hann window rises from 0 to 1 at the middle and falls back, which puts the
            // envelope maximum at start + length / 2. flatTop holds 1 throughout.
            const double shape = flatTop ? 1.0 : 0.5 - 0.5 * std::cos (2.0 * pi * i / length);
            // The sine's phase restarts at each burst's start, and addSample sums, so overlapping
            // bursts add together.
            const auto v = (float) (amplitude * shape * std::sin (2.0 * pi * 60.0 * i / rate));
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                b.addSample (ch, start + i, v);
        }
    }
}

TEST (AutoMasterAnalysis, ZeroPhaseFilters)
{
    // A sine at the low-pass corner comes out at half its amplitude (-3 dB
    // twice) and in phase.
    const double rate = 8000.0;
    std::vector<float> x (8000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (2.0 * pi * 200.0 * (double) i / rate);
    auto y = x;
    runBiquad (y.data(), y.data() + y.size(), butterworthLowPass (rate, 200.0));
    // Only the middle 2000 samples are checked, away from the edges of the forward and backward
    // passes.
    for (size_t i = 3000; i < 5000; ++i)
        EXPECT_NEAR (y[i], 0.5f * x[i], 0.01f) << i;

    // Four passes: -12 dB at the corner.
    const auto hp = bandPassMono (x.data(), x.size(), rate, 200.0f, 0.0f);
    EXPECT_NEAR (hp[4000], 0.25f * x[4000], 0.01f);

    const auto copy = bandPassMono (x.data(), x.size(), rate, 0.0f, 0.0f);
    // With both corners at 0, the input comes back unchanged, element for element.
    EXPECT_EQ (copy, x);

    float untouched = 1.0f;
    // Begin equal to end is an empty range, so the sample must not be touched.
    runBiquad (&untouched, &untouched, butterworthLowPass (rate, 100.0));
    EXPECT_EQ (untouched, 1.0f);
    EXPECT_TRUE (followEnvelope (x.data(), 0, rate, 20.0f).empty());

    // The envelope of a steady sine: its mean absolute value, never negative.
    const auto env = followEnvelope (x.data(), x.size(), rate, 20.0f);
    // 2/π ≈ 0.637 is the mean of |sin|.
    EXPECT_NEAR (env[4000], 2.0f / (float) pi, 0.01f);
    for (auto v : env)
        EXPECT_GE (v, 0.0f);
}

TEST (AutoMasterAnalysis, TransientRegionsAreTheStrongestEightInTimeOrder)
{
    const double rate = 8000.0;
    juce::AudioBuffer<float> b (2, (int) (36 * rate));
    b.clear();
    // Twelve distinct levels; the four weakest, 0.80, 0.815, 0.83 and 0.845, must be dropped.
    const float amplitudes[12] { 0.86f, 0.95f, 0.80f, 0.98f, 0.83f, 0.89f, 0.92f, 0.815f, 0.965f, 0.845f, 0.905f, 0.875f };
    // Burst k runs from 3k + 0.5 to 3k + 0.9 s, so dividing a peak by 3 s of samples gives k.
    for (int k = 0; k < 12; ++k)
        addBurst (b, rate, 3.0 * k + 0.5, 0.4, amplitudes[k], true);

    const auto regions = detectTransients (rate, b);
    ASSERT_EQ (regions.size(), 8u);

    std::vector<int> strongest (12);
    std::iota (strongest.begin(), strongest.end(), 0);
    // Ranks the indices by amplitude, keeps the top 8, then re-sorts them by index to get time
    // order.
    std::sort (strongest.begin(), strongest.end(), [&] (int a, int c) { return amplitudes[a] > amplitudes[c]; });
    strongest.resize (8);
    std::sort (strongest.begin(), strongest.end());

    for (size_t r = 0; r < regions.size(); ++r)
    {
        EXPECT_EQ ((int) (regions[r].peak / (3.0 * rate)), strongest[r]) << r;
        EXPECT_LE (regions[r].start, regions[r].peak);
        EXPECT_GE (regions[r].end, regions[r].peak);
        if (r > 0)
        {
            // Regions must neither touch nor overlap.
            EXPECT_GT (regions[r].start, regions[r - 1].end);
        }
        // At least 220 ms above the threshold plus 18 ms each side.
        EXPECT_GE (regions[r].end - regions[r].start + 1, (int) std::round (0.256 * rate));
    }

    // The level: the 75th-percentile region's sample peak.
    const float level = measureTransientLevel (b, regions);
    std::vector<float> peaks;
    for (int k : strongest)
        peaks.push_back (amplitudes[k]);
    std::sort (peaks.begin(), peaks.end());
    // The kept peaks sorted run from 0.86 to 0.98; index 5 is 0.95, about -0.45 dB.
    EXPECT_NEAR (level, 20.0f * std::log10 (peaks[5]), 0.05f);   // index round(0.75 x 7) = 5
}

TEST (AutoMasterAnalysis, TooLittlePunchGivesNoRegions)
{
    const double rate = 8000.0;
    juce::AudioBuffer<float> tiny (2, 63);
    tiny.clear();
    // 63 samples holding one spike: too short for any region.
    tiny.setSample (0, 10, 1.0f);
    EXPECT_TRUE (detectTransients (rate, tiny).empty());

    juce::AudioBuffer<float> one (2, (int) (4 * rate));
    one.clear();
    addBurst (one, rate, 1.0, 0.4, 0.9f, true);

    juce::AudioBuffer<float> silence (2, (int) rate);
    silence.clear();
    EXPECT_TRUE (detectTransients (rate, silence).empty());
    // The burst that gives one region at 8 kHz gives none when the rate is passed as 1 Hz.
    EXPECT_TRUE (detectTransients (1.0, one).empty());

    // Damaged samples count as silence: they are never sorted or compared.
    auto damaged = one, zeroed = one;
    // The NaN and the infinity sit in channel 0 with channel 1 zeroed, and the result is compared
    // with the same samples zeroed in both channels.
    damaged.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    damaged.setSample (1, 100, 0.0f);
    damaged.setSample (0, 200, std::numeric_limits<float>::infinity());
    damaged.setSample (1, 200, 0.0f);
    zeroed.setSample (0, 100, 0.0f);
    zeroed.setSample (1, 100, 0.0f);
    zeroed.setSample (0, 200, 0.0f);
    zeroed.setSample (1, 200, 0.0f);
    const auto expected = detectTransients (rate, zeroed);
    const auto got = detectTransients (rate, damaged);
    ASSERT_EQ (got.size(), expected.size());
    ASSERT_EQ (got.size(), 1u);
    EXPECT_EQ (got[0].start, expected[0].start);
    EXPECT_EQ (got[0].end, expected[0].end);
    EXPECT_EQ (got[0].peak, expected[0].peak);

    // With no regions, the level is the -200 dB floor.
    EXPECT_EQ (measureTransientLevel (one, {}), -200.0f);
}

TEST (AutoMasterAnalysis, TransientLevelTakesTheSeventyFifthPercentile)
{
    juce::AudioBuffer<float> b (2, 400);
    b.clear();
    std::vector<TransientRegion> regions;
    const float peaks[4] { 0.9f, 0.1f, 0.5f, 0.2f };
    for (int k = 0; k < 4; ++k)
    {
        // The peaks alternate channels and are negative, so the level must take the absolute peak
        // from either channel.
        b.setSample (k % 2, 100 * k + 50, -peaks[k]);
        regions.push_back ({ 100 * k, 100 * k + 99, 100 * k + 50 });
    }
    // Sorted peaks are 0.1, 0.2, 0.5 and 0.9; index round(0.75 × 3) = 2 picks 0.5, which is -6.02
    // dB.
    EXPECT_NEAR (measureTransientLevel (b, regions), -6.02f, 0.01f);
}

TEST (AutoMasterAnalysis, LowBandHits)
{
    const double rate = 8000.0;
    const auto hitsOf = [rate] (const juce::AudioBuffer<float>& b)
    {
        // Only channel 0 is analysed.
        return analyseLowBandHits (b.getReadPointer (0), (size_t) b.getNumSamples(), rate);
    };

    // Pulses 0.5 s apart: one hit each, at its envelope maximum (the pulse's middle).
    juce::AudioBuffer<float> spaced (1, (int) (4 * rate));
    spaced.clear();
    for (int k = 0; k < 6; ++k)
        addBurst (spaced, rate, 0.5 + 0.5 * k, 0.08, 0.8f);
    const auto hits = hitsOf (spaced);
    ASSERT_EQ (hits.size(), 6u);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR (hits[(size_t) k] / rate, 0.54 + 0.5 * k, 0.01) << k;

    // 0.2 s apart, each second pulse a little weaker: every other pulse.
    juce::AudioBuffer<float> dense (1, (int) (3 * rate));
    dense.clear();
    for (int k = 0; k < 8; ++k)
        addBurst (dense, rate, 0.4 + 0.2 * k, 0.08, k % 2 == 0 ? 0.8f : 0.76f);
    const auto denseHits = hitsOf (dense);
    ASSERT_EQ (denseHits.size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR (denseHits[(size_t) k] / rate, 0.44 + 0.4 * k, 0.01) << k;

    // A stronger pulse within 0.25 s replaces the last hit.
    juce::AudioBuffer<float> stronger (1, (int) (2 * rate));
    stronger.clear();
    addBurst (stronger, rate, 0.5, 0.08, 0.5f);
    // Starting 0.2 s after the 0.5 pulse, the 0.9 pulse replaces that hit, leaving one hit at 0.74
    // s.
    addBurst (stronger, rate, 0.7, 0.08, 0.9f);
    const auto replaced = hitsOf (stronger);
    ASSERT_EQ (replaced.size(), 1u);
    EXPECT_NEAR (replaced[0] / rate, 0.74, 0.01);

    // Two samples give no hits.
    float two[2] {};
    EXPECT_TRUE (analyseLowBandHits (two, 2, rate).empty());
}
