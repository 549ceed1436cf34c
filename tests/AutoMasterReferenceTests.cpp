// Reference tracks as targets: lengths, rates, channel counts and files that
// are not what they claim to be.

#include "OrvelleBeta3Processor.h"
#include "TempHome.h"
#include "TestSignals.h"
#include "Watchdog.h"
#include "automaster/LoudnessMeasures.h"
#include "automaster/ReferenceTrack.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace automaster;

namespace
{
    // A 1 kHz sine at -20 dBFS peak (channel 1 and up: at half that level).
    juce::AudioBuffer<float> toneBuffer (int numChannels, double rate, double seconds)
    {
        // Rounding instead of truncating makes whole durations exact: 15.0 s at 8000 Hz is exactly
        // 120000 samples, and 14.9 s is 119200.
        const int n = (int) std::lround (rate * seconds);
        juce::AudioBuffer<float> b (numChannels, n);
        for (int i = 0; i < n; ++i)
        {
            // The phase comes from the sample index in double precision, so a 45 s buffer keeps
            // the same tone from start to end. Only channel 0 has the 0.1 peak; every other
            // channel carries 0.05.
            const float v = 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate);
            for (int ch = 0; ch < numChannels; ++ch)
                b.setSample (ch, i, ch == 0 ? v : 0.5f * v);
        }
        return b;
    }

    // Helper that writes the buffer as a WAV file at the given bit depth and returns the same
    // path.
    juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 16)
    {
        // JUCE's file output stream opens an existing file at its end. Deleting first stops a
        // reused name such as len.wav from gaining a second WAV after the first one.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // The stream stays owned here until createWriterFor succeeds. On failure the unique_ptr
        // still deletes it.
        std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (out.get(), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
        // EXPECT rather than ASSERT, because the helper returns a value. A failure is recorded and
        // the caller gets an empty or missing file.
        EXPECT_NE (writer, nullptr);
        if (writer != nullptr)
        {
            // The writer now owns the stream and deletes it. Releasing here avoids a double
            // delete. The writer's destruction at the end of this block completes the header
            // before any caller reads the file.
            out.release();
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        return file;
    }

    // Each test gets a refs directory under a TempHome path. SetUp creates it before any file is
    // written there.
    class ReferenceImportTest : public ::testing::Test
    {
    protected:
        TempHome home;
        juce::File dir { home.path().getChildFile ("refs") };
        void SetUp() override { dir.createDirectory(); }
    };
}

// Import length rules: a minimum length, and measurement limited to the start of long files.
TEST_F (ReferenceImportTest, LengthRules)
{
    const double rate = 8000.0;
    struct Case { double seconds; bool accepted; };
    // At 8000 Hz, 14.9 s is 119200 samples and is refused. Exactly 120000 samples is accepted, so
    // the 15 s limit includes its own bound.
    for (auto c : { Case { 14.9, false }, Case { 15.0, true }, Case { 40.0, true } })
    {
        const auto f = writeWav (dir.getChildFile ("len.wav"), toneBuffer (2, rate, c.seconds), rate);
        const auto r = importReferenceTrack (f, rate);
        EXPECT_EQ (r.target.has_value(), c.accepted) << c.seconds;
        // On success the error string stays empty. On refusal it carries the length message.
        EXPECT_EQ (r.error, c.accepted ? "" : "Reference must be at least 15 seconds long.") << c.seconds;
    }

    // Only the first 30 s count: what follows is far louder and changes nothing.
    auto b = toneBuffer (2, rate, 45.0);
    // From sample 240000 (30 s at 8000 Hz) the audio becomes a ±0.9 square wave at the Nyquist
    // rate. Exact equality of LUFS and crest with a plain 30 s file shows that nothing after 30 s
    // is read.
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
    // The file is written at 24 bits, while the expectations below are computed from the float
    // buffer. The tolerances absorb the quantisation.
    const auto r = importReferenceTrack (writeWav (dir.getChildFile ("m.wav"), audio, rate, 24), rate);
    ASSERT_TRUE (r.target);
    EXPECT_TRUE (r.target->hasTarget);
    // The import must agree with measureIntegratedLufs run on the same samples in memory.
    EXPECT_NEAR (r.target->lufs, measureIntegratedLufs (rate, audio), 0.01f);
    // Peak 0.1; the mean square over both channels of 0.1 and 0.05 sines.
    const float crest = 20.0f * std::log10 (0.1f / std::sqrt ((0.005f + 0.00125f) / 2.0f));
    EXPECT_NEAR (r.target->crestDb, crest, 0.02f);
    // Side (0.1 - 0.05) / 2 against mid (0.1 + 0.05) / 2: 1 / (1 + 9) of the energy.
    EXPECT_NEAR (r.target->widthPct, 10.0f, 0.05f);
    EXPECT_EQ (r.target->spectrum31[17], 0.0f);

    // Mono: one channel, width 0. Six channels: the first two only.
    const auto mono = importReferenceTrack (writeWav (dir.getChildFile ("mono.wav"), toneBuffer (1, rate, 16.0), rate), rate);
    // A mono file is accepted. With no second channel there is no side signal, so the width is
    // exactly 0.
    ASSERT_TRUE (mono.target);
    EXPECT_EQ (mono.target->widthPct, 0.0f);
    EXPECT_NEAR (mono.target->lufs, measureIntegratedLufs (rate, toneBuffer (1, rate, 16.0)), 0.01f);

    // Channels 2 to 5 are raised ninefold to a 0.45 peak. If they took part, LUFS and crest would
    // move, yet both must match the stereo 24-bit import r.
    auto six = toneBuffer (6, rate, 16.0);
    for (int ch = 2; ch < 6; ++ch)
        six.applyGain (ch, 0, six.getNumSamples(), 9.0f);
    const auto multi = importReferenceTrack (writeWav (dir.getChildFile ("six.wav"), six, rate), rate);
    ASSERT_TRUE (multi.target);
    EXPECT_NEAR (multi.target->lufs, r.target->lufs, 0.01f);
    EXPECT_NEAR (multi.target->crestDb, r.target->crestDb, 0.02f);

    // Digital silence.
    juce::AudioBuffer<float> silence (2, (int) (20 * rate));
    // Twenty seconds of zeros still produce a target. Each measure falls to a fixed floor instead
    // of failing.
    silence.clear();
    const auto quiet = importReferenceTrack (writeWav (dir.getChildFile ("silence.wav"), silence, rate), rate);
    ASSERT_TRUE (quiet.target);
    EXPECT_EQ (quiet.target->lufs, -100.0f);
    EXPECT_EQ (quiet.target->crestDb, 0.0f);
    EXPECT_EQ (quiet.target->widthPct, 0.0f);
}

// Tests linear resampling and how the import handles rates that differ from the processor's.
TEST_F (ReferenceImportTest, OtherRatesAreResampledToTheProcessors)
{
    // The linear resampler: first output 0, then the input one sample late.
    juce::AudioBuffer<float> ramp (1, 8);
    for (int i = 0; i < 8; ++i)
        ramp.setSample (0, i, (float) (i + 1));
    // With ratio 1.0, the ramp 1..8 comes back as 0..7: output i is input i−1, and the first
    // output is 0.
    const auto same = resampleLinear (ramp, 1.0, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (same.getSample (0, i), (float) i);
    // With ratio 0.5, output k reads the input at position k·0.5 − 1. So k=2 gives input 0 (value
    // 1), k=3 is halfway (1.5), and k=4 gives input 1 (value 2).
    const auto up = resampleLinear (ramp, 0.5, 16);
    EXPECT_EQ (up.getSample (0, 2), 1.0f);
    EXPECT_EQ (up.getSample (0, 3), 1.5f);
    EXPECT_EQ (up.getSample (0, 4), 2.0f);

    // A 44.1 kHz file at a 48 kHz processor measures what the tone is.
    const auto tone = toneBuffer (2, 44100.0, 15.5);
    const auto r = importReferenceTrack (writeWav (dir.getChildFile ("cd.wav"), tone, 44100.0), 48000.0);
    ASSERT_TRUE (r.target);
    // The reference LUFS is measured at the file's own 44.1 kHz. The converted audio must land
    // within 0.05 of it.
    EXPECT_NEAR (r.target->lufs, measureIntegratedLufs (44100.0, tone), 0.05f);
    EXPECT_NEAR (r.target->crestDb, 20.0f * std::log10 (0.1f / std::sqrt ((0.005f + 0.00125f) / 2.0f)), 0.05f);
    EXPECT_LT (r.target->spectrum31[23], -30.0f);   // nothing near 4 kHz

    // 0.4 Hz off is the same rate: no resampling, the same figures.
    const auto f = writeWav (dir.getChildFile ("near.wav"), toneBuffer (2, 8000.0, 15.0), 8000.0);
    // A single file is imported at two processor rates. Only crest and width are compared, and
    // they must be bitwise equal.
    const auto exact = importReferenceTrack (f, 8000.0);
    const auto near = importReferenceTrack (f, 8000.4);
    ASSERT_TRUE (exact.target && near.target);
    EXPECT_EQ (exact.target->crestDb, near.target->crestDb);
    EXPECT_EQ (exact.target->widthPct, near.target->widthPct);
}

// Tests paths and files that cannot be read as a valid reference, each mapped to its error
// message.
TEST_F (ReferenceImportTest, FilesThatAreNotAudio)
{
    // 16 s of stereo 16-bit audio at 8 kHz: 512000 bytes of sample data after the header.
    const auto good = writeWav (dir.getChildFile ("good.wav"), toneBuffer (2, 8000.0, 16.0), 8000.0);

    const auto text = dir.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("these are not samples\n"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));
    // Scans the file's bytes from offset 12, just past "RIFF", the size and "WAVE", for a
    // four-character chunk id. No match can occur at offset 0, so 0 means not found.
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
    // The kept length is the data chunk's 8-byte header plus 8000 frames of 4 bytes (2 channels ×
    // 16 bits), which is one second. The header still declares the full size.
    ASSERT_TRUE (truncated.replaceWithData (bytes.getData(), dataAt + 8 + 8000 * 4));

    // A header that claims an absurd rate: refused before anything is allocated.
    juce::MemoryBlock absurd (bytes);
    // WAV fields are little-endian, so the value is swapped only on big-endian hosts. In the fmt
    // chunk the sample rate sits 12 bytes after the chunk id: id 4, size 4, format 2, channels 2.
    const juce::uint32 hugeRate = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 2000000000u);
    absurd.copyFrom (&hugeRate, (int) fmtAt + 12, 4);
    const auto absurdFile = dir.getChildFile ("rate.wav");
    ASSERT_TRUE (absurdFile.replaceWithData (absurd.getData(), absurd.getSize()));

    struct Case { const char* what; juce::File file; const char* error; };
    // If creating x.wav or copying to good.xyz fails, the case receives an empty File. For x.wav
    // the expected message does not change. For the .xyz case a failed copy would show up as a
    // mismatched error. good.xyz holds a valid WAV, so its refusal depends on the extension alone.
    const Case cases[] = {
        { "empty path", juce::File(), "File does not exist." },
        { "missing", dir.getChildFile ("missing.wav"), "File does not exist." },
        { "folder", dir, "File does not exist." },
        { "folder named .wav", dir.getChildFile ("x.wav").createDirectory() ? dir.getChildFile ("x.wav") : juce::File(), "File does not exist." },
        { "text named .wav", text, "Unsupported file format." },
        { "unknown extension", good.copyFileTo (dir.getChildFile ("good.xyz")) ? dir.getChildFile ("good.xyz") : juce::File(), "Unsupported file format." },
        // What is left of it is what is measured: a second.
        { "truncated", truncated, "Reference must be at least 15 seconds long." },
        { "absurd rate", absurdFile, "Invalid audio file." },
    };

    for (const auto& c : cases)
    {
        // Every case is imported at 8000 Hz, the good file's own rate.
        const auto r = importReferenceTrack (c.file, 8000.0);
        EXPECT_FALSE (r.target.has_value()) << c.what;
        EXPECT_EQ (r.error, c.error) << c.what;
    }
}

