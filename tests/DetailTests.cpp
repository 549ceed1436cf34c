#include "dsp/DetailCompressor.h"
#include "SectionTestUtils.h"

#include <gtest/gtest.h>

using namespace sectiontest;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    struct DetailFixture
    {
        DetailCompressor detail;

        DetailFixture (bool macro, float amount)
        {
            detail.macroMode = macro;
            detail.amountTarget = amount;
            detail.prepare (rate);
            detail.amount = amount;   // start at the amount instead of gliding up
        }

        void run (StereoSignal& s)
        {
            inBlocks (s, blockSize, [this] (juce::AudioBuffer<float>& b) { detail.process (b); });
        }

        // The lift in dB a steady level settles at. A constant (DC) input has an
        // exact mean square; the lift is read from the output of the last sample.
        // The MACRO rise (800 ms) needs the longer run.
        double settledLift (float levelDb)
        {
            const double seconds = detail.macroMode ? 12.0 : 3.0;
            const float x = std::pow (10.0f, levelDb / 20.0f);
            StereoSignal s (std::vector<float> ((size_t) (seconds * rate), x));
            run (s);
            return db (s.left.back() / x);
        }
    };

    struct LiftRow
    {
        const char* name;
        bool macro;
        float amount, thresholdDb, boostDb, curve, density, macroRatio;
        float levelDb;
        double expectedLiftDb;
    };

    const LiftRow liftRows[] = {
        // micro: x = (threshold - level) / (threshold + 60); lift = x^curve x boost (density 0)
        { "micro at the threshold",              false, 1.0f, -12.0f, 6.0f, 1.0f, 0.0f, 1.8f, -12.0f, 0.0 },
        { "micro 10 dB below, curve 1",           false, 1.0f, -12.0f, 6.0f, 1.0f, 0.0f, 1.8f, -22.0f, 1.25 },
        { "micro 10 dB below, curve 0.5",         false, 1.0f, -12.0f, 6.0f, 0.5f, 0.0f, 1.8f, -22.0f, 6.0 * std::sqrt (10.0 / 48.0) },
        { "micro 10 dB below, half amount",       false, 0.5f, -12.0f, 6.0f, 1.0f, 0.0f, 1.8f, -22.0f, 0.625 },
        { "micro density 1: 0.6 dB per dB",       false, 1.0f, -12.0f, 6.0f, 1.0f, 1.0f, 1.8f, -17.0f, 3.0 },
        { "micro density 1: capped at 3 x boost", false, 1.0f, -12.0f, 6.0f, 1.0f, 1.0f, 1.8f, -50.0f, 18.0 },
        { "micro faded in between -60 and -52",   false, 1.0f, -12.0f, 6.0f, 1.0f, 0.0f, 1.8f, -56.0f, 0.5 * 6.0 * 44.0 / 48.0 },
        { "micro below -60 dB: nothing",          false, 1.0f, -12.0f, 6.0f, 1.0f, 1.0f, 1.8f, -61.0f, 0.0 },
        { "MACRO 4 dB below, ratio 2",            true,  1.0f, -12.0f, 6.0f, 1.0f, 0.0f, 2.0f, -16.0f, 2.0 },
        { "MACRO 20 dB below: boost cap",         true,  1.0f, -12.0f, 6.0f, 1.0f, 0.0f, 2.0f, -32.0f, 6.0 },
        { "MACRO above the threshold",            true,  1.0f, -12.0f, 6.0f, 1.0f, 0.0f, 2.0f, -8.0f,  0.0 },
        { "MACRO half amount",                    true,  0.5f, -12.0f, 6.0f, 1.0f, 0.0f, 2.0f, -16.0f, 1.0 },
    };
}

TEST (DetailCompressor, SteadyLevelsSettleAtTheLiftOfTheTable)
{
    for (const auto& row : liftRows)
    {
        SCOPED_TRACE (row.name);
        DetailFixture f (row.macro, row.amount);
        f.detail.thresholdDb = row.thresholdDb;
        f.detail.boostDb = row.boostDb;
        f.detail.curve = row.curve;
        f.detail.density = row.density;
        f.detail.macroRatio = row.macroRatio;
        f.detail.updateCoefficients();

        // Where the lift raises the output above the threshold the peak guard
        // (threshold + 9 dB) is still far away.
        EXPECT_NEAR (f.settledLift (row.levelDb), row.expectedLiftDb, 0.01);
        EXPECT_NEAR (f.detail.largestLiftDb, row.expectedLiftDb, 0.01);
    }
}

TEST (DetailCompressor, MacroPeakGuardWithdrawsTheAppliedLiftOnly)
{
    struct Row { float spikeAboveThresholdDb; double appliedShare; };
    for (const auto& row : { Row { 9.0f, 1.0 }, Row { 12.0f, 0.5 }, Row { 15.0f, 0.0 } })
    {
        SCOPED_TRACE (testing::Message() << "spike " << row.spikeAboveThresholdDb << " dB above the threshold");
        DetailFixture f (true, 1.0f);
        f.detail.thresholdDb = -20.0f;
        f.detail.boostDb = 6.0f;
        f.detail.macroRatio = 2.0f;
        f.detail.updateCoefficients();

        // A steady -40 dB level lifts by the full 6 dB; one spike sample then
        // sets the peak follower, and the next samples show the guard.
        EXPECT_NEAR (f.settledLift (-40.0f), 6.0, 0.01);
        const float base = 0.01f;
        std::vector<float> x ((size_t) (0.5 * rate), base);
        // Slightly above, so that one sample of follower decay keeps the share.
        x[0] = std::pow (10.0f, (-20.0f + row.spikeAboveThresholdDb + 0.001f) / 20.0f);
        StereoSignal s (x);
        f.run (s);

        EXPECT_NEAR (db (s.left[1] / base), 6.0 * row.appliedShare, 0.02);
        EXPECT_NEAR (f.detail.macroGainDb, 6.0, 0.05);   // the state itself is not reduced
        EXPECT_NEAR (db (s.left.back() / base), 6.0, 0.05);
    }
}

