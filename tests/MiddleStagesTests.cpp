// The middle sections inside the running processor: each acts on the audio as
// its parameters say, publishes its readings, reports its latency and switches
// without a click.

#include "OrvelleBeta3Processor.h"
#include "SectionTestUtils.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using namespace sectiontest;
using orvelle::ParamId;

namespace
{
    constexpr int blockSize = 512;

    using Settings = std::initializer_list<std::pair<ParamId, float>>;

    void set (OrvelleBeta3Processor& p, ParamId id, float rawValue)
    {
        auto* param = p.params.param (id);
        param->setValueNotifyingHost (param->convertTo0to1 (rawValue));
    }

    // A processor with the stages around the middle sections out of the way
    // (Spectral and the limiter off, so that what is measured is ours), then
    // the given settings, prepared at the rate.
    struct ChainFixture
    {
        OrvelleBeta3Processor p;
        double rate;

        ChainFixture (double sampleRate, Settings settings) : rate (sampleRate)
        {
            set (p, ParamId::spectralOn, 0.0f);
            set (p, ParamId::limOn, 0.0f);
            for (const auto& [id, value] : settings)
                set (p, id, value);
            p.setRateAndBufferSizeDetails (rate, blockSize);
            p.prepareToPlay (rate, blockSize);
        }

        void run (StereoSignal& s)
        {
            juce::MidiBuffer midi;
            inBlocks (s, blockSize, [&] (juce::AudioBuffer<float>& b) { p.processBlock (b, midi); });
        }

        StereoSignal process (const StereoSignal& input)
        {
            auto s = input;
            run (s);
            return s;
        }

        int latency() const   { return p.getLatencySamples(); }
    };

    // The section switches and the sections' character controls, for the
    // processors that compare one section's effect against none.
    constexpr float on = 1.0f, off = 0.0f;
}

TEST (MiddleStages, CompAtZeroIsBitExactAndGlueSaturatesAtSeventy)
{
    const StereoSignal input (noise (48000, 0.7f, 81), noise (48000, 0.7f, 82));

    ChainFixture compOff (48000.0, { { ParamId::compOn, off } });
    ChainFixture compAtZero (48000.0, { { ParamId::compOn, on }, { ParamId::compGlue, 0.0f }, { ParamId::compDetail, 0.0f } });
    EXPECT_EQ (compAtZero.process (input).left, compOff.process (input).left);
    EXPECT_EQ (compAtZero.p.getFeeds().holds.glueGrHoldDb.take(), 0.0f);
    EXPECT_EQ (compAtZero.p.getFeeds().holds.detailLiftHoldDb.take(), 0.0f);

    ChainFixture seventy (48000.0, { { ParamId::compGlue, 70.0f } });
    ChainFixture hundred (48000.0, { { ParamId::compGlue, 100.0f } });
    const auto a = seventy.process (input), b = hundred.process (input);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    EXPECT_LT (seventy.p.getFeeds().holds.glueGrHoldDb.take(), -1.0f);
    for (auto& hold : seventy.p.getFeeds().holds.glueBandGrHoldDb)
        EXPECT_LT (hold.take(), 0.0f);
}

TEST (MiddleStages, CompReadsTheGlueDetailAndTrimSettings)
{
    // Glue crossovers: the high split never below 1.5 x the low one, never above 12 kHz.
    struct Row { float lowParam, highParam, low, high; };
    for (const auto& row : { Row { 1000.0f, 1200.0f, 1000.0f, 1500.0f }, Row { 120.0f, 6000.0f, 120.0f, 6000.0f },
                             Row { 1000.0f, 12000.0f, 1000.0f, 12000.0f } })
    {
        ChainFixture f (48000.0, { { ParamId::compGlue, 50.0f }, { ParamId::glueXoverLow, row.lowParam },
                                   { ParamId::glueXoverHigh, row.highParam } });
        auto s = f.process (StereoSignal (noise (1024, 0.1f, 83)));
        EXPECT_EQ (f.p.getChain().comp().getGlue().xoverLowHz, row.low);
        EXPECT_EQ (f.p.getChain().comp().getGlue().xoverHighHz, row.high);
        EXPECT_NEAR (f.p.getChain().comp().getGlue().amountTarget, 50.0f / 70.0f, 1e-6f);
        EXPECT_EQ (f.p.getChain().comp().getGlue().makeupDb, 3.0f);
    }

    // Trim: +6 dB on a quiet tone that neither compressor touches.
    const int n = 48000;
    const StereoSignal tone (sine (n, 48000.0, 1000.0, 0.01f));
    ChainFixture plain (48000.0, {});
    ChainFixture trimmed (48000.0, { { ParamId::compTrim, 6.0f } });
    const auto a = plain.process (tone), b = trimmed.process (tone);
    EXPECT_NEAR (db (toneAmplitude (b.left, n / 2, n, 48000.0, 1000.0) / toneAmplitude (a.left, n / 2, n, 48000.0, 1000.0)), 6.0, 0.01);
}