// Tests that loading into the processor sets its target and name but leaves the saved parameter
// state alone.
TEST_F (ReferenceImportTest, TheProcessorTakesTheTargetButNotItsName)
{
    OrvelleBeta3Processor p;
    p.prepareToPlay (8000.0, 512);
    // A name is stored in the state first, so the test can show that a successful load leaves it
    // unchanged.
    p.parameters.state.setProperty ("amTargetName", "Earlier", nullptr);

    const auto f = writeWav (dir.getChildFile ("My Song.wav"), toneBuffer (2, 8000.0, 16.0), 8000.0);
    // The sentinel shows that a successful load does not write to the error string.
    juce::String error ("untouched");
    ASSERT_TRUE (p.loadReferenceTrack (f, error));
    EXPECT_EQ (error, "untouched");
    EXPECT_TRUE (p.getAutoMaster().getTarget().hasTarget);
    // The target's name is the file name without its extension.
    EXPECT_EQ (p.getAutoMaster().getTargetName(), "My Song");
    EXPECT_EQ (p.parameters.state["amTargetName"].toString(), "Earlier");

    // A failure changes nothing.
    const auto before = p.getAutoMaster().getTarget();
    const auto text = dir.getChildFile ("bad.wav");
    ASSERT_TRUE (text.replaceWithText ("nope"));
    // A failed load overwrites the error with the import's message. Name and LUFS keep the
    // previous target's values.
    EXPECT_FALSE (p.loadReferenceTrack (text, error));
    EXPECT_EQ (error, "Unsupported file format.");
    EXPECT_EQ (p.getAutoMaster().getTargetName(), "My Song");
    EXPECT_EQ (p.getAutoMaster().getTarget().lufs, before.lufs);

    // Then saved under its name.
    juce::String name ("My Song");
    // Only saving writes the name into the parameter state.
    ASSERT_TRUE (p.saveCurrentTarget (name));
    EXPECT_EQ (p.parameters.state["amTargetName"].toString(), "My Song");
}

