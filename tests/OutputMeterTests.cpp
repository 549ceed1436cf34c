#include <gtest/gtest.h>

#include "ChainTestHelpers.h"

#include <functional>

using namespace chaintest;

namespace
{
    // The chain as a pure delay, so the meters see the generated signal.
    std::unique_ptr<OrvelleBeta3Processor> meterRig (double rate = 48000.0, int channels = 2)
    {
        auto p = makePrepared (rate, 480, channels);
        sectionsOff (*p);
        return p;
    }

    juce::AudioBuffer<float> stereo (const juce::AudioBuffer<float>& left, const juce::AudioBuffer<float>& right)
    {
        juce::AudioBuffer<float> b (2, left.getNumSamples());
        b.copyFrom (0, 0, left, 0, 0, left.getNumSamples());
        b.copyFrom (1, 0, right, 0, 0, right.getNumSamples());
        return b;
    }
}

TEST (OutputMeters, FullScaleSineOnBothChannels)
{
    auto p = meterRig();
    auto b = sine (2, 48000 * 4, 48000.0, 1000.0, 1.0f);
    run (*p, b, 480);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR (p->getFeeds().meters.samplePeakDb[c].load(), 0.0f, 0.01f);
        EXPECT_NEAR (p->getFeeds().meters.rmsDb[c].load(), -3.0103f, 0.02f);
    }
    EXPECT_NEAR (p->getFeeds().meters.correlation.load(), 1.0f, 1e-4f);
    EXPECT_NEAR (p->getFeeds().meters.shortTermLufs.load(), 0.0f, 0.1f);     // -3 LUFS per channel, two channels summed
    EXPECT_NEAR (p->getFeeds().meters.integratedLufs.load(), 0.0f, 0.1f);
    EXPECT_FLOAT_EQ (p->getFeeds().meters.truePeakDb.load(), -100.0f);        // no editor: not measured
}

TEST (OutputMeters, Correlation)
{
    struct Case { const char* name; float rightSign; bool rightSilent; float expected; };
    const Case cases[] = {
        { "L = R", 1.0f, false, 1.0f },
        { "L = -R", -1.0f, false, -1.0f },
        { "R silent", 1.0f, true, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = meterRig();
        auto l = noise (1, 48000, 0.3f, 5);
        auto r = l;
        r.applyGain (c.rightSilent ? 0.0f : c.rightSign);
        auto b = stereo (l, r);
        run (*p, b, 480);
        EXPECT_NEAR (p->getFeeds().meters.correlation.load(), c.expected, 1e-3f);
    }
}

TEST (OutputMeters, TruePeakSeesBetweenTheSamples)
{
    // A sine at a quarter of the rate, 45 degrees off: every sample sits at
    // 0.707 of the true peak.
    auto p = meterRig();
    p->getFeeds().editorOpen = true;
    p->getFeeds().metersPanelVisible = true;
    juce::AudioBuffer<float> b (2, 48000);
    for (int i = 0; i < 48000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::halfPi * i + juce::MathConstants<double>::pi / 4.0));
    run (*p, b, 480);
    EXPECT_NEAR (p->getFeeds().meters.samplePeakDb[0].load(), db (0.5 * std::sqrt (0.5)), 0.05);
    EXPECT_NEAR (p->getFeeds().meters.truePeakDb.load(), db (0.5), 0.2);

    p->getFeeds().metersPanelVisible = false;        // nobody looks at it
    run (*p, b, 480);
    EXPECT_FLOAT_EQ (p->getFeeds().meters.truePeakDb.load(), -100.0f);
}

TEST (OutputMeters, LowBandFollowsTheLows)
{
    auto low = meterRig();
    auto b = sine (2, 48000, 48000.0, 40.0, 0.5f);
    run (*low, b, 480);
    EXPECT_NEAR (low->getFeeds().meters.lowBandLevelDb.load(), db (0.5 / std::sqrt (2.0)), 1.0);

    auto high = meterRig();
    auto h = sine (2, 48000, 48000.0, 5000.0, 0.5f);
    run (*high, h, 480);
    EXPECT_LT (high->getFeeds().meters.lowBandLevelDb.load(), low->getFeeds().meters.lowBandLevelDb.load() - 40.0f);
}

