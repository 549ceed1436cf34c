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
    // One rate serves both the generated song and the run's sample rate, so changing it changes
    // every pinned print.
    constexpr double rate = 44100.0;

    // 3 s: a kick with a falling pitch on every beat, a snare of noise on two
    // and four, a bass line, a detuned pad and a 2.5 kHz resonance, brought
    // to -20 LUFS.
    juce::AudioBuffer<float> song()
    {
        constexpr double pi = 3.14159265358979323846;
        // At 44.1 kHz this gives 132300 samples per channel.
        const int n = (int) (rate * 3.0);
        juce::AudioBuffer<float> b (2, n);
        // The fixed seed makes the snare noise identical on every run; any other seed would change
        // all fifteen expected prints.
        juce::Random random (4711);
        const double bassNotes[] { 55.0, 73.42, 82.41 };
        double kickPhase = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            // This is the time since the last half-second beat, so there are six beats in the
            // song.
            const double inBeat = std::fmod (t, 0.5);
            // The phase is accumulated rather than computed from t, so the pitch sweep stays
            // continuous. The pitch is 140 Hz at the beat (50 + 90) and falls towards 50 Hz; after
            // 0.1 s exp(-3) is about 0.05, giving about 54.5 Hz.
            kickPhase += 2.0 * pi * (50.0 + 90.0 * std::exp (-inBeat * 30.0)) / rate;
            const double kick = 0.9 * std::exp (-inBeat * 9.0) * std::sin (kickPhase);
            // A noise value is drawn on every sample, even when no snare sounds, so the random
            // sequence never depends on the beat.
            const double noise = 2.0 * random.nextDouble() - 1.0;
            // Only odd beats (0.5–1.0 s, 1.5–2.0 s, 2.5–3.0 s) carry the snare.
            const double snare = (int) (t / 0.5) % 2 == 1 ? 0.35 * std::exp (-inBeat * 25.0) * noise : 0.0;
            // The bass note changes each whole second: 55 Hz, then 73.42 Hz, then 82.41 Hz.
            const double bf = bassNotes[(int) t % 3];
            const double bass = 0.35 * (std::sin (2.0 * pi * bf * t) + 0.25 * std::sin (4.0 * pi * bf * t));
            const double padL = 0.05 * std::sin (2.0 * pi * 220.0 * t) + 0.04 * std::sin (2.0 * pi * 330.0 * t);
            // The right pad is detuned by 1 Hz and 1.5 Hz, and its first partial is phase-shifted,
            // so the channels differ and the song has stereo width.
            const double padR = 0.05 * std::sin (2.0 * pi * 221.0 * t + 0.7) + 0.04 * std::sin (2.0 * pi * 331.5 * t);
            const double resonance = 0.05 * std::sin (2.0 * pi * 2500.0 * t);
            const double centre = kick + snare + bass + resonance;
            b.setSample (0, i, (float) (centre + padL));
            b.setSample (1, i, (float) (centre + padR));
        }
        // The gain is 10^((-20 - measured) / 20). For example, a measured -14 LUFS gives -6 dB, a
        // factor of about 0.501.
        b.applyGain (std::pow (10.0f, (-20.0f - measureIntegratedLufs (rate, b)) / 20.0f));
        return b;
    }

    void setParam (OrvelleBeta3Processor& p, ParamId id, float value)
    {
        auto* param = p.params.param (id);
        // The plain value is mapped to the parameter's normalised 0..1 range, which
        // setValueNotifyingHost expects.
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    struct Fingerprint
    {
        // This is a 64-bit FNV-1a hash with its standard offset basis. The result depends on the
        // order in which fields are added.
        uint64_t h = 14695981039346656037ull;

        void bytes (const void* data, size_t size)
        {
            const auto* p = static_cast<const unsigned char*> (data);
            for (size_t i = 0; i < size; ++i)
            {
                // Each byte is XORed in and then multiplied by the FNV prime, so a single changed
                // bit alters the whole hash.
                h ^= p[i];
                h *= 1099511628211ull;
            }
        }

        // The float is hashed by its bit pattern, so -0 versus 0, or a one-ulp change, gives a
        // different print.
        void add (float v) { uint32_t bits; std::memcpy (&bits, &v, sizeof bits); bytes (&bits, sizeof bits); }
        void add (int v) { bytes (&v, sizeof v); }
        // The bool is widened to int, so it contributes four bytes like the other ints.
        void add (bool v) { add (v ? 1 : 0); }
        // The terminating null is hashed too, so "ab" followed by "c" differs from "a" followed by
        // "bc".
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
        // The line count goes in first, so an added empty line still changes the print.
        f.add (r.summary.size());
        for (const auto& line : r.summary)
            f.add (line);
        return f.h;
    }

    std::string describe (const AutoMasterResult& r)
    {
        std::string s;
        char text[64];
        // This list adds eqBassType and limiterOnly as floats. noSignal is not shown, although it
        // is part of the fingerprint.
        for (float v : { r.inputGainDb, r.spectralAmount, r.compGlue, r.compDetail, r.compTrim, r.drive, r.stereoWidth,
                         r.eqBass, (float) r.eqBassType, r.eqAir, r.clipGainDb, r.limGainDb, r.limiterOnly ? 1.0f : 0.0f,
                         r.finalLufs, r.finalLoudnessRangeLu, r.finalWidthPct, r.cleanMaxScore, r.targetGuardDb,
                         r.finalSpectralErrorDb })
        {
            // %a prints the exact hex float, so a failure shows every bit of each value.
            std::snprintf (text, sizeof text, " %a", (double) v);
            s += text;
        }
        s += "\n" + r.styleLabel.toStdString() + " | " + r.summary.joinIntoString (" / ").toStdString();
        return s;
    }

    struct Style { const char* name; int style; bool cleanMax; bool acoustic; };
    struct Limiter { const char* name; bool reactive; bool type3; };

    // CleanMax and Acoustic both run style 1; they differ only through the amCleanMax and
    // amAcoustic parameters.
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
        { 0xdf5b7df60d09fe55ull, 0xaefe0785c09a234dull, 0xbce5e5adba39cd68ull },
        { 0x006ac8301e73e0e7ull, 0x7b49db0a4084a8b1ull, 0x4be4a6cd282edd48ull },
        { 0xeb186e1b0c8a1cadull, 0x3962f633ef583381ull, 0x488b739a1dd1104aull },
        { 0xa12cc613554dbb6aull, 0x8c944ba5df343cceull, 0xd30010979af24415ull },
        { 0x3e3dca9ef6e8d4a0ull, 0x2c161c1355022ea1ull, 0xe8bf632f9d398745ull },
    };
    constexpr uint64_t plainPrints[5][3] {
        { 0x60d7c071e6be2f6aull, 0x094107e633c8d772ull, 0x8ef32d21eaa2697aull },
        { 0xe23d965ab7b0be7cull, 0x09d7b048cb6df812ull, 0xa4aa6b818e4a4935ull },
        { 0xcef3b1c6e1e14a8cull, 0xe8457874154f8418ull, 0xf0f38a627832f459ull },
        { 0xa4ec0e902ac70d90ull, 0xed63c077a33c65aaull, 0x8956b400bc5514e5ull },
        { 0x08354403ed8ca675ull, 0xb4cbe261db0986cfull, 0x6fb24262799e1b4dull },
    };

    // Each instance builds a fresh TempHome and processor. home is declared first, so it exists
    // before p is constructed and outlives it.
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
    // The parameters are set before AutoMasterSettingsSource is built from p.params, so the run
    // sees them.
    setParam (p, ParamId::amCleanMax, s.cleanMax ? 1.0f : 0.0f);
    setParam (p, ParamId::amAcoustic, s.acoustic ? 1.0f : 0.0f);
    setParam (p, ParamId::limReactive, l.reactive ? 1.0f : 0.0f);
    setParam (p, ParamId::limRInvisible, l.type3 ? 1.0f : 0.0f);

    const auto capture = song();
    const AutoMasterSettingsSource settings (p.params);
    // cancel stays 0, so the run never stops early.
    std::atomic<uint8_t> cancel { 0 };
    RunInputs in;
    in.params = &settings;
    in.sampleRate = rate;
    in.style = s.style;
    in.capture = &capture;
    in.cancel = &cancel;

    RunSetup setup;
    // Both stages must report searches. Any other stage ends the test before the print is taken.
    ASSERT_EQ (prepareOfflineRun (in, setup), RunStage::searches);
    ASSERT_EQ (runOfflineSearches (in, setup), RunStage::searches);

    const uint64_t print = fingerprintOf (setup.result);
    const bool fused = spectralkernels::fusesMultiplyAdd();
    // The table is chosen at run time, because fused multiply-adds change the rounding and
    // therefore the result bits.
    const uint64_t expected = (fused ? fusedPrints : plainPrints)[styleIndex][limiterIndex];
    char hex[32];
    // The print is formatted as a ready C++ literal that can be pasted into the table.
    std::snprintf (hex, sizeof hex, "0x%016llxull", (unsigned long long) print);
    EXPECT_EQ (print, expected) << s.name << " / " << l.name << (fused ? " (fused)" : " (plain)") << ": " << hex
                                << "\n" << describe (setup.result);
}

// This yields 5 × 3 = 15 cases; Range excludes its upper bound.
INSTANTIATE_TEST_SUITE_P (StylesAndLimiters, AutoMasterResultPin,
                          ::testing::Combine (::testing::Range (0, 5), ::testing::Range (0, 3)),
                          [] (const ::testing::TestParamInfo<std::tuple<int, int>>& info)
                          {
                              // Test names join the style and limiter names, for example
                              // CleanLookahead.
                              return std::string (styles[std::get<0> (info.param)].name)
                                   + limiters[std::get<1> (info.param)].name;
                          });