namespace
{
    // Hand-made headers: only what a hostile file needs.
    struct ByteWriter
    {
        // MemoryOutputStream writes shorts and ints little-endian unless the BigEndian variant is
        // used. The casts to short and int keep the bit pattern, so a channel count of 32769 is
        // written as its unsigned 16-bit value.
        juce::MemoryOutputStream out;
        ByteWriter& text (const char* t)        { out.write (t, std::strlen (t)); return *this; }
        ByteWriter& le16 (juce::uint16 v)       { out.writeShort ((short) v); return *this; }
        ByteWriter& le32 (juce::uint32 v)       { out.writeInt ((int) v); return *this; }
        ByteWriter& be16 (juce::uint16 v)       { out.writeShortBigEndian ((short) v); return *this; }
        ByteWriter& be32 (juce::uint32 v)       { out.writeIntBigEndian ((int) v); return *this; }
        ByteWriter& zeros (size_t n)            { out.writeRepeatedByte (0, n); return *this; }
        ByteWriter& raw (const void* d, size_t n) { out.write (d, n); return *this; }

        juce::File saveAs (const juce::File& f)
        {
            EXPECT_TRUE (f.replaceWithData (out.getData(), out.getDataSize()));
            return f;
        }
    };

    // A WAV header of any claims, followed by dataBytes zero bytes.
    juce::File hostileWav (const juce::File& f, juce::uint16 format, juce::uint16 channels, juce::uint32 rate,
                           juce::uint16 bits, juce::uint32 dataBytes)
    {
        // Block align is the size of one frame in bytes, for example 3000 channels × 2 bytes =
        // 6000. For 32769 float channels it is 131076, and the 16-bit field below wraps that to 4.
        const juce::uint32 align = (juce::uint32) channels * bits / 8;
        ByteWriter w;
        // The RIFF size of 36 + dataBytes counts "WAVE" (4), the fmt chunk with its header (8 +
        // 16) and the data chunk header (8). The fmt body is always the plain 16-byte form, even
        // for format 3.
        w.text ("RIFF").le32 (36 + dataBytes).text ("WAVE")
         .text ("fmt ").le32 (16).le16 (format).le16 (channels).le32 (rate).le32 (rate * align).le16 ((juce::uint16) align).le16 (bits)
         .text ("data").le32 (dataBytes).zeros (dataBytes);
        return w.saveAs (f);
    }

