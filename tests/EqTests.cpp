/*
 * Tests EqState, a stereo bass-and-air equaliser, against the closed-form filter designs and
 * against its smoothing, bypass and channel rules. The helpers drive process in fixed blocks
 * (runEq) and measure a magnitude in dB from an impulse response (Response). They also evaluate
 * the shelf and bell biquads directly in the z-domain, so measured and designed responses can be
 * compared at single frequencies. Each test builds a fresh EqState and calls prepare before
 * process. It then checks output samples or public state such as bassSmoothedDb, airMixGain,
 * airCompBlockMinDb and the air low-pass coefficients.
 */
#include "dsp/EqState.h"
#include "SectionTestUtils.h"

#include <gtest/gtest.h>

using namespace sectiontest;

namespace
{
    // The design helpers, Response and biquadAt all assume this rate, so a test at another rate
    // has to compute its own response, as the low-pass corner test does.
    constexpr double rate = 48000.0;
    using cplx = std::complex<double>;

    // Keeps the air compressor out of the path, so the EQ stays linear and an impulse response
    // describes it fully.
    EqAirSettings airCompOff()
    {
        EqAirSettings s;
        s.compOn = false;
        return s;
    }

    // Runs one EQ call per block over both channels.
    void runEq (EqState& eq, StereoSignal& s, float bassDb, float airDb, const EqAirSettings& air,
                int bassType = 0, int immediate = 1, double sr = rate, int blockSize = 512)
    {
        // The last call takes the remainder: 48000 samples in blocks of 512 give 93 full calls and
        // a final call of 384.
        for (int pos = 0; pos < s.size(); pos += blockSize)
            eq.process (bassDb, airDb, air, sr, s.left.data() + pos, s.right.data() + pos,
                        juce::jmin (blockSize, s.size() - pos), bassType, immediate);
    }

    // Response of the EQ in dB at hz, from its impulse response (settings applied
    // at once, so the EQ is linear and time-invariant from the first sample).
    struct Response
    {
        std::vector<float> h;

        // One second of impulse leaves room for the filters' tails to decay. runEq defaults to
        // immediate = 1, so no glide distorts the response. Only the left channel is kept.
        Response (float bassDb, float airDb, const EqAirSettings& air, int bassType = 0)
        {
            EqState eq;
            eq.prepare (rate);
            std::vector<float> impulse ((size_t) rate, 0.0f);
            impulse[0] = 1.0f;
            StereoSignal s (impulse);
            runEq (eq, s, bassDb, airDb, air, bassType);
            h = s.left;
        }

        double db (double hz) const
        {
            // Evaluates the discrete-time Fourier transform at exactly hz by summing
            // h[n]·e^(-jωn), so no FFT bin spacing limits the frequency.
            cplx acc;
            for (size_t n = 0; n < h.size(); ++n)
                acc += (double) h[n] * std::polar (1.0, -2.0 * pi * hz * (double) n / rate);
            return 20.0 * std::log10 (std::abs (acc));
        }
    };

    // The EQ designs, evaluated as responses (A = 10^(gain / 40)).
    cplx biquadAt (double hz, double b0, double b1, double b2, double a0, double a1, double a2)
    {
        // z here stands for z^-1, so the numerator reads b0 + b1·z^-1 + b2·z^-2.
        const auto z = std::polar (1.0, -2.0 * pi * hz / rate);
        return (b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z);
    }

    cplx lowShelfAt (double hz, double f0, double gainDb, double q)
    {
        // At DC (z = 1) both sums reduce to 4A²(1 − cos w) and 4(1 − cos w), so the shelf's floor
        // is A² = 10^(gainDb/20), which is exactly gainDb.
        const double A = std::pow (10.0, gainDb / 40), w = 2 * pi * f0 / rate, c = std::cos (w);
        const double s = 2 * std::sqrt (A) * std::sin (w) / q;
        return biquadAt (hz, A * ((A + 1) - (A - 1) * c + s), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - s),
                         (A + 1) + (A - 1) * c + s, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - s);
    }

    cplx highShelfAt (double hz, double f0, double gainDb)
    {
        const double A = std::pow (10.0, gainDb / 40), w = 2 * pi * f0 / rate, c = std::cos (w);
        // No Q argument: s is the low shelf's term with q = 1. At Nyquist (z = −1) this shelf
        // reaches its full gain, which is what the cut check near 23.9 kHz relies on.
        const double s = 2 * std::sqrt (A) * std::sin (w);
        return biquadAt (hz, A * ((A + 1) + (A - 1) * c + s), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - s),
                         (A + 1) - (A - 1) * c + s, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - s);
    }

    cplx bellAt (double hz, double f0, double gainDb, double q)
    {
        // At f0 the peaking section's magnitude is A², so the bell adds exactly gainDb there and
        // adds its skirt elsewhere.
        const double A = std::pow (10.0, gainDb / 40), w = 2 * pi * f0 / rate, alpha = std::sin (w) / q;
        return biquadAt (hz, 1 + alpha * A, -2 * std::cos (w), 1 - alpha * A, 1 + alpha / A, -2 * std::cos (w), 1 - alpha / A);
    }

    double dbOf (cplx h)   { return 20.0 * std::log10 (std::abs (h)); }
}