TEST (MiddleStages, DetailSplitLiftsOnlyAboveItsCrossover)
{
    // Micro mode, amount 100: a quiet 40 Hz + 3 kHz mix. Split at 120 Hz only
    // the 3 kHz tone is lifted; full band both are. MACRO mode is always full band.
    const int n = 96000;
    const double rate = 48000.0;
    auto mix = sine (n, rate, 40.0, 0.01f);
    const auto high = sine (n, rate, 3000.0, 0.01f);
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] += high[i];
    const StereoSignal input (mix);

    ChainFixture reference (rate, { { ParamId::compDetail, 0.0f } });
    const auto dry = reference.process (input);
    const auto gainAt = [&] (const StereoSignal& wet, double hz)
    {
        return db (toneAmplitude (wet.left, n / 2, n, rate, hz) / toneAmplitude (dry.left, n / 2, n, rate, hz));
    };

    struct Row { const char* name; float macro, split; bool lowLifted; };
    for (const auto& row : { Row { "micro, split", off, on, false }, Row { "micro, full band", off, off, true },
                             Row { "MACRO ignores the split", on, on, true } })
    {
        SCOPED_TRACE (row.name);
        ChainFixture f (rate, { { ParamId::compDetail, 100.0f }, { ParamId::detailMacro, row.macro },
                                { ParamId::detailMbMode, row.split }, { ParamId::detailXoverHz, 120.0f } });
        const auto wet = f.process (input);
        EXPECT_GT (gainAt (wet, 3000.0), 1.0);
        if (row.lowLifted)
        {
            EXPECT_GT (gainAt (wet, 40.0), 1.0);
        }
        else
        {
            EXPECT_NEAR (gainAt (wet, 40.0), 0.0, 0.1);
        }
        EXPECT_GT (f.p.getFeeds().holds.detailLiftHoldDb.take(), 1.0f);
    }
}

TEST (MiddleStages, DrivePathsAgreeAndTheOversampledOneReportsItsDelay)
{
    const double rate = 48000.0;
    const int n = 48000;
    const StereoSignal tone (sine (n, rate, 500.0, 0.5f));

    ChainFixture direct (rate, { { ParamId::drive, 60.0f }, { ParamId::driveOversample, off }, { ParamId::clipOn, off } });
    ChainFixture oversampled (rate, { { ParamId::drive, 60.0f }, { ParamId::driveOversample, on }, { ParamId::clipOn, off } });
    const auto a = direct.process (tone), b = oversampled.process (tone);
    EXPECT_NEAR (db (rms (b.left, n / 2, n)), db (rms (a.left, n / 2, n)), 0.1);

    const int extra = oversampled.p.getChain().drive().getOversamplerDelay();
    EXPECT_GT (extra, 0);
    EXPECT_EQ (oversampled.latency(), direct.latency() + extra);

    // A small click through the oversampled drive arrives at the reported delay.
    ChainFixture click (rate, { { ParamId::drive, 60.0f }, { ParamId::driveOversample, on }, { ParamId::clipOn, off },
                                { ParamId::stereoOn, off } });
    std::vector<float> impulse (4096, 0.0f);
    impulse[1000] = 0.01f;
    const auto out = click.process (StereoSignal (impulse));
    const auto peakAt = (int) (std::max_element (out.left.begin(), out.left.end(),
                                                 [] (float x, float y) { return std::abs (x) < std::abs (y); }) - out.left.begin());
    EXPECT_NEAR (peakAt - 1000, click.latency(), 1);
}

