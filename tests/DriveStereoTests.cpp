/*
 * Checks the analog drive and stereo width stages by feeding them whole test signals and measuring
 * the result. Drive tests cover the saturation curve against tabulated values and an independent
 * iteration, the mapping from drive amount to two stage mixes and an output gain, the glide of
 * those mixes per call and per control tick, DC removal, level agreement between oversampled and
 * direct paths, and finite output at every rate. Width tests cover transparency at unity, a
 * mid/side action that scales only the side with a 120 Hz split, the 50 ms width ramp, and mono
 * input. Every test builds and prepares a fresh stage before feeding it, and the helpers below cut
 * signals into fixed blocks.
 */
#include "dsp/AnalogDrive.h"
#include "dsp/StereoWidth.h"
#include "dsp/VectorBuilds.h"
#include "SectionTestUtils.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

using namespace sectiontest;

namespace
{
    // Rate shared by most tests; the drive and width stages are prepared at it, or at four times
    // it for the oversampled cases.
    constexpr double rate = 48000.0;
    // Default chunk for runDrive and runStereo; the last chunk of a signal is shorter when its
    // length is not a multiple.
    constexpr int blockSize = 512;

    // The drive's amount law of the Analog section.
    float amountFor (float drivePercent)
    {
        // Percent is clamped to 0..100, scaled to 0..1 and raised to 1.8, so 50 % gives 0.5^1.8 ≈
        // 0.287 and 10 % gives about 0.0158; values beyond 100 % act as 100 %.
        return std::pow (juce::jlimit (0.0f, 1.0f, drivePercent / 100.0f), 1.8f);
    }

    // The curve by its defining steps, with the library exponential.
    float referenceSaturate (float u)
    {
        // The starting guess is a fixed fraction of the input, refined by Newton steps on y +
        // 0.00224 (1 − e^(−19.230768 y)) = u; the denominator is that function's slope, since
        // 0.043076921 = 0.00224 × 19.230768.
        float y = 0.10714286f * u;
        // A fixed count of ten steps with no convergence test, so every input costs the same and
        // the result is deterministic.
        for (int i = 0; i < 10; ++i)
        {
            // The exponent is clamped to ±50 so std::exp stays finite when y is far negative and
            // the exponential grows fast.
            const float e = std::exp (juce::jlimit (-50.0f, 50.0f, -19.230768f * y));
            // Each step is limited to ±0.3 so a steep exponential cannot throw the guess far past
            // the root.
            const float step = juce::jlimit (-0.3f, 0.3f, ((e - 1.0f) * -0.00224f + (y - u)) / (1.0f + 0.043076921f * e));
            y = y - step;
        }
        // Worked values: u = 1 leaves e near 0, so y ≈ 1 − 0.00224 = 0.9978; u = −1 settles at y ≈
        // −0.299, where e ≈ 314 and 0.00224 × (1 − 314) ≈ −0.701 makes up the rest of −1.
        return y;
    }

    // The same amount is passed with every chunk, and both channels are processed together; the
    // block argument lets a test choose another chunk size.
    void runDrive (AnalogDrive& drive, float amount, StereoSignal& s, int block = blockSize)
    {
        for (int pos = 0; pos < s.size(); pos += block)
        {
            // Clamps the final chunk to the samples left, so a signal length need not be a
            // multiple of the block.
            const int n = juce::jmin (block, s.size() - pos);
            drive.process (amount, s.left.data() + pos, s.right.data() + pos, n);
        }
    }

    // Same chunking as runDrive, always at blockSize, with no per-call parameter because the width
    // stage takes its target separately.
    void runStereo (StereoWidth& stage, StereoSignal& s)
    {
        for (int pos = 0; pos < s.size(); pos += blockSize)
            stage.process (s.left.data() + pos, s.right.data() + pos, juce::jmin (blockSize, s.size() - pos));
    }
}