TEST (EqState, BassShelfAndBellsFollowTheirDesigns)
{
    struct Row { const char* name; float bassDb; int type; double hz; double expectedDb; };
    // Depth of the 273 Hz bell at bass +9. The rows show it scales with a boost (+4.5 gives −1.5)
    // and is absent on a cut.
    const double dip9 = -3.0;
    // Type 1 rows show two bells whose gains scale with bassDb/9 and take its sign: 8 and 1.5 dB
    // at +9, −4 and −0.75 dB at −4.5.
    const Row rows[] = {
        { "type 0, +9: shelf reaches +9 at the bottom",  9.0f, 0, 5.0,    dbOf (lowShelfAt (5.0, 102, 9, 1.1) * bellAt (5.0, 273, dip9, 1.8)) },
        { "type 0, +9: at the shelf frequency",          9.0f, 0, 102.0,  dbOf (lowShelfAt (102.0, 102, 9, 1.1) * bellAt (102.0, 273, dip9, 1.8)) },
        { "type 0, +9: the -3 dB dip at 273 Hz",         9.0f, 0, 273.0,  dbOf (lowShelfAt (273.0, 102, 9, 1.1)) + dip9 },
        { "type 0, +9: flat up high",                    9.0f, 0, 8000.0, dbOf (lowShelfAt (8000.0, 102, 9, 1.1) * bellAt (8000.0, 273, dip9, 1.8)) },
        { "type 0, +4.5: half the dip",                  4.5f, 0, 273.0,  dbOf (lowShelfAt (273.0, 102, 4.5, 1.1)) - 1.5 },
        { "type 0, -9: shelf only, no dip",             -9.0f, 0, 5.0,    dbOf (lowShelfAt (5.0, 102, -9, 1.1)) },
        { "type 0, -9: nothing at 273 Hz but the shelf", -9.0f, 0, 273.0, dbOf (lowShelfAt (273.0, 102, -9, 1.1)) },
        { "type 1, +9: sub bell at 50 Hz",               9.0f, 1, 50.0,   8.0 + dbOf (bellAt (50.0, 130, 1.5, 1.42)) },
        { "type 1, +9: low bell at 130 Hz",              9.0f, 1, 130.0,  1.5 + dbOf (bellAt (130.0, 50, 8.0, 1.58)) },
        { "type 1, -4.5: both halved and negative",     -4.5f, 1, 50.0,   -4.0 + dbOf (bellAt (50.0, 130, -0.75, 1.42)) },
    };

    // Confirms that 5 Hz lies on the shelf's floor, so the 5 Hz rows really measure the shelf
    // gain.
    EXPECT_NEAR (dbOf (lowShelfAt (5.0, 102, 9, 1.1)), 9.0, 0.05);   // the shelf's floor is its gain

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Air at 0 dB and compressor off leave only the bass stage in the measured response.
        Response r (row.bassDb, 0.0f, airCompOff(), row.type);
        EXPECT_NEAR (r.db (row.hz), row.expectedDb, 0.02);
    }
}