TEST (OutputMeters, IntegratedLoudnessUsesBothGates)
{
    // 10 s at -10 LUFS, then 10 s 30 dB quieter: the relative gate drops the
    // quiet part, which an absolute gate alone would average in (-13 LUFS).
    auto p = meterRig();
    auto settle = silence (2, 48000);
    run (*p, settle, 480);
    auto loud = sine (2, 480000, 48000.0, 1000.0, std::pow (10.0f, -10.0f / 20.0f));
    run (*p, loud, 480);
    EXPECT_NEAR (p->getFeeds().meters.integratedLufs.load(), -10.0f, 0.15f);

    // The few blocks that straddle the step still pass the relative gate.
    auto quiet = sine (2, 480000, 48000.0, 1000.0, std::pow (10.0f, -40.0f / 20.0f));
    run (*p, quiet, 480);
    EXPECT_NEAR (p->getFeeds().meters.integratedLufs.load(), -10.0f, 0.25f);
    EXPECT_NEAR (p->getFeeds().meters.shortTermLufs.load(), -40.0f, 0.1f);

    // Silence is gated out: the integrated value stays.
    auto nothing = silence (2, 480000);
    const float before = p->getFeeds().meters.integratedLufs.load();
    run (*p, nothing, 480);
    EXPECT_FLOAT_EQ (p->getFeeds().meters.integratedLufs.load(), before);
    EXPECT_FLOAT_EQ (p->getFeeds().meters.shortTermLufs.load(), -100.0f);
    EXPECT_FLOAT_EQ (p->getFeeds().meters.rmsDb[0].load(), -120.0f);

    // The editor's reset is carried out by the audio thread and starts afresh.
    p->requestMeterReset();
    EXPECT_FLOAT_EQ (p->getFeeds().meters.integratedLufs.load(), -100.0f);
    auto more = silence (2, 48000);
    run (*p, more, 480);
    EXPECT_FLOAT_EQ (p->getFeeds().meters.integratedLufs.load(), -100.0f);
    auto again = sine (2, 480000, 48000.0, 1000.0, std::pow (10.0f, -20.0f / 20.0f));
    run (*p, again, 480);
    EXPECT_NEAR (p->getFeeds().meters.integratedLufs.load(), -20.0f, 0.15f);
}

TEST (OutputMeters, LoudnessBlocksDoNotDependOnTheHostBlock)
{
    auto a = meterRig();
    auto b = meterRig();
    for (auto* p : { a.get(), b.get() })
    {
        auto settle = silence (2, 48000);
        run (*p, settle, 480);
    }
    auto x = noise (2, 48000 * 2, 0.3f, 8);
    auto y = x;
    run (*a, x, 480);
    run (*b, y, 37);
    EXPECT_FLOAT_EQ (a->getFeeds().meters.shortTermLufs.load(), b->getFeeds().meters.shortTermLufs.load());
    EXPECT_FLOAT_EQ (a->getFeeds().meters.integratedLufs.load(), b->getFeeds().meters.integratedLufs.load());
}

TEST (OutputMeters, MonoCountsItsChannelTwice)
{
    auto mono = meterRig (48000.0, 1);
    auto b = sine (1, 48000 * 4, 48000.0, 1000.0, 1.0f);
    run (*mono, b, 480);
    EXPECT_NEAR (mono->getFeeds().meters.shortTermLufs.load(), 0.0f, 0.1f);
    EXPECT_FLOAT_EQ (mono->getFeeds().meters.correlation.load(), 1.0f);              // left alone without a right channel
    EXPECT_EQ (mono->getFeeds().meters.scopeRight[10], mono->getFeeds().meters.scopeLeft[10]);
}

TEST (OutputMeters, GoniometerTakesEveryFourthSample)
{
    auto p = meterRig();
    juce::AudioBuffer<float> b (2, 480);
    for (int i = 0; i < 480; ++i)
    {
        b.setSample (0, i, (float) i);
        b.setSample (1, i, (float) -i);
    }
    auto warm = silence (2, 480 * 4);
    run (*p, warm, 480);
    const int latency = p->getLatencySamples();
    const int before = p->getFeeds().meters.scopeWritePos.load();
    auto ramp = silence (2, 2400);
    for (int i = 0; i < 480; ++i)
    {
        ramp.setSample (0, i, b.getSample (0, i) * 0.001f);
        ramp.setSample (1, i, b.getSample (1, i) * 0.001f);
    }
    run (*p, ramp, 480);
    EXPECT_EQ (p->getFeeds().meters.scopeWritePos.load(), (before + 600) & 1023);
    // Output sample latency + 4k is input sample 4k.
    const int k = (latency + 3) / 4;
    const int pos = (before + k) & 1023;
    const int inputIndex = 4 * k - latency;
    EXPECT_FLOAT_EQ (p->getFeeds().meters.scopeLeft[pos], 0.001f * (float) inputIndex);
    EXPECT_FLOAT_EQ (p->getFeeds().meters.scopeRight[pos], -0.001f * (float) inputIndex);
}