//==============================================================================
TEST (AnalogDrive, SaturationCurveWorkedValues)
{
    // Input of the curve and its expected output, compared to 6e-5.
    struct Row { float u, y; };
    // The positive side passes almost unchanged (about u − 0.00224), while negative inputs are
    // squeezed toward roughly −0.34, which is the asymmetry the DC test relies on.
    const Row rows[] = { { 1.0f, 0.9978f }, { 0.5f, 0.4978f }, { 0.1f, 0.0981f }, { 0.0f, 0.0f },
                         { -0.1f, -0.0897f }, { -0.5f, -0.2464f }, { -1.0f, -0.2990f }, { -2.0f, -0.3436f } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.u);
        EXPECT_NEAR (AnalogDrive::saturate (row.u), row.y, 0.00006);
    }

    // The array form gives the same values in every vector build the processor
    // has, and both follow the defining steps with the library exponential to
    // within float rounding.
    std::vector<float> in, out;
    // About 1170 inputs across ±8 in steps of 0.0137, a step that does not fall on round values,
    // covering both the near-linear and the saturated parts.
    for (float u = -8.0f; u <= 8.0f; u += 0.0137f)
        in.push_back (u);
    // Each vector width the build offers is selected in turn, so the array form is checked on
    // every code path.
    const auto& widths = vectorbuilds::availableWidths();
    for (const int lanes : widths)
    {
        // setWidth returns the width it selected; asserting equality makes sure the requested path
        // is really the one being measured.
        ASSERT_EQ (vectorbuilds::setWidth (lanes), lanes);
        out.assign (in.size(), 0.0f);
        AnalogDrive::saturate (in.data(), out.data(), (int) in.size());
        for (size_t i = 0; i < in.size(); ++i)
        {
            // Exact equality: the array form must reproduce the scalar form bit for bit in every
            // width, not just approximately.
            ASSERT_EQ (out[i], AnalogDrive::saturate (in[i])) << in[i] << ", " << lanes << " lanes";
            // Both forms must stay within 2e-6 of the ten-step reference built from std::exp.
            ASSERT_NEAR (out[i], referenceSaturate (in[i]), 2e-6f) << in[i];
        }
    }
    // Leaves the last width of the list selected for the tests that follow.
    vectorbuilds::setWidth (widths.back());
}

TEST (AnalogDrive, AmountSetsTheStageMixesAndTheOutputGain)
{
    // Small-signal gain of one fully wet stage: the fixed blend of the input and
    // the curve, whose slope at 0 is 1 / (1 + 0.00224 / 0.052).
    const double wetGain = 107.14285 * (0.001 + 0.008333334 / (1.0 + 0.043076921));

    // Expected first and second stage mixes and output gain for a drive percent; the rows fit
    // first = min (1, amount / 0.75) and, above an amount of 0.75, second = (amount − 0.75) /
    // 0.25, e.g. 90 % gives amount 0.827 and second ≈ 0.309.
    struct Row { float drive; double first, second, outputGainDb; };
    const Row rows[] = {
        { 10.0f,  0.02113, 0.0,   0.04015 },   // 0.1^1.8 = 0.01585
        { 50.0f,  0.3829,  0.0,   0.72751 },
        { 75.0f,  0.79442, 0.0,   1.50939 },
        { 90.0f,  1.0,     0.309, 2.4871 },
        { 100.0f, 1.0,     1.0,   3.8 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.drive);
        // A fresh stage per row, so each row's mixes glide from their start to the row's targets
        // without carrying the previous row's state.
        AnalogDrive drive;
        drive.prepare (rate);
        const int n = (int) rate;
        // One second of a 1 kHz sine at 0.001 (−60 dBFS) keeps the curve in its small-signal
        // range, where its gain is the slope at 0.
        StereoSignal s (sine (n, rate, 1000.0, 0.001f));
        // Roughly 94 calls of 512 samples; at 10 % per call the mixes are well settled by the end.
        runDrive (drive, amountFor (row.drive), s);

        EXPECT_NEAR (drive.firstStageMix, row.first, 0.0002);
        EXPECT_NEAR (drive.secondStageMix, row.second, 0.0002);
        // Output gain is 1.9 dB per unit of summed mix, so both stages fully wet give 3.8 dB.
        EXPECT_NEAR (1.9 * (drive.firstStageMix + drive.secondStageMix), row.outputGainDb, 0.002);

        // Expected linear gain: the output gain times, for each stage, a blend of the dry path (1
        // − m) and the wet path (m × wetGain).
        double expected = std::pow (10.0, row.outputGainDb / 20.0);
        for (double m : { row.first, row.second })
            expected *= 1.0 - m + m * wetGain;
        // The tone is measured over the second half only, so the start of the glide does not enter
        // the level.
        EXPECT_NEAR (db (toneAmplitude (s.left, n / 2, n, rate, 1000.0) / 0.001), db (expected), 0.02);
        EXPECT_NEAR (db (toneAmplitude (s.right, n / 2, n, rate, 1000.0) / 0.001), db (expected), 0.02);
    }
}