TEST (MiddleStages, StereoAndEqActInTheChain)
{
    const double rate = 48000.0;
    const int n = 48000;
    const StereoSignal wide (noise (n, 0.5f, 84), noise (n, 0.5f, 85));

    ChainFixture mono (rate, { { ParamId::stereoWidth, 0.0f }, { ParamId::stereoBassMono, on }, { ParamId::clipOn, off } });
    const auto m = mono.process (wide);
    const int afterRamp = mono.latency() + 2400;   // the width glides to 0 over 50 ms
    EXPECT_EQ (std::vector<float> (m.left.begin() + afterRamp, m.left.end()),
               std::vector<float> (m.right.begin() + afterRamp, m.right.end()));

    // Air -9: a 10 kHz shelf, -9 dB at the top (once the setting has glided in:
    // 4 % per block).
    const int longer = 4 * n;
    const StereoSignal top (sine (longer, rate, 20000.0, 0.1f));
    ChainFixture eqOff (rate, { { ParamId::eqOn, off }, { ParamId::clipOn, off } });
    ChainFixture cut (rate, { { ParamId::eqAir, -9.0f }, { ParamId::clipOn, off } });
    const auto a = eqOff.process (top), b = cut.process (top);
    EXPECT_NEAR (db (toneAmplitude (b.left, longer - n, longer, rate, 20000.0) / toneAmplitude (a.left, longer - n, longer, rate, 20000.0)), -8.62, 0.05);

    // Air +9 with its compressor on a loud top end publishes a reduction; with
    // the EQ off the reading is 0.
    ChainFixture air (rate, { { ParamId::eqAir, 9.0f }, { ParamId::clipOn, off } });
    air.process (StereoSignal (sine (n, rate, 8000.0, 0.5f)));
    EXPECT_LT (air.p.getFeeds().holds.airCompGrDb.load(), -1.0f);
    EXPECT_EQ (eqOff.p.getFeeds().holds.airCompGrDb.load(), 0.0f);
}

TEST (MiddleStages, ClipperHoldsItsCeilingInTheChain)
{
    for (double rate : testRates())
        for (float oversample : { on, off })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, oversampling " << oversample);
            ChainFixture f (rate, { { ParamId::clipGain, 12.0f }, { ParamId::clipOversample, oversample },
                                    { ParamId::clipSafeClamp, on }, { ParamId::drive, 100.0f }, { ParamId::eqBass, 9.0f } });
            const int n = (int) rate;
            auto s = f.process (StereoSignal (noise (n, 1.0f, 86), noise (n, 1.0f, 87)));
            ASSERT_TRUE (allFinite (s.left.data(), n));
            EXPECT_LE (peak (s.left.data(), n), 0.98855f);
            EXPECT_LE (peak (s.right.data(), n), 0.98855f);
            EXPECT_LT (f.p.getFeeds().holds.clipperGrHoldDb.take(), -6.0f);

            const int extra = oversample == on ? f.p.getChain().clipper().getOversamplerDelay() : 0;
            ChainFixture clipOff (rate, { { ParamId::clipOn, off }, { ParamId::drive, 100.0f } });
            EXPECT_EQ (f.latency(), clipOff.latency() + extra);
            clipOff.process (StereoSignal (noise (1024, 1.0f, 88)));
            EXPECT_EQ (clipOff.p.getFeeds().holds.clipperGrHoldDb.take(), 0.0f);
        }

    // Noise through the default chain (clipper oversampled) arrives at the
    // reported delay.
    ChainFixture f (48000.0, { { ParamId::analogOn, off }, { ParamId::stereoOn, off } });
    const int burst = 4096, total = 16384;
    std::vector<float> in ((size_t) total, 0.0f);
    const auto burstNoise = noise (burst, 0.05f, 90);
    std::copy (burstNoise.begin(), burstNoise.end(), in.begin());
    const auto out = f.process (StereoSignal (in));
    int bestLag = -1;
    double best = 0.0;
    for (int lag = 0; lag < total - burst; ++lag)
    {
        double c = 0.0;
        for (int i = 0; i < burst; ++i)
            c += (double) in[(size_t) i] * out.left[(size_t) (i + lag)];
        if (c > best)
        {
            best = c;
            bestLag = lag;
        }
    }
    EXPECT_EQ (bestLag, f.latency());
}