TEST (OutputMeters, DisplayFeedsRunOnlyWhileTheEditorAsks)
{
    auto p = meterRig();
    auto b = sine (2, 48000, 48000.0, 1000.0, 0.5f);
    run (*p, b, 480);
    {
        const juce::ScopedLock sl (p->getFeeds().analysisEngine.snapshotMutex);
        for (const float level : p->getFeeds().analysisEngine.snapshot.thirdOctaveLevelsDb)
            EXPECT_FLOAT_EQ (level, -120.0f);
    }
    {
        const juce::SpinLock::ScopedLockType sl (p->getFeeds().panBandsLock);
        for (const float level : p->getFeeds().panBands.levelDb)
            EXPECT_FLOAT_EQ (level, -120.0f);
    }

    p->getFeeds().meterEngineEnabled = true;
    p->getFeeds().panBandsEnabled = true;
    auto c = sine (2, 48000, 48000.0, 1000.0, 0.5f);
    run (*p, c, 480);

    SpectrumSnapshot snapshot;
    {
        const juce::ScopedLock sl (p->getFeeds().analysisEngine.snapshotMutex);
        snapshot = p->getFeeds().analysisEngine.snapshot;
    }
    const auto* levels = snapshot.thirdOctaveLevelsDb;
    EXPECT_EQ (std::max_element (levels, levels + 31) - levels, 17);   // the 1 kHz band

    PanBandSnapshot bands;
    {
        const juce::SpinLock::ScopedLockType sl (p->getFeeds().panBandsLock);
        bands = p->getFeeds().panBands;
    }
    int nearest = 0;
    for (int k = 0; k < 72; ++k)
        if (std::abs (std::log (PanBandCentreHz (k) / 1000.0f)) < std::abs (std::log (PanBandCentreHz (nearest) / 1000.0f)))
            nearest = k;
    EXPECT_EQ (std::max_element (bands.levelDb, bands.levelDb + 72) - bands.levelDb, nearest);
    EXPECT_NEAR (bands.pan[nearest], 0.0f, 0.05f);       // centred
}

TEST (OutputMeters, SeeTheListeningAidButNotTheMatchGain)
{
    // The limiter's own gain lifts the output by about 3 dB; match gain takes
    // it back as the very last step, after the meters have read the block.
    auto p = makePrepared (48000.0, 480);
    sectionsOff (*p, true);
    set (*p, ParamId::limGain, 3.0f);
    set (*p, ParamId::matchGainOn, 1.0f);
    auto b = sine (2, 48000 * 6, 48000.0, 1000.0, 0.1f);
    const double inputRms = rms (b, 0, 0, 48000);
    run (*p, b, 480);

    const double matchDb = p->getFeeds().meters.matchGainDb.load();
    EXPECT_LT (matchDb, -2.0);
    EXPECT_NEAR (db (rms (b, 0, 48000 * 5, 48000 * 6) / inputRms), 0.0, 0.1);           // what is heard
    EXPECT_NEAR (p->getFeeds().meters.rmsDb[0].load(), db (inputRms) - matchDb, 0.1);                     // what the meters saw

    // The listening aid comes before the meters: the sides of a centred
    // signal are silence, and so is the reading.
    set (*p, ParamId::listenMode, 2.0f);
    auto c = sine (2, 48000 * 3, 48000.0, 1000.0, 0.1f);
    run (*p, c, 480);
    EXPECT_LT (p->getFeeds().meters.samplePeakDb[0].load(), -100.0f);
}

// A steady tone reads steady: the short-term window holds exactly 3 s at every
// rate, so it spans a whole number of a 20 Hz tone's cycles (a window a few
// milliseconds short made it ripple by about 0.02 LU at 44.1 kHz).
TEST (OutputMeters, ShortTermReadsSteadyTonesSteadyAtEveryRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const double hz : { 20.0, 1000.0 })
        {
            auto p = meterRig (rate);
            auto settle = sine (2, (int) (3.5 * rate), rate, hz, 0.1f);
            run (*p, settle, 480);

            // Continue the same tone, block by block, reading after each.
            const int total = (int) (5.5 * rate);
            auto tone = sine (2, total, rate, hz, 0.1f);
            const int start = (int) (3.5 * rate);
            float lowest = 1000.0f, highest = -1000.0f;
            juce::AudioBuffer<float> block (2, 480);
            juce::MidiBuffer midi;
            for (int pos = start; pos + 480 <= total; pos += 480)
            {
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, tone, c, pos, 480);
                p->processBlock (block, midi);
                lowest = std::min (lowest, p->getFeeds().meters.shortTermLufs.load());
                highest = std::max (highest, p->getFeeds().meters.shortTermLufs.load());
            }
            EXPECT_LT (highest - lowest, 0.005f) << hz << " Hz at " << rate;
        }
    }
}

