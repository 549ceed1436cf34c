// The limiter through the processor: the ceiling in every mode, the latency
// each path really has against the one the host is told, the published
// readings, and a distortion guard for the default limiter.

#include "LimiterTestSupport.h"
#include "ChainProbe.h"

#include <gtest/gtest.h>

using namespace limitertest;

namespace
{
    using Settings = std::vector<std::pair<ParamId, float>>;

    // One limiting configuration: a label for failure messages, the parameter values that select
    // it, and the channel count. Channels default to stereo; 1 selects the mono cases.
    struct Mode
    {
        const char* name;
        Settings settings;
        int channels = 2;
    };

    // Builds a rig with the mode's settings applied first and the extra settings after them, so an
    // extra setting overrides the same parameter in the mode. The rig is prepared twice: once
    // before the true-peak state is handed to chainprobe::takeOverTruePeak, and again after it, so
    // the final preparation runs with that state in place.
    LimiterRig makeRig (double rate, const Mode& mode, Settings extra = {})
    {
        LimiterRig rig (rate, mode.channels);
        for (const auto& [id, value] : mode.settings)
            rig.set (id, value);
        for (const auto& [id, value] : extra)
            rig.set (id, value);
        rig.p->prepareToPlay (rate, LimiterRig::blockSize);
        // The flag passed here is read back from the parameters just set, so a true-peak setting
        // in either list is the one handed over.
        chainprobe::takeOverTruePeak (*rig.p, rig.p->params.isOn (ParamId::limTruePeak));
        rig.p->prepareToPlay (rate, LimiterRig::blockSize);
        return rig;
    }

    // Every limiting path, with the options that change how it limits.
    std::vector<Mode> limitingModes()
    {
        using P = ParamId;
        return {
            { "Type 3, clean (default)", {} },
            { "Type 3, plain", { { P::limClean, 0 } } },
            { "Type 3, no ride", { { P::limRRiderOn, 0 } } },
            { "Type 3, linked, adaptive notch, character, LF hold, smart ride",
              { { P::limRT3Link, 1 }, { P::limRNotchAdapt, 1 }, { P::limRT3Character, 60 }, { P::limRLfHold, 1 }, { P::limRRiderSmart, 1 } } },
            { "Type 3 after the multiband pre-stage, +12 dB", { { P::limRMbPre, 1 }, { P::limGain, 12 } } },
            { "Type I, smooth-fast, soft clip", { { P::limRInvisible, 0 } } },
            { "Type I, discrete, hard", { { P::limRInvisible, 0 }, { P::limRMode, 0 }, { P::limRSoftClip, 0 } } },
            { "Type I, smooth, unlinked, hold, auto release, detector high-pass",
              { { P::limRInvisible, 0 }, { P::limRMode, 1 }, { P::limRLink, 40 }, { P::limRHold, 1 }, { P::limRAutoRel, 1 }, { P::limRDetHpf, 1 } } },
            { "Type I, controller bypassed", { { P::limRInvisible, 0 }, { P::limRByCtrl, 1 }, { P::limRSoftClip, 0 } } },
            { "Base, modern", { { P::limReactive, 0 }, { P::limMbMode, 0 } } },
            { "Base, vintage", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limVintage, 1 } } },
            { "Base, dual release, full attack", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limDualRelease, 1 }, { P::limAttack, 100 } } },
            { "Base, LF decoupled", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limLfDecouple, 1 }, { P::limLfLink, 30 } } },
            { "Multiband", { { P::limReactive, 0 } } },
            { "Multiband, LF decoupled, +12 dB", { { P::limReactive, 0 }, { P::limLfDecouple, 1 }, { P::limGain, 12 } } },
            { "Oversampled", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limOversample, 1 } } },
            { "Oversampled, dual release", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limOversample, 1 }, { P::limDualRelease, 1 } } },
            { "Multiband, limited low solo", { { P::limReactive, 0 }, { P::limLfSoloLow, 1 }, { P::limSoloLimited, 1 } } },
            { "LF decoupled, limited high solo", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limLfDecouple, 1 }, { P::limLfSoloHigh, 1 }, { P::limSoloLimited, 1 } } },
            { "Mono, Type 3 (falls back to the base path)", {}, 1 },
            { "Mono, Type I (falls back to the base path)", { { P::limRInvisible, 0 } }, 1 },
            { "Mono, multiband", { { P::limReactive, 0 } }, 1 },
            { "Mono, vintage", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limVintage, 1 } }, 1 },
        };
    }

    // A named test signal. Tests take it by value so that processing in place leaves the list's
    // copy untouched.
    struct Material
    {
        const char* name;
        Stereo signal;
    };

    std::vector<Material> hotMaterial (double rate)
    {
        // 0.6 s of audio, e.g. 28800 samples at 48 kHz.
        const int n = (int) (0.6 * rate);
        return {
            { "full-scale noise", noise (n, 1.0f, 17) },
            { "square waves", squares (n, rate, 1.0f) },
            { "drum hits", drums (n, rate, 2.0f, 5) },
            { "sine at +12 dB", sine (n, rate, 997.0, 3.981f) },
        };
    }
}

