// The switch fade on its own, sample by sample: when a waiting change is
// taken, how long the output stays down after it, and where it comes back.

#include <gtest/gtest.h>

#include "chain/SwitchFade.h"

#include <vector>

namespace
{
    constexpr int blockSize = 64;
    constexpr float step = 1.0f / 192.0f;    // 4 ms at 48 kHz

    // Stereo blocks of ones through the fade: each output sample is the gain.
    struct FadeBench
    {
        SwitchFade fade;
        std::vector<float> gains;

        FadeBench() { fade.prepare (48000.0); }

        // One block; `switches` runs between its start and its end.
        template <typename Switches>
        void block (int latencyBefore, int latencyAfter, Switches&& switches)
        {
            juce::AudioBuffer<float> ones (2, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, blockSize);

            fade.beginBlock (latencyBefore);
            switches();
            fade.endBlock (ones, latencyAfter);

            for (int i = 0; i < blockSize; ++i)
            {
                ASSERT_EQ (ones.getSample (0, i), ones.getSample (1, i));
                gains.push_back (ones.getSample (0, i));
            }
        }

        // The first sample from `from` on that is not silent.
        int firstSoundFrom (int from) const
        {
            for (int i = from; i < (int) gains.size(); ++i)
                if (gains[(size_t) i] != 0.0f)
                    return i;
            return -1;
        }
    };

    int wholeBlocks (int samples) { return (samples + blockSize - 1) / blockSize * blockSize; }
}

TEST (SwitchFade, AFadedChangeWaitsForSilenceThenHoldsForTheLatency)
{
    using Change = SwitchFade::Change;
    struct Case
    {
        const char* name;
        Change how;
        bool wanted;
        int latencyBefore, latencyAfter;
        int hold;    // how long the output stays down once the change is taken
    };
    const Case cases[] = {
        { "a section switched on", Change::faded, true, 300, 300, 300 },
        { "a section switched off, its delay leaving", Change::faded, false, 500, 200, 500 },
        { "a section switched on, its delay coming", Change::faded, true, 200, 700, 700 },
        { "a section changed in a chain without delay", Change::faded, true, 0, 0, 0 },
        { "the bypass engaged: its path is taken at the output", Change::fadedAtOutput, true, 300, 300, 0 },
        { "the bypass released: the stages resume", Change::fadedAtOutput, false, 300, 300, 300 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FadeBench bench;
        bool state = ! c.wanted;
        int takenInBlock = -1;

        for (int k = 0; k < 30; ++k)
        {
            const float gainAtStart = bench.fade.getGain();
            const bool before = state;
            bench.block (c.latencyBefore, c.latencyAfter, [&] { bench.fade.change (state, c.wanted, c.how); });
            if (before != state)
            {
                // Taken in the first block that starts below the threshold, never before.
                EXPECT_LT (gainAtStart, SwitchFade::applyBelow);
                takenInBlock = k;
            }
            else if (takenInBlock < 0)
            {
                EXPECT_GE (gainAtStart, SwitchFade::applyBelow) << k;
            }
        }
        ASSERT_EQ (takenInBlock, 3);    // 1/192 per sample: below the threshold after 192 samples
        EXPECT_EQ (state, c.wanted);

        // Down by one step per sample until silent.
        for (int i = 0; i < 3 * blockSize; ++i)
            EXPECT_NEAR (bench.gains[(size_t) i], std::max (0.0f, 1.0f - step * (float) (i + 1)), 1e-4f) << i;

        // Silent for the hold (in whole blocks), then up by one step per sample to full gain.
        const int taken = takenInBlock * blockSize;
        const int back = bench.firstSoundFrom (taken);
        EXPECT_EQ (back - taken, wholeBlocks (c.hold));
        for (int i = 0; i < 192; ++i)
            EXPECT_NEAR (bench.gains[(size_t) (back + i)], step * (float) (i + 1), 1e-4f) << i;
        EXPECT_EQ (bench.gains.back(), 1.0f);
        EXPECT_EQ (bench.fade.getTarget(), 1.0f);
    }
}

TEST (SwitchFade, AnImmediateChangeIsTakenAtOnceAndLeavesTheOutputAlone)
{
    using Change = SwitchFade::Change;

    // Alone: taken in the block it is asked for, not a sample of the output touched.
    {
        FadeBench bench;
        bool section = true;
        bench.block (300, 300, [&] { bench.fade.change (section, false, Change::immediate); });
        bench.block (300, 300, [] {});
        EXPECT_FALSE (section);
        for (const float g : bench.gains)
            ASSERT_EQ (g, 1.0f);
    }

    // Beside a faded change (a section switched while the bypass has the
    // output): the section follows at once, the bypass waits for its fade,
    // and the immediate change adds no hold of its own.
    {
        FadeBench bench;
        bool bypass = false, section = true;
        bench.block (300, 300, [&]
        {
            bench.fade.change (bypass, true, Change::fadedAtOutput);
            bench.fade.change (section, false, Change::immediate);
        });
        EXPECT_FALSE (section);
        EXPECT_FALSE (bypass);
        EXPECT_EQ (bench.fade.getTarget(), 0.0f);

        for (int k = 0; k < 6; ++k)
            bench.block (300, 300, [&] { bench.fade.change (bypass, true, Change::fadedAtOutput); });
        EXPECT_TRUE (bypass);
        EXPECT_EQ (bench.firstSoundFrom (3 * blockSize), 3 * blockSize);
        EXPECT_EQ (bench.gains.back(), 1.0f);
    }
}

TEST (SwitchFade, BackFromTheHostBypassTheOutputStartsFromSilence)
{
    for (const int latency : { 0, 91, 700 })
    {
        SCOPED_TRACE (latency);
        FadeBench bench;
        bench.block (latency, latency, [] {});
        EXPECT_EQ (bench.gains.back(), 1.0f);

        // Blocks went through the host's bypass: the next one starts silent and
        // stays so while the stages give out what they held before it.
        bench.fade.hostBypassed();
        bench.gains.clear();
        for (int k = 0; k < 20; ++k)
            bench.block (latency, latency, [] {});
        const int back = bench.firstSoundFrom (0);
        EXPECT_EQ (back, wholeBlocks (latency));
        EXPECT_NEAR (bench.gains[(size_t) back], step, 1e-6f);
        EXPECT_EQ (bench.gains.back(), 1.0f);
    }

    // A chain reset in between forgets the bypass: full gain at once.
    FadeBench bench;
    bench.fade.hostBypassed();
    bench.fade.reset();
    bench.block (300, 300, [] {});
    EXPECT_EQ (bench.gains.front(), 1.0f);
}