TEST (AnalogDrive, MixesGlideTenPercentPerCallAndStopWhenNotCalled)
{
    AnalogDrive drive;
    drive.prepare (rate);
    std::vector<float> l (64, 0.1f), r (64, 0.1f);
    // Amount 1 sets both targets to 1; from 0 after prepare, one call moves each mix 10 % of the
    // way, to 0.1.
    drive.process (1.0f, l.data(), r.data(), 64);
    EXPECT_FLOAT_EQ (drive.firstStageMix, 0.1f);
    EXPECT_FLOAT_EQ (drive.secondStageMix, 0.1f);
    // A second call moves another 10 % of the remaining distance: 0.1 + 0.9 × 0.1 = 0.19.
    drive.process (1.0f, l.data(), r.data(), 64);
    EXPECT_FLOAT_EQ (drive.firstStageMix, 0.19f);

    // Nothing at all for an empty call.
    drive.process (1.0f, l.data(), r.data(), 0);
    // A call with zero samples leaves the mixes where they were.
    EXPECT_FLOAT_EQ (drive.firstStageMix, 0.19f);

    // Tiny amounts leave the samples untouched.
    AnalogDrive quiet;
    quiet.prepare (rate);
    auto input = noise (256, 0.5f, 7);
    auto x = input;
    // A null right pointer is accepted for a mono call, and an amount of 0.0005 must leave every
    // sample bit-identical.
    quiet.process (0.0005f, x.data(), nullptr, 256);
    EXPECT_EQ (x, input);
}

