#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Audio for the hosted plug-ins: noise, a run through in host blocks, and the
// delay found between what went in and what came out.
namespace hostaudio
{
inline juce::AudioBuffer<float> randomStereo (int numSamples, float amplitude, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

// Noise from 400 Hz to 6 kHz: quiet and narrow enough for the chain at its
// default settings to shape it without moving it.
inline juce::AudioBuffer<float> bandLimitedNoise (int numSamples, double rate, int seed)
{
    auto input = randomStereo (numSamples, 0.1f, seed);
    for (int ch = 0; ch < 2; ++ch)
    {
        juce::IIRFilter highPass, lowPass;
        highPass.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, 400.0));
        lowPass.setCoefficients (juce::IIRCoefficients::makeLowPass (rate, 6000.0));
        highPass.processSamples (input.getWritePointer (ch), input.getNumSamples());
        lowPass.processSamples (input.getWritePointer (ch), input.getNumSamples());
    }
    return input;
}

inline void runThrough (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, int from = 0)
{
    juce::MidiBuffer midi;
    for (int start = from; start < buffer.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, 512);
        plugin.processBlock (block, midi);
    }
}

// The lag (below 12000 samples) at which 6000 samples of the output from
// sample 12000 on correlate best with the input; -1 when none does.
inline int measuredDelay (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
{
    const int from = 12000, length = 6000;
    int bestLag = -1;
    double best = 0.0;
    for (int lag = 0; lag < from; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < length; ++i)
            sum += (double) input.getSample (0, from - lag + i) * output.getSample (0, from + i);
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}
} // namespace hostaudio
