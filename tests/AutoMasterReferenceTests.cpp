// Reference tracks as targets: lengths, rates, channel counts and files that
// are not what they claim to be.

#include "OrvelleBeta3Processor.h"
#include "TempHome.h"
#include "TestSignals.h"
#include "automaster/LoudnessMeasures.h"
#include "automaster/ReferenceTrack.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace automaster;

namespace
{
    // A 1 kHz sine at -20 dBFS peak (channel 1 and up: at half that level).
    juce::AudioBuffer<float> toneBuffer (int numChannels, double rate, double seconds)
    {
        const int n = (int) std::lround (rate * seconds);
        juce::AudioBuffer<float> b (numChannels, n);
        for (int i = 0; i < n; ++i)
        {
            const float v = 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate);
            for (int ch = 0; ch < numChannels; ++ch)
                b.setSample (ch, i, ch == 0 ? v : 0.5f * v);
        }
        return b;
    }

    juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 16)
    {
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (out.get(), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer != nullptr)
        {
            out.release();
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        return file;
    }

    class ReferenceImportTest : public ::testing::Test
    {
    protected:
        TempHome home;
        juce::File dir { home.path().getChildFile ("refs") };
        void SetUp() override { dir.createDirectory(); }
    };
}

TEST_F (ReferenceImportTest, LengthRules)
{
    const double rate = 8000.0;
    struct Case { double seconds; bool accepted; };
    for (auto c : { Case { 14.9, false }, Case { 15.0, true }, Case { 40.0, true } })
    {
        const auto f = writeWav (dir.getChildFile ("len.wav"), toneBuffer (2, rate, c.seconds), rate);
        const auto r = importReferenceTrack (f, rate);
        EXPECT_EQ (r.target.has_value(), c.accepted) << c.seconds;
        EXPECT_EQ (r.error, c.accepted ? "" : "Reference must be at least 15 seconds long.") << c.seconds;
    }

    // Only the first 30 s count: what follows is far louder and changes nothing.
    auto b = toneBuffer (2, rate, 45.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = (int) (30 * rate); i < b.getNumSamples(); ++i)
            b.setSample (ch, i, (i % 2) ? 0.9f : -0.9f);
    const auto longFile = importReferenceTrack (writeWav (dir.getChildFile ("long.wav"), b, rate), rate);
    const auto first30 = importReferenceTrack (writeWav (dir.getChildFile ("first.wav"), toneBuffer (2, rate, 30.0), rate), rate);
    ASSERT_TRUE (longFile.target && first30.target);
    EXPECT_EQ (longFile.target->lufs, first30.target->lufs);
    EXPECT_EQ (longFile.target->crestDb, first30.target->crestDb);
}

TEST_F (ReferenceImportTest, MeasuresTheWayCapturesAreMeasured)
{
    const double rate = 8000.0;
    const auto audio = toneBuffer (2, rate, 16.0);
    const auto r = importReferenceTrack (writeWav (dir.getChildFile ("m.wav"), audio, rate, 24), rate);
    ASSERT_TRUE (r.target);
    EXPECT_TRUE (r.target->hasTarget);
    EXPECT_NEAR (r.target->lufs, measureIntegratedLufs (rate, audio), 0.01f);
    // Peak 0.1; the mean square over both channels of 0.1 and 0.05 sines.
    const float crest = 20.0f * std::log10 (0.1f / std::sqrt ((0.005f + 0.00125f) / 2.0f));
    EXPECT_NEAR (r.target->crestDb, crest, 0.02f);
    // Side (0.1 - 0.05) / 2 against mid (0.1 + 0.05) / 2: 1 / (1 + 9) of the energy.
    EXPECT_NEAR (r.target->widthPct, 10.0f, 0.05f);
    EXPECT_EQ (r.target->spectrum31[17], 0.0f);

    // Mono: one channel, width 0. Six channels: the first two only.
    const auto mono = importReferenceTrack (writeWav (dir.getChildFile ("mono.wav"), toneBuffer (1, rate, 16.0), rate), rate);
    ASSERT_TRUE (mono.target);
    EXPECT_EQ (mono.target->widthPct, 0.0f);
    EXPECT_NEAR (mono.target->lufs, measureIntegratedLufs (rate, toneBuffer (1, rate, 16.0)), 0.01f);

    auto six = toneBuffer (6, rate, 16.0);
    for (int ch = 2; ch < 6; ++ch)
        six.applyGain (ch, 0, six.getNumSamples(), 9.0f);
    const auto multi = importReferenceTrack (writeWav (dir.getChildFile ("six.wav"), six, rate), rate);
    ASSERT_TRUE (multi.target);
    EXPECT_NEAR (multi.target->lufs, r.target->lufs, 0.01f);
    EXPECT_NEAR (multi.target->crestDb, r.target->crestDb, 0.02f);

    // Digital silence.
    juce::AudioBuffer<float> silence (2, (int) (20 * rate));
    silence.clear();
    const auto quiet = importReferenceTrack (writeWav (dir.getChildFile ("silence.wav"), silence, rate), rate);
    ASSERT_TRUE (quiet.target);
    EXPECT_EQ (quiet.target->lufs, -100.0f);
    EXPECT_EQ (quiet.target->crestDb, 0.0f);
    EXPECT_EQ (quiet.target->widthPct, 0.0f);
}

