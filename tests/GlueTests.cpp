/*
 * Checks the three-band Glue compressor by the gain figures it publishes and by the level of test
 * tones after it. GlueFixture fills in per-band attack, release and ratio, the makeup, the amount
 * and the crossovers, then calls prepare; run passes a StereoSignal through process in 512-sample
 * blocks, and the glue's state carries over between blocks and between runs. Expected figures come
 * from a soft-knee law and a weighted link between bands, computed in the tests themselves.
 */
#include "dsp/GlueCompressor.h"
#include "SectionTestUtils.h"

#include <gtest/gtest.h>

using namespace sectiontest;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    // A Glue with the parameter table's default band settings, crossovers far
    // from the test tones, prepared at the given amount (no glide).
    struct GlueFixture
    {
        GlueCompressor glue;

        explicit GlueFixture (float amount, double sampleRate = rate, float xLow = 200.0f, float xHigh = 5000.0f)
        {
            // Arrays are indexed low, mid, high; the makeup test shows makeupDb being scaled by
            // the amount.
            const float attack[3] { 40.0f, 25.0f, 20.0f }, release[3] { 100.0f, 80.0f, 70.0f }, ratio[3] { 2.0f, 3.0f, 3.0f };
            for (int b = 0; b < 3; ++b)
            {
                glue.attackMs[b] = attack[b];
                glue.releaseMs[b] = release[b];
                glue.ratioAdd[b] = ratio[b];
            }
            glue.makeupDb = 3.0f;
            glue.amountTarget = amount;
            glue.xoverLowHz = xLow;
            glue.xoverHighHz = xHigh;
            glue.prepare (sampleRate);
        }

        void run (StereoSignal& s)
        {
            // Each block is processed in place, and the glue's state carries from block to block
            // and from one run call to the next on the same fixture.
            inBlocks (s, blockSize, [this] (juce::AudioBuffer<float>& b) { glue.process (b); });
        }
    };

    // The static curve: reduction in dB for a level over the threshold.
    double reductionDb (double overDb, double ratio, double kneeDb)
    {
        // Above the top of the knee the cut is (1 - 1/ratio) x over; e.g. ratio 4.2 and 16 dB over
        // give 0.762 x 16 ≈ 12.2 dB.
        if (overDb > kneeDb / 2)
            return (1 - 1 / ratio) * overDb;
        // Inside the knee a quadratic rises from 0 at -knee/2 and meets the straight line at
        // +knee/2; e.g. over = -4.01, knee 26 and ratio 4.2 give 0.762 x 8.99² / 52 ≈ 1.18 dB.
        if (overDb > -kneeDb / 2)
            return (1 - 1 / ratio) * (overDb + kneeDb / 2) * (overDb + kneeDb / 2) / (2 * kneeDb);
        // Below the knee there is no cut, so the quiet row's mid tone (about 24 dB under the
        // threshold) gets 0 from its own band.
        return 0;
    }

    struct StaticRow
    {
        const char* name;
        float amount;
        int band;              // where the tone sits: 0 low, 1 mid, 2 high
        double hz;
        float amplitude;
        // Added to that band's fields; the last row shows +6 moving -19 to -13, and -30 taking a
        // 26 dB knee down to its 0.5 dB floor.
        float thresholdOffset, kneeOffset;
        double thresholdDb, ratio, kneeDb;   // what the law gives for this row
    };

    // The band tones sit far from the crossovers (200 Hz, 5 kHz), so each band's
    // detector sees a sine of the tone's level: 20 log10(amplitude) - 3.01 dB.
    const StaticRow staticRows[] = {
        { "full amount, low band in the knee",   1.0f, 0, 50.0,    1.0f,  0.0f,  0.0f,  -15.0, 3.1, 26.0 },
        { "full amount, mid band above the knee", 1.0f, 1, 1000.0,  1.0f,  0.0f,  0.0f,  -19.0, 4.2, 26.0 },
        { "full amount, mid band in the knee",   1.0f, 1, 1000.0,  0.1f,  0.0f,  0.0f,  -19.0, 4.2, 26.0 },
        { "full amount, mid band below the knee", 1.0f, 1, 1000.0, 0.01f,  0.0f,  0.0f,  -19.0, 4.2, 26.0 },
        { "full amount, high band above the knee", 1.0f, 2, 16000.0, 0.5f, 0.0f,  0.0f,  -27.0, 4.3, 26.0 },
        { "half amount, low band",               0.5f, 0, 50.0,    1.0f,  0.0f,  0.0f,  -7.5,  2.1, 22.0 },
        { "half amount, mid band",               0.5f, 1, 1000.0,  1.0f,  0.0f,  0.0f,  -10.5, 2.7, 22.0 },
        { "half amount, high band",              0.5f, 2, 16000.0, 0.5f,  0.0f,  0.0f,  -17.5, 2.8, 22.0 },
        { "offsets: threshold +6, knee floored", 1.0f, 1, 1000.0,  1.0f,  6.0f, -30.0f, -13.0, 4.2, 0.5 },
    };
}