TEST (AnalogDrive, OnTheControlGridTheMixesGlideOncePerTickWhateverTheCalls)
{
    // The live chain's form: a step at the start of every tick of the stream
    // since prepare, 16 of them making the 10 % of a 512-sample call.
    AnalogDrive drive;
    drive.prepare (rate);
    std::vector<float> l (1024, 0.1f), r (1024, 0.1f);
    int total = 0;
    for (const int n : { 1, 31, 1, 37, 64, 5, 100, 0, 300, 997 })
    {
        // Same stream fed through the tick grid, 32 samples a tick, in irregular call sizes
        // including a single sample and an empty call.
        drive.processOnGrid (1.0f, l.data(), r.data(), n, 32);
        total += n;
        // Ticks started so far are ceil(total / 32): a total of 1 or 32 is one tick, 33 is two, so
        // the count depends only on stream position, not on call sizes.
        const int steps = (total + 31) / 32;
        // Each tick's step is the sixteenth root of 0.9, so 16 ticks, one 512-sample call's worth
        // at 32 per tick, equal one 10 % step of process().
        EXPECT_NEAR (drive.firstStageMix, 1.0 - std::pow (0.9, steps / 16.0), 1e-5) << total;
        EXPECT_NEAR (drive.secondStageMix, 1.0 - std::pow (0.9, steps / 16.0), 1e-5) << total;
    }
    // The sizes add up to 1536 samples, i.e. 48 ticks, three 512-sample steps: 1 − 0.9³.
    EXPECT_NEAR (drive.firstStageMix, 1.0 - std::pow (0.9, 3.0), 1e-5);   // 1536 samples: as three calls of 512

    // The output, glide included, is the same sample for sample for any cut
    // of the stream (here the 4x form, with its tick of 128 samples).
    const int n = 20000;
    const auto input = noise (n, 0.4f, 21);
    // Renders the whole noise at four times the rate with a 128-sample tick, cutting it by cycling
    // through the given call sizes.
    auto render = [&] (const std::vector<int>& sizes)
    {
        AnalogDrive d;
        d.prepare (4.0 * rate);
        StereoSignal s (input);
        size_t next = 0;
        for (int pos = 0; pos < n;)
        {
            // Clamps the current size to what is left so the final call never runs past the
            // signal.
            const int m = std::min (sizes[next], n - pos);
            next = (next + 1) % sizes.size();
            d.processOnGrid (amountFor (60.0f), s.left.data() + pos, s.right.data() + pos, m, 128);
            pos += m;
        }
        return s;
    };
    // One call per tick is the reference cut.
    const auto reference = render ({ 128 });
    // Makes sure the drive actually changes the signal, so the equality checks below are not
    // trivially met by an untouched copy.
    EXPECT_NE (reference.left, input);
    // Plans: single samples, a size that is not a multiple of the tick, large blocks, and an
    // irregular mix of sizes.
    for (const auto& plan : std::vector<std::vector<int>> { { 1 }, { 37 * 4 }, { 512 * 4 }, { 4096 * 4 }, { 4, 148, 2048, 12, 4000, 256 } })
    {
        SCOPED_TRACE (plan.front());
        const auto s = render (plan);
        // Exact equality of every sample in both channels, glide included, for every cut.
        EXPECT_EQ (s.left, reference.left);
        EXPECT_EQ (s.right, reference.right);
    }
}

TEST (AnalogDrive, DcBlockerRemovesTheOffsetOfTheCurve)
{
    // Fully driven, a steady offset is blocked completely (both stages fully
    // wet) and a loud sine comes out without the DC the asymmetric curve makes.
    AnalogDrive drive;
    drive.prepare (rate);
    const int n = 2 * (int) rate;

    // A constant 0.3 for two seconds at full drive: both stages wet, so the offset passes the
    // curve and must still be removed.
    StereoSignal dc (std::vector<float> ((size_t) n, 0.3f));
    runDrive (drive, 1.0f, dc);
    // Only the last sample is checked, after the blocker has had two seconds to settle.
    EXPECT_LT (std::abs (dc.left.back()), 1e-3f);

    AnalogDrive loud;
    loud.prepare (rate);
    StereoSignal s (sine (n, rate, 100.0, 0.8f));
    runDrive (loud, 1.0f, s);
    // Mean of the second half of a loud 100 Hz sine; the asymmetric curve would shift it, the
    // blocker must bring it under 1e-3.
    double mean = 0.0;
    for (int i = n / 2; i < n; ++i)
        mean += s.left[(size_t) i];
    mean /= n / 2;
    EXPECT_LT (std::abs (mean), 1e-3);

    // One period of the same sine (480 samples at 48 kHz) through the bare curve: the squeezed
    // negative half leaves a mean above 0.05.
    double curveMean = 0.0;
    for (int i = 0; i < 480; ++i)
        curveMean += AnalogDrive::saturate (0.8f * (float) std::sin (2.0 * pi * i / 480.0));
    EXPECT_GT (std::abs (curveMean / 480.0), 0.05);   // what the blocker has to remove
}