TEST (EqState, AirTiltAfterNormalisationMatchesTheTable)
{
    // The air band alone (solo, compressor off, Air +9 so the mix gain is
    // 0.8912509), with its -1 dB trim and its 13.5 kHz first-order low-pass
    // taken out, is the normalised tilt chain.
    EqAirSettings solo = airCompOff();
    solo.solo = true;
    Response r (0.0f, 9.0f, solo);

    const auto lowPassDb = [] (double hz)
    {
        // Bilinear pre-warp of the 13.5 kHz corner, with π taken at float precision.
        const double g = std::tan ((double) 3.14159265f * 13500.0 / rate);
        // One-pole low-pass with its zero at Nyquist. At DC, 2b/(1 + a1) = 1, so it passes low
        // frequencies at 0 dB.
        const double b = g / (1 + g), a1 = (g - 1) / (g + 1);
        const auto z = std::polar (1.0, -2.0 * pi * hz / rate);
        return dbOf (b * (1.0 + z) / (1.0 + a1 * z));
    };

    struct Row { double hz, tiltDb; };
    const Row rows[] = { { 50, -21.03 }, { 100, -17.27 }, { 250, -10.73 }, { 500, -5.40 },
                         { 1000, 0.0 }, { 2000, 5.45 }, { 4000, 11.00 }, { 8000, 16.98 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.hz);
        // Solo output is the −1 dB mix gain × the −1 dB trim × low-pass × tilt. Subtracting the
        // low-pass and adding 2 dB leaves the tilt alone.
        EXPECT_NEAR (r.db (row.hz) - lowPassDb (row.hz) + 2.0, row.tiltDb, 0.02);
    }
}

TEST (EqState, AirLowPassCornerIsAtMostHalfARateBelowNyquist)
{
    // The band's first-order low-pass is 3 dB down at 13.5 kHz, or at 0.49 x
    // the rate where that lies lower (rates below 27.55 kHz).
    struct Row { double rate, cornerHz; };
    // Corner = min(13.5 kHz, 0.49 × rate): 22050 gives 10804.5 and 27000 gives 13230. From 27.55
    // kHz upward it stays at 13.5 kHz, since 13500 / 0.49 ≈ 27551.
    const Row rows[] = { { 22050.0, 10804.5 }, { 24000.0, 11760.0 }, { 27000.0, 13230.0 },
                         { 32000.0, 13500.0 }, { 44100.0, 13500.0 }, { 96000.0, 13500.0 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        EqState eq;
        eq.prepare (row.rate);
        // Reads the coefficients from the public airLowPass member, so this checks the design
        // without running process.
        const auto& lp = eq.airLowPass;
        const auto magnitudeDb = [&] (double hz)
        {
            const auto z = std::polar (1.0, -2.0 * pi * hz / row.rate);
            return dbOf (((double) lp.b0 + (double) lp.b1 * z) / (1.0 + (double) lp.a1 * z));
        };
        // −3.0103 dB is 20·log10(1/√2), the half-power point.
        EXPECT_NEAR (magnitudeDb (row.cornerHz), -3.0103, 0.01);
        EXPECT_NEAR (magnitudeDb (20.0), 0.0, 0.01);
    }
}

TEST (EqState, AirBandAddsOnTopAndAirCutIsAShelf)
{
    const auto air = airCompOff();

    // +9: the band is added at 0.8912509 on top of its own -1 dB trim; at 1 kHz
    // (tilt 0 dB) the sum is 1 + 0.794 x the low-pass, in phase up to the tilt's phase.
    Response boost (0.0f, 9.0f, air);
    EXPECT_GT (boost.db (8000.0), 12.0);
    // The tilt is far down at 40 Hz, so adding the band barely moves the low end.
    EXPECT_LT (std::abs (boost.db (40.0)), 0.8);

    // -9: a 10 kHz high shelf and no band.
    Response cut (0.0f, -9.0f, air);
    // A cut replaces the band with a 10 kHz high shelf, matched to the design within 0.02 dB.
    for (double hz : { 100.0, 1000.0, 10000.0, 20000.0 })
        EXPECT_NEAR (cut.db (hz), dbOf (highShelfAt (hz, 10000.0, -9.0)), 0.02) << hz;
    EXPECT_NEAR (cut.db (23900.0), -9.0, 0.1);

    // Between 0 and 0.01 dB nothing at all.
    const auto input = noise (4096, 0.5f, 61);
    // EXPECT_EQ on vectors demands bit-exact output, so both 0 and 0.005 dB must bypass the air
    // stage entirely.
    for (float airDb : { 0.0f, 0.005f })
    {
        EqState eq;
        eq.prepare (rate);
        StereoSignal s (input);
        runEq (eq, s, 0.0f, airDb, air);
        EXPECT_EQ (s.left, input) << airDb;
    }
}

TEST (EqState, AirCompressorReductionMatchesTheStaticCurve)
{
    // A 1 kHz tone where the normalised tilt is 0 dB: the band's peak is the
    // tone's amplitude x the -1 dB trim x the low-pass. An instant attack and a
    // long release hold the gain at the peak's static value.
    struct Row { const char* name; float amplitude, thresholdDb, ratio, kneeDb; };
    const Row rows[] = {
        { "hard knee, ratio 4",    0.5f,  -20.0f, 4.0f,  0.0f },
        { "hard knee, ratio 2",    0.5f,  -12.0f, 2.0f,  0.0f },
        { "inside a 24 dB knee",   0.25f, -12.0f, 2.0f,  24.0f },
        { "above a 6 dB knee",     0.5f,  -20.0f, 8.0f,  6.0f },
        { "below the threshold",   0.05f, -12.0f, 4.0f,  0.0f },
        { "ratio 1 does nothing",  0.5f,  -40.0f, 1.0f,  0.0f },
    };

    // The same 13.5 kHz low-pass as above, evaluated at the 1 kHz test tone.
    const double g = std::tan ((double) 3.14159265f * 13500.0 / rate);
    const auto lp = (g / (1 + g)) * (1.0 + std::polar (1.0, -2 * pi * 1000 / rate))
                    / (1.0 + (g - 1) / (g + 1) * std::polar (1.0, -2 * pi * 1000 / rate));

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EqAirSettings air;
        air.compOn = true;
        air.thresholdDb = row.thresholdDb;
        air.ratio = row.ratio;
        air.kneeDb = row.kneeDb;
        air.attackMs = 0.01f;
        air.releaseMs = 2000.0f;

        EqState eq;
        eq.prepare (rate);
        StereoSignal s (sine ((int) rate, rate, 1000.0, row.amplitude));
        runEq (eq, s, 0.0f, 9.0f, air);

        // Band peak in dB. For the first row it is 0.5 × 0.891 × |lp| ≈ 0.445, about −7 dB.
        const double level = db (row.amplitude * 0.8912509 * std::abs (lp));
        // K is floored at 0.001 so a 0 dB knee needs no separate branch. slope = 1/ratio − 1, so
        // ratio 1 gives 0 and no reduction.
        const double K = std::max (0.001, (double) row.kneeDb), T = row.thresholdDb, slope = 1.0 / row.ratio - 1.0;
        double expected = 0.0;
        // Hard knee, ratio 4: (−7 − (−20)) × −0.75 ≈ −9.7 dB. In the 24 dB knee row the level is
        // about −13 dB, between −24 and 0, so the quadratic applies: −0.5 × 11² / 48 ≈ −1.26 dB.
        if (level >= T + K / 2)
            expected = (level - T) * slope;
        else if (level > T - K / 2)
            expected = slope * (level - T + K / 2) * (level - T + K / 2) / (2 * K);

        // A 0.01 ms attack reaches the static value at once, and a 2000 ms release holds it, so
        // the block minimum equals the curve's value.
        EXPECT_NEAR (eq.airCompBlockMinDb, expected, 0.05);
        EXPECT_LE (eq.airCompBlockMinDb, 0.0f);
    }
}

