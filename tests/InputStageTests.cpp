/*
 * Tests the input stage. The low-cut and high-cut biquad designs of InputFilters are checked
 * through their transfer function, their stability and their pass-through positions. Other tests
 * check how parameter values map to indices and how off positions and index changes treat the
 * filter state. Through a prepared processor from the chain helpers, the input gain ramp and the
 * input peak and RMS meters are checked as well.
 */
#include <gtest/gtest.h>

#include "ChainTestHelpers.h"

#include <complex>

using namespace chaintest;

namespace
{
    double magnitudeDb (const InputFilters::Coefficients& c, double hz, double rate)
    {
        // z here is e^(-jω), the usual z^-1, so num and den are the biquad's polynomials in z^-1
        // with a0 = 1.
        const std::complex<double> z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / rate);
        const auto num = c.b0 + c.b1 * z + c.b2 * z * z;
        const auto den = 1.0 + c.a1 * z + c.a2 * z * z;
        return 20.0 * std::log10 (std::abs (num / den));
    }

    bool isStable (const InputFilters::Coefficients& c)
    {
        // The stability triangle for 1 + a1 z^-1 + a2 z^-2: it holds only when both poles lie
        // inside the unit circle.
        return std::abs (c.a2) < 1.0 && std::abs (c.a1) < 1.0 + c.a2;
    }

    bool isPassThrough (const InputFilters::Coefficients& c)
    {
        // An exact comparison: an off position must be the identity, not a nearly flat filter.
        return c.b0 == 1.0 && c.b1 == 0.0 && c.b2 == 0.0 && c.a1 == 0.0 && c.a2 == 0.0;
    }
}

// Low Cut: a Butterworth high-pass whose -3 dB point is the table frequency.
TEST (InputFilters, LowCutTable)
{
    // Index 0 is off; the others are the -3 dB frequencies in Hz.
    const float expectedHz[] { 0.0f, 11.0f, 17.0f, 22.0f, 28.0f, 33.0f, 39.0f, 50.0f };
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        EXPECT_TRUE (isPassThrough (InputFilters::designLowCut (0, rate)));
        for (int index = 1; index <= 7; ++index)
        {
            SCOPED_TRACE (juce::String (index) + " at " + juce::String (rate));
            const auto c = InputFilters::designLowCut (index, rate);
            EXPECT_NEAR (magnitudeDb (c, expectedHz[index], rate), -3.0103, 0.01);
            EXPECT_NEAR (magnitudeDb (c, 1000.0, rate), 0.0, 0.01);
            // A quarter of the cutoff is two octaves down, where a second-order Butterworth is
            // about 24 dB down, so -23 leaves a little room.
            EXPECT_LT (magnitudeDb (c, expectedHz[index] / 4.0, rate), -23.0);   // 12 dB per octave
        }
    }
}

