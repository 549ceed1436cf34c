/*
 * Runs a fixed stereo pink-noise programme through freshly prepared processors in each setup: once
 * clean, and once for each bad input written in at one second. It then compares the last second of
 * output and the meter readings against the clean run. setups() builds the configurations,
 * programme() the signal, and play() a single run with every display feed on. play() splits the
 * buffer so the peak maxima it returns cover only the last second. The test and its instantiation
 * both index setups() by number, so setups() must return the same list in the same order on every
 * call.
 */
#include <gtest/gtest.h>

#include "ChainTestHelpers.h"
#include "PinkNoise.h"

#include <cctype>
#include <cfloat>
#include <string>
#include <limits>

using namespace chaintest;

// A plug-in or an edit upstream can hand the chain a NaN, a block of infinity
// or a huge finite sample. Nothing may spread from it: the output carries no
// more bad samples than the input did, and soon sounds as it would have
// without it; the meters stay finite and come back to the programme.

namespace
{
    constexpr double rate = 44100.0;
    constexpr int block = 512;
    // 12 s at 44.1 kHz makes 529200 samples per channel, and the last second starts at sample
    // 485100.
    constexpr int seconds = 12;
    constexpr int badAt = 44100;   // 1 s in

    struct BadInput
    {
        const char* name;
        float value;
        // The same value is written to every sample from badAt to badAt + length - 1.
        int length;   // samples from badAt, on both channels
    };

    // 3e38 and FLT_MAX sit so near the top of the float range that any gain above unity overflows
    // them to infinity.
    const BadInput badInputs[] = {
        { "one NaN", std::numeric_limits<float>::quiet_NaN(), 1 },
        { "a block of +inf", std::numeric_limits<float>::infinity(), block },
        { "one sample of 1e20", 1.0e20f, 1 },
        { "one sample of 3e38", 3.0e38f, 1 },
        { "one sample of FLT_MAX", FLT_MAX, 1 },
    };

    struct Setup
    {
        const char* name;
        bool sectionsOff;   // every section off first (the limiter too)
        // Applied after sectionsOff, so a section switched on here is the only one running.
        Controls controls;
        bool audition = false;   // the meters window's band audition held
    };

    const Controls everything {
        { ParamId::spectralAmount, 60.0f }, { ParamId::spectralHQ, 1.0f },
        { ParamId::compGlue, 60.0f }, { ParamId::compDetail, 60.0f },
        { ParamId::drive, 60.0f }, { ParamId::driveOversample, 1.0f },
        { ParamId::stereoWidth, 80.0f }, { ParamId::eqBass, 4.0f }, { ParamId::eqAir, 4.0f },
        { ParamId::clipGain, 4.0f }, { ParamId::limTruePeak, 1.0f }, { ParamId::matchGainOn, 1.0f },
        { ParamId::inputGain, 6.0f },
    };