    // An AIFF header: COMM with the given claims (48 kHz), then an SSND chunk of
    // soundBytes zero bytes when soundBytes is not negative.
    juce::File hostileAiff (const juce::File& f, juce::uint16 channels, juce::uint32 frames, juce::uint16 bits, int soundBytes)
    {
        const unsigned char rate48k[10] = { 0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0 };
        // The SSND chunk takes 8 bytes of header, 8 bytes of offset and block size, then the sound
        // bytes. It takes nothing when soundBytes is negative and no SSND chunk is written.
        const juce::uint32 ssnd = soundBytes < 0 ? 0 : (juce::uint32) (16 + soundBytes);
        ByteWriter w;
        // The FORM size counts "AIFF" (4) and the COMM chunk with its header (8 + 18). Without
        // SSND the whole file is 12 + 26 = 38 bytes.
        w.text ("FORM").be32 (4 + 26 + ssnd).text ("AIFF")
         .text ("COMM").be32 (18).be16 (channels).be32 (frames).be16 (bits).raw (rate48k, 10);
        if (soundBytes >= 0)
            w.text ("SSND").be32 ((juce::uint32) soundBytes + 8).zeros (8).zeros ((size_t) soundBytes);
        return w.saveAs (f);
    }

    // All fields must match exactly. memcmp compares the spectrum bit for bit, so 0.0 and -0.0
    // differ, and a NaN band matches only an identical NaN.
    bool sameTarget (const AutoMasterTarget& a, const AutoMasterTarget& b)
    {
        return a.hasTarget == b.hasTarget && a.lufs == b.lufs && a.crestDb == b.crestDb && a.widthPct == b.widthPct
            && std::memcmp (a.spectrum31, b.spectrum31, sizeof (a.spectrum31)) == 0;
    }

