// True-peak control on the hardest material, read by two meters written here
// and nowhere else, in double precision: the 4x interpolator of the broadcast
// true-peak meter (its published 48-tap polyphase filter) and a long
// windowed-sinc 8x reconstruction. Every limiter path and mode that offers
// true peak, at 44.1, 48 and 96 kHz, over the whole output but its first and
// last few samples. With ORVELLE_TRUE_PEAK_REPORT set the test prints each
// mode's readings.

#include "LimiterTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

using namespace limitertest;

namespace
{
    using Settings = std::vector<std::pair<ParamId, float>>;

    constexpr float ceilingTp = 0.8912509f;   // -1 dBTP

    //==========================================================================
    // Meters

    // The 4x true-peak interpolator of ITU-R BS.1770-4, Annex 2: four phases
    // of twelve taps, each applied to the newest twelve samples.
    constexpr double annexTwo[4][12] = {
        { 0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
          0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500 },
        { -0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
          0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875, -0.0189208984375 },
        { -0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000, -0.2003173828125, 0.7797851562500,
          0.4650878906250, -0.1665039062500, 0.0891113281250, -0.0517578125000, 0.0292968750000, -0.0291748046875 },
        { -0.0083007812500, 0.0148925781250, -0.0266113281250, 0.0476074218750, -0.1022949218750, 0.9721679687500,
          0.1373291015625, -0.0594482421875, 0.0332031250000, -0.0196533203125, 0.0109863281250, 0.0017089843750 },
    };

    struct Reading
    {
        double peak = 0.0;   // linear
        int at = 0;          // sample position
        double db() const { return 20.0 * std::log10 (std::max (peak, 1e-12)); }
    };

    // The largest |value| of the 4x signal (and of the samples themselves) over
    // x[from .. to).
    Reading annexTwoPeak (const std::vector<float>& x, int from, int to)
    {
        Reading r;
        for (int n = std::max (from, 11); n < to; ++n)
        {
            for (const auto& phase : annexTwo)
            {
                double acc = 0.0;
                for (int k = 0; k < 12; ++k)
                    acc += phase[k] * x[(size_t) (n - k)];
                if (std::abs (acc) > r.peak)
                    r = { std::abs (acc), n - 6 };
            }
            if (std::abs (x[(size_t) n]) > r.peak)
                r = { std::abs (x[(size_t) n]), n };
        }
        return r;
    }

    // A band-limited reconstruction read at eight points per sample: sinc
    // kernels 64 samples long under a Kaiser window (beta 8).
    struct SincMeter
    {
        static constexpr int half = 32;
        double kernel[2 * half][8] {};   // [tap][point]

        SincMeter()
        {
            auto besselI0 = [] (double v)
            {
                double sum = 1.0, term = 1.0;
                for (int k = 1; k < 40; ++k)
                {
                    term *= (v / (2.0 * k)) * (v / (2.0 * k));
                    sum += term;
                }
                return sum;
            };
            const double beta = 8.0;
            for (int j = 0; j < 8; ++j)
            {
                // Value at n + j/8 from x[n - half + 1 + k], k = 0 .. 2 half - 1.
                for (int k = 0; k < 2 * half; ++k)
                {
                    const double t = (k - half + 1) - j / 8.0;   // sample time minus read time
                    const double s = t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t);
                    const double u = t / (double) half;
                    const double w = std::abs (u) >= 1.0 ? 0.0 : besselI0 (beta * std::sqrt (1.0 - u * u)) / besselI0 (beta);
                    kernel[k][j] = s * w;
                }
            }
        }