TEST (EqState, DefaultsAreBitExactAndSoloWithoutAirIsSilent)
{
    const auto input = noise (8192, 0.9f, 62);

    EqState eq;
    eq.prepare (rate);
    StereoSignal s (input);
    // immediate = 0 here, yet all-zero settings must still pass the signal bit-exact and report no
    // gain reduction.
    runEq (eq, s, 0.0f, 0.0f, EqAirSettings {}, 0, 0);
    EXPECT_EQ (s.left, input);
    EXPECT_EQ (s.right, input);
    EXPECT_EQ (eq.airCompBlockMinDb, 0.0f);

    EqAirSettings solo;
    solo.solo = true;
    StereoSignal quiet (input);
    // The same instance is reused. Solo with air at 0 dB has no band to play, so both channels
    // come out silent.
    runEq (eq, quiet, 0.0f, 0.0f, solo, 0, 0);
    EXPECT_EQ (peak (quiet.left.data(), quiet.size()), 0.0f);
    EXPECT_EQ (peak (quiet.right.data(), quiet.size()), 0.0f);
}

TEST (EqState, SettingsGlideFourPercentPer512SamplesOnTheControlGridUnlessImmediate)
{
    // One step at the start of every 32 samples of the stream, however the
    // stream is cut into calls, 16 of them making 4 % of the way.
    EqState eq;
    eq.prepare (rate);
    std::vector<float> l (4096, 0.0f), r (4096, 0.0f);
    int total = 0;
    // Call sizes include 1-sample, 0-sample and odd lengths to show the grid follows the total
    // sample count, not the calls.
    for (const int n : { 1, 31, 1, 37, 64, 5, 100, 0, 300, 3557 })
    {
        eq.process (9.0f, 9.0f, EqAirSettings {}, rate, l.data(), r.data(), n, 0, 0);
        total += n;
        // steps = ceil(total / 32): a total of 1 or 32 gives one step, 33 gives two. Each step
        // keeps 0.96^(1/16) of the remaining distance, so 16 steps (512 samples) cover 4 %.
        const int steps = (total + 31) / 32;
        EXPECT_NEAR (eq.bassSmoothedDb, 9.0 * (1.0 - std::pow (0.96, steps / 16.0)), 1e-4) << total;
        // The air mix glides toward its +9 target of 0.8912509 (−1 dB) on the same grid.
        EXPECT_NEAR (eq.airMixGain, 0.8912509 * (1.0 - std::pow (0.96, steps / 16.0)), 1e-5) << total;
    }
    // 4096 samples are 128 steps, and 0.96^(128/16) = 0.96^8.
    EXPECT_NEAR (eq.bassSmoothedDb, 9.0 * (1.0 - std::pow (0.96, 8.0)), 1e-4);   // 4096 samples: as eight calls of 512

    // With immediate = 1 every target is reached in one call. An air cut sets airCutDb and drops
    // the band's mix gain to 0.
    eq.process (-9.0f, -9.0f, EqAirSettings {}, rate, l.data(), r.data(), 64, 0, 1);
    EXPECT_FLOAT_EQ (eq.bassSmoothedDb, -9.0f);
    EXPECT_FLOAT_EQ (eq.airCutDb, -9.0f);
    EXPECT_EQ (eq.airMixGain, 0.0f);

    // A type change clears the bass and starts the new type from 0.
    EqState typed;
    typed.prepare (rate);
    typed.process (9.0f, 0.0f, EqAirSettings {}, rate, l.data(), r.data(), 32, 0, 0);
    // After the switch, bassSmoothedDb reads 0, while bassSmoothedNorm shows exactly one grid step
    // taken by this 32-sample call.
    typed.process (9.0f, 0.0f, EqAirSettings {}, rate, l.data(), r.data(), 32, 1, 0);
    EXPECT_EQ (typed.activeBassType, 1);
    EXPECT_EQ (typed.bassSmoothedDb, 0.0f);
    EXPECT_NEAR (typed.bassSmoothedNorm, 1.0 - std::pow (0.96, 1.0 / 16.0), 1e-6);
}