TEST (AnalogDrive, OversampledAndDirectPathsAgreeInLevel)
{
    for (float drivePercent : { 10.0f, 60.0f, 100.0f })
    {
        SCOPED_TRACE (drivePercent);
        const int n = (int) rate;
        const auto input = sine (n, rate, 1000.0, 0.5f);

        AnalogDrive direct;
        direct.prepare (rate);
        StereoSignal d (input);
        runDrive (direct, amountFor (drivePercent), d);

        AnalogDrive oversampledDrive;
        oversampledDrive.prepare (4.0 * rate);
        // JUCE oversampler for two channels, factor 2² = 4, polyphase IIR half-band filters,
        // maximum quality, no integer-latency rounding.
        juce::dsp::Oversampling<float> oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        // Sized for the largest input block; each up-sampled block then holds four times the
        // samples.
        oversampler.initProcessing ((size_t) blockSize);
        StereoSignal o (input);
        for (int pos = 0; pos < n; pos += blockSize)
        {
            float* channels[2] = { o.left.data() + pos, o.right.data() + pos };
            juce::dsp::AudioBlock<float> block (channels, 2, (size_t) juce::jmin (blockSize, n - pos));
            // The drive, prepared at four times the rate, processes the up-sampled block, and
            // processSamplesDown writes the result back into o in place.
            auto up = oversampler.processSamplesUp (block);
            oversampledDrive.process (amountFor (drivePercent), up.getChannelPointer (0), up.getChannelPointer (1), (int) up.getNumSamples());
            oversampler.processSamplesDown (block);
        }

        // Only levels are compared, over the second half, so the oversampler's delay does not
        // matter; RMS within 0.1 dB and the 1 kHz tone within 0.05 dB.
        EXPECT_NEAR (db (rms (o.left, n / 2, n)), db (rms (d.left, n / 2, n)), 0.1);
        EXPECT_NEAR (db (toneAmplitude (o.left, n / 2, n, rate, 1000.0)), db (toneAmplitude (d.left, n / 2, n, rate, 1000.0)), 0.05);
    }
}

TEST (AnalogDrive, StableAndFiniteAtEveryRate)
{
    // For each test rate, a sweep up to 0.45 × rate or full-scale noise on the left, with
    // independent noise on the right, at full drive.
    for (double sr : testRates())
        for (int signal = 0; signal < 2; ++signal)
        {
            SCOPED_TRACE (testing::Message() << sr << (signal == 0 ? " Hz, sweep" : " Hz, noise"));
            AnalogDrive drive;
            drive.prepare (sr);
            const int n = (int) (2.0 * sr);
            StereoSignal s (signal == 0 ? sweep (n, sr, 20.0, 0.45 * sr, 1.0f) : noise (n, 1.0f, 31), noise (n, 1.0f, 32));
            runDrive (drive, 1.0f, s);
            ASSERT_TRUE (allFinite (s.left.data(), n));
            ASSERT_TRUE (allFinite (s.right.data(), n));
            // Peak below 4 bounds the output; only the left channel's peak is checked, while both
            // are checked for finite values.
            EXPECT_LT (peak (s.left.data(), n), 4.0f);
        }
}

//==============================================================================
TEST (StereoWidth, UnityWidthWithoutBassMonoIsTransparent)
{
    // Width 1 without bass mono must pass both channels within 1e-6, so the mid/side round trip
    // adds no colour.
    StereoWidth stage;
    stage.prepare (rate);
    stage.bassMono = false;
    stage.setWidthTarget (1.0f);

    const auto l = noise ((int) rate, 0.8f, 41), r = noise ((int) rate, 0.8f, 42);
    StereoSignal s (l, r);
    runStereo (stage, s);
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_NEAR (s.left[i], l[i], 1e-6f);
        ASSERT_NEAR (s.right[i], r[i], 1e-6f);
    }
}