TEST (DetailCompressor, MicroTransientGuardSpeedsUpTheRelease)
{
    // A jump of more than 4 dB above the 45 ms reference withdraws the lift at
    // the attack rate when transientProtect is 1, at the release rate when 0.
    double liftAfterJump[2] {};
    for (int protect = 0; protect < 2; ++protect)
    {
        DetailFixture f (false, 1.0f);
        f.detail.thresholdDb = -12.0f;
        f.detail.curve = 1.0f;
        f.detail.releaseMs = 400.0f;
        f.detail.transientProtect = (float) protect;
        f.detail.responseSec = 0.0005f;
        f.detail.microDetectorCoef = 1.0f - std::exp (-1.0f / (0.0005f * (float) rate));
        f.detail.updateCoefficients();
        f.settledLift (-40.0f);

        StereoSignal s (std::vector<float> ((size_t) (0.02 * rate), std::pow (10.0f, -6.0f / 20.0f)));
        f.run (s);
        liftAfterJump[protect] = f.detail.microGainDb;
    }
    EXPECT_GT (liftAfterJump[0], 2.0);    // 400 ms release: most of the lift still there
    EXPECT_LT (liftAfterJump[1], 0.2);    // 5 ms: nearly gone within 20 ms
}

TEST (DetailCompressor, NeverReducesAndKeepsStateWhileBypassed)
{
    DetailFixture f (false, 1.0f);
    f.detail.thresholdDb = -12.0f;
    f.detail.updateCoefficients();

    auto input = noise ((int) rate, 0.9f, 5);
    StereoSignal s (input);
    f.run (s);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_GE (std::abs (s.left[i]), std::abs (input[i]) * 0.99999f);

    const float gainBefore = f.detail.microGainDb;
    f.detail.bypassed = true;
    StereoSignal again (input);
    f.run (again);
    EXPECT_EQ (again.left, input);
    EXPECT_EQ (f.detail.microGainDb, gainBefore);
}

TEST (DetailCompressor, MonoBlockUsesItsOnlyChannelForTheDetector)
{
    DetailFixture stereo (true, 1.0f), mono (true, 1.0f);
    for (auto* d : { &stereo.detail, &mono.detail })
    {
        d->thresholdDb = -12.0f;
        d->macroRatio = 2.0f;
        d->updateCoefficients();
    }

    auto input = sine ((int) rate, rate, 300.0, 0.05f);
    StereoSignal s (input);
    stereo.run (s);

    auto channel = input;
    float* channels[1] = { channel.data() };
    juce::AudioBuffer<float> buffer (channels, 1, (int) channel.size());
    mono.detail.process (buffer);

    EXPECT_EQ (channel, s.left);
}

TEST (DetailCompressor, AmountGlidesUpFromZeroAfterPrepare)
{
    DetailCompressor d;
    d.amountTarget = 1.0f;
    d.prepare (rate);
    EXPECT_EQ (d.amount, 0.0f);

    StereoSignal s (std::vector<float> (2000, 0.0f));
    auto view = s.view (0, 2000);
    d.process (view);
    EXPECT_NEAR (d.amount, 1.0 - std::pow (1.0 - 0.0005, 2000.0), 1e-4);
}

TEST (DetailCompressor, StableAndFiniteAtEveryRate)
{
    for (double sr : testRates())
        for (bool macro : { false, true })
            for (int signal = 0; signal < 2; ++signal)
            {
                SCOPED_TRACE (testing::Message() << sr << " Hz, " << (macro ? "MACRO" : "micro") << (signal == 0 ? ", sweep" : ", noise"));
                DetailCompressor d;
                d.macroMode = macro;
                d.amountTarget = 1.0f;
                d.boostDb = 12.0f;
                d.thresholdDb = -6.0f;
                d.density = 1.0f;
                d.transientProtect = 1.0f;
                d.prepare (sr);

                const int n = (int) (2.0 * sr);
                StereoSignal s (signal == 0 ? sweep (n, sr, 20.0, 0.45 * sr, 1.0f) : noise (n, 1.0f, 21),
                                noise (n, 1.0f, 22));
                inBlocks (s, blockSize, [&d] (juce::AudioBuffer<float>& b) { d.process (b); });
                ASSERT_TRUE (allFinite (s.left.data(), n));
                ASSERT_TRUE (allFinite (s.right.data(), n));
                // 3 x 12 dB is the most the law can lift.
                EXPECT_LT (peak (s.left.data(), n), std::pow (10.0f, 36.0f / 20.0f) + 0.01f);
            }
}
