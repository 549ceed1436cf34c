/*
 * Checks the clipper stage: its 1024-entry curve table against the rule computed in double, the
 * lookup's symmetry and its handling of NaN and infinity, steady levels and reported reduction on
 * the direct path, the 20 ms gain ramp, the safety clamp under oversampling, alias suppression,
 * the mono fallback, recovery after non-finite input, and the four-at-a-time curve against the
 * scalar one. ClipperFixture holds a gain ramp and an oversampler and feeds ClipperStage::process
 * in pieces of at most 512 samples, keeping the deepest reduction any piece reports.
 */
#include "dsp/Clipper.h"
#include "dsp/RampTarget.h"
#include "SectionTestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace sectiontest;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    // The generating rule of the curve, in double.
    double curveRule (double x)
    {
        // Identity up to the knee at 0.78125, then an exponential that meets the line with slope 1
        // and approaches 1. For example, x = 1.000978 gives 0.78125 + 0.21875 × (1 − e^−1.0016) ≈
        // 0.91989.
        return x <= 0.78125 ? x : 0.78125 + 0.21875 * (1.0 - std::exp (-(x - 0.78125) / 0.21875));
    }

    // A clipper as the processor runs it: gain ramp of 20 ms, optional 4x
    // half-band IIR oversampler for two channels.
    struct ClipperFixture
    {
        // The ramp starts at unity gain, so a 0 dB fixture applies a constant gain of 1.
        ClipperStage::GainRamp ramp { 1.0f };
        std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
        bool oversample, safeClamp;
        // Starts at 0 and only moves down through std::min, so after a run it holds the deepest
        // reduction of any piece.
        float reductionDb = 0.0f;

        ClipperFixture (float gainDb, bool oversampled, bool clamp, double sr = rate)
            : oversample (oversampled), safeClamp (clamp)
        {
            // Ramp length in samples: floor(960) = 960 at 48 kHz, and 882 at 44.1 kHz.
            ramp.reset ((int) std::floor (0.02 * sr));
            ramp.setCurrentAndTargetValue (1.0f);
            setRampTarget (ramp, std::pow (10.0f, gainDb / 20.0f));
            // Two channels, factor 2 (that is, 2² = 4x), with max quality and non-integer latency.
            // It is built even when oversample is false, and the flag alone tells process whether
            // to use it. Because it is initialised for blockSize, no piece may be longer than
            // that.
            oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
                2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
            oversampler->initProcessing ((size_t) blockSize);
        }

        void run (float* left, float* right, int n)
        {
            // The last piece takes the remainder n − pos. A null right pointer stays null, which
            // makes the piece a mono block.
            for (int pos = 0; pos < n; pos += blockSize)
                reductionDb = std::min (reductionDb, ClipperStage::process (left + pos, right != nullptr ? right + pos : nullptr,
                                                                            juce::jmin (blockSize, n - pos), ramp,
                                                                            oversampler.get(), oversample, safeClamp));
        }

        void run (StereoSignal& s)   { run (s.left.data(), s.right.data(), s.size()); }
    };
}

TEST (Clipper, TransferTableHoldsTheCurve)
{
    struct Row { int i; float value; };
    // Index i stands for x = i × 4 / 1023. So 199 lies just below the knee, 200 just above it, and
    // 256 gives x ≈ 1.000978, the same point as the "in the curve" row below.
    const Row rows[] = { { 0, 0.0f }, { 199, 0.7781035f }, { 200, 0.7820123f }, { 210, 0.8176929f }, { 256, 0.9198852f },
                         { 300, 0.9635122f }, { 400, 0.9938925f }, { 512, 0.9991750f }, { 600, 0.9998289f },
                         { 768, 0.9999915f }, { 1023, 0.99999994f } };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ (clipperCurveTable[row.i], row.value) << row.i;

    // The last entry is the float just below 1, not 1 itself.
    EXPECT_EQ (clipperCurveTable[1023], 0.99999994f);
    // Each entry must equal the double rule rounded to float bit for bit, not merely come close.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (clipperCurveTable[i], (float) curveRule (i * 4.0 / 1023.0)) << i;
}

