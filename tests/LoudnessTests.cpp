#include <gtest/gtest.h>

#include "common/GatedLoudness.h"
#include "common/KWeighting.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Steady stereo sine segments (level in dBFS of each channel's peak, length
    // in seconds), one after the other without a phase jump.
    struct Segment { double dbfs; double seconds; };

    // Runs the segments through the K-weighting and the gated measurement, the
    // way a meter does, and returns the integrated loudness.
    float measureIntegrated (const std::vector<Segment>& segments, double rate, double hz = 1000.0)
    {
        KWeightingFilter left, right;
        left.prepare (rate);
        right.prepare (rate);
        GatedLoudness loudness;
        loudness.prepare (rate);

        int64_t n = 0;
        for (const auto& s : segments)
        {
            const double amplitude = std::pow (10.0, s.dbfs / 20.0);
            const auto count = (int64_t) std::llround (s.seconds * rate);
            for (int64_t i = 0; i < count; ++i, ++n)
            {
                const double x = (double) (float) (amplitude * std::sin (2.0 * pi * hz * (double) n / rate));
                const double yl = left.process (x);
                const double yr = right.process (x);
                loudness.addSample (yl * yl + yr * yr);
            }
        }
        return loudness.integrated();
    }

    // Gain in dB of a biquad at a frequency, from its coefficients.
    double biquadGainDb (double b0, double b1, double b2, double a1, double a2, double hz, double rate)
    {
        const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * hz / rate);
        const auto h = (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
        return 20.0 * std::log10 (std::abs (h));
    }

    // The loudness the two-gate measurement gives for a list of gating blocks,
    // computed directly from the list.
    double referenceIntegrated (const std::vector<double>& blockEnergies)
    {
        auto lufs = [] (double e) { return -0.691 + 10.0 * std::log10 (e); };
        double sum = 0.0;
        int count = 0;
        for (auto e : blockEnergies)
            if (e > 0.0 && lufs (e) > -70.0) { sum += e; ++count; }
        if (count == 0)
            return -100.0;
        const double gate = lufs (sum / count) - 10.0;
        sum = 0.0;
        count = 0;
        for (auto e : blockEnergies)
            if (e > 0.0 && lufs (e) > -70.0 && lufs (e) > gate) { sum += e; ++count; }
        return count == 0 ? -100.0 : lufs (sum / count);
    }

    double lufsToEnergy (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); }
}

TEST (KWeighting, FrequencyResponseFollowsTheStandardCurve)
{
    // Expected: the published 48 kHz stages, the high-pass 0.04 dB lower for its
    // normalised numerator. Measured by running sines through the filter.
    const double rate = 48000.0;
    const double hpScale = 20.0 * std::log10 (1.0 / (1.0 + std::tan (119.8061151453059 / rate) / 0.5003270373238773
                                                       + std::pow (std::tan (119.8061151453059 / rate), 2.0)));

    for (double hz : { 25.0, 60.0, 100.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 16000.0 })
    {
        const double expected = biquadGainDb (1.53512485958697, -2.69169618940638, 1.19839281085285,
                                              -1.69065929318241, 0.73248077421585, hz, rate)
                              + biquadGainDb (1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621, hz, rate)
                              + hpScale;

        KWeightingFilter f;
        f.prepare (rate);
        double sumIn = 0.0, sumOut = 0.0;
        const int settle = (int) rate, length = (int) rate;
        for (int i = 0; i < settle + length; ++i)
        {
            const double x = std::sin (2.0 * pi * hz * i / rate);
            const double y = f.process (x);
            if (i >= settle) { sumIn += x * x; sumOut += y * y; }
        }
        EXPECT_NEAR (10.0 * std::log10 (sumOut / sumIn), expected, 0.01) << hz << " Hz";
    }
}

