// Whole AutoMaster runs pinned down to the bit: every style and option with
// each of the three limiters, on one fixed generated song. Every field of the
// result (settings, final measures, label and summary) goes into a
// fingerprint, so a rework of the searches or their renderers that changes a
// single bit of any result fails here, with the result printed.

#include "AutoMasterSettingsSource.h"
#include "OrvelleBeta3Processor.h"
#include "TempHome.h"
#include "automaster/LoudnessMeasures.h"
#include "automaster/OfflineSearch.h"
#include "dsp/SpectralKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using namespace automaster;
using orvelle::ParamId;

namespace
{
    constexpr double rate = 44100.0;

    // 3 s: a kick with a falling pitch on every beat, a snare of noise on two
    // and four, a bass line, a detuned pad and a 2.5 kHz resonance, brought
    // to -20 LUFS.
    juce::AudioBuffer<float> song()
    {
        constexpr double pi = 3.14159265358979323846;
        const int n = (int) (rate * 3.0);
        juce::AudioBuffer<float> b (2, n);
        juce::Random random (4711);
        const double bassNotes[] { 55.0, 73.42, 82.41 };
        double kickPhase = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            const double inBeat = std::fmod (t, 0.5);
            kickPhase += 2.0 * pi * (50.0 + 90.0 * std::exp (-inBeat * 30.0)) / rate;
            const double kick = 0.9 * std::exp (-inBeat * 9.0) * std::sin (kickPhase);
            const double noise = 2.0 * random.nextDouble() - 1.0;
            const double snare = (int) (t / 0.5) % 2 == 1 ? 0.35 * std::exp (-inBeat * 25.0) * noise : 0.0;
            const double bf = bassNotes[(int) t % 3];
            const double bass = 0.35 * (std::sin (2.0 * pi * bf * t) + 0.25 * std::sin (4.0 * pi * bf * t));
            const double padL = 0.05 * std::sin (2.0 * pi * 220.0 * t) + 0.04 * std::sin (2.0 * pi * 330.0 * t);
            const double padR = 0.05 * std::sin (2.0 * pi * 221.0 * t + 0.7) + 0.04 * std::sin (2.0 * pi * 331.5 * t);
            const double resonance = 0.05 * std::sin (2.0 * pi * 2500.0 * t);
            const double centre = kick + snare + bass + resonance;
            b.setSample (0, i, (float) (centre + padL));
            b.setSample (1, i, (float) (centre + padR));
        }
        b.applyGain (std::pow (10.0f, (-20.0f - measureIntegratedLufs (rate, b)) / 20.0f));
        return b;
    }

    void setParam (OrvelleBeta3Processor& p, ParamId id, float value)
    {
        auto* param = p.params.param (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    struct Fingerprint
    {
        uint64_t h = 14695981039346656037ull;

        void bytes (const void* data, size_t size)
        {
            const auto* p = static_cast<const unsigned char*> (data);
            for (size_t i = 0; i < size; ++i)
            {
                h ^= p[i];
                h *= 1099511628211ull;
            }
        }

        void add (float v) { uint32_t bits; std::memcpy (&bits, &v, sizeof bits); bytes (&bits, sizeof bits); }
        void add (int v) { bytes (&v, sizeof v); }
        void add (bool v) { add (v ? 1 : 0); }
        void add (const juce::String& s) { bytes (s.toRawUTF8(), s.getNumBytesAsUTF8() + 1); }
    };

    uint64_t fingerprintOf (const AutoMasterResult& r)
    {
        Fingerprint f;
        for (float v : { r.inputGainDb, r.spectralAmount, r.compGlue, r.compDetail, r.compTrim, r.drive, r.stereoWidth,
                         r.eqBass, r.eqAir, r.clipGainDb, r.limGainDb, r.finalLufs, r.finalLoudnessRangeLu,
                         r.finalWidthPct, r.cleanMaxScore, r.targetGuardDb, r.finalSpectralErrorDb })
            f.add (v);
        f.add (r.eqBassType);
        f.add (r.limiterOnly);
        f.add (r.noSignal);
        f.add (r.styleLabel);
        f.add (r.summary.size());
        for (const auto& line : r.summary)
            f.add (line);
        return f.h;
    }

    std::string describe (const AutoMasterResult& r)
    {
        std::string s;
        char text[64];
        for (float v : { r.inputGainDb, r.spectralAmount, r.compGlue, r.compDetail, r.compTrim, r.drive, r.stereoWidth,
                         r.eqBass, (float) r.eqBassType, r.eqAir, r.clipGainDb, r.limGainDb, r.limiterOnly ? 1.0f : 0.0f,
                         r.finalLufs, r.finalLoudnessRangeLu, r.finalWidthPct, r.cleanMaxScore, r.targetGuardDb,
                         r.finalSpectralErrorDb })
        {
            std::snprintf (text, sizeof text, " %a", (double) v);
            s += text;
        }
        s += "\n" + r.styleLabel.toStdString() + " | " + r.summary.joinIntoString (" / ").toStdString();
        return s;
    }

    struct Style { const char* name; int style; bool cleanMax; bool acoustic; };
    struct Limiter { const char* name; bool reactive; bool type3; };

    const Style styles[] {
        { "Clean", 0, false, false },
        { "Punchy", 1, false, false },
        { "Clipped", 2, false, false },
        { "CleanMax", 1, true, false },
        { "Acoustic", 1, false, true },
    };
    const Limiter limiters[] {
        { "Lookahead", false, false },
        { "TypeI", true, false },
        { "Type3", true, true },
    };

    // Fingerprints with Spectral's lane build fusing multiply-adds (8 and 16
    // lanes) and not (4 lanes), row by style, column by limiter.
    constexpr uint64_t fusedPrints[5][3] {
        { 0xad859208423850d6ull, 0x74deaf5cdf08b86eull, 0x179138b62a07ce99ull },
        { 0x422804eab086b369ull, 0x8684571b245ffda0ull, 0xd8fe9e0c40a2107eull },
        { 0x1d768b755e8704caull, 0x4a040f830e8aec33ull, 0xa546c7d2fa0eab55ull },
        { 0x0f8dce497cb14306ull, 0x851081dced297c27ull, 0x62843a1086dffa30ull },
        { 0x77c67eb3dd6682c2ull, 0xf216d43919a4f733ull, 0xf16e56986d5f5327ull },
    };
    constexpr uint64_t plainPrints[5][3] {
        { 0xe890269c845172eeull, 0x8e2f40feb5123d52ull, 0x2248374aadc98066ull },
        { 0x3d6d2a7172314d25ull, 0x12fc207d2aaa3035ull, 0x39e278c5302e80b1ull },
        { 0xc5a15bc408f4297eull, 0xe46f46a4e537d531ull, 0x45ce01a9d3b2b65aull },
        { 0x86c570303f48042aull, 0x8c6a1857a8ef23d0ull, 0x62de32fe5fdd857aull },
        { 0xd382109b6c3f8616ull, 0x00cdff982ed711c2ull, 0xb1dd3f507b33e480ull },
    };

    class AutoMasterResultPin : public ::testing::TestWithParam<std::tuple<int, int>>
    {
    protected:
        TempHome home;
        OrvelleBeta3Processor p;
    };
}

TEST_P (AutoMasterResultPin, EveryFieldIsUnchangedToTheBit)
{
    const auto [styleIndex, limiterIndex] = GetParam();
    const auto& s = styles[styleIndex];
    const auto& l = limiters[limiterIndex];
    setParam (p, ParamId::amCleanMax, s.cleanMax ? 1.0f : 0.0f);
    setParam (p, ParamId::amAcoustic, s.acoustic ? 1.0f : 0.0f);
    setParam (p, ParamId::limReactive, l.reactive ? 1.0f : 0.0f);
    setParam (p, ParamId::limRInvisible, l.type3 ? 1.0f : 0.0f);

    const auto capture = song();
    const AutoMasterSettingsSource settings (p.params);
    std::atomic<uint8_t> cancel { 0 };
    RunInputs in;
    in.params = &settings;
    in.sampleRate = rate;
    in.style = s.style;
    in.capture = &capture;
    in.cancel = &cancel;

    RunSetup setup;
    ASSERT_EQ (prepareOfflineRun (in, setup), RunStage::searches);
    ASSERT_EQ (runOfflineSearches (in, setup), RunStage::searches);

    const uint64_t print = fingerprintOf (setup.result);
    const bool fused = spectralkernels::fusesMultiplyAdd();
    const uint64_t expected = (fused ? fusedPrints : plainPrints)[styleIndex][limiterIndex];
    char hex[32];
    std::snprintf (hex, sizeof hex, "0x%016llxull", (unsigned long long) print);
    EXPECT_EQ (print, expected) << s.name << " / " << l.name << (fused ? " (fused)" : " (plain)") << ": " << hex
                                << "\n" << describe (setup.result);
}

INSTANTIATE_TEST_SUITE_P (StylesAndLimiters, AutoMasterResultPin,
                          ::testing::Combine (::testing::Range (0, 5), ::testing::Range (0, 3)),
                          [] (const ::testing::TestParamInfo<std::tuple<int, int>>& info)
                          {
                              return std::string (styles[std::get<0> (info.param)].name)
                                   + limiters[std::get<1> (info.param)].name;
                          });