//==============================================================================
// The ceiling

TEST (LimiterChain, NoModeLetsASamplePassTheCeiling)
{
    const double rate = 48000.0;

    // Every mode and every material runs once with true peak off and once with it on.
    for (const bool truePeak : { false, true })
    {
        // True-peak control lowers the sample ceiling, so the bound tightens when it is on.
        const float ceiling = truePeak ? 0.8912509f : 0.96605f;
        for (const auto& mode : limitingModes())
        {
            for (auto material : hotMaterial (rate))
            {
                // A fresh rig for each material, so no gain state carries over from the previous
                // signal.
                auto rig = makeRig (rate, mode, { { ParamId::limTruePeak, truePeak ? 1.0f : 0.0f } });
                rig.process (material.signal);
                // Mono rigs are checked on the left channel only.
                const float peak = mode.channels == 2 ? peakOf (material.signal) : peakOf (material.signal.left);
                EXPECT_LE (peak, ceiling)
                    << mode.name << ", " << material.name << (truePeak ? ", true peak on" : "");
            }
        }
    }
}

// Unlike the previous test, this one checks the 4x-oversampled level rather than the sample peaks,
// and only for the stereo modes.
TEST (LimiterChain, TruePeakControlKeepsTheOversampledPeakUnderMinusOneDb)
{
    const double rate = 48000.0;
    for (const auto& mode : limitingModes())
    {
        if (mode.channels != 2)
            continue;

        // Tracks the loudest material per mode, so a failure names the material that came closest
        // to breaking the bound.
        float worst = -100.0f;
        std::string worstMaterial;
        for (auto material : hotMaterial (rate))
        {
            auto rig = makeRig (rate, mode, { { ParamId::limTruePeak, 1.0f } });
            rig.process (material.signal);
            const float tp = truePeak4xDb (material.signal, (int) (0.05 * rate));
            if (tp > worst)
            {
                worst = tp;
                worstMaterial = material.name;
            }
        }
        // One check per mode, on the worst material.
        EXPECT_LE (worst, -1.0f) << mode.name << ", " << worstMaterial;
    }
}

