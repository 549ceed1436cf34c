// The AutoMaster's offline measures against independent references: the EBU
// Tech 3341 and 3342 loudness test signals, the published BS.1770 filter, and
// the worked figures of the measures themselves.

#include "automaster/FftMagnitudes.h"
#include "automaster/LoudnessMeasures.h"
#include "meters/MeterAnalysisEngine.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

using namespace automaster;

namespace
{
    struct Segment { float dbfs; double seconds; };

    // A stereo 1 kHz sine in segments of given peak level, phase continuous.
    juce::AudioBuffer<float> sineSegments (double rate, std::initializer_list<Segment> segments, double hz = 1000.0)
    {
        int total = 0;
        for (auto s : segments)
            total += (int) std::lround (s.seconds * rate);

        juce::AudioBuffer<float> b (2, total);
        int i = 0;
        for (auto s : segments)
        {
            const float a = juce::Decibels::decibelsToGain (s.dbfs, -1000.0f);
            const int end = i + (int) std::lround (s.seconds * rate);
            for (; i < end; ++i)
            {
                const auto v = a * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
                b.setSample (0, i, v);
                b.setSample (1, i, v);
            }
        }
        return b;
    }

    // Ungated loudness of a whole buffer through the published 48 kHz BS.1770
    // coefficients (both channels): an implementation independent of ours.
    double publishedUngatedLoudness48k (const juce::AudioBuffer<float>& b)
    {
        const double sb[] { 1.53512485958697, -2.69169618940638, 1.19839281085285 };
        const double sa[] { -1.69065929318241, 0.73248077421585 };
        const double ha[] { -1.99004745483398, 0.99007225036621 };
        double z = 0.0;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
        {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0, u1 = 0, u2 = 0, v1 = 0, v2 = 0, sum = 0;
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const double x = b.getSample (ch, i);
                const double y = sb[0] * x + sb[1] * x1 + sb[2] * x2 - sa[0] * y1 - sa[1] * y2;
                x2 = x1; x1 = x; y2 = y1; y1 = y;
                const double v = y - 2.0 * u1 + u2 - ha[0] * v1 - ha[1] * v2;
                u2 = u1; u1 = y; v2 = v1; v1 = v;
                sum += v * v;
            }
            z += sum / b.getNumSamples();
        }
        return -0.691 + 10.0 * std::log10 (z);
    }
}