TEST (EqState, AGlideSoundsTheSameForAnyCallSizes)
{
    // Bass and Air glide in from the preparation while noise plays: the
    // whole glide, the redesigned shelves and the air band are the same sample
    // for sample whether the stream comes in calls of 1, 37, 512, 4096 samples
    // or a varying mix of them.
    const int n = 16384;
    const auto input = noise (n, 0.3f, 12);
    const std::vector<std::vector<int>> plans { { 1 }, { 37 }, { 512 }, { 4096 }, { 1, 37, 512, 4096, 3, 1000, 64, 2049 } };

    auto render = [&] (const std::vector<int>& sizes)
    {
        EqState eq;
        eq.prepare (rate);
        StereoSignal s (input);
        size_t next = 0;
        for (int pos = 0; pos < n;)
        {
            // Sizes are used in turn and wrap around, and the last call is clipped to the samples
            // left.
            const int m = std::min (sizes[next], n - pos);
            next = (next + 1) % sizes.size();
            eq.process (6.0f, 5.0f, EqAirSettings {}, rate, s.left.data() + pos, s.right.data() + pos, m, 0, 0);
            pos += m;
        }
        return s;
    };

    // Calls of 32 samples line up with the control grid, giving the reference every plan must
    // match exactly.
    const auto reference = render ({ 32 });
    // Guards against a trivial pass: the reference must differ audibly from the input.
    EXPECT_GT (rms (reference.left, 0, n), rms (input, 0, n) * 1.05);
    for (const auto& plan : plans)
    {
        SCOPED_TRACE (plan.front());
        const auto s = render (plan);
        EXPECT_EQ (s.left, reference.left);
        EXPECT_EQ (s.right, reference.right);
    }
}