TEST (KWeighting, SameCurveAtEveryRate)
{
    // The stages are designed for the rate, so a tone reads the same everywhere.
    for (double hz : { 40.0, 1000.0, 8000.0 })
    {
        const auto at48 = biquadGainDb (kweighting::makeShelf (48000.0).b0, kweighting::makeShelf (48000.0).b1,
                                        kweighting::makeShelf (48000.0).b2, kweighting::makeShelf (48000.0).a1,
                                        kweighting::makeShelf (48000.0).a2, hz, 48000.0);
        for (double rate : { 44100.0, 96000.0, 192000.0 })
        {
            const auto s = kweighting::makeShelf (rate);
            EXPECT_NEAR (biquadGainDb (s.b0, s.b1, s.b2, s.a1, s.a2, hz, rate), at48, 0.05) << hz << " Hz at " << rate;
        }
    }
}

TEST (GatedLoudness, PassesTheStandardsIntegratedCases)
{
    // The synthesisable integrated-loudness cases of the EBU loudness meter
    // test set: stereo 1 kHz sines, expected -23 or -33 LUFS within 0.1 LU.
    struct Case { const char* name; std::vector<Segment> segments; double expected; };
    const Case cases[] = {
        { "sine -23 dBFS", { { -23.0, 20.0 } }, -23.0 },
        { "sine -33 dBFS", { { -33.0, 20.0 } }, -33.0 },
        { "-36/-23/-36 (relative gate)", { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }, -23.0 },
        { "-72/-36/-23/-36/-72 (both gates)",
          { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } }, -23.0 },
        { "-26/-20/-26", { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }, -23.0 },
    };

    for (double rate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
            EXPECT_NEAR (measureIntegrated (c.segments, rate), c.expected, 0.1) << c.name << " at " << rate;
}

TEST (GatedLoudness, MatchesTheTwoGateDefinitionOnBlockSequences)
{
    // Random programmes of 100 ms steps: the histogram result equals the
    // definition evaluated over the full list of overlapping blocks.
    juce::Random random (42);
    for (int trial = 0; trial < 20; ++trial)
    {
        GatedLoudness g;
        g.prepare (48000.0);

        std::vector<double> steps;
        const int numSteps = 20 + random.nextInt (3000);
        double level = -30.0;
        for (int i = 0; i < numSteps; ++i)
        {
            if (random.nextInt (20) == 0)
                level = -85.0 + 90.0 * random.nextDouble();   // sections from far below the gate to +5 LUFS
            steps.push_back (lufsToEnergy (level + 3.0 * (random.nextDouble() - 0.5)));
            g.addStep (steps.back());
        }

        std::vector<double> blocks;
        for (size_t i = 3; i < steps.size(); ++i)
            blocks.push_back (0.25 * (steps[i - 3] + steps[i - 2] + steps[i - 1] + steps[i]));

        const double expected = referenceIntegrated (blocks);
        EXPECT_NEAR (g.integrated(), expected, 0.02) << "trial " << trial;
        if (expected > -100.0)
        {
            EXPECT_GT (g.absoluteGatedBlocks(), 0);
        }
    }
}

TEST (GatedLoudness, ReadsSilentUntilABlockPassesTheGates)
{
    const double rate = 48000.0;
    const double energy = lufsToEnergy (-20.0);

    struct Case { const char* name; double energy; int samples; float expected; };
    const Case cases[] = {
        { "nothing", 0.0, 0, -100.0f },
        { "silence", 0.0, 96000, -100.0f },
        { "below the absolute gate", lufsToEnergy (-70.5), 96000, -100.0f },
        { "loud but shorter than one block", energy, 19199, -100.0f },
        { "loud, exactly one block", energy, 19200, -20.0f },
    };

    for (const auto& c : cases)
    {
        GatedLoudness g;
        g.prepare (rate);
        for (int i = 0; i < c.samples; ++i)
            g.addSample (c.energy);
        EXPECT_NEAR (g.integrated(), c.expected, 0.01) << c.name;
    }
}