// High Cut: a Butterworth low-pass at the table frequency, the 16 kHz shelves
// where the top positions are out of reach, and nothing designed above
// 0.45 x rate.
TEST (InputFilters, HighCutTable)
{
    struct Case { int index; double rate; const char* kind; double hz; double shelfDb; };
    // For lowpass rows hz is the -3 dB point, and several rows are capped at 0.45 x rate: 14400 at
    // 32 kHz, 10800 at 24 kHz and 9922.5 at 22050 Hz.
    const Case cases[] = {
        { 0, 48000.0, "lowpass", 7026.0, 0.0 },
        { 1, 48000.0, "lowpass", 8144.0, 0.0 },
        { 2, 48000.0, "lowpass", 10190.0, 0.0 },
        { 3, 48000.0, "lowpass", 11400.0, 0.0 },
        { 4, 48000.0, "lowpass", 16150.0, 0.0 },
        { 5, 44100.0, "shelf", 16000.0, -0.2 },
        { 5, 48000.0, "lowpass", 21600.0, 0.0 },     // 0.94 x Nyquist would pass 0.45 x rate
        { 5, 96000.0, "lowpass", 23400.0, 0.0 },
        { 4, 32000.0, "lowpass", 14400.0, 0.0 },
        { 5, 32000.0, "lowpass", 14400.0, 0.0 },     // a 16 kHz shelf would sit on Nyquist
        { 5, 24000.0, "lowpass", 10800.0, 0.0 },
        { 5, 22050.0, "lowpass", 9922.5, 0.0 },
        { 6, 48000.0, "shelf", 16000.0, -0.1 },
        { 6, 96000.0, "shelf", 16000.0, -0.1 },
        { 6, 192000.0, "lowpass", 55000.0, 0.0 },
        { 6, 22050.0, "lowpass", 9922.5, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " at " + juce::String (c.rate));
        const auto k = InputFilters::designHighCut (c.index, c.rate);
        EXPECT_TRUE (isStable (k));
        if (juce::String (c.kind) == "lowpass")
        {
            EXPECT_NEAR (magnitudeDb (k, c.hz, c.rate), -3.0103, 0.01);
            EXPECT_NEAR (magnitudeDb (k, 100.0, c.rate), 0.0, 0.01);
        }
        else
        {
            // A shelf is checked just below Nyquist, where it reaches its depth, and must be flat
            // at 1 kHz.
            EXPECT_NEAR (magnitudeDb (k, 0.49 * c.rate, c.rate), c.shelfDb, 0.02);
            EXPECT_NEAR (magnitudeDb (k, 1000.0, c.rate), 0.0, 0.01);
        }
    }

    // Index 7 is the high cut's pass-through.
    EXPECT_TRUE (isPassThrough (InputFilters::designHighCut (7, 48000.0)));
}