// Noise at 0.7 stays under the ceiling, so any change beyond the delay and the base path's scale
// would be a side effect of limiting that should not occur.
TEST (LimiterChain, UnderTheCeilingTheBaseAndType3PathsAreDelayedCopies)
{
    // The base path scales by the ceiling; Type 3 leaves what is under it alone.
    struct Case { const char* name; Settings settings; float scale; };
    const Case cases[] = {
        { "base", { { ParamId::limReactive, 0 }, { ParamId::limMbMode, 0 } }, 0.96605f },
        { "Type 3", {}, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto rig = makeRig (48000.0, { c.name, c.settings });
        const auto input = noise (8192, 0.7f, 21);
        auto output = input;
        rig.process (output);
        // The latency is read after processing and used as the offset into the input.
        const int latency = rig.latency();
        for (int i = latency; i < input.size(); ++i)
        {
            // ASSERT_EQ compares bit for bit: the base output must be exactly delayed input times
            // the ceiling, and the Type 3 output the delayed input unchanged.
            ASSERT_EQ (output.left[(size_t) i], input.left[(size_t) (i - latency)] * c.scale) << c.name << " " << i;
            ASSERT_EQ (output.right[(size_t) i], input.right[(size_t) (i - latency)] * c.scale) << c.name << " " << i;
        }
    }
}

//==============================================================================
// Latency

TEST (LimiterChain, EveryPathDelaysByExactlyTheLatencyTheHostIsTold)
{
    using P = ParamId;
    // Latency cases cover every path and the options that could change its delay; the same cases
    // run at four sample rates.
    struct Case
    {
        const char* name;
        Settings settings;
        int channels;
        bool oversampled;   // through the 4x filters: a band-limited click rather than one sample
    };
    const Case cases[] = {
        { "limiter off", { { P::limOn, 0 } }, 2, false },
        { "Type 3, clean (default)", {}, 2, false },
        { "Type 3, plain", { { P::limClean, 0 } }, 2, false },
        { "Type 3, true peak", { { P::limTruePeak, 1 } }, 2, false },
        { "Type 3, true peak, delta monitor", { { P::limTruePeak, 1 }, { P::limRDelta, 1 } }, 2, false },
        { "Type 3, lookahead 0.3 ms", { { P::limLookaheadMs, 0.3f } }, 2, false },
        { "Type 3 after a limited solo of the pre-stage", { { P::limRMbPre, 1 }, { P::limLfSoloHigh, 1 }, { P::limSoloLimited, 1 } }, 2, false },
        { "Type I", { { P::limRInvisible, 0 } }, 2, true },
        { "Type I, true peak", { { P::limRInvisible, 0 }, { P::limTruePeak, 1 } }, 2, true },
        { "base", { { P::limReactive, 0 }, { P::limMbMode, 0 } }, 2, false },
        { "base, true peak", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limTruePeak, 1 } }, 2, false },
        { "base, LF decoupled, stereo link off", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limLfDecouple, 1 }, { P::limLink, 0 } }, 2, false },
        { "base, LF decoupled, true peak", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limLfDecouple, 1 }, { P::limTruePeak, 1 } }, 2, false },
        { "multiband", { { P::limReactive, 0 } }, 2, false },
        { "multiband, LF decoupled", { { P::limReactive, 0 }, { P::limLfDecouple, 1 } }, 2, false },
        { "multiband, high solo", { { P::limReactive, 0 }, { P::limLfSoloHigh, 1 } }, 2, false },
        { "multiband, limited high solo", { { P::limReactive, 0 }, { P::limLfSoloHigh, 1 }, { P::limSoloLimited, 1 } }, 2, false },
        { "oversampled", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limOversample, 1 } }, 2, true },
        { "oversampled, true peak", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limOversample, 1 }, { P::limTruePeak, 1 } }, 2, true },
        { "mono, Type 3", {}, 1, false },
        { "mono, Type I", { { P::limRInvisible, 0 } }, 1, false },
        { "mono, LF decoupled", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limLfDecouple, 1 } }, 1, false },
        { "mono, multiband high solo", { { P::limReactive, 0 }, { P::limLfSoloHigh, 1 } }, 1, false },
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto& c : cases)
        {
            auto rig = makeRig (rate, { c.name, c.settings, c.channels });
            const int latency = rig.latency();
            // The signal is 6000 samples longer than the latency, so the delayed pulse at 1500
            // plus the latency is always inside the buffer.
            const int n = latency + 6000;
            const int at = 1500;

            Stereo signal (n);
            // Oversampled paths get a band-limited click, since a lone sample would be smeared by
            // the 4x filters and its delay harder to locate.
            if (c.oversampled)
            {
                signal.left = click (n, at, 0.5f);
            }
            else
            {
                // A single 0.5 sample stays under the ceiling, so the path should only delay it.
                signal.left[(size_t) at] = 0.5f;
            }
            signal.right = signal.left;
            const auto input = signal;
            rig.process (signal);

            // What the host was told after preparing still holds after the blocks.
            EXPECT_EQ (rig.latency(), latency) << c.name << " at " << rate;

            // The measured delay of the pulse must equal the reported latency exactly, not within
            // a tolerance.
            const int measured = pulseDelay (input.left, signal.left);
            EXPECT_EQ (measured, latency) << c.name << " at " << rate;
            // The right channel is checked only in stereo, where it must match the left channel's
            // delay.
            if (c.channels == 2)
            {
                EXPECT_EQ (pulseDelay (input.right, signal.right), measured) << c.name << " at " << rate;
            }
        }
    }
}

