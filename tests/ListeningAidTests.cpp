/*
 * Tests the listening aids of the processor chain: mono and side listening, band solos and their
 * limiter, the audition band-pass, the playback-device simulations, the safety limiter and
 * single-channel input. Most tests use `listeningIn`, which turns the other sections off so that
 * only the listening stage and the chain's latency act on the signal. Level checks divide an RMS
 * by that of the 0.1-amplitude input sine, so the ratio is the gain of the path.
 */
#include <gtest/gtest.h>

#include "ChainTestHelpers.h"

using namespace chaintest;

namespace
{
    // A processor whose chain is a pure delay, in a listen mode, warmed up.
    std::unique_ptr<OrvelleBeta3Processor> listeningIn (int mode, double rate = 48000.0)
    {
        auto p = makePrepared (rate, 480);
        sectionsOff (*p);
        set (*p, ParamId::listenMode, (float) mode);
        // Ten 480-sample blocks of silence go through the processor before the caller feeds its
        // own signal.
        auto warm = silence (2, 4800);
        run (*p, warm, 480);
        return p;
    }

    double toneRms (OrvelleBeta3Processor& p, double hz, float amplitude, double rate = 48000.0)
    {
        auto b = sine (2, (int) rate, rate, hz, amplitude);
        run (p, b, 480);
        // Only the second half of the one-second tone is measured, which leaves out the filters'
        // start-up transient.
        return rms (b, 0, (int) rate / 2, (int) rate);
    }
}

