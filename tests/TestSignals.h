/*
 * Builds test buffers that come out the same on every run: uniform stereo noise drawn from a
 * seeded juce::Random, and a sine of a given frequency and phase copied into every channel.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Generated test signals.
namespace testsignals
{
    inline juce::AudioBuffer<float> stereoNoise (int numSamples, float amplitude, int seed)
    {
        juce::AudioBuffer<float> b (2, numSamples);
        // The same seed gives the same samples. Channel 0 takes the first numSamples draws and
        // channel 1 the next, each mapped from [0, 1) to [-amplitude, amplitude).
        juce::Random r (seed);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (ch, i, amplitude * (2.0f * r.nextFloat() - 1.0f));
        return b;
    }

    inline juce::AudioBuffer<float> sine (int numChannels, int numSamples, double rate, double hz, float amplitude, double phase = 0.0)
    {
        juce::AudioBuffer<float> b (numChannels, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto v = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate + phase);
            for (int ch = 0; ch < numChannels; ++ch)
                b.setSample (ch, i, v);
        }
        return b;
    }
}