    // Built anew on each call. The position of a setup is its test index, so appending keeps
    // existing case names while inserting renumbers them.
    std::vector<Setup> setups()
    {
        std::vector<Setup> s {
            { "defaults", false, {} },
            { "Spectral alone", true, { { ParamId::spectralOn, 1.0f }, { ParamId::spectralAmount, 80.0f } } },
            { "Spectral HQ alone", true, { { ParamId::spectralOn, 1.0f }, { ParamId::spectralAmount, 80.0f }, { ParamId::spectralHQ, 1.0f } } },
            { "Comp alone", true, { { ParamId::compOn, 1.0f }, { ParamId::compGlue, 80.0f }, { ParamId::compDetail, 80.0f } } },
            { "Analog alone", true, { { ParamId::analogOn, 1.0f }, { ParamId::drive, 70.0f } } },
            { "Analog oversampled alone", true, { { ParamId::analogOn, 1.0f }, { ParamId::drive, 70.0f }, { ParamId::driveOversample, 1.0f } } },
            { "Stereo alone", true, { { ParamId::stereoOn, 1.0f }, { ParamId::stereoWidth, 80.0f } } },
            { "EQ alone", true, { { ParamId::eqOn, 1.0f }, { ParamId::eqBass, 5.0f }, { ParamId::eqAir, 5.0f } } },
            { "Clipper alone", true, { { ParamId::clipOn, 1.0f }, { ParamId::clipGain, 6.0f } } },
            { "Limiter alone", true, { { ParamId::limOn, 1.0f } } },
            { "Limiter true peak", true, { { ParamId::limOn, 1.0f }, { ParamId::limTruePeak, 1.0f } } },
            { "Limiter Type I", true, { { ParamId::limOn, 1.0f }, { ParamId::limRInvisible, 0.0f } } },
            { "Limiter lookahead", true, { { ParamId::limOn, 1.0f }, { ParamId::limReactive, 0.0f } } },
            { "Limiter single band, dual release, vintage", true,
              { { ParamId::limOn, 1.0f }, { ParamId::limReactive, 0.0f }, { ParamId::limMbMode, 0.0f },
                { ParamId::limDualRelease, 1.0f }, { ParamId::limVintage, 1.0f } } },
            { "Limiter oversampled, LF decouple", true,
              { { ParamId::limOn, 1.0f }, { ParamId::limReactive, 0.0f }, { ParamId::limOversample, 1.0f },
                { ParamId::limLfDecouple, 1.0f } } },
            { "match gain", true, { { ParamId::matchGainOn, 1.0f } } },
            { "bypass with match gain", false, { { ParamId::bypass, 1.0f }, { ParamId::matchGainOn, 1.0f } } },
            { "everything", false, everything },
        };
        // The listening aids, on the whole chain.
        for (int mode = 1; mode <= 11; ++mode)
            s.push_back ({ "listen mode", false, { { ParamId::listenMode, (float) mode } } });
        // Default controls with the audition feed held, which play sets to 2 kHz.
        s.push_back ({ "audition", false, {}, true });
        return s;
    }

    juce::AudioBuffer<float> programme()
    {
        // About -26 dBFS RMS of pink noise, a little different on each side.
        juce::AudioBuffer<float> b (2, seconds * (int) rate);
        // Fixed seeds give the clean and the damaged run the same samples everywhere except the
        // injected ones.
        testsignals::PinkNoise left (5), right (6);
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            b.setSample (0, i, 0.6f * left.next());
            b.setSample (1, i, 0.6f * right.next());
        }
        return b;
    }

    int nonFinite (const juce::AudioBuffer<float>& b)
    {
        int count = 0;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                count += std::isfinite (b.getSample (ch, i)) ? 0 : 1;
        return count;
    }

    struct Played
    {
        juce::AudioBuffer<float> output;
        // Filled in the order of readingNames in the test.
        float readings[10] {};
        float truePeakMax = 0.0f, samplePeakMax = 0.0f;
    };

    // The programme through a fresh processor with every display feed on, the
    // maxima taken over the last second.
    Played play (const Setup& setup, const juce::AudioBuffer<float>& input)
    {
        auto p = makePrepared (rate, block);
        if (setup.sectionsOff)
            sectionsOff (*p);
        for (const auto& [id, value] : setup.controls)
            set (*p, id, value);
        auto& feeds = p->getFeeds();
        feeds.editorOpen = true;
        feeds.metersPanelVisible = true;
        feeds.meterEngineEnabled = true;
        feeds.panBandsEnabled = true;
        feeds.auditionActive = setup.audition;
        feeds.auditionFrequencyHz = 2000.0f;

        // output starts as a copy of input and is processed in place.
        Played played { input, {}, 0.0f, 0.0f };
        const int lastSecond = (seconds - 1) * (int) rate;
        // head and tail alias output's memory, the first 11 s and the last second, so running them
        // in order processes the whole buffer.
        juce::AudioBuffer<float> head (played.output.getArrayOfWritePointers(), 2, 0, lastSecond);
        juce::AudioBuffer<float> tail (played.output.getArrayOfWritePointers(), 2, lastSecond, played.output.getNumSamples() - lastSecond);
        run (*p, head, block);
        // Taking the maxima after the head discards everything held so far, so the values taken
        // after the tail cover only the last second.
        feeds.meters.samplePeakMax.take();
        feeds.meters.truePeakMax.take();
        run (*p, tail, block);
        played.samplePeakMax = feeds.meters.samplePeakMax.take();
        played.truePeakMax = feeds.meters.truePeakMax.take();

        const auto& m = feeds.meters;
        const float r[] { m.inputPeakDb[0].load(), m.inputRmsDb[0].load(), m.inputRmsDb[1].load(),
                          m.samplePeakDb[0].load(), m.rmsDb[0].load(), m.rmsDb[1].load(),
                          m.shortTermLufs.load(), m.truePeakDb.load(), m.lowBandLevelDb.load(), m.correlation.load() };
        std::copy (std::begin (r), std::end (r), played.readings);
        return played;
    }
}