        Reading peak (const std::vector<float>& x, int from, int to) const
        {
            Reading r;
            for (int n = std::max (from, half - 1); n + half < to; ++n)
            {
                double acc[8] {};
                const float* p = x.data() + n - half + 1;
                for (int k = 0; k < 2 * half; ++k)
                    for (int j = 0; j < 8; ++j)
                        acc[j] += kernel[k][j] * p[k];
                for (double v : acc)
                    if (std::abs (v) > r.peak)
                        r = { std::abs (v), n };
            }
            return r;
        }
    };

    //==========================================================================
    // Material: one programme per rate, segments separated by silence

    struct Segment
    {
        std::string name;
        int start, length;
    };

    struct Programme
    {
        Stereo signal;
        std::vector<Segment> segments;
    };

    Programme hardMaterial (double rate)
    {
        Programme p;
        // Lengths as at 48 kHz (shorter in time at 96 kHz, to keep the test quick).
        auto seconds = [rate] (double s) { return (int) (s * std::min (rate, 48000.0)); };
        const int gap = seconds (0.05);
        std::vector<std::pair<std::string, Stereo>> parts;
        auto over = [] (float db) { return ceilingTp * std::pow (10.0f, db / 20.0f); };

        // Full-band white noise (uniform, independent channels), peaks 6, 12
        // and 20 dB over the ceiling.
        parts.emplace_back ("white noise +6 dB", noise (seconds (0.4), over (6.0f), 101));
        parts.emplace_back ("white noise +12 dB", noise (seconds (0.4), over (12.0f), 102));
        parts.emplace_back ("white noise +20 dB", noise (seconds (0.4), over (20.0f), 103));

        // Naive square waves: low (97 and 131 Hz) and bright (2.9 and 4.3 kHz).
        parts.emplace_back ("low square waves +6 dB", squares (seconds (0.2), rate, over (6.0f)));
        {
            Stereo s (seconds (0.2));
            for (int i = 0; i < s.size(); ++i)
            {
                s.left[(size_t) i] = std::fmod (i * 2900.0 / rate, 1.0) < 0.5 ? over (6.0f) : -over (6.0f);
                s.right[(size_t) i] = std::fmod (i * 4300.0 / rate, 1.0) < 0.5 ? -over (6.0f) : over (6.0f);
            }
            parts.emplace_back ("bright square waves +6 dB", std::move (s));
        }

        // Tones at 45 degrees: their samples sit 3 dB under their peaks.
        auto tone = [&] (double hz, float peak, double duration)
        {
            Stereo s (seconds (duration));
            for (int i = 0; i < s.size(); ++i)
            {
                s.left[(size_t) i] = (float) (peak * std::sin (2.0 * pi * hz * i / rate + 0.25 * pi));
                s.right[(size_t) i] = (float) (peak * std::sin (2.0 * pi * hz * i / rate - 0.25 * pi));
            }
            return s;
        };
        parts.emplace_back ("fs/4 tone, 45 degrees, +6 dB", tone (rate / 4.0, over (6.0f), 0.15));
        parts.emplace_back ("fs/4 tone, 45 degrees, at the ceiling", tone (rate / 4.0, ceilingTp, 0.15));
        parts.emplace_back ("near-fs/2 tone, 45 degrees, +6 dB", tone (rate / 2.0 - rate / 960.0, over (6.0f), 0.15));
        parts.emplace_back ("fs/2 tone, 45 degrees, at the ceiling", tone (rate / 2.0, ceilingTp, 0.15));

        // Impulses: single samples, same-sign and opposite-sign pairs, 12 dB over.
        {
            Stereo s (seconds (0.2));
            const int period = seconds (0.02);
            for (int k = 0, i = period / 2; i + 1 < s.size(); ++k, i += period)
            {
                const float a = over (12.0f) * (k % 2 == 0 ? 1.0f : -1.0f);
                s.left[(size_t) i] = a;
                s.right[(size_t) i] = -a;
                if (k % 3 == 1)
                    s.left[(size_t) (i + 1)] = s.right[(size_t) (i + 1)] = a;
                if (k % 3 == 2)
                    s.left[(size_t) (i + 1)] = s.right[(size_t) (i + 1)] = -a;
            }
            parts.emplace_back ("impulses +12 dB", std::move (s));
        }

        // DC steps up and down, 6 dB over.
        {
            Stereo s (seconds (0.3));
            const int quarter = s.size() / 4;
            for (int i = 0; i < s.size(); ++i)
            {
                const int q = i / quarter;
                const float v = q == 0 ? over (6.0f) : q == 2 ? -over (6.0f) : 0.0f;
                s.left[(size_t) i] = v;
                s.right[(size_t) i] = q == 1 ? over (6.0f) : 0.0f;
            }
            parts.emplace_back ("DC steps +6 dB", std::move (s));
        }

        int total = gap;
        for (const auto& [name, s] : parts)
            total += s.size() + gap;
        p.signal = Stereo (total);
        int pos = gap;
        for (const auto& [name, s] : parts)
        {
            std::copy (s.left.begin(), s.left.end(), p.signal.left.begin() + pos);
            std::copy (s.right.begin(), s.right.end(), p.signal.right.begin() + pos);
            p.segments.push_back ({ name, pos, s.size() });
            pos += s.size() + gap;
        }
        return p;
    }

    //==========================================================================
    // Modes

    struct Mode
    {
        const char* name;
        Settings settings;
        int channels = 2;
    };

    // Every limiter path and option set that offers true peak.
    std::vector<Mode> truePeakModes()
    {
        using P = ParamId;
        return {
            { "Type 3, clean (default)", {} },
            { "Type 3, plain", { { P::limClean, 0 } } },
            { "Type 3, safety clamp bypassed", { { P::limRBySafety, 1 } } },
            { "Type 3 after the multiband pre-stage", { { P::limRMbPre, 1 } } },
            { "Type I, smooth-fast, soft clip", { { P::limRInvisible, 0 } } },
            { "Type I, discrete, hard", { { P::limRInvisible, 0 }, { P::limRMode, 0 }, { P::limRSoftClip, 0 } } },
            { "Type I, controller, clip and safety bypassed",
              { { P::limRInvisible, 0 }, { P::limRByCtrl, 1 }, { P::limRByClip, 1 }, { P::limRBySafety, 1 } } },
            { "Base, modern", { { P::limReactive, 0 }, { P::limMbMode, 0 } } },
            { "Base, vintage, dual release", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limVintage, 1 }, { P::limDualRelease, 1 } } },
            { "Base, LF decoupled", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limLfDecouple, 1 } } },
            { "Multiband", { { P::limReactive, 0 } } },
            { "Multiband, LF decoupled", { { P::limReactive, 0 }, { P::limLfDecouple, 1 } } },
            { "Oversampled", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limOversample, 1 } } },
            { "Multiband, low solo", { { P::limReactive, 0 }, { P::limLfSoloLow, 1 } } },
            { "Multiband, limited high solo", { { P::limReactive, 0 }, { P::limLfSoloHigh, 1 }, { P::limSoloLimited, 1 } } },
            { "LF decoupled, limited low solo", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limLfDecouple, 1 }, { P::limLfSoloLow, 1 }, { P::limSoloLimited, 1 } } },
            { "Mono, Type 3 (base path)", {}, 1 },
            { "Mono, multiband", { { P::limReactive, 0 } }, 1 },
        };
    }

    // One processor per rate serves every mode (building and preparing one
    // takes longer than the audio): the settings any mode touches go back to
    // their defaults, the mode's own are applied, true peak is switched on and
    // the processor is prepared again, which clears the limiter's state.
    void configure (LimiterRig& rig, const Mode& mode)
    {
        for (const auto& m : truePeakModes())
            for (const auto& [id, value] : m.settings)
                rig.p->params.param (id)->setValueNotifyingHost (rig.p->params.param (id)->getDefaultValue());
        for (const auto& [id, value] : mode.settings)
            rig.set (id, value);
        rig.set (ParamId::limTruePeak, 1.0f);
        rig.channels = mode.channels;
        rig.p->setPlayConfigDetails (mode.channels, mode.channels, rig.rate, LimiterRig::blockSize);
        chainprobe::takeOverTruePeak (*rig.p, true);
        rig.p->prepareToPlay (rig.rate, LimiterRig::blockSize);
    }

    class LimiterTruePeak : public ::testing::TestWithParam<double> {};
}