TEST (LimiterChain, Type3WindowAndLatencyFigures)
{
    // The expected figures fit twice the window plus the 2 ms clean delay: at 48 kHz, 2 × 53 + 96
    // = 202; at 44.1 kHz with 0.3 ms, 2 × 13 + 88 = 114.
    struct Case { double rate; float lookaheadMs; int window; int limiterLatency; };
    const Case cases[] = {
        { 44100.0, 1.9f, 49, 186 },
        { 48000.0, 1.9f, 53, 202 },
        { 96000.0, 1.9f, 106, 404 },
        { 192000.0, 1.9f, 211, 806 },
        { 44100.0, 0.3f, 13, 114 },
    };
    for (const auto& c : cases)
    {
        auto rig = makeRig (c.rate, { "Type 3", { { ParamId::limLookaheadMs, c.lookaheadMs } } });
        EXPECT_EQ (chainprobe::type3Window (*rig.p), c.window) << c.rate;
        EXPECT_EQ (chainprobe::limiterPathLatency (*rig.p), c.limiterLatency) << c.rate;
    }

    auto typeOne = makeRig (48000.0, { "Type I", { { ParamId::limRInvisible, 0 } } });
    EXPECT_EQ (chainprobe::limiterPathLatency (*typeOne.p), 0);
    auto off = makeRig (48000.0, { "off", { { ParamId::limOn, 0 } } });
    EXPECT_EQ (chainprobe::limiterPathLatency (*off.p), 91);
}

//==============================================================================
// Readings for the editor

TEST (LimiterChain, PublishesItsReductionAndCountsEventsOnlyInStereo)
{
    using P = ParamId;
    for (const int channels : { 2, 1 })
    {
        // A short lookahead on the base path, so the 2.0 spike at sample 1000 forces a reduction
        // and, in stereo, an event.
        auto rig = makeRig (48000.0, { "base", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limLookaheadMs, 0.4f } }, channels });
        Stereo s (4096);
        s.left[1000] = s.right[1000] = 2.0f;
        rig.process (s);
        // A 2.0 sample needs about -6.02 dB to reach full scale, so the held reduction must be at
        // least 6 dB deep.
        EXPECT_LE (rig.p->getFeeds().holds.limiterGrHoldDb.take(), -6.0f);
        // take() clears the hold: a second read without new audio gives 0 dB.
        EXPECT_EQ (rig.p->getFeeds().holds.limiterGrHoldDb.take(), 0.0f);
        // The event counter must move in stereo and stay at zero in mono.
        EXPECT_EQ (rig.p->getFeeds().holds.limiterMainEventCount.load() > 0, channels == 2) << channels;
    }

    auto multiband = makeRig (48000.0, { "multiband", { { P::limReactive, 0 } } });
    // Noise at 2.0 plus a 40 Hz sine at 4.0 on the left drives both the low and the high band into
    // reduction.
    auto hot = noise (9600, 2.0f, 4);
    for (int i = 0; i < hot.size(); ++i)
        hot.left[(size_t) i] += 4.0f * (float) std::sin (2.0 * pi * 40.0 * i / 48000.0);
    multiband.process (hot);
    EXPECT_LT (multiband.p->getFeeds().holds.multibandGrDb[0].load(), 0.0f);
    EXPECT_LT (multiband.p->getFeeds().holds.multibandGrDb[1].load(), 0.0f);
    EXPECT_LE (multiband.p->getFeeds().holds.brickwallGrDb.load(), 0.0f);
    // The combined held reduction must be at least as deep as the deeper of the two band
    // reductions.
    EXPECT_LE (multiband.p->getFeeds().holds.limiterGrHoldDb.take(),
               std::min (multiband.p->getFeeds().holds.multibandGrDb[0].load(), multiband.p->getFeeds().holds.multibandGrDb[1].load()));

    // After the limiter is switched off and prepared again, fresh loud noise must leave the held
    // reduction at 0 dB.
    multiband.set (P::limOn, 0);
    multiband.p->prepareToPlay (48000.0, LimiterRig::blockSize);   // takes the switch over at once
    auto more = noise (2048, 2.0f, 5);
    multiband.process (more);
    EXPECT_EQ (multiband.p->getFeeds().holds.limiterGrHoldDb.take(), 0.0f);
}