// One case a setup, so that they run side by side.
class BadSamples : public ::testing::TestWithParam<int> {};

TEST_P (BadSamples, NothingSpreadsAndEverySectionComesBackToTheCleanOutput)
{
    const auto clean = programme();
    const auto all = setups();
    const char* readingNames[] { "input peak", "input RMS L", "input RMS R", "peak", "RMS L", "RMS R",
                                 "short-term", "true peak", "low band", "correlation" };

    const auto s = (size_t) GetParam();
    ASSERT_LT (s, all.size());
    const auto& setup = all[s];
    const auto reference = play (setup, clean);
    const int from = (seconds - 1) * (int) rate, to = seconds * (int) rate;
    // RMS of the clean output over the last second, the level against which the difference is
    // judged.
    const double cleanLevel = rms (reference.output, 0, from, to);

    for (const auto& bad : badInputs)
    {
        SCOPED_TRACE (juce::String (setup.name) + " (" + juce::String ((int) s) + "), " + bad.name);
        auto input = clean;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < bad.length; ++i)
                input.setSample (ch, badAt + i, bad.value);

        const auto played = play (setup, input);
        // The count of non-finite input samples bounds the output. One NaN allows 2 (one per
        // channel) and the +inf block allows 1024, while the finite huge values allow none.
        EXPECT_LE (nonFinite (played.output), nonFinite (input));

        // Eleven seconds later the output is the clean one.
        for (int ch = 0; ch < 2; ++ch)
        {
            double difference = 0.0;
            for (int i = from; i < to; ++i)
            {
                const double d = (double) played.output.getSample (ch, i) - reference.output.getSample (ch, i);
                difference += d * d;
            }
            // RMS of the per-sample difference over the last second. It must lie 40 dB under the
            // clean level: a reference at -20 dB allows at most -60 dB.
            difference = std::sqrt (difference / (to - from));
            EXPECT_LE (db (difference), db (cleanLevel) - 40.0) << "channel " << ch;
        }

        // The meters are finite and back on the programme. (The input
        // meters show a huge sample as loud as it is: from +400 dB and
        // more their averages take up to a minute to fall back.)
        const bool huge = std::isfinite (bad.value);
        for (int r = 0; r < 10; ++r)
        {
            EXPECT_TRUE (std::isfinite (played.readings[r])) << readingNames[r];
            // For the finite huge values, the input RMS readings (indices 1 and 2) are only
            // required to be finite.
            if (! (huge && (r == 1 || r == 2)))
                EXPECT_NEAR (played.readings[r], reference.readings[r], r == 9 ? 0.05 : 1.0) << readingNames[r];
        }
        // The last-second sample-peak and true-peak maxima must lie within 1 dB of the clean run.
        EXPECT_NEAR (db (played.samplePeakMax), db (reference.samplePeakMax), 1.0);
        EXPECT_NEAR (db (played.truePeakMax), db (reference.truePeakMax), 1.0);
    }
}

// The range covers every index of setups(). The name keeps only the letters and digits of the
// setup name and appends the index, so the eleven "listen mode" setups get distinct names: the
// first is listenmode18 and the last listenmode28.
INSTANTIATE_TEST_SUITE_P (EverySetup, BadSamples, ::testing::Range (0, (int) setups().size()),
                          [] (const ::testing::TestParamInfo<int>& info)
                          {
                              std::string name;
                              for (const char c : std::string (setups()[(size_t) info.param].name))
                                  if (std::isalnum ((unsigned char) c))
                                      name += c;
                              return name + std::to_string (info.param);
                          });