TEST (OutputMeters, EveryReadingFallsBackAfterOneHugeSample)
{
    // A huge but finite sample from the host reads as loud as it is on the
    // input meters and the meters window's, and every reading then falls back
    // to the programme's by its own ballistics: no smoother or hold may stay
    // at infinity, nor lose its way to NaN.
    const double rate = 44100.0;
    const auto readings = [] (const MeterFeeds& m)
    {
        return std::vector<float> { m.inputPeakDb[0], m.inputRmsDb[0], m.samplePeakDb[0], m.rmsDb[0], m.truePeakDb,
                                    m.lowBandLevelDb, m.shortTermLufs, m.correlation, m.integratedLufs };
    };
    const auto rig = [rate]
    {
        auto p = meterRig (rate);
        p->getFeeds().editorOpen = true;            // the meters window shown: the true peak is measured
        p->getFeeds().metersPanelVisible = true;
        return p;
    };
    const auto play = [] (OrvelleBeta3Processor& p, double seconds, int seed, float huge = 0.0f)
    {
        auto b = noise (2, (int) (seconds * 44100.0), 0.1f, seed);
        if (huge != 0.0f)
            b.setSample (0, 300, huge);
        run (p, b, 480);
    };

    // The same programme without the sample: where every reading must be
    // back once the sample's ballistics have run (the average levels' 300 ms
    // from as much as +740 dB take the longest, 55 s).
    const auto playAll = [&] (OrvelleBeta3Processor& p, float huge, const std::function<void (int)>& afterSecond)
    {
        play (p, 4.0, 3);
        play (p, 0.5, 4, huge);
        afterSecond (-1);
        for (int second = 0; second < 60; ++second)
        {
            play (p, 1.0, 10 + second);
            afterSecond (second);
        }
    };
    auto plain = rig();
    playAll (*plain, 0.0f, [] (int) {});
    const auto expected = readings (plain->getFeeds().meters);

    for (const float huge : { 1.0e20f, -3.0e38f, std::numeric_limits<float>::max() })
    {
        SCOPED_TRACE (huge);
        auto p = rig();
        const auto& m = p->getFeeds().meters;
        const float hugeDb = 20.0f * std::log10 (std::abs (huge));
        playAll (*p, huge, [&] (int second)
        {
            for (const float v : readings (m))
                ASSERT_TRUE (std::isfinite (v)) << second;
            if (second < 0)
            {
                EXPECT_GT (m.inputRmsDb[0].load(), hugeDb - 60.0f);   // as loud as it is, falling since
                EXPECT_GT (m.rmsDb[0].load(), hugeDb - 60.0f);
            }
        });

        const auto after = readings (m);
        for (size_t k = 0; k < 8; ++k)   // all but the integrated loudness, which keeps the sample for good
            EXPECT_NEAR (after[k], expected[k], 0.01f) << k;
    }
}

TEST (OutputMeters, APreparationStartsTheCorrelationAgain)
{
    // After wide stereo the host switches to mono and prepares again: mono
    // blocks leave the correlation alone, so it must not go on showing the
    // stereo programme's.
    auto p = meterRig();
    auto wide = noise (2, 48000 * 3, 0.2f, 8);
    const auto common = noise (1, wide.getNumSamples(), 0.2f, 9);
    for (int ch = 0; ch < 2; ++ch)
        wide.addFrom (ch, 0, common, 0, 0, wide.getNumSamples());
    run (*p, wide, 480);
    ASSERT_NEAR (p->getFeeds().meters.correlation.load(), 0.5f, 0.1f);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p->setBusesLayout (mono));
    p->prepareToPlay (48000.0, 480);
    EXPECT_FLOAT_EQ (p->getFeeds().meters.correlation.load(), 1.0f);

    auto tone = sine (1, 48000 * 2, 48000.0, 440.0, 0.5f);
    run (*p, tone, 480);
    EXPECT_FLOAT_EQ (p->getFeeds().meters.correlation.load(), 1.0f);
}
