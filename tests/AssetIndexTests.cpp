/*
 * Checks the two resource indexes, LaptopIR for the device impulse responses and GuiAssets for the
 * interface images, fonts and SVGs: lookup by name, listing order, and that each embedded blob
 * parses as the format it claims. The tables deviceResponses and guiNames hold the expected
 * contents, and the listing test relies on deviceResponses being in the index's own order. Audio
 * is read through a JUCE AudioFormatManager over a non-copying MemoryInputStream. The spectral
 * test measures each response's first channel with a 65536-point FFT at 48 kHz, the rate the
 * format test asserts.
 */
#include <gtest/gtest.h>

#include "GuiAssetNames.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include "GuiAssets.h"
#include "LaptopIR.h"

#include <cmath>
#include <cstring>

namespace
{
    // The index's hash: h = 31 h + each byte taken as a signed char, modulo 2^32.
    juce::uint32 resourceHash (const char* name)
    {
        // Unsigned arithmetic wraps, which gives the modulo 2^32 for free. Worked: "ab" gives 97,
        // then 31 × 97 + 98 = 3105. A byte above 0x7F is sign-extended first, so it adds a value
        // near 2^32, which is the same as subtracting.
        juce::uint32 h = 0;
        for (; *name != 0; ++name)
            h = 31u * h + (juce::uint32) (juce::int32) (signed char) *name;
        return h;
    }

    using testassets::guiNames;
    using testassets::fileNameOf;

    // One expected entry of the LaptopIR index: its lookup name, original file name, the format
    // name JUCE reports, total byte size, sample depth and frame count.
    struct DeviceResponse
    {
        const char* name;
        const char* file;
        const char* format;
        int bytes, bitsPerSample, frames;
        // Set where a 28-byte JUNK chunk comes before "fmt ". Those files are 36 bytes longer,
        // 21260 against 21224: the chunk's 8-byte header plus its body.
        bool junkBeforeFormat;
    };

    // Kept in the index's own order, because ListsItsResourcesInOrder compares the two position by
    // position.
    const DeviceResponse deviceResponses[] = {
        { "macbook_1_aif",    "macbook_1.aif",    "AIFF file", 200880, 24, 33471, false },
        { "car_1_wav",        "car_1.wav",        "WAV file",  21224,  16, 5295,  false },
        { "smartphone_1_wav", "smartphone_1.wav", "WAV file",  21260,  16, 5295,  true },
        { "homecinema_1_wav", "homecinema_1.wav", "WAV file",  21260,  16, 5295,  true },
    };

    // The first channel of a response, as the convolution uses it.
    juce::AudioBuffer<float> readResponse (const char* name)
    {
        int size = 0;
        const auto* data = LaptopIR::getNamedResource (name, size);
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (
            formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, (size_t) size, false)));
        juce::AudioBuffer<float> buffer;
        // A name the index lacks, or data no format accepts, leaves a zero-sample buffer, which
        // the caller's ASSERT_GT catches.
        if (reader != nullptr)
        {
            // Both channels are sized and read, but only channel 0 is measured.
            buffer.setSize (2, (int) reader->lengthInSamples);
            reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
        }
        return buffer;
    }

    // Mean power (dB) of the response's spectrum between two frequencies.
    float bandLevelDb (const juce::AudioBuffer<float>& ir, float lowHz, float highHz)
    {
        // 2^16 = 65536 points, so each bin is about 0.73 Hz wide at 48 kHz. Longer responses are
        // cut and shorter ones zero-padded. The vector holds twice the size because the
        // frequency-only transform works in place over 2N floats.
        constexpr int order = 16, size = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<float> data (2 * size, 0.0f);
        std::copy (ir.getReadPointer (0), ir.getReadPointer (0) + juce::jmin (size, ir.getNumSamples()), data.begin());
        // With the second argument true, only the non-negative half is computed, which is all the
        // loop reads.
        fft.performFrequencyOnlyForwardTransform (data.data(), true);

        double sum = 0.0;
        int count = 0;
        // Bin 0 (DC) is skipped. Worked: 1000 to 4000 Hz covers bins 1366 (1000.5 Hz) through 5461
        // (3999.8 Hz), 4096 bins in all.
        for (int bin = 1; bin < size / 2; ++bin)
        {
            const auto hz = bin * 48000.0f / size;
            if (hz >= lowHz && hz < highHz)
            {
                sum += (double) data[(size_t) bin] * data[(size_t) bin];
                ++count;
            }
        }
        // An empty band divides by 1, and the 1e-30 keeps log10 finite on silence, so the lowest
        // possible result is -300 dB.
        return (float) (10.0 * std::log10 (sum / juce::jmax (1, count) + 1e-30));
    }
}