    // Music-like programme: noise falling off above a few kHz under a tone,
    // negative samples and all.
    juce::AudioBuffer<float> programme (double rate, double seconds)
    {
        const int n = (int) std::lround (rate * seconds);
        auto b = testsignals::stereoNoise (n, 0.5f, 7);
        // One-pole low-pass coefficient. At 44.1 kHz, a = exp(−2π·3000/44100) ≈ 0.652.
        const float a = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 3000.0 / rate);
        for (int ch = 0; ch < 2; ++ch)
        {
            float* x = b.getWritePointer (ch);
            // The filter state restarts at 0 for each channel, so the right channel is not fed the
            // left channel's tail.
            float y = 0.0f;
            for (int i = 0; i < n; ++i)
                x[i] = y = (1.0f - a) * x[i] + a * y;
        }
        // The 440 Hz tone goes fully into the left channel but at 0.6 into the right, so left and
        // right differ and the width is not zero.
        const auto tone = testsignals::sine (2, n, rate, 440.0, 0.2f);
        for (int ch = 0; ch < 2; ++ch)
            b.addFrom (ch, 0, tone, ch, 0, n, ch == 0 ? 1.0f : 0.6f);
        return b;
    }

    juce::File writeWithJuce (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                              double rate, int bits, int quality)
    {
        // Same reasons as in writeWav: delete first so nothing is appended, and release the stream
        // only once a writer owns it.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (out.get(), rate, (unsigned) audio.getNumChannels(), bits, {}, quality));
        EXPECT_NE (writer, nullptr) << format.getFormatName();
        if (writer != nullptr)
        {
            out.release();
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        return file;
    }

    // MP3 through the LAME encoder behind libsndfile (JUCE writes no MP3 here).
    juce::File writeMp3 (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
    {
        // Zeroed SF_INFO, with rate, channels and MPEG Layer III format filled in for writing.
        SF_INFO info {};
        info.samplerate = (int) rate;
        info.channels = audio.getNumChannels();
        info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        SNDFILE* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        // With a null handle, sf_strerror reports why the last sf_open failed.
        EXPECT_NE (f, nullptr) << sf_strerror (nullptr);
        if (f == nullptr)
            return file;
        double quality = 0.0;   // the highest bit rate
        sf_command (f, SFC_SET_COMPRESSION_LEVEL, &quality, sizeof (quality));
        // sf_writef_float takes frames with channels interleaved, so samples are laid out frame by
        // frame.
        std::vector<float> interleaved ((size_t) audio.getNumSamples() * (size_t) info.channels);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int ch = 0; ch < info.channels; ++ch)
                interleaved[(size_t) i * (size_t) info.channels + (size_t) ch] = audio.getSample (ch, i);
        // sf_writef_float counts frames, not samples, so it must return the buffer's length per
        // channel.
        EXPECT_EQ (sf_writef_float (f, interleaved.data(), audio.getNumSamples()), audio.getNumSamples());
        // Closing the handle completes the encoded file before it is imported.
        sf_close (f);
        return file;
    }
}

