#include <gtest/gtest.h>

#include "ChainTestHelpers.h"

using namespace chaintest;

namespace
{
    std::vector<float> level (int n, float amplitude)
    {
        // A square wave: its RMS is its amplitude.
        std::vector<float> v ((size_t) n);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = (i & 1) ? amplitude : -amplitude;
        return v;
    }

    // Fills both windows: `in` at the input tap, `out` at the output tap.
    void feed (MatchGainStage& m, float in, float out, int samples, bool stereo = true)
    {
        auto x = level (512, in);
        auto y = level (512, out);
        for (int done = 0; done < samples; done += 512)
        {
            m.inputTap (x.data(), stereo ? x.data() : nullptr, 512, true);
            m.outputTap (y.data(), stereo ? y.data() : nullptr, 512);
        }
    }
}

TEST (MatchGain, SettlesOnTheRatioWithinItsLimits)
{
    struct Case { const char* name; float in, out; float expectedDb; };
    const Case cases[] = {
        { "output 10 dB louder", 0.1f, 0.316227766f, -10.0f },
        { "output 3 dB quieter", 0.5f, 0.353553391f, 3.0103f },
        { "output 40 dB quieter", 0.5f, 0.005f, 6.0f },
        { "silence in, sound out", 0.0f, 0.5f, -36.0f },
        { "sound in, silence out", 0.5f, 0.0f, 6.0f },
        { "silence on both", 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MatchGainStage m;
        m.prepare (48000.0, 512);
        feed (m, c.in, c.out, MatchGainStage::windowLength);
        EXPECT_NEAR (m.matchGainComputedDb, c.expectedDb, 0.001f);

        // The gain reaches it over 100 ms, linearly.
        std::vector<float> l (4800, 1.0f), r (4800, 1.0f);
        m.apply (l.data(), r.data(), 4800);
        const float target = std::pow (10.0f, c.expectedDb / 20.0f);
        EXPECT_NEAR (l[2399], 1.0f + (target - 1.0f) * 0.5f, 1e-3f);
        EXPECT_NEAR (l[4799], target, 1e-5f);
        EXPECT_EQ (l[4799], r[4799]);
    }
}

TEST (MatchGain, PartlyFilledWindowsCompareFromTheFirstBlock)
{
    MatchGainStage m;
    m.prepare (48000.0, 512);
    feed (m, 0.1f, 0.2f, 4800);
    EXPECT_NEAR (m.matchGainComputedDb, -6.0206f, 0.001f);
}

TEST (MatchGain, SwitchingOffReturnsToUnityAndKeepsTheWindows)
{
    MatchGainStage m;
    m.prepare (44100.0, 512);
    feed (m, 0.1f, 0.316227766f, 144000);
    std::vector<float> l (4410, 1.0f);
    m.apply (l.data(), nullptr, 4410);
    EXPECT_NEAR (l.back(), 0.316227766f, 1e-5f);

    const double sum = m.matchInputSum;
    auto x = level (512, 0.7f);
    m.inputTap (x.data(), x.data(), 512, false);
    m.outputTap (x.data(), x.data(), 512);
    EXPECT_FALSE (m.matchGainActive);
    EXPECT_EQ (m.matchInputSum, sum);
    EXPECT_NEAR (m.matchGainComputedDb, -10.0f, 0.001f);   // the last value stays

    std::fill (l.begin(), l.end(), 1.0f);
    m.apply (l.data(), nullptr, 4410);                      // floor (0.1 x 44100) samples
    EXPECT_NEAR (l[2204], 0.316227766f + (1.0f - 0.316227766f) * 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ (l.back(), 1.0f);
}

TEST (MatchGain, MonoMeasuresAndScalesChannelZeroOnly)
{
    MatchGainStage m;
    m.prepare (48000.0, 512);
    feed (m, 0.2f, 0.1f, 144000, false);
    EXPECT_NEAR (m.matchGainComputedDb, 6.0f, 0.001f);
    EXPECT_NEAR (m.matchInputSum, 144000.0 * 0.04, 1e-3);
}

TEST (MatchGain, TheGainFollowsTheStreamNotTheBlocks)
{
    // The output jumps 10 dB up a third of the way in: the ratio, taken every
    // 32 samples of the stream, walks the ramp down, and the gain at every
    // sample is the same whatever blocks the taps and the gain stage see.
    const int n = 60000;
    auto x = level (n, 0.1f);
    auto y = level (n, 0.1f);
    for (int i = n / 3; i < n; ++i)
        y[(size_t) i] *= 3.16227766f;

    auto gains = [&] (const std::vector<int>& sizes)
    {
        MatchGainStage m;
        m.prepare (48000.0, 4096);
        std::vector<float> g ((size_t) n, 1.0f);
        size_t next = 0;
        for (int pos = 0; pos < n;)
        {
            const int b = std::min (sizes[next], n - pos);
            next = (next + 1) % sizes.size();
            m.inputTap (x.data() + pos, x.data() + pos, b, true);
            m.outputTap (y.data() + pos, y.data() + pos, b);
            m.apply (g.data() + pos, nullptr, b);
            pos += b;
        }
        return g;
    };

    const auto reference = gains ({ 32 });
    EXPECT_EQ (reference[(size_t) n / 3], 1.0f);                 // nothing changes before the jump is measured
    EXPECT_LT (reference.back(), 0.5f);                          // the gain heads down after it
    for (const auto& plan : std::vector<std::vector<int>> { { 1 }, { 37 }, { 512 }, { 4096 }, { 1, 37, 512, 4096, 3, 1000, 64, 2049 } })
    {
        SCOPED_TRACE (plan.front());
        EXPECT_EQ (gains (plan), reference);
    }
}

TEST (MatchGain, ABlockWithoutTheGainStageStillRetargets)
{
    // Under the bypass the gain stage does not run; its retargets still reach
    // the ramp before the next block, as they would have at its end.
    MatchGainStage m;
    m.prepare (48000.0, 512);
    auto x = level (512, 0.1f);
    auto y = level (512, 0.2f);
    m.inputTap (x.data(), x.data(), 512, true);
    m.outputTap (y.data(), y.data(), 512);
    m.inputTap (x.data(), x.data(), 512, true);
    EXPECT_NEAR (m.matchGainRamp.getTargetValue(), 0.5f, 1e-5f);
    EXPECT_EQ (m.matchGainRamp.getCurrentValue(), 1.0f);
}

TEST (MatchGain, ThroughTheChain)
{
    // Match gain brings a 6 dB input gain back to the input level, and the
    // meters see the output before it.
    auto p = makePrepared (48000.0, 480);
    sectionsOff (*p);
    set (*p, ParamId::matchGainOn, 1.0f);
    set (*p, ParamId::inputGain, 6.0f);
    auto b = noise (2, 48000 * 4, 0.25f, 3);
    const double inputRms = rms (b, 0, 96000, 192000);
    run (*p, b, 480);
    EXPECT_NEAR (p->getFeeds().meters.matchGainDb.load(), 0.0f, 0.01f);   // both taps come after the input gain
    EXPECT_NEAR (db (rms (b, 0, 144000, 192000) / inputRms), 6.0, 0.05);

    // Bypass with match gain: the dry block, delayed, without any gain, while
    // both taps keep measuring.
    set (*p, ParamId::bypass, 1.0f);
    auto c = noise (2, 48000, 0.25f, 4);
    const auto input = c;
    run (*p, c, 480);
    const int latency = p->getLatencySamples();
    const float gain = std::pow (10.0f, 6.0f / 20.0f);
    for (int i = 4800; i < 48000; i += 97)
        ASSERT_NEAR (c.getSample (1, i), input.getSample (1, i - latency) * gain, 1e-5f) << i;
}