TEST (AssetIndex, HashMatchesTheWorkedValues)
{
    // Pins the local hash to two known results, so any change in its byte handling or wrap-around
    // shows up here.
    EXPECT_EQ (resourceHash ("car_1_wav"), 3863686579u);
    EXPECT_EQ (resourceHash ("homecinema_1_wav"), 1269609839u);
}

TEST (AssetIndex, LooksUpByNameOnly)
{
    for (const auto& r : deviceResponses)
    {
        // size starts at -1 so each check proves that the lookup itself wrote the size, including
        // 0 on a miss.
        int size = -1;
        EXPECT_NE (LaptopIR::getNamedResource (r.name, size), nullptr) << r.name;
        EXPECT_EQ (size, r.bytes) << r.name;
        EXPECT_STREQ (LaptopIR::getNamedResourceOriginalFilename (r.name), r.file);

        size = -1;
        EXPECT_EQ (LaptopIR::getNamedResource (r.file, size), nullptr) << r.file; // the file name is not a name
        EXPECT_EQ (size, 0);
        EXPECT_EQ (LaptopIR::getNamedResourceOriginalFilename (r.file), nullptr);
    }

    int size = 0;
    // Pointer equality: the lookup returns the index's own exported array.
    EXPECT_EQ (LaptopIR::getNamedResource ("car_1_wav", size), LaptopIR::car_1_wav);
    EXPECT_EQ (LaptopIR::getNamedResource ("macbook_1_aif", size), LaptopIR::macbook_1_aif);

    // The misses are an empty name, an absent number, the right name in upper case (so matching is
    // case-sensitive), and a name that belongs to GuiAssets (so each index knows only its own
    // names).
    for (const char* unknown : { "", "car_2_wav", "CAR_1_WAV", "background_v3_png" })
    {
        size = -1;
        EXPECT_EQ (LaptopIR::getNamedResource (unknown, size), nullptr) << unknown;
        EXPECT_EQ (size, 0) << unknown;
        EXPECT_EQ (LaptopIR::getNamedResourceOriginalFilename (unknown), nullptr) << unknown;
    }

    size = -1;
    // A null name is a miss in both indexes, with size reset to 0 as for any unknown name.
    EXPECT_EQ (LaptopIR::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    size = -1;
    EXPECT_EQ (GuiAssets::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (AssetIndex, ListsItsResourcesInOrder)
{
    // ASSERT stops the test before the loop could read past a shorter list.
    ASSERT_EQ (LaptopIR::namedResourceListSize, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ (LaptopIR::namedResourceList[i], deviceResponses[i].name);
        EXPECT_STREQ (LaptopIR::originalFilenames[i], deviceResponses[i].file);
    }

    ASSERT_EQ (GuiAssets::namedResourceListSize, 64);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_STREQ (GuiAssets::namedResourceList[i], guiNames[i]);
        // Each original file name must equal fileNameOf applied to the same entry of guiNames.
        EXPECT_EQ (juce::String (GuiAssets::originalFilenames[i]), fileNameOf (guiNames[i]));

        int size = 0;
        // Every listed name must also resolve through the lookup, with a nonzero size.
        EXPECT_NE (GuiAssets::getNamedResource (guiNames[i], size), nullptr) << guiNames[i];
        EXPECT_GT (size, 0) << guiNames[i];
    }
}

TEST (AssetIndex, DeviceResponsesHaveTheirFormats)
{
    for (const auto& r : deviceResponses)
    {
        int size = 0;
        const auto* data = LaptopIR::getNamedResource (r.name, size);
        ASSERT_NE (data, nullptr);
        // These ASSERTs end the test, because the reader below would otherwise get a null pointer
        // or a wrong length.
        ASSERT_EQ (size, r.bytes) << r.name;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (
            formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, (size_t) size, false)));
        // The stream carries no file name, so the format is found from the bytes alone, and
        // getFormatName then tells WAV from AIFF.
        ASSERT_NE (reader, nullptr) << r.name;
        EXPECT_EQ (reader->getFormatName(), r.format) << r.name;
        EXPECT_EQ (reader->numChannels, 2u) << r.name;
        EXPECT_EQ (reader->bitsPerSample, (unsigned int) r.bitsPerSample) << r.name;
        EXPECT_DOUBLE_EQ (reader->sampleRate, 48000.0) << r.name;
        // Frame counts are per channel: 5295 stereo frames for each WAV file.
        EXPECT_EQ (reader->lengthInSamples, r.frames) << r.name;
        EXPECT_FALSE (reader->usesFloatingPointData) << r.name;

        if (std::strcmp (r.format, "WAV file") == 0)
        {
            // RIFF layout: the id at 0, the total size at 4, the form type at 8, then chunks from
            // byte 12, each an id plus a little-endian size.
            EXPECT_EQ (std::memcmp (data, "RIFF", 4), 0);
            EXPECT_EQ (std::memcmp (data + 8, "WAVE", 4), 0);
            const auto* formatChunk = data + 12;
            if (r.junkBeforeFormat)
            {
                EXPECT_EQ (std::memcmp (data + 12, "JUNK", 4), 0) << r.name;
                EXPECT_EQ (juce::ByteOrder::littleEndianInt (data + 16), 28u) << r.name;
                // Skips the JUNK id, size and body: 12 + 8 + 28 = 48.
                formatChunk = data + 12 + 8 + 28;
            }
            EXPECT_EQ (std::memcmp (formatChunk, "fmt ", 4), 0) << r.name;
            // The format tag sits after the fmt chunk's 4-byte id and 4-byte size.
            EXPECT_EQ (juce::ByteOrder::littleEndianShort (formatChunk + 8), 1) << r.name; // PCM
        }
        else
        {
            // AIFF has the same IFF shape with big-endian sizes; only the ids are checked.
            EXPECT_EQ (std::memcmp (data, "FORM", 4), 0);
            EXPECT_EQ (std::memcmp (data + 8, "AIFF", 4), 0);
        }
    }
}