TEST_F (ReferenceImportTest, OtherRatesAreResampledToTheProcessors)
{
    // The linear resampler: first output 0, then the input one sample late.
    juce::AudioBuffer<float> ramp (1, 8);
    for (int i = 0; i < 8; ++i)
        ramp.setSample (0, i, (float) (i + 1));
    const auto same = resampleLinear (ramp, 1.0, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (same.getSample (0, i), (float) i);
    const auto up = resampleLinear (ramp, 0.5, 16);
    EXPECT_EQ (up.getSample (0, 2), 1.0f);
    EXPECT_EQ (up.getSample (0, 3), 1.5f);
    EXPECT_EQ (up.getSample (0, 4), 2.0f);

    // A 44.1 kHz file at a 48 kHz processor measures what the tone is.
    const auto tone = toneBuffer (2, 44100.0, 15.5);
    const auto r = importReferenceTrack (writeWav (dir.getChildFile ("cd.wav"), tone, 44100.0), 48000.0);
    ASSERT_TRUE (r.target);
    EXPECT_NEAR (r.target->lufs, measureIntegratedLufs (44100.0, tone), 0.05f);
    EXPECT_NEAR (r.target->crestDb, 20.0f * std::log10 (0.1f / std::sqrt ((0.005f + 0.00125f) / 2.0f)), 0.05f);
    EXPECT_LT (r.target->spectrum31[23], -30.0f);   // nothing near 4 kHz

    // 0.4 Hz off is the same rate: no resampling, the same figures.
    const auto f = writeWav (dir.getChildFile ("near.wav"), toneBuffer (2, 8000.0, 15.0), 8000.0);
    const auto exact = importReferenceTrack (f, 8000.0);
    const auto near = importReferenceTrack (f, 8000.4);
    ASSERT_TRUE (exact.target && near.target);
    EXPECT_EQ (exact.target->crestDb, near.target->crestDb);
    EXPECT_EQ (exact.target->widthPct, near.target->widthPct);
}

TEST_F (ReferenceImportTest, FilesThatAreNotAudio)
{
    const auto good = writeWav (dir.getChildFile ("good.wav"), toneBuffer (2, 8000.0, 16.0), 8000.0);

    const auto text = dir.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("these are not samples\n"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));
    const auto chunkAt = [&bytes] (const char* id)
    {
        const auto* data = static_cast<const char*> (bytes.getData());
        for (size_t i = 12; i + 4 <= bytes.getSize(); ++i)
            if (std::memcmp (data + i, id, 4) == 0)
                return i;
        return (size_t) 0;
    };
    const auto fmtAt = chunkAt ("fmt "), dataAt = chunkAt ("data");
    ASSERT_GT (fmtAt, 0u);
    ASSERT_GT (dataAt, 0u);

    // Cut off after a second of its data: the header promises 16 s.
    const auto truncated = dir.getChildFile ("cut.wav");
    ASSERT_TRUE (truncated.replaceWithData (bytes.getData(), dataAt + 8 + 8000 * 4));

    // A header that claims an absurd rate: refused before anything is allocated.
    juce::MemoryBlock absurd (bytes);
    const juce::uint32 hugeRate = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 2000000000u);
    absurd.copyFrom (&hugeRate, (int) fmtAt + 12, 4);
    const auto absurdFile = dir.getChildFile ("rate.wav");
    ASSERT_TRUE (absurdFile.replaceWithData (absurd.getData(), absurd.getSize()));

    struct Case { const char* what; juce::File file; const char* error; };
    const Case cases[] = {
        { "empty path", juce::File(), "File does not exist." },
        { "missing", dir.getChildFile ("missing.wav"), "File does not exist." },
        { "folder", dir, "File does not exist." },
        { "folder named .wav", dir.getChildFile ("x.wav").createDirectory() ? dir.getChildFile ("x.wav") : juce::File(), "File does not exist." },
        { "text named .wav", text, "Unsupported file format." },
        { "unknown extension", good.copyFileTo (dir.getChildFile ("good.xyz")) ? dir.getChildFile ("good.xyz") : juce::File(), "Unsupported file format." },
        { "truncated", truncated, "Invalid audio file." },
        { "absurd rate", absurdFile, "Invalid audio file." },
    };

    for (const auto& c : cases)
    {
        const auto r = importReferenceTrack (c.file, 8000.0);
        EXPECT_FALSE (r.target.has_value()) << c.what;
        EXPECT_EQ (r.error, c.error) << c.what;
    }
}

TEST_F (ReferenceImportTest, TheProcessorTakesTheTargetButNotItsName)
{
    OrvelleBeta3Processor p;
    p.prepareToPlay (8000.0, 512);
    p.parameters.state.setProperty ("amTargetName", "Earlier", nullptr);

    const auto f = writeWav (dir.getChildFile ("My Song.wav"), toneBuffer (2, 8000.0, 16.0), 8000.0);
    juce::String error ("untouched");
    ASSERT_TRUE (p.loadReferenceTrack (f, error));
    EXPECT_EQ (error, "untouched");
    EXPECT_TRUE (p.getAutoMaster().getTarget().hasTarget);
    EXPECT_EQ (p.getAutoMaster().getTargetName(), "My Song");
    EXPECT_EQ (p.parameters.state["amTargetName"].toString(), "Earlier");

    // A failure changes nothing.
    const auto before = p.getAutoMaster().getTarget();
    const auto text = dir.getChildFile ("bad.wav");
    ASSERT_TRUE (text.replaceWithText ("nope"));
    EXPECT_FALSE (p.loadReferenceTrack (text, error));
    EXPECT_EQ (error, "Unsupported file format.");
    EXPECT_EQ (p.getAutoMaster().getTargetName(), "My Song");
    EXPECT_EQ (p.getAutoMaster().getTarget().lufs, before.lufs);

    // Then saved under its name.
    juce::String name ("My Song");
    ASSERT_TRUE (p.saveCurrentTarget (name));
    EXPECT_EQ (p.parameters.state["amTargetName"].toString(), "My Song");
}