//==============================================================================

TEST_P (LimiterTruePeak, NoPathReadsAboveMinusOneDbtpOnHardMaterial)
{
    const double rate = GetParam();
    const auto programme = hardMaterial (rate);
    const SincMeter sinc;
    const bool report = std::getenv ("ORVELLE_TRUE_PEAK_REPORT") != nullptr;
    const int edge = 16;   // the first and last few samples

    LimiterRig rig (rate, 2);
    for (const auto& mode : truePeakModes())
    {
        configure (rig, mode);
        auto out = programme.signal;
        if (mode.channels == 1)
            out.right = out.left;
        rig.process (out);
        const int latency = rig.latency();

        auto segmentAt = [&] (int outputPosition) -> std::string
        {
            const int at = outputPosition - latency;
            for (const auto& s : programme.segments)
                if (at >= s.start - 200 && at < s.start + s.length + 200)
                    return s.name;
            return "silence";
        };

        Reading annex, ideal;
        for (const auto* channel : { &out.left, &out.right })
        {
            if (mode.channels == 1 && channel == &out.right)
                break;
            const auto a = annexTwoPeak (*channel, edge, out.size() - edge);
            const auto b = sinc.peak (*channel, edge, out.size() - edge);
            if (a.peak > annex.peak)
                annex = a;
            if (b.peak > ideal.peak)
                ideal = b;
        }

        if (report)
            std::cout << "  " << rate << " Hz, " << mode.name << ": 4x " << annex.db() << " dBTP (" << segmentAt (annex.at)
                      << "), 8x sinc " << ideal.db() << " dB (" << segmentAt (ideal.at) << ")\n";

        EXPECT_LE (annex.db(), -1.0) << mode.name << " at " << rate << ": " << segmentAt (annex.at);
        EXPECT_LE (ideal.db(), -1.0) << mode.name << " at " << rate << ", reconstructed: " << segmentAt (ideal.at);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, LimiterTruePeak, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });

//==============================================================================
// Under the threshold nothing changes

TEST (LimiterTruePeak, TheStageIsAnExactDelayForAudioUnderTheThreshold)
{
    // Quiet noise, then a tone whose true peak sits 0.4 dB under the ceiling
    // (its samples 3 dB lower), in odd block sizes, on one and two channels.
    for (const double rate : { 44100.0, 96000.0 })
    {
        for (const int channels : { 1, 2 })
        {
            TruePeakStage stage;
            stage.prepare (rate);
            stage.prime();
            const int delay = stage.getDelay();
            ASSERT_EQ (delay, TruePeakStage::delayFor (rate));

            // The tone fades in over 10 ms (an abrupt start has overs of its own).
            auto input = noise ((int) (0.3 * rate), 0.4f, 31);
            const float a = ceilingTp * std::pow (10.0f, -0.4f / 20.0f);
            const int half = input.size() / 2, fade = (int) (0.01 * rate);
            for (int i = half; i < input.size(); ++i)
            {
                const double w = std::min (1.0, (i - half) / (double) fade);
                input.left[(size_t) i] = input.right[(size_t) i] = (float) (w * a * std::sin (0.5 * pi * i + 0.25 * pi));
            }

            auto output = input;
            const int blocks[] = { 1, 37, 512, 3 };
            for (int pos = 0, b = 0; pos < output.size(); pos += blocks[b], b = (b + 1) % 4)
            {
                const int len = std::min (blocks[b], output.size() - pos);
                stage.process (output.left.data() + pos, channels == 2 ? output.right.data() + pos : nullptr, len, ceilingTp);
            }

            for (int i = 0; i < output.size(); ++i)
            {
                const float expectedL = i < delay ? 0.0f : input.left[(size_t) (i - delay)];
                ASSERT_EQ (output.left[(size_t) i], expectedL) << rate << ", " << channels << " channels, sample " << i;
                if (channels == 2)
                {
                    const float expectedR = i < delay ? 0.0f : input.right[(size_t) (i - delay)];
                    ASSERT_EQ (output.right[(size_t) i], expectedR) << rate << ", sample " << i;
                }
            }
        }
    }
}

TEST (LimiterTruePeak, QuietMaterialLeavesEveryPathAsItWas)
{
    // With true peak on, material under the ceiling leaves Type 3 as a delayed
    // copy and the base paths as a delayed copy times the ceiling, exactly as
    // before the true-peak stage ended them.
    using P = ParamId;
    struct Case { const char* name; Settings settings; int channels; float scale; };
    const Case cases[] = {
        { "Type 3", {}, 2, 1.0f },
        { "base", { { P::limReactive, 0 }, { P::limMbMode, 0 } }, 2, ceilingTp },
        { "base, vintage", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limVintage, 1 } }, 2, ceilingTp },
        { "mono, base", { { P::limReactive, 0 }, { P::limMbMode, 0 } }, 1, ceilingTp },
    };

    for (const double rate : { 44100.0, 96000.0 })
    {
        LimiterRig rig (rate, 2);
        for (const auto& c : cases)
        {
            configure (rig, { c.name, c.settings, c.channels });
            auto input = noise ((int) (0.2 * rate), 0.45f, 21);
            const float a = 0.7f;   // a tone at 45 degrees: true peak -3.1 dBTP, samples 3 dB lower
            for (int i = input.size() / 2; i < input.size(); ++i)
                input.left[(size_t) i] = input.right[(size_t) i] = (float) (a * std::sin (0.5 * pi * i + 0.25 * pi));
            if (c.channels == 1)
                input.right = input.left;

            auto output = input;
            rig.process (output);
            const int latency = rig.latency();
            for (int i = latency; i < input.size(); ++i)
            {
                ASSERT_EQ (output.left[(size_t) i], input.left[(size_t) (i - latency)] * c.scale) << c.name << " at " << rate << ", " << i;
                if (c.channels == 2)
                {
                    ASSERT_EQ (output.right[(size_t) i], input.right[(size_t) (i - latency)] * c.scale) << c.name << " at " << rate << ", " << i;
                }
            }
        }
    }
}