// EBU Tech 3341, minimum requirements for integrated and momentary loudness.
// Our K-weighting divides the high-pass numerator by a0, which reads 0.043 LU
// low: still inside the 0.1 LU the test signals allow.
TEST (AutoMasterMeasures, Tech3341IntegratedAndMomentaryLoudness)
{
    const double rate = 48000.0;
    struct Case { const char* what; juce::AudioBuffer<float> signal; float integrated; float maxMomentary; };
    const Case cases[] = {
        { "1: -23 dBFS, 20 s", sineSegments (rate, { { -23.0f, 20.0 } }), -23.0f, -23.0f },
        { "2: -33 dBFS, 20 s", sineSegments (rate, { { -33.0f, 20.0 } }), -33.0f, -33.0f },
        { "3: -36/-23/-36", sineSegments (rate, { { -36.0f, 10.0 }, { -23.0f, 60.0 }, { -36.0f, 10.0 } }), -23.0f, -23.0f },
        { "4: -72/-36/-23/-36/-72", sineSegments (rate, { { -72.0f, 10.0 }, { -36.0f, 10.0 }, { -23.0f, 60.0 }, { -36.0f, 10.0 }, { -72.0f, 10.0 } }), -23.0f, -23.0f },
        { "5: -26/-20/-26", sineSegments (rate, { { -26.0f, 20.0 }, { -20.0f, 20.1 }, { -26.0f, 20.0 } }), -23.0f, -20.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (measureIntegratedLufs (rate, c.signal), c.integrated, 0.1f) << c.what;
        EXPECT_NEAR (measureMaxMomentaryLufs (rate, c.signal), c.maxMomentary, 0.1f) << c.what;
    }
}

// EBU Tech 3342 loudness range signals (1 kHz steps), at 16 kHz to keep the run short.
TEST (AutoMasterMeasures, Tech3342LoudnessRange)
{
    const double rate = 16000.0;
    struct Case { const char* what; juce::AudioBuffer<float> signal; float lra; };
    const Case cases[] = {
        { "1: -20/-30", sineSegments (rate, { { -20.0f, 20.0 }, { -30.0f, 20.0 } }), 10.0f },
        { "2: -20/-15", sineSegments (rate, { { -20.0f, 20.0 }, { -15.0f, 20.0 } }), 5.0f },
        { "3: -40/-20", sineSegments (rate, { { -40.0f, 20.0 }, { -20.0f, 20.0 } }), 20.0f },
        { "4: -50/-35/-20/-35/-50", sineSegments (rate, { { -50.0f, 20.0 }, { -35.0f, 20.0 }, { -20.0f, 20.0 }, { -35.0f, 20.0 }, { -50.0f, 20.0 } }), 15.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (measureLoudnessRange (rate, c.signal), c.lra, 1.0f) << c.what;
}

TEST (AutoMasterMeasures, KWeightingReadsTheDocumentedOffsetBelowThePublishedFilter)
{
    const auto noise = testsignals::stereoNoise (48000 * 2, 0.25f, 7);
    // A short steady buffer: every block passes both gates, so the gated value
    // equals the ungated one within a few hundredths.
    const double reference = publishedUngatedLoudness48k (noise);
    EXPECT_NEAR (measureIntegratedLufs (48000.0, noise), reference - 0.043, 0.02);
}

TEST (AutoMasterMeasures, SineWorkedFigures)
{
    const auto sine = testsignals::sine (2, 480000, 48000.0, 1000.0, 0.1f);
    EXPECT_NEAR (measureIntegratedLufs (48000.0, sine), -20.04f, 0.01f);
    EXPECT_NEAR (measureMaxMomentaryLufs (48000.0, sine), -20.04f, 0.01f);
    EXPECT_NEAR (measureLoudnessRange (48000.0, sine), 0.0f, 0.01f);
    // The RMS is summed in single precision, as the search has always measured it.
    EXPECT_NEAR (measureCrestDb (sine), 3.01f, 0.02f);
    EXPECT_NEAR (measurePeakDb (sine), -20.0f, 0.001f);
    EXPECT_NEAR (measureWidthPct (sine), 0.0f, 1e-6f);
}

TEST (AutoMasterMeasures, ShortBuffersAndSilenceGiveTheirFallbacks)
{
    // Shorter than one 400 ms block: the mean-square loudness of the whole buffer.
    const auto shortSine = testsignals::sine (2, 9000, 48000.0, 1000.0, 0.1f);
    EXPECT_NEAR (measureIntegratedLufs (48000.0, shortSine), -20.04f, 0.05f);
    EXPECT_NEAR (measureMaxMomentaryLufs (48000.0, shortSine), -20.04f, 0.05f);

    // Below 3.1 s there is at most one short-term value: no range.
    const auto steps = sineSegments (48000.0, { { -30.0f, 1.5 }, { -10.0f, 1.5 } });
    EXPECT_EQ (measureLoudnessRange (48000.0, steps), 0.0f);

    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    juce::AudioBuffer<float> empty (2, 0), noChannels (0, 100);
    for (const auto* b : { &silence, &empty, &noChannels })
    {
        EXPECT_EQ (measureIntegratedLufs (48000.0, *b), -100.0f);
        EXPECT_EQ (measureMaxMomentaryLufs (48000.0, *b), -100.0f);
        EXPECT_EQ (measureLoudnessRange (48000.0, *b), 0.0f);
        EXPECT_EQ (measureCrestDb (*b), 0.0f);
        EXPECT_EQ (measurePeakDb (*b), -200.0f);
        EXPECT_EQ (measureWidthPct (*b), 0.0f);
    }
    EXPECT_EQ (measureLoudnessRange (0.0, steps), 0.0f);
}

TEST (AutoMasterMeasures, QuietPartUnderTheRelativeGateIsLeftOut)
{
    // -65 LUFS then -50 LUFS: the quiet blocks pass the absolute gate but not
    // the relative one.
    const auto b = sineSegments (48000.0, { { -65.0f, 5.0 }, { -50.0f, 5.0 } });
    const auto loudOnly = sineSegments (48000.0, { { -50.0f, 5.0 } });
    // Only the few blocks that straddle the step pull it down a little; with
    // the quiet part counted it would read about -53.
    EXPECT_NEAR (measureIntegratedLufs (48000.0, b), measureIntegratedLufs (48000.0, loudOnly), 0.2f);
}

TEST (AutoMasterMeasures, ChannelOrderPolarityAndExtraChannels)
{
    auto b = testsignals::stereoNoise (48000, 0.3f, 3);
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (1, i, 0.5f * b.getSample (1, i) + 0.5f * b.getSample (0, i));

    juce::AudioBuffer<float> swapped (2, b.getNumSamples()), inverted (2, b.getNumSamples());
    swapped.copyFrom (0, 0, b, 1, 0, b.getNumSamples());
    swapped.copyFrom (1, 0, b, 0, 0, b.getNumSamples());
    inverted.makeCopyOf (b);
    inverted.applyGain (-1.0f);

    for (const auto* other : { &swapped, &inverted })
    {
        EXPECT_FLOAT_EQ (measureIntegratedLufs (48000.0, *other), measureIntegratedLufs (48000.0, b));
        EXPECT_FLOAT_EQ (measureMaxMomentaryLufs (48000.0, *other), measureMaxMomentaryLufs (48000.0, b));
        EXPECT_NEAR (measureCrestDb (*other), measureCrestDb (b), 1e-4f);
        EXPECT_FLOAT_EQ (measurePeakDb (*other), measurePeakDb (b));
        EXPECT_NEAR (measureWidthPct (*other), measureWidthPct (b), 1e-4f);
    }

    // One channel inverted turns mono into pure side.
    auto mono = testsignals::sine (2, 4800, 48000.0, 440.0, 0.5f);
    EXPECT_NEAR (measureWidthPct (mono), 0.0f, 1e-6f);
    mono.applyGain (1, 0, mono.getNumSamples(), -1.0f);
    EXPECT_NEAR (measureWidthPct (mono), 100.0f, 1e-4f);

    // Uncorrelated equal channels read 50 %.
    EXPECT_NEAR (measureWidthPct (testsignals::stereoNoise (96000, 0.3f, 11)), 50.0f, 1.0f);

    // A third channel: the loudness ignores it; crest, peak, mono mix include it.
    juce::AudioBuffer<float> three (3, b.getNumSamples());
    three.copyFrom (0, 0, b, 0, 0, b.getNumSamples());
    three.copyFrom (1, 0, b, 1, 0, b.getNumSamples());
    three.clear (2, 0, b.getNumSamples());
    three.setSample (2, 100, 0.99f);
    EXPECT_FLOAT_EQ (measureIntegratedLufs (48000.0, three), measureIntegratedLufs (48000.0, b));
    EXPECT_NEAR (measurePeakDb (three), 20.0f * std::log10 (0.99f), 1e-5f);
    EXPECT_NE (measureCrestDb (three), measureCrestDb (b));
    const auto m = mixToMono (three);
    ASSERT_EQ ((int) m.size(), b.getNumSamples());
    EXPECT_NEAR (m[100], (b.getSample (0, 100) + b.getSample (1, 100) + 0.99f) / 3.0f, 1e-6f);
    EXPECT_TRUE (mixToMono (juce::AudioBuffer<float> (2, 0)).empty());
}

TEST (AutoMasterMeasures, SpectrumOfWhiteNoiseIsFlatAndATonePeaksInItsBand)
{
    // White noise has the same expected power in every bin, so every band's
    // mean bin power is the same: a flat spectrum relative to 1 kHz.
    const auto noise = testsignals::stereoNoise (48000 * 10, 0.3f, 5);
    float s[31];
    measureThirdOctaveSpectrum (48000.0, noise, s);
    EXPECT_EQ (s[17], 0.0f);
    for (int b = 1; b < 31; ++b)
        EXPECT_NEAR (s[b], 0.0f, 1.0f) << "band " << b;

    // A 1 kHz tone dominates its band; a 100 Hz tone 20 dB lower shows in band 7.
    auto tones = testsignals::sine (2, 48000 * 2, 48000.0, 1000.0, 0.5f);
    const auto low = testsignals::sine (2, 48000 * 2, 48000.0, 100.0, 0.05f);
    for (int ch = 0; ch < 2; ++ch)
        tones.addFrom (ch, 0, low, ch, 0, low.getNumSamples());
    measureThirdOctaveSpectrum (48000.0, tones, s);
    for (int b = 0; b < 31; ++b)
        if (b != 7 && b != 17)
        {
            EXPECT_LT (s[b], s[7] - 10.0f) << "band " << b;
        }
    // Band 7 holds 5 bins, band 17 39 bins (bins of 48000 / 8192 Hz between the
    // geometric band edges): a tone's power spreads over its band's bins.
    EXPECT_NEAR (s[7], -20.0f + 10.0f * std::log10 (39.0f / 5.0f), 0.5f);
}

TEST (AutoMasterMeasures, SpectrumFrames)
{
    float s[31];
    measureThirdOctaveSpectrum (48000.0, testsignals::sine (2, 8191, 48000.0, 1000.0, 0.5f), s);
    for (auto v : s)
        EXPECT_EQ (v, -100.0f);

    // 1 kHz for the first 8192 samples, then 4 kHz: only a second frame
    // (starting at 4096) sees the 4 kHz tone.
    auto b = testsignals::sine (2, 12288, 48000.0, 1000.0, 0.5f);
    const auto high = testsignals::sine (2, 4096, 48000.0, 4000.0, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        b.copyFrom (ch, 8192, high, ch, 0, 4096);

    juce::AudioBuffer<float> first (2, 8192);
    for (int ch = 0; ch < 2; ++ch)
        first.copyFrom (ch, 0, b, ch, 0, 8192);

    float one[31], two[31];
    measureThirdOctaveSpectrum (48000.0, first, one);
    measureThirdOctaveSpectrum (48000.0, b, two);
    EXPECT_LT (one[23], -60.0f);
    EXPECT_GT (two[23], -20.0f);

    // Silence long enough for a frame: every band at the floor, made relative.
    juce::AudioBuffer<float> silence (2, 8192);
    silence.clear();
    measureThirdOctaveSpectrum (48000.0, silence, s);
    for (auto v : s)
        EXPECT_EQ (v, 0.0f);
}

TEST (AutoMasterMeasures, BandErrorAndGroupTilt)
{
    float s[31];
    std::copy (std::begin (BuiltInTargetCurves::centreDb), std::end (BuiltInTargetCurves::centreDb), s);
    s[0] = 50.0f;
    s[30] = -90.0f;
    EXPECT_EQ (meanBandErrorDb (s), 0.0f);

    s[5] = BuiltInTargetCurves::highDb[5] + 2.9f;   // 2.9 dB above
    s[20] = BuiltInTargetCurves::lowDb[20] - 2.9f;  // 2.9 dB below
    EXPECT_NEAR (meanBandErrorDb (s), 5.8f / 29.0f, 1e-5f);

    float reference[31] {}, measured[31] {};
    const int bass[] { 4, 5, 6, 7, 8 };
    for (int b : bass)
        measured[b] = 3.0f;
    for (int b = 11; b <= 21; ++b)
        measured[b] = 1.0f;   // the mids stand 1 dB up, so the bass is 2 dB up against them
    EXPECT_NEAR (bandGroupAverages (reference, 0.0f, measured, bass, 5), 2.0f, 1e-5f);
}

// The spectra the measures take read their magnitudes straight from the real
// transform; they must be the very values the library's magnitude transform
// gives, on loud, quiet and denormal-sized data alike.
TEST (AutoMasterMeasures, BinMagnitudesAreTheLibrarysMagnitudes)
{
    const auto compare = [] (auto order, float scale, int seed)
    {
        constexpr int size = 1 << decltype (order)::value;
        juce::Random random (seed);
        std::vector<float> ours ((size_t) (2 * size)), theirs ((size_t) (2 * size));
        for (int i = 0; i < size; ++i)
            ours[(size_t) i] = theirs[(size_t) i] = scale * (2.0f * random.nextFloat() - 1.0f);

        juce::dsp::FFT (decltype (order)::value).performFrequencyOnlyForwardTransform (theirs.data(), true);
        binMagnitudes<decltype (order)::value> (ours.data(), 1, size / 2);
        int differing = 0;
        for (int k = 1; k <= size / 2; ++k)
            differing += std::memcmp (&ours[(size_t) k], &theirs[(size_t) k], sizeof (float)) != 0 ? 1 : 0;
        EXPECT_EQ (differing, 0) << size << " " << scale;
    };

    for (float scale : { 1.0f, 1e-3f, 1e-30f, 1e30f })
    {
        compare (std::integral_constant<int, 11>(), scale, 1);
        compare (std::integral_constant<int, 12>(), scale, 2);
        compare (std::integral_constant<int, 13>(), scale, 3);
    }
}