TEST (GlueCompressor, StaticLawAndBandLinkMatchTheTable)
{
    for (const auto& row : staticRows)
    {
        SCOPED_TRACE (row.name);
        GlueFixture f (row.amount);
        f.glue.thresholdOffsetDb[row.band] = row.thresholdOffset;
        f.glue.kneeOffsetDb[row.band] = row.kneeOffset;

        StereoSignal s (sine ((int) (1.5 * rate), rate, row.hz, row.amplitude));
        f.run (s);

        const double levelDb = db (row.amplitude) - 3.0103;
        double g[3] {};
        // Only the tone's band gets a reduction of its own; the other two start at 0 dB and move
        // only through the link.
        g[row.band] = -reductionDb (levelDb - row.thresholdDb, row.ratio, row.kneeDb);

        const double a = row.amount;
        // The link is the bands' gains weighted 0.25, 0.35 and 0.4, scaled by 0.1 + 0.15 x amount
        // and added to every band; e.g. with a mid gain of -12.18 at full amount it is 0.35 x
        // -12.18 x 0.25 ≈ -1.07 dB.
        const double link = (0.25 * g[0] + 0.35 * g[1] + 0.4 * g[2]) * (0.1 + 0.15 * a);
        // The mid band also takes 0.08 + 0.07 x amount of the high band's own gain, which is 0.15
        // at full amount.
        const double expected[3] { g[0] + link, g[1] + link + (0.08 + 0.07 * a) * g[2], g[2] + link };
        // The overall figure applies the same weights to linear gains and converts the sum back to
        // dB, rather than averaging dB values.
        const double overall = db (0.25 * std::pow (10.0, expected[0] / 20) + 0.35 * std::pow (10.0, expected[1] / 20)
                                   + 0.4 * std::pow (10.0, expected[2] / 20));

        // The expected figures hold no makeup term, and each must match within 0.15 dB.
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR (f.glue.publishedGainDb[b].load(), expected[b], 0.15) << "band " << b;
        EXPECT_NEAR (f.glue.publishedGainDb[GlueCompressor::overall].load(), overall, 0.15);
    }
}

TEST (GlueCompressor, AQuietBandIsPulledDownByTheLinkAlone)
{
    // A loud high-band tone at full amount: the low band's own detector sees
    // nothing, so a quiet low tone moves by the link, 0.4 x gH x 0.25, plus makeup.
    GlueFixture f (1.0f);
    const int n = (int) (1.5 * rate);
    auto low = sine (n, rate, 50.0, 0.001f);
    auto high = sine (n, rate, 16000.0, 0.5f);
    std::vector<float> mix (low);
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] += high[i];
    StereoSignal s (mix);
    f.run (s);

    // The high tone sits at -9.03 dB, 17.97 dB over -27, which is past the 13 dB half-knee, so gH
    // ≈ -0.767 x 17.97 ≈ -13.8 dB.
    const double gH = -reductionDb (db (0.5) - 3.0103 + 27.0, 4.3, 26.0);
    // That comes to 3 - 1.38 ≈ +1.62 dB for the low tone.
    const double expectedLowDb = 0.4 * gH * 0.25 + 3.0;   // link plus the full makeup
    // Measured over the second half, after the gains have settled, relative to the input amplitude
    // 0.001.
    const double measuredLowDb = db (toneAmplitude (s.left, n / 2, n, rate, 50.0) / 0.001);
    EXPECT_NEAR (measuredLowDb, expectedLowDb, 0.15);
}

