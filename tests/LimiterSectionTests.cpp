// The limiter family as a section object of its own, outside any processor:
// two objects fed the same input give the same output bit for bit on every
// path, and the delay each route reports is the delay its audio has.

#include <gtest/gtest.h>

#include "ChainSettingsFromParameters.h"
#include "LimiterTestSupport.h"

#include <cstring>
#include <vector>

using namespace limitertest;

namespace
{
    using P = ParamId;
    using Settings = std::vector<std::pair<ParamId, float>>;

    struct Mode
    {
        const char* name;
        Settings settings;
        int channels = 2;
        bool oversampled = false;   // through the 4x filters: a band-limited click rather than one sample
    };

    // The section's settings and applied switches for a set of controls, as
    // the processor makes them from its parameters.
    struct Setup
    {
        LimiterSettings settings;
        LimiterSwitches switches;
    };

    // Builds a whole processor only to turn plain control values into the section's inputs: each
    // value is mapped to the 0..1 range and set on its parameter, then the settings come from
    // limiterSettingsFrom and the three switches from isOn. Controls left out of the list keep
    // their defaults.
    Setup setupFor (const Settings& controls)
    {
        OrvelleBeta3Processor p;
        for (const auto& [id, value] : controls)
        {
            auto* param = p.params.param (id);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }
        Setup s;
        s.settings = orvelle::limiterSettingsFrom (p.params);
        s.switches.on = p.params.isOn (P::limOn);
        s.switches.truePeak = p.params.isOn (P::limTruePeak);
        s.switches.clean = p.params.isOn (P::limClean);
        return s;
    }

    // Runs the signal through a freshly prepared section in 512-sample blocks;
    // returns the delay the section reported.
    int runSection (Stereo& signal, double rate, int channels, const Setup& setup)
    {
        // Every call starts from a new section, so the two runs in the first test cannot share
        // state.
        constexpr int block = 512;
        LimiterSection section;
        section.prepare (rate, block, setup.settings.lookaheadMs);
        const bool stereo = channels > 1;
        // Called once, before any block, with the same settings, switches and channel count that
        // process and getLatencySamples get later.
        section.refreshBrickLatency (setup.settings, setup.switches, stereo);

        // One holds object lasts for the whole run, so it carries over from block to block.
        ReductionHolds holds;
        // The last block is shorter when the length is not a multiple of 512. Here it always is:
        // 38400 = 75 × 512 and 16384 = 32 × 512.
        for (int pos = 0; pos < signal.size(); pos += block)
        {
            const int len = std::min (block, signal.size() - pos);
            // The buffer points at the signal's own samples, so processing changes the signal in
            // place. In mono only the left pointer is used, and the block gets a null right
            // channel.
            float* data[2] = { signal.left.data() + pos, signal.right.data() + pos };
            juce::AudioBuffer<float> buffer (data, channels, len);
            ChainBlock b { buffer, data[0], stereo ? data[1] : nullptr, len };
            // A switched-off limiter still goes through processOff, so its delay is tested the
            // same way as the other routes.
            if (setup.switches.on)
                section.process (b, setup.settings, setup.switches, holds);
            else
                section.processOff (b);
        }
        return section.getLatencySamples (setup.settings, setup.switches, stereo);
    }

    const std::vector<Mode>& modes()
    {
        // Built once and shared by both tests. An empty control list means all defaults, and a
        // third field of 1 runs the mode on one channel.
        static const std::vector<Mode> all {
            { "off", { { P::limOn, 0 } } },
            { "Type 3, clean (default)", {} },
            { "Type 3, plain", { { P::limClean, 0 } } },
            { "Type 3, true peak", { { P::limTruePeak, 1 } } },
            { "Type 3 after a limited solo of the pre-stage", { { P::limRMbPre, 1 }, { P::limLfSoloHigh, 1 }, { P::limSoloLimited, 1 } } },
            { "Type I", { { P::limRInvisible, 0 } }, 2, true },
            { "Type I, true peak", { { P::limRInvisible, 0 }, { P::limTruePeak, 1 } }, 2, true },
            { "base, modern", { { P::limReactive, 0 }, { P::limMbMode, 0 } } },
            { "base, vintage, dual release", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limVintage, 1 }, { P::limDualRelease, 1 } } },
            { "base, true peak", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limTruePeak, 1 } } },
            { "base, LF decoupled", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limLfDecouple, 1 } } },
            { "multiband", { { P::limReactive, 0 } } },
            { "multiband, limited high solo", { { P::limReactive, 0 }, { P::limLfSoloHigh, 1 }, { P::limSoloLimited, 1 } } },
            { "oversampled", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limOversample, 1 } }, 2, true },
            { "oversampled, true peak", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limOversample, 1 }, { P::limTruePeak, 1 } }, 2, true },
            { "mono, Type 3", {}, 1 },
            { "mono, LF decoupled, true peak", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limLfDecouple, 1 }, { P::limTruePeak, 1 } }, 1 },
        };
        return all;
    }

    bool identical (const std::vector<float>& a, const std::vector<float>& b)
    {
        // Compares the bytes, so 0.0f and -0.0f count as different. The size check comes first, so
        // memcmp never reads past the shorter vector.
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), sizeof (float) * a.size()) == 0;
    }
}

TEST (LimiterSection, TwoObjectsFedTheSameInputGiveTheSameOutput)
{
    const double rate = 48000.0;
    // 0.8 s at 48 kHz gives 38400 samples of hits peaking at 1.6, about +4 dB.
    const auto material = drums ((int) (0.8 * rate), rate, 1.6f, 5);
    for (const auto& mode : modes())
    {
        SCOPED_TRACE (mode.name);
        const auto setup = setupFor (mode.settings);
        // Both copies are processed in place by separate sections, so any difference comes from
        // the section, not from the input.
        auto a = material, b = material;
        runSection (a, rate, mode.channels, setup);
        runSection (b, rate, mode.channels, setup);
        EXPECT_TRUE (identical (a.left, b.left));
        EXPECT_TRUE (identical (a.right, b.right));
        // And it limited: nothing of the +4 dB hits is left above full scale.
        if (setup.switches.on)
        {
            // Only the left channel is checked, from sample 20000 on.
            EXPECT_LT (peakOf (a.left, 20000), 1.0f);
        }
    }
}

TEST (LimiterSection, ReportedDelayIsTheDelayOfTheAudioOnEveryRoute)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto& mode : modes())
        {
            SCOPED_TRACE (juce::String (mode.name) + " at " + juce::String (rate));
            const auto setup = setupFor (mode.settings);
            const int n = 16384;
            // pulseDelay takes the difference of the positions of the largest magnitude. The input
            // peaks at 1500, so a reported delay of 64 needs the output peak at 1564.
            const int at = 1500;
            Stereo signal (n);
            // The click keeps the pulse band-limited for the 4x filters. Every other mode gets a
            // single sample of 0.5.
            if (mode.oversampled)
                signal.left = click (n, at, 0.5f);
            else
                signal.left[(size_t) at] = 0.5f;
            // Both channels carry the same pulse. Mono runs read only the left one.
            signal.right = signal.left;
            const auto input = signal;

            const int reported = runSection (signal, rate, mode.channels, setup);
            EXPECT_EQ (pulseDelay (input.left, signal.left), reported);
            if (mode.channels == 2)
            {
                EXPECT_EQ (pulseDelay (input.right, signal.right), reported);
            }
        }
    }
}