// Each response carries the character of its device; levels in dB relative to
// the response's own 1-4 kHz band.
TEST (AssetIndex, DeviceResponsesSoundLikeTheirDevices)
{
    // Bounds are inclusive and in dB relative to the reference band. A minimum of -100 or -200 in
    // effect checks only the upper limit.
    struct Band { float low, high, minDb, maxDb; };
    struct Case { const char* name; std::vector<Band> bands; };
    const Case cases[] = {
        { "macbook_1_aif",    { { 40, 100, -100, -25 }, { 100, 200, -100, -8 }, { 2500, 4000, 0, 12 } } },
        { "smartphone_1_wav", { { 40, 250, -200, -25 }, { 10000, 16000, -100, -12 }, { 2200, 3000, 2, 15 } } },
        { "car_1_wav",        { { 40, 100, 6, 20 }, { 250, 400, -15, 0 } } },
        { "homecinema_1_wav", { { 30, 80, 3, 15 }, { 8000, 16000, -6, 3 } } },
    };

    for (const auto& c : cases)
    {
        const auto ir = readResponse (c.name);
        ASSERT_GT (ir.getNumSamples(), 0) << c.name;
        // The reference is per response, so the bands compare spectral shape rather than loudness
        // between files.
        const auto reference = bandLevelDb (ir, 1000, 4000);

        for (const auto& b : c.bands)
        {
            const auto level = bandLevelDb (ir, b.low, b.high) - reference;
            EXPECT_GE (level, b.minDb) << c.name << " " << b.low << "-" << b.high << " Hz";
            EXPECT_LE (level, b.maxDb) << c.name << " " << b.low << "-" << b.high << " Hz";
        }

        // It dies away within the file: no click where it ends.
        const auto peak = ir.getMagnitude (0, 0, ir.getNumSamples());
        // The last 64 samples of channel 0 must stay below 1% of the peak, i.e. 40 dB down.
        EXPECT_LT (ir.getMagnitude (0, ir.getNumSamples() - 64, 64), 0.01f * peak) << c.name;
    }
}