// Headers that lie, formats that break the framework's own readers, samples
// that are not numbers or far beyond full scale: each is refused with the
// import's error, quickly, and leaves the processor's target as it was.
TEST_F (ReferenceImportTest, HostileFilesAreRefusedQuicklyAndChangeNothing)
{
    const double rate = 8000.0;
    // A 16 s tone with one chosen value placed at sample 4000 of the left channel.
    auto withSample = [&] (float value)
    {
        auto b = toneBuffer (2, rate, 16.0);
        b.setSample (0, 4000, value);
        return b;
    };
    auto tooLoud = toneBuffer (2, rate, 16.0);
    tooLoud.applyGain (1000.0f);   // a +40 dBFS tone: louder than any target may be

    struct Case { const char* what; juce::File file; const char* error; };
    // Most cases fail with "Invalid audio file.". The empty AIFF and the one-second WAV named .mp3
    // are read but fail on length. Random bytes named .ogg count as an unsupported format, while
    // random bytes behind a "fLaC" marker count as invalid. The nine-channel WAV holds 1800 bytes,
    // which is 100 frames of 18 bytes.
    const Case cases[] = {
        { "float WAV claiming 32769 channels, 44 bytes",
          hostileWav (dir.getChildFile ("wide.wav"), 3, 32769, 48000, 32, 0), "Invalid audio file." },
        { "WAV with 3000 channels (6000-byte frames)",
          hostileWav (dir.getChildFile ("frame.wav"), 1, 3000, 48000, 16, 12000), "Invalid audio file." },
        { "WAV with 9 channels", hostileWav (dir.getChildFile ("nine.wav"), 1, 9, 8000, 16, 18 * 100), "Invalid audio file." },
        { "WAV without channels", hostileWav (dir.getChildFile ("none.wav"), 1, 0, 8000, 16, 400), "Invalid audio file." },
        { "WAV with 0 bits per sample", hostileWav (dir.getChildFile ("bits.wav"), 1, 2, 8000, 0, 400), "Invalid audio file." },
        { "AIFF with 0 bits per sample, 38 bytes", hostileAiff (dir.getChildFile ("bits.aif"), 2, 1000000, 0, -1), "Invalid audio file." },
        { "AIFF claiming 5000 channels", hostileAiff (dir.getChildFile ("wide.aiff"), 5000, 1000000, 16, 10000), "Invalid audio file." },
        { "AIFF promising a million frames, holding none", hostileAiff (dir.getChildFile ("empty.aif"), 2, 1000000, 16, 0),
          "Reference must be at least 15 seconds long." },
        { "float WAV with a sample near 1e29", writeWav (dir.getChildFile ("huge.wav"), withSample (1.0e29f), rate, 32), "Invalid audio file." },
        { "float WAV at +40 dBFS", writeWav (dir.getChildFile ("loud.wav"), tooLoud, rate, 32), "Invalid audio file." },
        { "WAV named .mp3", writeWav (dir.getChildFile ("fake.mp3"), toneBuffer (2, rate, 1.0), rate), "Reference must be at least 15 seconds long." },
        { "random bytes named .flac", [&] { ByteWriter w; w.text ("fLaC"); for (int i = 0; i < 500; ++i) w.le32 ((juce::uint32) (i * 2654435761u)); return w.saveAs (dir.getChildFile ("noise.flac")); }(),
          "Invalid audio file." },
        { "random bytes named .ogg", [&] { ByteWriter w; for (int i = 0; i < 500; ++i) w.le32 ((juce::uint32) (i * 2246822519u)); return w.saveAs (dir.getChildFile ("noise.ogg")); }(),
          "Unsupported file format." },
    };

    OrvelleBeta3Processor p;
    p.prepareToPlay (rate, 512);
    juce::String error;
    // A valid target named "Before" is loaded first. Every refused file must leave it, and its
    // name, unchanged.
    const auto good = writeWav (dir.getChildFile ("Before.wav"), toneBuffer (2, rate, 16.0), rate);
    ASSERT_TRUE (p.loadReferenceTrack (good, error));
    const auto before = p.getAutoMaster().getTarget();

    Watchdog watchdog (std::chrono::seconds (2), std::chrono::seconds (20));
    for (const auto& c : cases)
    {
        // Each case's import and processor load run inside watchdog.run, labelled with the case's
        // description.
        watchdog.run (c.what, [&]
        {
            const auto r = importReferenceTrack (c.file, rate);
            EXPECT_FALSE (r.target.has_value()) << c.what;
            EXPECT_EQ (r.error, c.error) << c.what;

            // The sentinel must be replaced by exactly the message the import itself returned.
            juce::String shown ("untouched");
            EXPECT_FALSE (p.loadReferenceTrack (c.file, shown)) << c.what;
            EXPECT_EQ (shown, c.error) << c.what;
        });
        EXPECT_EQ (p.getAutoMaster().getTargetName(), "Before") << c.what;
        EXPECT_TRUE (sameTarget (p.getAutoMaster().getTarget(), before)) << c.what;
    }
    // Neither the successful load nor any refused one writes the target name into the state.
    EXPECT_FALSE (p.parameters.state.hasProperty ("amTargetName"));

    // Samples that are not numbers are silence, as in a capture: the target is
    // the one of the same file with zeros there.
    auto holes = toneBuffer (2, rate, 16.0), zeros = holes;
    const float notNumbers[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() };
    for (int k = 0; k < 3; ++k)
    {
        // NaN, +inf and −inf go to samples 1000, 4000 and 7000 on channels 0, 1 and 0. The
        // comparison buffer gets 0 at the same places.
        holes.setSample (k % 2, 1000 + 3000 * k, notNumbers[k]);
        zeros.setSample (k % 2, 1000 + 3000 * k, 0.0f);
    }
    // Written at 32 bits so the file format can hold float values: NaN and infinities would not
    // survive a 16-bit integer WAV.
    const auto withHoles = importReferenceTrack (writeWav (dir.getChildFile ("holes.wav"), holes, rate, 32), rate);
    const auto withZeros = importReferenceTrack (writeWav (dir.getChildFile ("zeros.wav"), zeros, rate, 32), rate);
    ASSERT_TRUE (withHoles.target && withZeros.target) << withHoles.error;
    EXPECT_TRUE (sameTarget (*withHoles.target, *withZeros.target));
    EXPECT_TRUE (isWithinTargetRanges (*withHoles.target));
}