TEST (InputFilters, EveryIndexIsStableAndBoundedFrom22kTo192k)
{
    for (const double rate : { 22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        for (int low = 0; low <= 7; ++low)
        {
            for (int high = 0; high <= 7; ++high)
            {
                SCOPED_TRACE (juce::String (low) + "/" + juce::String (high) + " at " + juce::String (rate));
                InputFilters f;
                f.lowCutIndex = low;
                f.highCutIndex = high;
                f.prepare (rate);
                // The off positions, low 0 and high 7, are excused from the stability check.
                ASSERT_TRUE (isStable (f.lowCut) || low == 0);
                ASSERT_TRUE (isStable (f.highCut) || high == 7);

                // Full-scale noise with a different seed for each pair of indices; only the second
                // half must stay under 4, after any start-up transient.
                auto b = noise (2, 4096, 1.0f, low * 8 + high);
                f.process (b.getArrayOfWritePointers(), 2, 0, b.getNumSamples());
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_LT (b.getMagnitude (ch, 2048, 2048), 4.0f);
            }
        }
    }
}

TEST (InputFilters, ParameterValuesSelectIndices)
{
    // The last High Cut value ("OFF") is the pass-through index 7, not table index 6.
    EXPECT_EQ (InputFilters::highCutIndexForParameter (6), 7);
    EXPECT_EQ (InputFilters::highCutIndexForParameter (5), 5);
    // Out-of-range values are clamped: -3 gives 0 and 12 gives 7.
    EXPECT_EQ (InputFilters::highCutIndexForParameter (-3), 0);
    EXPECT_EQ (InputFilters::lowCutIndexForParameter (7), 7);
    EXPECT_EQ (InputFilters::lowCutIndexForParameter (0), 0);
    EXPECT_EQ (InputFilters::lowCutIndexForParameter (12), 7);
}

TEST (InputFilters, OffPositionsLeaveTheSignalAndTheirStateAlone)
{
    InputFilters f;
    f.prepare (48000.0);
    f.setHighCutIndex (InputFilters::highCutIndexForParameter (6));
    auto b = noise (2, 1024, 0.5f, 1);
    const auto input = b;
    // The low cut is at its default and the high cut is OFF, so the output must be bit-identical
    // to the input.
    f.process (b.getArrayOfWritePointers(), 2, 0, 1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (b.getSample (0, i), input.getSample (0, i));
    // The states stay at zero because off filters are skipped, not run with identity coefficients.
    EXPECT_EQ (f.highCutState[0].x1, 0.0);
    EXPECT_EQ (f.lowCutState[1].y1, 0.0);
}

TEST (InputFilters, AnIndexChangeKeepsTheStates)
{
    InputFilters f;
    f.setLowCutIndex (3);
    f.prepare (48000.0);
    auto b = noise (2, 256, 0.5f, 2);
    f.process (b.getArrayOfWritePointers(), 2, 0, 256);
    const double before = f.lowCutState[0].y1;
    // A new index keeps the running state and redesigns the coefficients at once at the prepared
    // rate; index 7 gives -3 dB at 50 Hz.
    f.setLowCutIndex (7);
    EXPECT_EQ (f.lowCutState[0].y1, before);
    EXPECT_NEAR (magnitudeDb (f.lowCut, 50.0, 48000.0), -3.0103, 0.01);
}

// Input gain and meters through the processor ---------------------------------------------

TEST (InputGain, RampsLinearlyOverTwentyMilliseconds)
{
    auto p = makePrepared (48000.0, 480);
    sectionsOff (*p);
    // 100 ms of constant 0.25 with the sections off lets the path settle at unity gain before the
    // change.
    juce::AudioBuffer<float> warm (2, 4800);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (warm.getWritePointer (ch), 0.25f, 4800);
    run (*p, warm, 480);
    // Output is delayed by the processor's latency, so the ramp is read at latency + i.
    const int latency = p->getLatencySamples();

    set (*p, ParamId::inputGain, 6.0f);
    juce::AudioBuffer<float> b (2, 4800);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.25f, 4800);
    run (*p, b, 480);

    const float target = std::pow (10.0f, 6.0f / 20.0f);
    for (const int i : { 0, 1, 240, 480, 959 })
    {
        // A linear ramp over 960 samples, 20 ms at 48 kHz, with the first sample already one step
        // in; e.g. i = 479 is halfway, 0.25 x 1.498 ≈ 0.374.
        const float expected = 0.25f * (1.0f + (target - 1.0f) * (float) (i + 1) / 960.0f);
        EXPECT_NEAR (b.getSample (0, latency + i), expected, 1e-5f) << i;
    }
    // From sample 960 on, the gain holds at the target on both channels.
    EXPECT_NEAR (b.getSample (1, latency + 960), 0.25f * target, 1e-6f);
    EXPECT_NEAR (b.getSample (0, latency + 3000), 0.25f * target, 1e-6f);
}

TEST (InputMeters, HoldFallsSixtyDbInThreeHundredMilliseconds)
{
    auto p = makePrepared (48000.0, 480);
    juce::AudioBuffer<float> full (2, 480);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (full.getWritePointer (ch), 1.0f, 480);
    run (*p, full, 480);
    EXPECT_NEAR (p->getFeeds().meters.inputPeakDb[0].load(), 0.0f, 1e-4f);
    // RMS is a one-pole mean square with a 14400-sample time constant, so 480 samples at full
    // scale give 1 - e^(-1/30) ≈ 0.0328, about -14.8 dB.
    EXPECT_NEAR (p->getFeeds().meters.inputRmsDb[1].load(), 10.0f * std::log10 (1.0f - std::exp (-480.0f / 14400.0f)), 0.01f);

    auto quiet = silence (2, 14400);   // 300 ms
    run (*p, quiet, 480);
    // After 300 ms of silence the held peak must have fallen 60 dB from 0 dB, on both channels.
    EXPECT_NEAR (p->getFeeds().meters.inputPeakDb[0].load(), -60.0f, 0.05f);
    EXPECT_NEAR (p->getFeeds().meters.inputPeakDb[1].load(), -60.0f, 0.05f);
}

TEST (InputMeters, MonoReadsItsOneChannelTwice)
{
    auto p = makePrepared (48000.0, 480, 1);
    auto b = sine (1, 144000, 48000.0, 1000.0, 0.5f);
    run (*p, b, 480);
    // The right peak must read -200 dB, while the right RMS copies the left's.
    EXPECT_FLOAT_EQ (p->getFeeds().meters.inputPeakDb[1].load(), -200.0f);
    EXPECT_FLOAT_EQ (p->getFeeds().meters.inputRmsDb[1].load(), p->getFeeds().meters.inputRmsDb[0].load());
    // The RMS of a 0.5 sine is 0.354, about -9.03 dB.
    EXPECT_NEAR (p->getFeeds().meters.inputRmsDb[0].load(), db (0.5 / std::sqrt (2.0)), 0.1);
}