TEST (EqState, HarmonicBassAddsLowHarmonicsOnly)
{
    const int n = (int) rate;
    const auto tone = sine (n, rate, 55.0, 0.5f);

    // 8 dB and more is the full amount; 0.008 dB or less adds nothing.
    EqState off;
    off.prepare (rate);
    StereoSignal untouched (tone);
    // Type 2 at 0.008 dB must leave the tone bit-exact.
    runEq (off, untouched, 0.008f, 0.0f, airCompOff(), 2, 1);
    EXPECT_EQ (untouched.left, tone);

    EqState full;
    full.prepare (rate);
    StereoSignal s (tone);
    runEq (full, s, 8.0f, 0.0f, airCompOff(), 2, 1);
    EXPECT_NEAR (full.harmonicPercent, 100.0f, 1e-4f);
    // Both channels carry the same input, so identical outputs show the channels are treated
    // alike.
    EXPECT_EQ (s.left, s.right);

    std::vector<float> added ((size_t) n);
    for (size_t i = 0; i < added.size(); ++i)
        added[i] = s.left[i] - tone[i];
    // Measured over the second half only, after the onset. 110 and 165 Hz are the second and third
    // harmonics of 55 Hz.
    const double second = db (toneAmplitude (added, n / 2, n, rate, 110.0));
    EXPECT_GT (second, -40.0);
    EXPECT_GT (db (toneAmplitude (added, n / 2, n, rate, 165.0)), -50.0);
    // Band-limited by the 280 Hz low-pass.
    EXPECT_LT (db (toneAmplitude (added, n / 2, n, rate, 2200.0)), second - 40.0);
}

TEST (EqState, MonoProcessesTheLeftChannelOnly)
{
    EqState stereo, mono;
    stereo.prepare (rate);
    mono.prepare (rate);
    const auto input = noise (4096, 0.5f, 63);

    StereoSignal s (input);
    runEq (stereo, s, 6.0f, 6.0f, EqAirSettings {});

    auto x = input;
    for (int pos = 0; pos < 4096; pos += 512)
        mono.process (6.0f, 6.0f, EqAirSettings {}, rate, x.data() + pos, nullptr, 512, 0, 1);
    EXPECT_EQ (x, s.left);
}

TEST (EqState, StableAndFiniteAtEveryRate)
{
    std::vector<double> rates = testRates();
    // Prepended to the standard test rates so the lowest rate is also covered.
    rates.insert (rates.begin(), 22050.0);   // the 10 kHz cut shelf would sit near Nyquist here

    struct Setting { float bassDb, airDb; int type; };
    for (double sr : rates)
        for (const auto& setting : { Setting { 9.0f, 9.0f, 0 }, Setting { -9.0f, -9.0f, 0 }, Setting { 9.0f, 9.0f, 1 }, Setting { 9.0f, 4.0f, 2 } })
            for (int signal = 0; signal < 2; ++signal)
            {
                SCOPED_TRACE (testing::Message() << sr << " Hz, bass " << setting.bassDb << " type " << setting.type
                                                 << ", air " << setting.airDb << (signal == 0 ? ", sweep" : ", noise"));
                EqState eq;
                eq.prepare (sr);
                EqAirSettings air;
                // A −40 dB threshold, ratio 20 and instant attack push the air compressor hard.
                air.thresholdDb = -40.0f;
                air.ratio = 20.0f;
                air.kneeDb = 0.0f;
                air.attackMs = 0.01f;

                const int n = (int) (2.0 * sr);
                // Left gets a sweep up to 0.45 × rate or noise, and right gets noise from a
                // different seed, so the channels differ.
                StereoSignal s (signal == 0 ? sweep (n, sr, 20.0, 0.45 * sr, 1.0f) : noise (n, 1.0f, 64), noise (n, 1.0f, 65));
                // immediate = 0, so the glides and the filter redesigns they cause run throughout
                // the two seconds.
                runEq (eq, s, setting.bassDb, setting.airDb, air, setting.type, 0, sr);
                ASSERT_TRUE (allFinite (s.left.data(), n));
                ASSERT_TRUE (allFinite (s.right.data(), n));
                // A loose ceiling that still catches runaway gain while allowing the +9 dB boosts
                // on full-scale input.
                EXPECT_LT (peak (s.left.data(), n), 16.0f);
            }
}