TEST (GlueCompressor, MakeupFollowsTheAmountAndQuietAudioPassesThroughTheSplit)
{
    struct Row { float amount; double makeupDb; };
    // Makeup scales linearly with the amount: 3, 1.5 and 0 dB at 1, 0.5 and 0.
    for (const auto& row : { Row { 1.0f, 3.0 }, Row { 0.5f, 1.5 }, Row { 0.0f, 0.0 } })
    {
        // Tones in each band and right on both crossovers, so the split must sum back flat at the
        // crossing points as well.
        for (double hz : { 40.0, 200.0, 1000.0, 5000.0, 15000.0 })
        {
            SCOPED_TRACE (testing::Message() << "amount " << row.amount << ", " << hz << " Hz");
            GlueFixture f (row.amount);
            const int n = (int) rate;
            StereoSignal s (sine (n, rate, hz, 0.001f));   // far below every threshold
            f.run (s);
            EXPECT_NEAR (db (toneAmplitude (s.left, n / 2, n, rate, hz) / 0.001), row.makeupDb, 0.1);
            EXPECT_NEAR (db (toneAmplitude (s.right, n / 2, n, rate, hz) / 0.001), row.makeupDb, 0.1);
        }
    }
}

TEST (GlueCompressor, BypassedAndMonoBuffersAreLeftAlone)
{
    auto input = noise (4096, 0.9f, 3);

    GlueFixture bypassed (1.0f);
    bypassed.glue.bypassed = true;
    StereoSignal s (input);
    bypassed.run (s);
    EXPECT_EQ (s.left, input);
    EXPECT_EQ (s.right, input);
    // The mid band's mean square staying exactly 0 shows that its detector never ran while
    // bypassed.
    EXPECT_EQ (bypassed.glue.bands[1].meanSquare, 0.0f);

    GlueFixture mono (1.0f);
    auto channel = input;
    float* channels[1] = { channel.data() };
    // The buffer wraps the vector's own memory, so the vector shows what process did to the single
    // channel.
    juce::AudioBuffer<float> buffer (channels, 1, (int) channel.size());
    mono.glue.process (buffer);
    EXPECT_EQ (channel, input);
}

TEST (GlueCompressor, SilenceStaysSilentWithZeroFigures)
{
    GlueFixture f (1.0f);
    StereoSignal s (std::vector<float> (8192, 0.0f));
    f.run (s);
    // Silence must come out as silence, and every published figure must be exactly 0, reading as
    // no reduction.
    EXPECT_EQ (peak (s.left.data(), s.size()), 0.0f);
    for (auto& figure : f.glue.publishedGainDb)
        EXPECT_EQ (figure.load(), 0.0f);
}

TEST (GlueCompressor, AmountGlidesOver30Milliseconds)
{
    GlueFixture f (0.0f);
    f.glue.amountTarget = 1.0f;
    StereoSignal s (std::vector<float> ((size_t) (0.030 * rate), 0.0f));
    f.run (s);
    // 30 ms is one time constant, so moving from 0 toward 1 the amount reaches 1 - e^-1 ≈ 0.632.
    EXPECT_NEAR (f.glue.amount, 1.0 - std::exp (-1.0), 0.002);
}

