// Whole AutoMaster runs on generated music (drums, bass, chords and a
// resonance) at -20 LUFS, in every style and option: where the final loudness
// lands for the built-in target and for a user target, the limiter's output
// under its ceiling, the summary, cancel at any moment, progress that keeps
// moving, and the published result applied to the processor's own chain
// reproducing the run's loudness. Loudness is checked with the meters' own
// K-weighting and gated measurement, not the AutoMaster's.

#include "AutoMasterSettingsSource.h"
#include "OrvelleBeta3Processor.h"
#include "TempHome.h"
#include "common/GatedLoudness.h"
#include "common/KWeighting.h"
#include "automaster/LoudnessMeasures.h"
#include "automaster/OfflineSearch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace automaster;
using orvelle::ParamId;

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Integrated loudness of the first two channels from sample `from` on,
    // measured the way the meters measure it.
    float meterLufs (double rate, const juce::AudioBuffer<float>& b, int from = 0)
    {
        GatedLoudness gated;
        gated.prepare (rate);
        KWeightingFilter k[2];
        const int channels = std::min (2, b.getNumChannels());
        for (int ch = 0; ch < channels; ++ch)
            k[ch].prepare (rate);
        for (int i = std::max (0, from); i < b.getNumSamples(); ++i)
        {
            double e = 0.0;
            for (int ch = 0; ch < channels; ++ch)
            {
                const double y = k[ch].process (b.getSample (ch, i));
                e += y * y;
            }
            gated.addSample (e);
        }
        return gated.integrated();
    }

    // Four-on-the-floor kick with a falling pitch, snare on two and four, off-beat
    // hats, a walking sine bass, a wide three-note pad and a steady 2.5 kHz
    // resonance; brought to -20 LUFS.
    juce::AudioBuffer<float> music (double rate, double seconds)
    {
        const int n = (int) std::lround (rate * seconds);
        juce::AudioBuffer<float> b (2, n);
        b.clear();
        juce::Random random (1234);
        const double beat = 0.5;
        const double bassNotes[] { 55.0, 73.42, 82.41, 65.41 };
        const double pad[] { 220.0, 277.18, 329.63 };
        double kickPhase = 0.0;

        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            const double inBeat = std::fmod (t, beat);
            const int beatIndex = (int) (t / beat);

            // Kick.
            const double f = 50.0 + 90.0 * std::exp (-inBeat * 30.0);
            kickPhase += 2.0 * pi * f / rate;
            const double kick = 0.9 * std::exp (-inBeat * 9.0) * std::sin (kickPhase);

            // Snare and hats.
            const double noise = 2.0 * random.nextDouble() - 1.0;
            const double snare = beatIndex % 2 == 1 ? 0.35 * std::exp (-inBeat * 25.0) * noise : 0.0;
            const double inEighth = std::fmod (t, beat / 2.0);
            const double hat = (int) (t / (beat / 2.0)) % 2 == 1 ? 0.12 * std::exp (-inEighth * 80.0) * noise : 0.0;

            // Bass, one note a second.
            const double bf = bassNotes[(int) t % 4];
            const double bass = 0.35 * (std::sin (2.0 * pi * bf * t) + 0.25 * std::sin (4.0 * pi * bf * t));

            // Pad, a little detuned between the sides.
            double padL = 0.0, padR = 0.0;
            for (double p : pad)
                for (int h = 1; h <= 4; ++h)
                {
                    padL += 0.05 / h * std::sin (2.0 * pi * p * h * t);
                    padR += 0.05 / h * std::sin (2.0 * pi * p * 1.004 * h * t + 0.7);
                }

            const double resonance = 0.05 * std::sin (2.0 * pi * 2500.0 * t);
            const double centre = kick + snare + bass + resonance;
            b.setSample (0, i, (float) (centre + padL + hat * 0.7));
            b.setSample (1, i, (float) (centre + padR + hat * 1.3));
        }

        b.applyGain (std::pow (10.0f, (-20.0f - meterLufs (rate, b)) / 20.0f));
        return b;
    }

    struct Case
    {
        const char* name;
        int style;
        bool cleanMax;
        bool acoustic;
        bool userTarget;
        bool truePeak;
    };

    void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

    void setParam (OrvelleBeta3Processor& p, ParamId id, float value)
    {
        auto* param = p.params.param (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    void applyCase (OrvelleBeta3Processor& p, const Case& c)
    {
        setParam (p, ParamId::amCleanMax, c.cleanMax ? 1.0f : 0.0f);
        setParam (p, ParamId::amAcoustic, c.acoustic ? 1.0f : 0.0f);
        setParam (p, ParamId::limTruePeak, c.truePeak ? 1.0f : 0.0f);
    }

    AutoMasterTarget userTarget()
    {
        AutoMasterTarget t;
        t.hasTarget = true;
        t.lufs = -10.5f;
        t.crestDb = 11.0f;
        t.widthPct = 15.0f;
        for (int k = 0; k < 31; ++k)
            t.spectrum31[k] = k < 17 ? 0.3f * (float) (17 - k) : -0.8f * (float) (k - 17);
        return t;
    }

    // The loudness the loudness phase aims the final result at, as a range.
    struct Expectation { float low; float high; };

    Expectation expectedLoudness (const Case& c, const Params& params, const RunSetup& s)
    {
        const auto& r = s.result;
        const float target = s.targetLufs;
        if (c.style == 2)
            // The clipper holds -6 LUFS momentary; the limiter push never goes past the aim.
            return { -30.0f, r.limGainDb > 0.0f ? target + 0.05f : 0.0f };
        if (c.cleanMax || c.acoustic)
        {
            // Clean loudness between the floor and the cap (the floor outranks cleanliness).
            const float cap = std::min (params.get (Setting::amCleanCap), target);
            return { std::min (params.get (Setting::amCleanFloor) - 0.5f, cap - 12.0f), cap + 0.05f };
        }
        // The limiter lands on the target less what the guard gave up.
        const float aim = target - r.targetGuardDb;
        return { aim - 0.3f, aim + 0.3f };
    }

    const Case cases[] = {
        { "CleanPlainBuiltIn",   0, false, false, false, false },
        { "PunchyPlainUser",     1, false, false, true,  true  },
        { "ClippedBuiltIn",      2, false, false, false, false },
        { "ClippedUser",         2, false, false, true,  true  },
        { "CleanMaxBuiltIn",     1, true,  false, false, false },
        { "CleanMaxUser",        0, true,  false, true,  true  },
        { "AcousticBuiltIn",     1, false, true,  false, true  },
    };

    class AutoMasterEndToEnd : public ::testing::TestWithParam<Case>
    {
    protected:
        TempHome home;
        OrvelleBeta3Processor p;
    };
}

TEST_P (AutoMasterEndToEnd, ReachesTheTargetUnderTheCeiling)
{
    const auto& c = GetParam();
    constexpr double rate = 44100.0;
    const auto capture = music (rate, 4.0);
    ASSERT_NEAR (measureIntegratedLufs (rate, capture), -20.0f, 0.1f);

    applyCase (p, c);
    const AutoMasterSettingsSource settings (p.params);
    std::atomic<uint8_t> cancel { 0 };
    std::vector<float> progress;
    RunInputs in;
    in.params = &settings;
    in.sampleRate = rate;
    in.style = c.style;
    in.target = c.userTarget ? userTarget() : AutoMasterTarget();
    in.capture = &capture;
    in.cancel = &cancel;
    in.reportProgress = [&progress] (float v) { progress.push_back (v); };

    RunSetup setup;
    ASSERT_EQ (prepareOfflineRun (in, setup), RunStage::searches);
    ASSERT_EQ (runOfflineSearches (in, setup), RunStage::searches);
    const auto& r = setup.result;

    // Every value within its knob's range.
    EXPECT_GE (r.spectralAmount, 0.0f);  EXPECT_LE (r.spectralAmount, 60.0f);
    EXPECT_GE (r.compDetail, 0.0f);      EXPECT_LE (r.compDetail, 55.0f);
    EXPECT_GE (r.compTrim, -6.0f);       EXPECT_LE (r.compTrim, 6.0f);
    EXPECT_GE (r.clipGainDb, -12.0f);    EXPECT_LE (r.clipGainDb, 12.0f);
    EXPECT_GE (r.limGainDb, -12.0f);     EXPECT_LE (r.limGainDb, 12.0f);
    EXPECT_EQ (r.limiterOnly, c.acoustic && c.style != 2);
    EXPECT_FALSE (r.noSignal);
    EXPECT_GE (r.finalSpectralErrorDb, 0.0f);
    EXPECT_LT (r.finalSpectralErrorDb, 10.0f);

    // The final loudness lands where the loudness phase puts it.
    const auto e = expectedLoudness (c, settings, setup);
    EXPECT_GE (r.finalLufs, e.low) << "limGain " << r.limGainDb << " clipGain " << r.clipGainDb;
    EXPECT_LE (r.finalLufs, e.high) << "limGain " << r.limGainDb << " clipGain " << r.clipGainDb;
    EXPECT_GT (r.finalLufs, -20.0f);   // louder than it came in

    // The full chain with the result: the meters' measure agrees with the
    // run's, and the limiter holds its ceiling.
    auto full = capture;
    auto chain = makeOfflineChain (settings, rate, 512);
    renderFullChain (*chain, settings, full, r);
    EXPECT_NEAR (meterLufs (rate, full), r.finalLufs, 0.3f);
    const float ceiling = limiterCeilings[c.truePeak ? 1 : 0];
    EXPECT_LE (full.getMagnitude (0, full.getNumSamples()), ceiling + 1e-6f);

    // Summary: the style line first, then two or three more.
    ASSERT_GE (r.summary.size(), 3);
    EXPECT_LE (r.summary.size(), 4);
    if (! r.summary.joinIntoString ("|").contains ("Loudness target"))
        SUCCEED();
    else if (c.truePeak)
        EXPECT_TRUE (r.summary.joinIntoString ("|").contains ("true peak: -1 dBTP"));
    else
        EXPECT_TRUE (r.summary.joinIntoString ("|").contains ("-0.3 dBFS peak"));

    // Progress never moves back, and keeps moving through the loudness phase.
    ASSERT_FALSE (progress.empty());
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE (progress[i], progress[i - 1]) << i;
    int inLoudnessPhase = 0;
    for (float v : progress)
        if (v > 0.985f && v < 1.0f)
            ++inLoudnessPhase;
    EXPECT_GE (inLoudnessPhase, 2);
}

INSTANTIATE_TEST_SUITE_P (Styles, AutoMasterEndToEnd, ::testing::ValuesIn (cases),
                          [] (const ::testing::TestParamInfo<Case>& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
// A stop returns quickly wherever the run is: the cancel bit is seen within a
// search, between its candidates and rounds, not only between stages. Every
// render reads the settings it needs, so the reads made after the stop count
// the work the run still did: a search that went on to its end would make
// hundreds.
namespace
{
    struct CountingSettings : public SettingsSource
    {
        const SettingsSource& inner;
        const std::atomic<uint8_t>& cancel;
        mutable std::atomic<int> readsAfterCancel { 0 };

        CountingSettings (const SettingsSource& s, const std::atomic<uint8_t>& c) : inner (s), cancel (c) {}

        float get (Setting s) const noexcept override
        {
            if ((cancel.load() & 1) != 0)
                ++readsAfterCancel;
            return inner.get (s);
        }
    };
}

TEST (AutoMasterEndToEndCancel, StopsWithinTheSearchItIsIn)
{
    TempHome home;
    OrvelleBeta3Processor p;
    constexpr double rate = 44100.0;
    const auto capture = music (rate, 4.0);
    const AutoMasterSettingsSource live (p.params);

    struct Stop { const char* where; float progress; int style; bool cleanMax; };
    const Stop stops[] = {
        { "Spectral search", 0.18f, 1, false },
        { "EQ candidates", 0.60f, 1, false },
        { "limiter rounds", 0.88f, 1, false },
        { "low-band probe", 0.8826f, 1, false },
        { "refine", 0.93f, 1, false },
        { "loudness loop", 0.9851f, 1, false },
        { "clipped loudness", 0.9851f, 2, false },
        { "clean-max candidates", 0.9851f, 1, true },
    };

    for (const auto& stop : stops)
    {
        setParam (p, ParamId::amCleanMax, stop.cleanMax ? 1.0f : 0.0f);
        std::atomic<uint8_t> cancel { 0 };
        CountingSettings settings (live, cancel);
        float seenAtStop = 0.0f;

        RunInputs in;
        in.params = &settings;
        in.sampleRate = rate;
        in.style = stop.style;
        in.capture = &capture;
        in.cancel = &cancel;
        in.reportProgress = [&] (float v)
        {
            if (v >= stop.progress && (cancel.load() & 1) == 0)
            {
                seenAtStop = v;
                cancel = 1;
            }
        };

        RunSetup setup;
        ASSERT_EQ (prepareOfflineRun (in, setup), RunStage::searches);
        EXPECT_EQ (runOfflineSearches (in, setup), RunStage::cancelled) << stop.where;
        EXPECT_GT (seenAtStop, 0.0f) << stop.where;
        EXPECT_LT (settings.readsAfterCancel.load(), 60) << stop.where << " (stopped at " << seenAtStop << ")";
    }
}

//==============================================================================
// The processor: a real capture, the worker's run, the editor's apply, and
// the chain playing the capture again at the loudness the run measured.
TEST (AutoMasterEndToEndProcessor, ThePublishedResultReproducesTheLoudnessOnTheChain)
{
    TempHome home;
    OrvelleBeta3Processor p;
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;
    p.prepareToPlay (rate, blockSize);
    setParam (p, ParamId::amCleanMax, 0.0f);   // the plain loudness method
    const auto song = music (rate, 10.0);
    juce::MidiBuffer midi;

    const auto play = [&] (juce::AudioBuffer<float>& audio)
    {
        for (int pos = 0; pos < audio.getNumSamples(); pos += blockSize)
        {
            const int n = std::min (blockSize, audio.getNumSamples() - pos);
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, pos, n);
            p.processBlock (block, midi);
        }
    };

    p.getAutoMaster().setStyle (1);
    ASSERT_TRUE (p.getAutoMaster().startAutoMaster());
    for (int i = 0; i < 4 && p.getAutoMaster().getCaptureSamplesRemaining() > 0; ++i)
    {
        auto copy = song;
        play (copy);
    }
    ASSERT_EQ (p.getAutoMaster().getCaptureSamplesRemaining(), 0);

    for (int i = 0; i < 6000 && p.getAutoMaster().getState() != 3; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    ASSERT_EQ (p.getAutoMaster().getState(), 3);
    EXPECT_EQ (p.getAutoMaster().getProgress(), 1.0f);
    const AutoMasterResult r = p.getAutoMaster().getResult();
    ASSERT_FALSE (r.noSignal);
    EXPECT_EQ (r.styleLabel, "PUNCHY");
    EXPECT_GE (r.summary.size(), 3);

    // The editor's apply: back to idle first, then the knobs.
    p.getAutoMaster().leaveResult();
    setParam (p, ParamId::inputGain, r.inputGainDb);
    setParam (p, ParamId::spectralAmount, r.spectralAmount);
    setParam (p, ParamId::compGlue, r.compGlue);
    setParam (p, ParamId::compDetail, r.compDetail);
    setParam (p, ParamId::compTrim, r.compTrim);
    setParam (p, ParamId::drive, r.drive);
    setParam (p, ParamId::stereoWidth, r.stereoWidth);
    setParam (p, ParamId::eqBass, r.eqBass);
    setParam (p, ParamId::eqBassType, (float) r.eqBassType);
    setParam (p, ParamId::eqAir, r.eqAir);
    setParam (p, ParamId::clipGain, r.clipGainDb);
    setParam (p, ParamId::limGain, r.limGainDb);
    setParam (p, ParamId::clipOn, r.limiterOnly ? 0.0f : 1.0f);

    // The capture is what the run heard: play it through the chain twice
    // (the first pass settles the smoothers) and measure the second.
    auto warm = p.getAutoMaster().getCapture();
    play (warm);
    auto out = p.getAutoMaster().getCapture();
    play (out);
    EXPECT_NEAR (meterLufs (rate, out, p.getLatencySamples()), r.finalLufs, 0.3f);
}