TEST (StereoWidth, WidthAndBassMonoActOnTheSideOnly)
{
    // The fourth-order 120 Hz split of the side: two identical Butterworth
    // sections (Q 1/sqrt 2) of each kind.
    const auto split = [] (double hz, bool highPass)
    {
        // RBJ-style biquad at 120 Hz with Q 1/√2 (alpha = sin w / √2); hz is only where the
        // response is evaluated, the corner is fixed.
        const double w = 2.0 * pi * 120.0 / rate, cw = std::cos (w), alpha = std::sin (w) / std::sqrt (2.0), a0 = 1.0 + alpha;
        const double b0 = (highPass ? 1.0 + cw : 1.0 - cw) * 0.5 / a0, b1 = (highPass ? -(1.0 + cw) : 1.0 - cw) / a0;
        // z is e^(−jω) at the evaluated frequency, so h is the section's complex response.
        const auto z = std::polar (1.0, -2.0 * pi * hz / rate);
        // b2 equals b0 in both the low-pass and high-pass forms, which is why b0 appears twice.
        const auto h = (b0 + b1 * z + b0 * z * z) / (1.0 + (-2.0 * cw / a0) * z + ((1.0 - alpha) / a0) * z * z);
        // Squared because the split is two identical sections in series, giving the fourth order.
        return h * h;
    };
    const auto expectedSideDb = [&] (double hz, float width, bool bassMono)
    {
        const auto lp = split (hz, false);
        // With bass mono the side is the high-passed part times the width; without it, the low
        // part is kept and only the remainder (1 − lp) is scaled.
        return db (std::abs (bassMono ? split (hz, true) * (double) width : lp + (1.0 - lp) * (double) width));
    };

    // Names use the percent scale where 0, 50, 75 and 100 correspond to widths 0, 1, 1.5 and 2.
    struct Row { const char* name; float width; bool bassMono; };
    const Row rows[] = {
        { "width 50, bass mono: only the low side goes", 1.0f, true },
        { "width 0: only the low side stays",            0.0f, false },
        { "width 0, bass mono: fully mono",              0.0f, true },
        { "width 100 doubles the upper side",            2.0f, false },
        { "width 75",                                    1.5f, false },
        { "width 100, bass mono",                        2.0f, true },
    };

    const int n = (int) rate;
    // Mid is a 440 Hz tone at 0.3; the side is four tones at 0.1 each, two below the 120 Hz split
    // and two above.
    const auto mid = sine (n, rate, 440.0, 0.3f);
    const double sideTones[] { 30.0, 60.0, 240.0, 2000.0 };
    std::vector<float> side ((size_t) n, 0.0f);
    for (double hz : sideTones)
    {
        const auto tone = sine (n, rate, hz, 0.1f);
        for (size_t i = 0; i < side.size(); ++i)
            side[i] += tone[i];
    }

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        StereoWidth stage;
        stage.prepare (rate);
        stage.bassMono = row.bassMono;
        // setCurrentAndTargetValue starts the width settled, with no ramp from the default.
        stage.widthRamp.setCurrentAndTargetValue (row.width);

        std::vector<float> l ((size_t) n), r ((size_t) n);
        for (size_t i = 0; i < l.size(); ++i)
        {
            // L = M + S and R = M − S, so the output's (L + R) / 2 and (L − R) / 2 recover mid and
            // side.
            l[i] = mid[i] + side[i];
            r[i] = mid[i] - side[i];
        }
        StereoSignal s (l, r);
        runStereo (stage, s);

        std::vector<float> outSide ((size_t) n);
        for (size_t i = 0; i < outSide.size(); ++i)
        {
            outSide[i] = (s.left[i] - s.right[i]) * 0.5f;
            // The mid is never touched.
            ASSERT_NEAR ((s.left[i] + s.right[i]) * 0.5f, mid[i], 1e-6f);
        }

        for (double hz : sideTones)
        {
            const double expected = expectedSideDb (hz, row.width, row.bassMono);
            const double measured = db (toneAmplitude (outSide, n / 2, n, rate, hz) / 0.1);
            // Very deep results are only bounded from above, since the measured level of a tiny
            // remainder is not precise enough to compare.
            if (expected > -40.0)
            {
                EXPECT_NEAR (measured, expected, 0.05) << hz << " Hz";
            }
            else
            {
                EXPECT_LT (measured, -40.0) << hz << " Hz";
            }
        }

        // Width 0 with bass mono removes every part of the side, so both channels must be exactly
        // equal.
        if (row.width == 0.0f && row.bassMono)
        {
            EXPECT_EQ (s.left, s.right);
        }
    }

    // The figures the table relies on: with bass mono the low side is far down
    // and the upper side untouched; at width 0 the upper side is gone.
    EXPECT_LT (expectedSideDb (30.0, 1.0f, true), -40.0);
    // At 2000 Hz the split is far above 120 Hz, so bass mono leaves the upper side at unity.
    EXPECT_NEAR (expectedSideDb (2000.0, 1.0f, true), 0.0, 0.01);
    EXPECT_LT (expectedSideDb (2000.0, 0.0f, false), -60.0);
    EXPECT_NEAR (expectedSideDb (30.0, 0.0f, false), 0.0, 0.05);
    // Width 2 doubles the upper side: 20 log10 2 ≈ 6.02 dB.
    EXPECT_NEAR (expectedSideDb (2000.0, 2.0f, false), 6.02, 0.01);
}