TEST (MiddleStages, SwitchingASectionDuringAudioGivesNoClick)
{
    // A steady tone; each section is set to change the sound a lot and then
    // switched off and on again. The switch fade takes the output down before
    // the change, so across the switches no step between samples is larger than
    // the steady output's own largest step plus the fade's.
    const double rate = 48000.0;
    const int n = 48000;
    const StereoSignal tone (sine (n, rate, 200.0, 0.5f));

    struct Row { const char* name; ParamId section; Settings settings; };
    const Row rows[] = {
        { "Comp",    ParamId::compOn,   { { ParamId::compGlue, 100.0f }, { ParamId::compTrim, 6.0f } } },
        { "Analog",  ParamId::analogOn, { { ParamId::drive, 100.0f } } },
        { "Stereo",  ParamId::stereoOn, { { ParamId::stereoWidth, 0.0f } } },
        { "EQ",      ParamId::eqOn,     { { ParamId::eqBass, 9.0f } } },
        { "Clipper", ParamId::clipOn,   { { ParamId::clipGain, 6.0f } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ChainFixture f (rate, row.settings);
        // Right channel in anti-phase so the stereo stage has a side to act on.
        StereoSignal s (tone.left, std::vector<float> (tone.left.size()));
        for (size_t i = 0; i < s.right.size(); ++i)
            s.right[i] = -0.5f * s.left[i];

        juce::MidiBuffer midi;
        int blockIndex = 0;
        inBlocks (s, blockSize, [&] (juce::AudioBuffer<float>& b)
        {
            if (blockIndex == 40)
                set (f.p, row.section, off);
            if (blockIndex == 60)
                set (f.p, row.section, on);
            f.p.processBlock (b, midi);
            ++blockIndex;
        });

        const auto largestStep = [&s] (int fromBlock, int toBlock)
        {
            float largest = 0.0f;
            for (int i = fromBlock * blockSize; i < toBlock * blockSize; ++i)
                for (auto* channel : { &s.left, &s.right })
                    largest = std::max (largest, std::abs ((*channel)[(size_t) i] - (*channel)[(size_t) i - 1]));
            return largest;
        };
        const float steady = std::max (largestStep (20, 40), largestStep (75, n / blockSize));
        EXPECT_LT (largestStep (40, 75), steady * 1.05f + 0.01f);

        // The fade really happened: somewhere after the first switch the output
        // went nearly silent.
        float quietest = 1.0f;
        for (int i = 40 * blockSize; i < 44 * blockSize; ++i)
            quietest = std::min (quietest, std::abs (s.left[(size_t) i]) + std::abs (s.right[(size_t) i]));
        EXPECT_LT (quietest, 0.01f);
    }
}

TEST (MiddleStages, EverySectionAtItsExtremesStaysFiniteAtEveryRate)
{
    for (double rate : testRates())
    {
        SCOPED_TRACE (rate);
        ChainFixture f (rate, { { ParamId::compGlue, 100.0f }, { ParamId::compDetail, 100.0f }, { ParamId::detailMacro, off },
                                { ParamId::compTrim, 6.0f }, { ParamId::glueXoverLow, 1000.0f }, { ParamId::glueXoverHigh, 12000.0f },
                                { ParamId::drive, 100.0f }, { ParamId::driveOversample, on }, { ParamId::stereoWidth, 100.0f },
                                { ParamId::eqBass, 9.0f }, { ParamId::eqAir, 9.0f }, { ParamId::clipGain, 12.0f } });
        const int n = (int) rate;
        auto s = f.process (StereoSignal (sweep (n, rate, 20.0, 0.45 * rate, 1.0f), noise (n, 1.0f, 89)));
        ASSERT_TRUE (allFinite (s.left.data(), n));
        ASSERT_TRUE (allFinite (s.right.data(), n));
        EXPECT_LE (peak (s.left.data(), n), 0.98855f);
    }
}
