// The whole chain's output pinned down to the bit on a fixed programme, in
// the configurations whose inner loops have fast paths of their own (Spectral
// at full amount in both engines, the oversampled clipper and drive, the
// Type 3 limiter in clean mode, the true-peak stage): a rework of any of them
// that changes a single output bit fails here.

#include <gtest/gtest.h>

#include "ChainSettingsFromParameters.h"
#include "ChainTestHelpers.h"
#include "OutputHash.h"
#include "chain/MasteringChain.h"
#include "dsp/SpectralKernels.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace chaintest;

namespace
{
    // 3 s at 48 kHz: a bass line and chords of decaying harmonic notes over
    // soft noise, a stretch of digital silence, a full-band noise burst well
    // over full scale and single-sample clicks.
    juce::AudioBuffer<float> programme()
    {
        constexpr double rate = 48000.0;
        const int length = 144000;
        juce::AudioBuffer<float> b (2, length);
        juce::Random random (20261214);
        const double pi = juce::MathConstants<double>::pi;
        const double notes[] { 110.0, 164.8, 220.0, 277.2, 329.6, 440.0 };
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            const int beat = (int) (t * 4.0);
            const double sinceBeat = t - beat / 4.0;
            double music = 0.6 * std::exp (-6.0 * sinceBeat) * std::sin (2.0 * pi * (beat % 2 == 0 ? 55.0 : 73.4) * t);
            for (int n = 0; n < 3; ++n)
            {
                const double f = notes[(beat + 2 * n) % 6];
                for (int h = 1; h <= 6; ++h)
                    music += 0.12 / h * std::exp (-3.0 * sinceBeat) * std::sin (2.0 * pi * f * h * t + n);
            }
            for (int ch = 0; ch < 2; ++ch)
            {
                const float hiss = 0.05f * (2.0f * random.nextFloat() - 1.0f);
                b.setSample (ch, i, (float) music * (ch == 0 ? 1.0f : 0.9f) + hiss);
            }
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            b.clear (ch, 60000, 9000);
            for (int i = 96000; i < 110000; ++i)
                b.setSample (ch, i, 1.6f * (2.0f * random.nextFloat() - 1.0f));
            for (int i = 115000; i < length; i += 7001)
                b.setSample (ch, i, ch == 0 ? 1.2f : -0.95f);
        }
        return b;
    }

    juce::AudioBuffer<float> render (const ChainSettings& settings, const juce::AudioBuffer<float>& input)
    {
        MasteringChain chain;
        chain.prepare (48000.0, 512, 2, settings);
        auto audio = input;
        const int blocks[] { 512, 300, 37, 512, 1, 480 };
        int k = 0;
        for (int start = 0; start < audio.getNumSamples(); ++k)
        {
            const int n = juce::jmin (blocks[k % 6], audio.getNumSamples() - start);
            juce::AudioBuffer<float> slice (audio.getArrayOfWritePointers(), 2, start, n);
            chain.process (slice, settings);
            start += n;
        }
        return audio;
    }
}

// Spectral's figures depend on whether its lane build fuses multiply-adds
// (the 8- and 16-lane builds do, the 4-lane one does not); the other cases do
// not run Spectral and have one figure.
TEST (ChainFingerprint, OutputIsUnchangedToTheBit)
{
    struct Case
    {
        const char* name;
        Controls controls;
        uint64_t fusedHash, plainHash;
    };
    const std::vector<Case> cases {
        { "defaults, Spectral 100 %, low latency", { { ParamId::spectralAmount, 100.0f } },
          0x652212407d2c465bull, 0x59f6ba780a7785ceull },
        { "defaults, Spectral 100 %, high quality",
          { { ParamId::spectralAmount, 100.0f }, { ParamId::spectralHQ, 1.0f } },
          0xd8fc9620ebdb1f19ull, 0xccd83dcc227b4700ull },
        { "Spectral off, drive 60 % oversampled, clip +4 dB, true peak",
          { { ParamId::spectralOn, 0.0f }, { ParamId::drive, 60.0f }, { ParamId::driveOversample, 1.0f },
            { ParamId::clipGain, 4.0f }, { ParamId::limTruePeak, 1.0f } },
          0x8cf42b2c60028b06ull, 0x8cf42b2c60028b06ull },
        { "Spectral off, clipper direct +6 dB, Type 3 notch, character and LF hold",
          { { ParamId::spectralOn, 0.0f }, { ParamId::clipOversample, 0.0f }, { ParamId::clipGain, 6.0f },
            { ParamId::limRNotchAdapt, 1.0f }, { ParamId::limRT3Character, 40.0f }, { ParamId::limRLfHold, 1.0f } },
          0xb0f6b62d706304f3ull, 0xb0f6b62d706304f3ull },
    };

    const auto input = programme();
    const auto widths = spectralkernels::availableLaneWidths();
    for (const auto& c : cases)
    {
        const auto settings = settingsFor (c.controls);
        for (const int lanes : widths)
        {
            ASSERT_EQ (spectralkernels::setLaneWidth (lanes), lanes);
            const auto hash = outputHash (render (settings, input));
            const auto expected = spectralkernels::fusesMultiplyAdd() ? c.fusedHash : c.plainHash;
            EXPECT_EQ (hash, expected) << c.name << ", " << lanes << " lanes: 0x" << std::hex << hash << std::dec;
        }
    }
    spectralkernels::setLaneWidth (widths.back());
}