// A NaN on the left and an infinity on the right, one sample apart, inside hot noise.
TEST (LimiterChain, NonFiniteInputIsTakenAsSilence)
{
    auto rig = makeRig (48000.0, { "Type 3", {} });
    auto s = noise (8192, 2.0f, 8);
    s.left[3000] = std::numeric_limits<float>::quiet_NaN();
    s.right[3001] = std::numeric_limits<float>::infinity();
    rig.process (s);
    // Every output sample must be finite and under the ceiling, including those around the bad
    // inputs and after them.
    for (int i = 0; i < s.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (s.left[(size_t) i]) && std::isfinite (s.right[(size_t) i])) << i;
        ASSERT_LE (std::max (std::abs (s.left[(size_t) i]), std::abs (s.right[(size_t) i])), 0.96605f);
    }
}

//==============================================================================
// Distortion guard

TEST (LimiterChain, DefaultCleanLimiterKeepsTheHarmonicsOfASineWhereTheyWereMeasured)
{
    // A -1 dBFS sine at 1 kHz, pushed 6.7 dB into the default limiter (Type 3,
    // clean mode): 6 dB of gain reduction. The ride would take 70 % of it
    // smoothly, but its 3 dB cap ("T3 Ride Cap") holds it to about half; the
    // core's dips average the rest of the need over about a period, and the
    // core's per-sample cap clips what is left of each peak. Clean mode corrects only the clipping below
    // its 500 Hz protection frequency, so the odd harmonics of that clipping
    // remain. Measured when this limiter was built (relative to the
    // fundamental): H3 -22.6 dB, H5 -29.4 dB, H7 -50.6 dB, H9 -41.3 dB, even
    // harmonics below -200 dB. The guard allows 1 dB more.
    const double rate = 48000.0;
    // 6.7 dB of input gain on a -1 dBFS sine produces the 6 dB of reduction the comment above
    // describes; the first check confirms it.
    auto rig = makeRig (rate, { "Type 3", { { ParamId::limGain, 6.7f } } });
    auto s = sine ((int) (1.5 * rate), rate, 1000.0, std::pow (10.0f, -1.0f / 20.0f));
    rig.process (s);
    EXPECT_NEAR (rig.p->getFeeds().holds.limiterGrHoldDb.take(), -6.0f, 0.2f);

    // Levels are measured over one second starting at 0.5 s, after the gain has settled.
    const int from = (int) (0.5 * rate);
    const int n = (int) rate;
    const double fundamental = toneLevelDb (s.left, from, n, rate, 1000.0);
    EXPECT_NEAR (fundamental, 0.6, 0.5);   // the clipped peaks carry more fundamental than a sine at the ceiling

    struct Guard { int harmonic; double maxDb; };
    // Even harmonics must stay below -120 dB; odd harmonics get the measured figures plus 1 dB.
    const Guard guards[] = { { 2, -120.0 }, { 3, -21.6 }, { 4, -120.0 }, { 5, -28.4 },
                             { 6, -120.0 }, { 7, -49.6 }, { 8, -120.0 }, { 9, -40.3 } };
    // Each harmonic is taken relative to the fundamental, so the bound does not depend on the
    // output level.
    for (const auto& g : guards)
        EXPECT_LE (toneLevelDb (s.left, from, n, rate, 1000.0 * g.harmonic) - fundamental, g.maxDb) << "H" << g.harmonic;
}