TEST (Clipper, LookupFollowsTheCurveAndIsOddSymmetric)
{
    // The step of 0.000913 does not line up with the table spacing, so most lookups fall between
    // entries. Their error must stay within 1e-5. At 4 and above, the expected value is the flat
    // 1.
    for (double x = 0.0; x < 4.5; x += 0.000913)
    {
        const float y = clipperTransfer ((float) x);
        ASSERT_NEAR (y, x < 4.0 ? curveRule (x) : 1.0, 1e-5) << x;
        // Odd symmetry is exact. At zero, −0.0 must give the same value as +0.0.
        ASSERT_EQ (clipperTransfer ((float) -x), x == 0.0 ? y : -y) << x;
        ASSERT_LE (std::abs (y), 1.0f);
    }
    EXPECT_EQ (clipperTransfer (4.0f), 1.0f);
    EXPECT_EQ (clipperTransfer (-7.0f), -1.0f);
    EXPECT_EQ (clipperTransfer (-0.0f), 0.0f);

    // Values that are not numbers never reach the table.
    EXPECT_EQ (clipperTransfer (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // Infinities take the flat level of ±1 rather than a table entry.
    EXPECT_EQ (clipperTransfer (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ (clipperTransfer (-std::numeric_limits<float>::infinity()), -1.0f);
}

TEST (Clipper, DirectPathLevelsAndReduction)
{
    // Expected outputs are the curve value times the 0.98855 trim. Reduction compares the curve
    // alone with the input, so levels below the knee report 0 dB even though the trim lowers them.
    // For example, −10 maps to a curve value of 1 and a reduction of −20 dB.
    struct Row { const char* name; float input; float expectedOutput; double expectedReductionDb; double tolerance; };
    const Row rows[] = {
        { "silence",                0.0f,    0.0f,                      0.0,                        0.0 },
        { "below the knee",         0.5f,    0.5f * 0.98855f,           0.0,                        2e-6 },
        { "at the knee",            -0.78125f, -0.78125f * 0.98855f,    0.0,                        2e-6 },
        { "in the curve",           1.000978f, 0.9198852f * 0.98855f,   db (0.9198852 / 1.000978),  1e-5 },
        { "at 4: flat",             4.0f,    0.98855f,                  db (1.0 / 4.0),             0.0 },
        { "beyond 4: flat",         -10.0f,  -0.98855f,                 db (1.0 / 10.0),            0.0 },
        { "not a number",           std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0,             0.0 },
        { "infinity: the flat level", std::numeric_limits<float>::infinity(), 0.98855f, db (1.0 / 4.0), 0.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Each row gets a fresh fixture at 0 dB, so gain is constant. The last sample of 256 is
        // read.
        ClipperFixture f (0.0f, false, false);
        std::vector<float> l (256, row.input), r (256, row.input);
        f.run (l.data(), r.data(), 256);
        // The 1e-9 lets rows with zero tolerance still pass as an exact match.
        EXPECT_NEAR (l.back(), row.expectedOutput, row.tolerance + 1e-9);
        EXPECT_NEAR (r.back(), row.expectedOutput, row.tolerance + 1e-9);
        EXPECT_NEAR (f.reductionDb, row.expectedReductionDb, 1e-4);
        EXPECT_LE (f.reductionDb, 0.0f);
    }
}

TEST (Clipper, GainRampIsAStraightLineOverTwentyMilliseconds)
{
    for (double sr : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (sr);
        ClipperFixture f (6.0f, false, false, sr);
        const int steps = (int) std::floor (0.02 * sr);
        std::vector<float> l ((size_t) steps + 10, 0.1f);
        f.run (l.data(), nullptr, (int) l.size());

        const double target = std::pow (10.0, 6.0 / 20.0);
        // Sample i carries gain 1 + (target − 1)(i + 1)/steps, so the ramp has already moved on
        // the first sample and reaches its target at steps − 1. An input of 0.1 × 2 stays below
        // the knee, so the output is 0.1 × gain × 0.98855.
        for (int i = 0; i < steps; ++i)
            ASSERT_NEAR (l[(size_t) i] / (0.1 * 0.98855), 1.0 + (target - 1.0) * (i + 1) / steps, 1e-4) << i;
        // 10^(6/20) ≈ 1.99526.
        EXPECT_NEAR (l[(size_t) steps - 1] / (0.1f * 0.98855f), 1.99526, 1e-5);
        // Once the ramp ends, the gain holds and later samples match the last ramp sample.
        EXPECT_EQ (l[(size_t) steps + 5], l[(size_t) steps - 1]);
    }
}

TEST (Clipper, SafetyClampKeepsTheOversampledOutputUnderTheTrim)
{
    for (double sr : testRates())
    {
        for (int signal = 0; signal < 2; ++signal)
        {
            SCOPED_TRACE (testing::Message() << sr << (signal == 0 ? " Hz, sweep" : " Hz, noise"));
            const int n = (int) sr;
            const auto l = signal == 0 ? sweep (n, sr, 20.0, 0.45 * sr, 1.0f) : noise (n, 1.0f, 71);
            const auto r = noise (n, 1.0f, 72);

            // +12 dB (×3.98) drives full-scale signals deep into the curve. With the clamp, no
            // output sample may exceed the trim.
            ClipperFixture clamped (12.0f, true, true, sr);
            StereoSignal s (l, r);
            clamped.run (s);
            ASSERT_TRUE (allFinite (s.left.data(), n));
            ASSERT_TRUE (allFinite (s.right.data(), n));
            EXPECT_LE (peak (s.left.data(), n), 0.98855f);
            EXPECT_LE (peak (s.right.data(), n), 0.98855f);
            EXPECT_LT (clamped.reductionDb, -6.0f);

            ClipperFixture unclamped (12.0f, true, false, sr);
            StereoSignal u (l, r);
            unclamped.run (u);
            ASSERT_TRUE (allFinite (u.left.data(), n));
            // Without the clamp, filtering after the curve may overshoot the trim but stays below
            // 4.
            EXPECT_LT (peak (u.left.data(), n), 4.0f);
            if (signal == 1)
            {
                EXPECT_GT (peak (u.left.data(), n), 0.98855f);   // the overshoot the clamp is there for
            }
        }
    }
}

TEST (Clipper, OversamplingKeepsAliasesFarBelowTheDirectPath)
{
    // A 15 kHz sine driven into the curve: its odd harmonics fold back to
    // 3 kHz (3rd), 21 kHz (5th) and 9 kHz (7th) at 48 kHz.
    const int n = (int) rate;
    // 0.9 at +6 dB reaches about 1.8, well past the knee.
    const auto tone = sine (n, rate, 15000.0, 0.9f);
    double aliasPower[2] {};

    for (int oversampled = 0; oversampled < 2; ++oversampled)
    {
        ClipperFixture f (6.0f, oversampled == 1, false);
        StereoSignal s (tone);
        f.run (s);
        for (double hz : { 3000.0, 9000.0, 21000.0 })
        {
            // Measurement starts at n/2 so that the ramp and the filter start-up have passed.
            const double a = toneAmplitude (s.left, n / 2, n, rate, hz);
            aliasPower[oversampled] += a * a;
        }
    }

    EXPECT_GT (db (std::sqrt (aliasPower[0])), -40.0);   // the direct path aliases audibly
    EXPECT_LT (db (std::sqrt (aliasPower[1])), db (std::sqrt (aliasPower[0])) - 30.0);
}

TEST (Clipper, MonoBlockTakesTheDirectPath)
{
    const auto input = noise (4096, 1.0f, 73);
    // Oversampling with the clamp must match the plain direct path bit for bit when the right
    // channel is null. So for a mono block neither the oversampler nor the clamp changes any
    // sample.
    ClipperFixture oversampledMono (6.0f, true, true), direct (6.0f, false, false);

    auto mono = input;
    oversampledMono.run (mono.data(), nullptr, 4096);
    auto reference = input;
    direct.run (reference.data(), nullptr, 4096);
    EXPECT_EQ (mono, reference);
}

TEST (Clipper, ANonFiniteSampleDoesNotPoisonTheOversampler)
{
    ClipperFixture f (0.0f, true, true);
    StereoSignal s (sine (4096, rate, 1000.0, 0.5f));
    // NaN and infinity go into different channels at different positions.
    s.left[100] = std::numeric_limits<float>::quiet_NaN();
    s.right[200] = std::numeric_limits<float>::infinity();
    f.run (s);
    EXPECT_TRUE (allFinite (s.left.data(), s.size()));
    EXPECT_TRUE (allFinite (s.right.data(), s.size()));
    EXPECT_TRUE (std::isfinite (f.reductionDb));

    // A second run on the same fixture must give the trimmed 0.5 amplitude within 0.05 dB, so no
    // non-finite value lingers in the filter state.
    StereoSignal after (sine (4096, rate, 1000.0, 0.5f));
    f.run (after);
    EXPECT_NEAR (db (toneAmplitude (after.left, 2048, 4096, rate, 1000.0)), db (0.5 * 0.98855), 0.05);
}

// The curve as the oversampled path applies it, four values at a time, gives
// every value exactly what clipperTransfer gives it (NaN taken as 0 and
// infinities as the flat level first) and the smallest |y / x| a plain loop
// finds, on values across the whole range and its edges.
TEST (Clipper, BlockCurveEqualsTheCurveValueByValue)
{
    std::vector<float> values;
    juce::Random random (5);
    for (int i = 0; i < 20000; ++i)
        values.push_back (6.0f * (2.0f * random.nextFloat() - 1.0f));
    for (int i = 0; i <= 1024; ++i)
        for (const float s : { 1.0f, -1.0f })
        {
            // 0.0039100684 is 4/1023, the table spacing, so each value hits a table node exactly,
            // and its neighbour sits one float above.
            values.push_back (s * (float) i * 0.0039100684f);
            values.push_back (s * std::nextafter ((float) i * 0.0039100684f, 10.0f));
        }
    const float inf = std::numeric_limits<float>::infinity();
    // Edge cases: signed zeros, values either side of the 1e-10 ratio cutoff, a denormal, 4 and
    // the float below it, the knee, infinities, NaN, and the largest floats.
    for (const float v : { 0.0f, -0.0f, 1e-12f, -1e-12f, 1e-10f, -1e-10f, 1.0000001e-10f, 1e-40f, 4.0f, -4.0f,
                           std::nextafter (4.0f, 0.0f), 0.78125f, 1.0f, -1.0f, inf, -inf,
                           std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(), 3.0e38f })
        values.push_back (v);
    values.push_back (0.3f);   // a length that leaves a remainder after the groups of four

    // Dropping 0 to 3 leading values shifts where the groups of four fall and changes the
    // remainder.
    for (const int offset : { 0, 1, 2, 3 })
    {
        std::vector<float> block (values.begin() + offset, values.end());
        auto expected = block;
        float expectedRatio = 1.0f;
        for (auto& v : expected)
        {
            // The reference first maps NaN to 0 and infinities to ±4. Values with |x| ≤ 1e-10 are
            // kept out of the ratio, which starts at 1.
            const float x = v != v ? 0.0f : std::abs (v) > std::numeric_limits<float>::max() ? std::copysign (4.0f, v) : v;
            const float y = clipperTransfer (x);
            if (std::abs (x) > 1e-10f)
                expectedRatio = std::min (expectedRatio, std::abs (y / x));
            v = y;
        }

        const float ratio = clipperCurveInPlace (block.data(), (int) block.size());
        EXPECT_EQ (ratio, expectedRatio) << offset;
        int mismatches = 0;
        for (size_t i = 0; i < block.size(); ++i)
            if (std::memcmp (&block[i], &expected[i], sizeof (float)) != 0)
                ++mismatches;
        EXPECT_EQ (mismatches, 0) << offset;
    }
}