// FLAC, Ogg Vorbis and MP3 references measure as their WAV does (the lossy
// ones within what their coding changes).
TEST_F (ReferenceImportTest, CompressedFormatsGiveTheTargetOfTheirWav)
{
    // File and processor share 44.1 kHz, so the comparisons below involve no resampling.
    const double rate = 44100.0;
    const auto audio = programme (rate, 16.0);
    const auto wav = importReferenceTrack (writeWav (dir.getChildFile ("ref.wav"), audio, rate, 16), rate);
    ASSERT_TRUE (wav.target) << wav.error;

    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case { const char* what; juce::File file; float lufs, crest, width, band; };
    // FLAC is lossless at 16 bits, so its limits are tight. Ogg, at the last of its quality
    // options, and MP3 at compression level 0 get 0.1 LUFS, 1 dB of crest, 1 % of width and 0.3
    // per band.
    const Case cases[] = {
        { "FLAC", writeWithJuce (flac, dir.getChildFile ("ref.flac"), audio, rate, 16, 5), 0.01f, 0.05f, 0.05f, 0.01f },
        { "Ogg", writeWithJuce (ogg, dir.getChildFile ("ref.ogg"), audio, rate, 16, ogg.getQualityOptions().size() - 1), 0.1f, 1.0f, 1.0f, 0.3f },
        { "MP3", writeMp3 (dir.getChildFile ("ref.mp3"), audio, rate), 0.1f, 1.0f, 1.0f, 0.3f },
    };

    for (const auto& c : cases)
    {
        const auto r = importReferenceTrack (c.file, rate);
        // ASSERT inside the loop ends the test at the first format that cannot be imported.
        ASSERT_TRUE (r.target) << c.what << ": " << r.error;
        EXPECT_NEAR (r.target->lufs, wav.target->lufs, c.lufs) << c.what;
        EXPECT_NEAR (r.target->crestDb, wav.target->crestDb, c.crest) << c.what;
        EXPECT_NEAR (r.target->widthPct, wav.target->widthPct, c.width) << c.what;
        // 31 Hz to 8 kHz: below what a lossy coder cuts.
        for (int k = 2; k <= 26; ++k)
            EXPECT_NEAR (r.target->spectrum31[k], wav.target->spectrum31[k], c.band) << c.what << " band " << k;
    }

    // At another processor rate the MP3 is resampled as its WAV is.
    const auto mp3At48k = importReferenceTrack (dir.getChildFile ("ref.mp3"), 48000.0);
    const auto wavAt48k = importReferenceTrack (dir.getChildFile ("ref.wav"), 48000.0);
    ASSERT_TRUE (mp3At48k.target && wavAt48k.target) << mp3At48k.error;
    EXPECT_NEAR (mp3At48k.target->lufs, wavAt48k.target->lufs, 0.1f);
    EXPECT_NEAR (mp3At48k.target->spectrum31[20], wavAt48k.target->spectrum31[20], 0.3f);
}