TEST (GatedLoudness, ResetRequestIsCarriedOutByTheOwner)
{
    GatedLoudness g;
    g.prepare (44100.0);
    EXPECT_EQ (g.getStepLength(), 4410);

    for (int i = 0; i < 50; ++i)
        g.addStep (lufsToEnergy (-14.0));
    EXPECT_NEAR (g.integrated(), -14.0f, 0.01);

    g.requestReset();
    EXPECT_NEAR (g.integrated(), -14.0f, 0.01);     // nothing happens until the owner acts
    EXPECT_TRUE (g.applyPendingReset());
    EXPECT_FALSE (g.applyPendingReset());
    EXPECT_FLOAT_EQ (g.integrated(), -100.0f);
    EXPECT_EQ (g.absoluteGatedBlocks(), 0);

    // After a reset the next block needs four fresh steps.
    for (int i = 0; i < 3; ++i)
        g.addStep (lufsToEnergy (-30.0));
    EXPECT_FLOAT_EQ (g.integrated(), -100.0f);
    g.addStep (lufsToEnergy (-30.0));
    EXPECT_NEAR (g.integrated(), -30.0f, 0.01);
}

TEST (GatedLoudness, BadInputIsIgnored)
{
    GatedLoudness g;
    g.prepare (48000.0);
    for (int i = 0; i < 10; ++i)
        g.addStep (lufsToEnergy (-18.0));

    for (double bad : { std::nan (""), std::numeric_limits<double>::infinity(), -1.0 })
    {
        g.addStep (bad);
        EXPECT_NEAR (g.integrated(), -18.0f, 0.01);
    }

    // A non-finite sample spoils only its own step.
    for (int i = 0; i < 4800; ++i)
        g.addSample (i == 100 ? std::numeric_limits<double>::quiet_NaN() : lufsToEnergy (-18.0));
    EXPECT_NEAR (g.integrated(), -18.0f, 0.01);

    // Blocks far above full scale land in the top bin and still count exactly.
    GatedLoudness loud;
    loud.prepare (48000.0);
    for (int i = 0; i < 8; ++i)
        loud.addStep (lufsToEnergy (40.0));
    EXPECT_NEAR (loud.integrated(), 40.0f, 0.01);

    // Odd rates still give a step of at least one sample.
    GatedLoudness odd;
    for (double rate : { 0.0, -5.0, std::nan (""), 3.0 })
    {
        odd.prepare (rate);
        EXPECT_GE (odd.getStepLength(), 1) << rate;
    }
}

TEST (GatedLoudness, ChannelBlocksMatchSampleFeedAtAnyBlockSize)
{
    const double rate = 48000.0;
    const int total = 48000 * 3;
    std::vector<float> left ((size_t) total), right ((size_t) total);
    juce::Random random (5);
    for (int i = 0; i < total; ++i)
    {
        const float envelope = i < total / 2 ? 0.3f : 0.02f;
        left[(size_t) i] = envelope * (2.0f * random.nextFloat() - 1.0f);
        right[(size_t) i] = envelope * (2.0f * random.nextFloat() - 1.0f);
    }

    GatedLoudness bySample;
    bySample.prepare (rate);
    for (int i = 0; i < total; ++i)
        bySample.addSample ((double) left[(size_t) i] * left[(size_t) i] + (double) right[(size_t) i] * right[(size_t) i]);

    for (int blockSize : { 1, 64, 4800, 7000, total })
    {
        GatedLoudness byBlock;
        byBlock.prepare (rate);
        int steps = 0;
        for (int start = 0; start < total; start += blockSize)
        {
            const float* channels[] = { left.data() + start, right.data() + start };
            steps += byBlock.addBlock (channels, 2, std::min (blockSize, total - start));
        }
        EXPECT_EQ (steps, total / 4800) << blockSize;
        EXPECT_FLOAT_EQ (byBlock.integrated(), bySample.integrated()) << blockSize;
    }
}