TEST (ListeningAids, MonoAndSides)
{
    // Expected outputs of constant inputs: mode 1 gives (L + R) / 2 on both channels, mode 2 gives
    // (L - R) / 2 on the left and its negation on the right, and mode 0 passes the input through.
    struct Case { int mode; float l, r; float outL, outR; };
    const Case cases[] = {
        { 1, 0.5f, 0.5f, 0.5f, 0.5f },     // mono of equal channels: unchanged
        { 1, 0.5f, -0.5f, 0.0f, 0.0f },    // mono of opposite channels: silence
        { 2, 0.5f, 0.5f, 0.0f, 0.0f },     // sides of equal channels: silence
        { 2, 1.0f, 0.0f, 0.5f, -0.5f },    // the side signal, opposite on the right
        { 0, 0.3f, -0.2f, 0.3f, -0.2f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        auto p = listeningIn (c.mode);
        const int latency = p->getLatencySamples();
        juce::AudioBuffer<float> b (2, 4800);
        juce::FloatVectorOperations::fill (b.getWritePointer (0), c.l, 4800);
        juce::FloatVectorOperations::fill (b.getWritePointer (1), c.r, 4800);
        run (*p, b, 480);
        // Sample latency + 100 lies well inside the delayed constant input.
        EXPECT_NEAR (b.getSample (0, latency + 100), c.outL, 1e-6f);
        EXPECT_NEAR (b.getSample (1, latency + 100), c.outR, 1e-6f);
        // The sample just before the latency is still the warm-up silence, so it must be exactly
        // zero.
        EXPECT_EQ (b.getSample (0, latency - 1), 0.0f);
    }
}

TEST (ListeningAids, BandSolosPassTheirBandOnly)
{
    struct Case { int mode; double inBandHz; double outOfBandHz; double lowPassHz; double highPassHz; };
    // A cutoff of 0 means the band has no filter on that side, so Sub has only a low-pass and Air
    // only a high-pass.
    const Case cases[] = {
        { 7, 35.0, 1000.0, 70.0, 0.0 },          // Sub
        { 8, 120.0, 2000.0, 200.0, 70.0 },       // Bass
        { 9, 700.0, 60.0, 2500.0, 200.0 },       // Medium
        { 10, 5000.0, 300.0, 10000.0, 2500.0 },  // Highs
        { 11, 15000.0, 2000.0, 0.0, 10000.0 },   // Air
    };

    // A 4th-order Linkwitz-Riley low-pass has |H| = 1 / (1 + r^4), its high-pass
    // r^4 / (1 + r^4), with r the ratio of the pre-warped frequencies.
    auto expectedGain = [] (const Case& c, double hz)
    {
        // The pre-warp uses a fixed 48 kHz, the rate that `listeningIn` uses by default.
        auto ratio = [] (double f, double fc) { return std::tan (juce::MathConstants<double>::pi * f / 48000.0)
                                                     / std::tan (juce::MathConstants<double>::pi * fc / 48000.0); };
        double g = 0.708;
        // Worked example for Bass at 120 Hz: the low-pass at 200 Hz gives r ≈ 0.6 and r^4 ≈ 0.13,
        // so its gain is about 0.885. The high-pass at 70 Hz gives r^4 ≈ 8.64, so its gain is
        // about 0.896. With the 0.708 factor the total is about 0.56, or roughly -5 dB.
        if (c.lowPassHz > 0.0)  g *= 1.0 / (1.0 + std::pow (ratio (hz, c.lowPassHz), 4.0));
        if (c.highPassHz > 0.0) g *= std::pow (ratio (hz, c.highPassHz), 4.0) / (1.0 + std::pow (ratio (hz, c.highPassHz), 4.0));
        return g;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        auto p = listeningIn (c.mode);
        const double reference = 0.1 / std::sqrt (2.0);
        EXPECT_NEAR (db (toneRms (*p, c.inBandHz, 0.1f) / reference), db (expectedGain (c, c.inBandHz)), 0.1);
        // An out-of-band tone must read at least 20 dB below the expected in-band level.
        EXPECT_LT (db (toneRms (*p, c.outOfBandHz, 0.1f) / reference), db (expectedGain (c, c.inBandHz)) - 20.0);
    }
}

TEST (ListeningAids, BandSoloLimiterHoldsLoudLowsBelowMinusPointOneDb)
{
    auto p = listeningIn (7);
    // A 40 Hz sine of amplitude 4, far above full scale, is fed through the Sub solo.
    auto b = sine (2, 48000, 48000.0, 40.0, 4.0f);
    run (*p, b, 480);
    const float ceiling = std::pow (10.0f, -0.1f / 20.0f);
    EXPECT_LE (b.getMagnitude (0, 0, 48000), ceiling * 1.000001f);   // a rounding step at most
    // Once settled, the peak stays within 2% of the ceiling, so the limiter does not pull the
    // level down far below it.
    EXPECT_GT (b.getMagnitude (0, 24000, 24000), ceiling * 0.98f);
}

TEST (ListeningAids, SwitchingBandsResetsTheCrossoversAndEnteringResetsTheLimiter)
{
    auto p = listeningIn (8);
    auto loud = sine (2, 4800, 48000.0, 120.0, 4.0f);
    run (*p, loud, 480);
    // A loud 120 Hz tone in the Bass solo drives the limiter gain below 0.5.
    EXPECT_LT (p->getChain().listening().getBandSoloLimiter().gain, 0.5f);

    set (*p, ParamId::listenMode, 9.0f);         // Bass -> Medium: the limiter keeps its gain
    auto one = silence (2, 480);
    run (*p, one, 480);
    EXPECT_LT (p->getChain().listening().getBandSoloLimiter().gain, 0.5f);
    // Medium reports band index 2, so band indices count up from the Sub mode 7.
    EXPECT_EQ (p->getChain().listening().getLastSoloBand(), 2);

    set (*p, ParamId::listenMode, 0.0f);
    run (*p, one, 480);
    EXPECT_EQ (p->getChain().listening().getLastSoloBand(), -1);
    set (*p, ParamId::listenMode, 8.0f);         // None -> Bass: the limiter starts afresh
    // A one-sample block is enough to show that the limiter gain is back near 1 after entering a
    // solo from mode 0.
    auto quiet = silence (2, 1);
    run (*p, quiet, 1);
    EXPECT_NEAR (p->getChain().listening().getBandSoloLimiter().gain, 1.0f, 1e-3f);
}

TEST (ListeningAids, AuditionBandPassBetween20HzAndPoint45Fs)
{
    // The cutoff is clamped to the range [20 Hz, 0.45 · fs]: 0.45 × 44100 = 19845, and both 5 Hz
    // and NaN give 20 Hz.
    EXPECT_FLOAT_EQ (listening::auditionCutoff (20000.0f, 44100.0), 19845.0f);
    EXPECT_FLOAT_EQ (listening::auditionCutoff (5.0f, 44100.0), 20.0f);
    EXPECT_FLOAT_EQ (listening::auditionCutoff (std::numeric_limits<float>::quiet_NaN(), 48000.0), 20.0f);
    EXPECT_FLOAT_EQ (listening::auditionCutoff (1000.0f, 48000.0), 1000.0f);

    for (const double hz : { 1000.0, 20.0, 0.45 * 44100.0 })
    {
        SCOPED_TRACE (hz);
        // Mode 3 is a device mode. While the audition is active, the band-pass replaces that
        // mode's output.
        auto p = listeningIn (3, 44100.0);   // the audition takes the listen mode's place
        p->getFeeds().auditionFrequencyHz = (float) hz;
        p->getFeeds().auditionActive = true;
        const double at = toneRms (*p, hz, 0.1f, 44100.0);
        // The off-frequency tone is four octaves away: upwards from low centres and downwards from
        // 1 kHz and above.
        const double away = toneRms (*p, hz < 1000.0 ? hz * 16.0 : hz / 16.0, 0.1f, 44100.0);
        // At its centre frequency the audition passes the tone at half amplitude, -6 dB.
        EXPECT_NEAR (db (at / (0.1 / std::sqrt (2.0))), db (0.5), 0.2);
        EXPECT_LT (db (away / at), -15.0);
        EXPECT_TRUE (p->getChain().listening().isAuditionRunning());

        p->getFeeds().auditionActive = false;
        auto b = silence (2, 480);
        // One block after `auditionActive` is cleared, the audition has stopped.
        run (*p, b, 480);
        EXPECT_FALSE (p->getChain().listening().isAuditionRunning());
    }
}

TEST (ListeningAids, EachDeviceIsBandLimitedAndBounded)
{
    struct Case { int mode; const char* name; };
    const Case cases[] = { { 3, "Laptop" }, { 4, "Smartphone" }, { 5, "Car" }, { 6, "Home Cinema" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = listeningIn (c.mode);
        // Without a loaded impulse response the device cannot be measured, so the case is skipped.
        if (! waitForDevice (*p, *p->getChain().listening().getDevice (c.mode), 48000.0, 480))
            GTEST_SKIP() << "the device impulse responses are not embedded in this build";

        // The device colours the sound: its response over the audio band is far
        // from flat, and its lowest or highest end is clearly weaker.
        std::vector<double> levels;
        for (const double hz : { 40.0, 100.0, 1000.0, 4000.0, 16000.0 })
            levels.push_back (db (toneRms (*p, hz, 0.05f)));
        const auto [lowest, highest] = std::minmax_element (levels.begin(), levels.end());
        EXPECT_GT (*highest - *lowest, 6.0) << levels[0] << " " << levels[1] << " " << levels[2] << " " << levels[3] << " " << levels[4];
        // At least one end of the range, 40 Hz or 16 kHz, must sit 6 dB below the loudest of the
        // five tones.
        EXPECT_LT (std::min (levels.front(), levels.back()), *highest - 6.0);

        // Loud noise never leaves above -0.1 dBFS.
        auto loud = noise (2, 48000, 2.0f, 7);
        run (*p, loud, 480);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_LE (loud.getMagnitude (ch, 0, 48000), std::pow (10.0f, -0.1f / 20.0f) * 1.000001f);
            // `ASSERT_TRUE` stops the test at the first non-finite sample instead of reporting all
            // 48000 of them.
            for (int i = 0; i < 48000; ++i)
                ASSERT_TRUE (std::isfinite (loud.getSample (ch, i)));
        }
    }
}

TEST (ListeningAids, DeviceGainsAndFilters)
{
    // Each device's fixed stage after the convolution, on a device whose
    // engine has no response of its own (it then passes the block).
    struct Case { bool shelf; float gainDb; float highPassHz; double hz; double expectedDb; };
    const Case cases[] = {
        { true, 0.0f, 0.0f, 18000.0, -6.0 },      // laptop: the shelf
        { true, 0.0f, 0.0f, 500.0, 0.0 },
        { false, -18.0f, 0.0f, 1000.0, -18.0 },   // home cinema
        { false, 0.5f, 0.0f, 1000.0, 0.5 },       // car
        { false, -1.0f, 177.0f, 2000.0, -1.0 },   // smartphone above its high-pass
        { false, -1.0f, 177.0f, 177.0, -7.02 },   // two Butterworth sections: -6 dB at 177 Hz, and the gain
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        PlaybackDevice device;
        // The null pointer and zero length give the device no impulse response, so only the shelf,
        // the gain and the high-pass act on the signal.
        prepareListenDevice (device, 48000.0, 480, nullptr, 0, c.shelf, c.gainDb, c.highPassHz);
        auto b = sine (2, 48000, 48000.0, c.hz, 0.1f);
        for (int start = 0; start < 48000; start += 480)
            ASSERT_TRUE (device.process (b.getWritePointer (0, start), b.getWritePointer (1, start), 480));
        EXPECT_NEAR (db (rms (b, 0, 24000, 48000) / (0.1 / std::sqrt (2.0))), c.expectedDb, 0.2);
    }
}

TEST (ListeningAids, SafetyLimiterDelaysByOneMillisecond)
{
    ListenSafetyLimiter limiter;
    limiter.prepare (44100.0);
    // One millisecond at 44.1 kHz is 44.1 samples, which is truncated to 44.
    EXPECT_EQ (limiter.lookaheadSamples, 44);
    std::vector<float> l (200, 0.0f), r (200, 0.0f);
    l[10] = 0.5f;
    r[10] = -0.25f;
    limiter.process (l.data(), r.data(), 200);
    // The impulse at index 10 comes out 44 samples later, at index 54, with its value unchanged.
    EXPECT_FLOAT_EQ (l[54], 0.5f);
    EXPECT_FLOAT_EQ (r[54], -0.25f);
    EXPECT_EQ (l[10], 0.0f);

    // A sudden loud burst of noise: nothing leaves above the threshold.
    auto burst = noise (2, 4410, 3.0f, 12);
    limiter.process (burst.getWritePointer (0), burst.getWritePointer (1), 4410);
    // This is checked against the limiter's own `threshold`, not against a fixed level.
    EXPECT_LE (burst.getMagnitude (0, 0, 4410), limiter.threshold * 1.000001f);
    EXPECT_LE (burst.getMagnitude (1, 0, 4410), limiter.threshold * 1.000001f);

    // After a reset the delay line's position is back at 0 and the gain is back at unity.
    resetListenHelper (limiter);
    EXPECT_EQ (limiter.position, 0);
    EXPECT_EQ (limiter.gain, 1.0f);
}

TEST (ListeningAids, NoRightChannelLeavesTheBlockUnchangedButDelayed)
{
    for (const int mode : { 1, 2, 4, 9 })
    {
        SCOPED_TRACE (mode);
        // The trailing 1 prepares the processor with a single channel.
        auto p = makePrepared (48000.0, 480, 1);
        sectionsOff (*p);
        set (*p, ParamId::listenMode, (float) mode);
        auto warm = silence (1, 4800);
        run (*p, warm, 480);
        const int at = 2000;
        auto b = click (1, 8000, at, 0.3f);
        run (*p, b, 480);
        // With no right channel, even the modes that mix channels (1, 2, 4, 9) only delay the
        // click. Its peak moves by exactly the latency and keeps its 0.3 amplitude.
        EXPECT_EQ (loudestIndex (b, 0) - at, p->getLatencySamples());
        EXPECT_FLOAT_EQ (b.getSample (0, at + p->getLatencySamples()), 0.3f);
    }
}