TEST (AssetIndex, GuiResourcesHaveTheirFormats)
{
    struct Size { const char* name; int width, height; };
    const Size sizes[] = {
        { "background_v3_png", 1472, 1798 }, { "background_fixe_png", 1472, 1798 }, { "background_mobile_png", 1472, 1798 },
        { "eyes_base_png", 1472, 1798 }, { "eyes_pupil_l_png", 1472, 1798 }, { "eyes_pupil_r_png", 1472, 1798 },
        { "eyes_brow_l_png", 1472, 1798 }, { "eyes_brow_r_png", 1472, 1798 }, { "eyes_sclera_png", 1472, 1798 },
        { "eyes_flame_mask_png", 1472, 1798 }, { "eyes_anim_png", 7280, 1380 }, { "eyes_flame_png", 1280, 320 },
        { "tp_on_png", 86, 70 }, { "tp_off_png", 85, 69 }, { "tp_pressed_png", 85, 69 },
        { "lm_on_png", 86, 70 }, { "lm_off_png", 85, 69 }, { "lm_pressed_png", 85, 69 },
        { "cl_on_png", 86, 70 }, { "cl_off_png", 85, 69 }, { "cl_pressed_png", 85, 69 },
    };

    for (const juce::String name : guiNames)
    {
        int size = 0;
        const auto* data = GuiAssets::getNamedResource (name.toRawUTF8(), size);
        ASSERT_NE (data, nullptr) << name;

        if (name.endsWith ("_png"))
        {
            // 33 bytes is the 8-byte signature plus the whole IHDR chunk: 4 bytes of length, 4 of
            // type, 13 of data and 4 of CRC.
            ASSERT_GT (size, 33);
            EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0) << name;
            EXPECT_EQ (std::memcmp (data + 12, "IHDR", 4), 0) << name;
            // IHDR data starts at 16 with the big-endian width and height, then the bit depth at
            // 24 and the colour type at 25, where 6 means RGBA.
            EXPECT_EQ (data[24], 8) << name << ": 8 bits per channel";
            EXPECT_EQ (data[25], 6) << name << ": RGBA";

            const auto width = (int) juce::ByteOrder::bigEndianInt (data + 16);
            const auto height = (int) juce::ByteOrder::bigEndianInt (data + 20);
            // Only names listed in sizes get their dimensions checked; the others pass on the
            // header fields alone.
            for (const auto& s : sizes)
            {
                if (name == s.name)
                {
                    EXPECT_TRUE (width == s.width && height == s.height) << name << " is " << width << " x " << height;
                }
            }

            // Decoding through JUCE checks the whole file, not just its header.
            const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
            EXPECT_TRUE (image.isValid()) << name;
            EXPECT_EQ (image.getWidth(), width) << name;
        }
        else if (name.endsWith ("_ttf"))
        {
            // The sfnt version 0x00010000 or the tag "true". The literal's embedded zeros still
            // count, since memcmp reads 4 bytes.
            const bool trueType = std::memcmp (data, "\0\1\0\0", 4) == 0 || std::memcmp (data, "true", 4) == 0;
            EXPECT_TRUE (trueType) << name;
        }
        else
        {
            // Any name that is neither _png nor _ttf must be _svg.
            EXPECT_TRUE (name.endsWith ("_svg"));
            // The size bytes are read as UTF-8, and the root element must be svg.
            const auto svg = juce::parseXML (juce::String::fromUTF8 (data, size));
            ASSERT_NE (svg, nullptr) << name;
            EXPECT_TRUE (svg->hasTagName ("svg")) << name;
        }
    }
}