TEST (GlueCompressor, StableAndFiniteAtEveryRateWithTheWidestSettings)
{
    std::vector<double> rates = testRates();
    rates.insert (rates.begin(), 22050.0);   // the high split would sit above Nyquist here

    for (double sr : rates)
    {
        for (int signal = 0; signal < 2; ++signal)
        {
            SCOPED_TRACE (testing::Message() << sr << " Hz, " << (signal == 0 ? "sweep" : "noise"));
            // Crossovers at 1 and 12 kHz; at 22050 Hz Nyquist is 11025 Hz.
            GlueFixture f (1.0f, sr, 1000.0f, 12000.0f);
            for (int b = 0; b < 3; ++b)
            {
                // The extreme settings in every band are ratio addition 16, knee offset -18 dB and
                // 1 ms attack and release, plus 12 dB of makeup.
                f.glue.ratioAdd[b] = 16.0f;
                f.glue.kneeOffsetDb[b] = -18.0f;
                f.glue.attackMs[b] = 1.0f;
                f.glue.releaseMs[b] = 1.0f;
            }
            f.glue.makeupDb = 12.0f;

            const int n = (int) (2.0 * sr);
            StereoSignal s (signal == 0 ? sweep (n, sr, 20.0, 0.45 * sr, 1.0f) : noise (n, 1.0f, 11),
                            noise (n, 1.0f, 12));
            f.run (s);

            ASSERT_TRUE (allFinite (s.left.data(), n));
            ASSERT_TRUE (allFinite (s.right.data(), n));
            // 12 dB of makeup on full scale is about 3.98, so a bound of 16 catches a runaway gain
            // rather than checking an exact level.
            EXPECT_LT (peak (s.left.data(), n), 16.0f);

            // Quiet audio afterwards comes out at the makeup gain, so nothing has
            // run away inside.
            StereoSignal quiet (sine ((int) sr, sr, 500.0, 0.001f));
            f.run (quiet);
            // A tone below every threshold must get exactly the 12 dB makeup again, within 0.5 dB.
            EXPECT_NEAR (db (toneAmplitude (quiet.left, (int) sr / 2, (int) sr, sr, 500.0) / 0.001), 12.0, 0.5);
        }
    }
}

TEST (GlueCompressor, GainReductionMeasurementAveragesTheOverallGain)
{
    // The AutoMaster's measurement: every processed sample adds the overall
    // gain in dB. A steady tone gives a steady gain, so the mean is the last
    // published overall figure.
    const int n = (int) (1.5 * rate);
    GlueFixture tail (1.0f);
    tail.glue.measureGainReduction = true;
    StereoSignal settled (sine (n, rate, 1000.0, 1.0f));
    tail.run (settled);
    // The sums are cleared after settling, so only the steady part is averaged.
    tail.glue.measuredGainSumDb = 0.0;
    tail.glue.measuredGainCount = 0;
    // The phase argument, 2π x 1000 x n / rate, continues the tone where the first signal stopped,
    // so there is no jump.
    StereoSignal more (sine (blockSize * 20, rate, 1000.0, 1.0f, 2.0 * pi * 1000.0 * n / rate));
    tail.run (more);
    // One count per processed sample frame: 20 blocks of 512 give 10240.
    ASSERT_EQ (tail.glue.measuredGainCount, blockSize * 20);
    EXPECT_NEAR (tail.glue.measuredGainSumDb / tail.glue.measuredGainCount,
                 tail.glue.publishedGainDb[GlueCompressor::overall].load(), 0.1);
    // A negative sum means the loud tone is being cut overall.
    EXPECT_LT (tail.glue.measuredGainSumDb, 0.0);

    // Off by default: nothing is counted.
    GlueFixture quiet (1.0f);
    StereoSignal q (sine (4096, rate, 1000.0, 1.0f));
    quiet.run (q);
    // With measureGainReduction left at its default, nothing is counted.
    EXPECT_EQ (quiet.glue.measuredGainCount, 0);
}