TEST (StereoWidth, WidthChangeRampsOverFiftyMilliseconds)
{
    for (double sr : { 44100.0, 48000.0 })
    {
        StereoWidth stage;
        stage.prepare (sr);
        stage.bassMono = false;
        stage.setWidthTarget (2.0f);
        // The ramp length is floor (0.05 × rate) samples: 2205 at 44.1 kHz and 2400 at 48 kHz.
        const int steps = (int) std::floor (0.05 * sr);
        EXPECT_EQ (steps, sr == 44100.0 ? 2205 : 2400);

        // An upper side tone: the side gain follows the ramp sample by sample.
        std::vector<float> l ((size_t) steps + 100, 0.5f), r ((size_t) steps + 100, -0.5f);
        // One sample short of the ramp: the width has not yet reached its target.
        stage.process (l.data(), r.data(), steps - 1);
        EXPECT_LT (stage.widthRamp.getCurrentValue(), 2.0f);
        // The last sample of the ramp lands exactly on the target and the smoothing stops.
        stage.process (l.data() + steps - 1, r.data() + steps - 1, 1);
        EXPECT_EQ (stage.widthRamp.getCurrentValue(), 2.0f);
        EXPECT_FALSE (stage.widthRamp.isSmoothing());

        // A target within float tolerance of the current one starts no ramp.
        stage.setWidthTarget (2.0f + 1e-7f);
        // A target within float tolerance of the current value does not restart the ramp.
        EXPECT_FALSE (stage.widthRamp.isSmoothing());
    }
}

TEST (StereoWidth, MonoInputIsLeftAloneAndEveryRateIsStable)
{
    StereoWidth mono;
    mono.prepare (rate);
    auto x = noise (512, 0.5f, 51);
    auto copy = x;
    // A null right pointer marks mono input, which must come back bit-identical.
    mono.process (x.data(), nullptr, 512);
    EXPECT_EQ (x, copy);

    for (double sr : testRates())
    {
        SCOPED_TRACE (sr);
        StereoWidth stage;
        stage.prepare (sr);
        stage.bassMono = true;
        // For each test rate, the widest setting with bass mono on, fed a sweep and noise, must
        // stay finite and below a peak of 4.
        stage.setWidthTarget (2.0f);
        const int n = (int) (2.0 * sr);
        StereoSignal s (sweep (n, sr, 20.0, 0.45 * sr, 1.0f), noise (n, 1.0f, 52));
        runStereo (stage, s);
        ASSERT_TRUE (allFinite (s.left.data(), n));
        EXPECT_LT (peak (s.left.data(), n), 4.0f);
    }
}
