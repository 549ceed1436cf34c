/*
 * Wraps an 8x oversampler (three half-band FIR stages) with a work buffer for true-peak
 * measurement. prepare builds the oversampler, finds its up-sampling delay by feeding an impulse
 * and locating the loudest up-sampled value, then resets it. measureTruePeaks copies each slice of
 * input into the work buffer, up-samples it and keeps, per base-rate sample, the largest magnitude
 * over its 8 up-sampled values and all channels.
 */
#include "OversamplerWithBuffer.h"

#include <cmath>

OversamplerWithBuffer::~OversamplerWithBuffer()
{
    workBuffer.setSize (0, 0);
    oversampler.reset();
}

void OversamplerWithBuffer::prepare (double newSampleRate, int newMaxBlock, int newNumChannels, bool maxQuality)
{
    sampleRate = newSampleRate;
    numChannels = juce::jmax (1, newNumChannels);
    // A largest block of 64 or less is prepared as 64.
    maxBlock = newMaxBlock <= 64 ? 64 : newMaxBlock;

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) numChannels, (size_t) 3,
        juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
        maxQuality, true);
    oversampler->initProcessing ((size_t) maxBlock);
    oversampler->reset();

    // Measure the delay of the up-sampling path with an impulse.
    juce::AudioBuffer<float> impulse (numChannels, maxBlock);
    impulse.clear();
    for (int ch = 0; ch < numChannels; ++ch)
        impulse.setSample (ch, 0, 1.0f);

    int bestPosition = 0;
    float bestValue = -1.0f;
    // Four runs of one block each, with the impulse only in the first, so a delay longer than one
    // block still shows up in a later run; positions count in 8x samples across the runs.
    for (int run = 0; run < 4; ++run)
    {
        if (run > 0)
            impulse.clear();

        juce::dsp::AudioBlock<float> block (impulse);
        auto up = oversampler->processSamplesUp (block);
        const auto* data = up.getChannelPointer (0);
        const int upLength = (int) up.getNumSamples();

        for (int i = 0; i < upLength; ++i)
        {
            const float v = std::abs (data[i]);
            if (v > bestValue)
            {
                bestValue = v;
                bestPosition = run * maxBlock * 8 + i;
            }
        }
    }

    // Back to base-rate samples, rounded: a peak at 8x position 20 gives 2.5, which rounds to 3.
    latencySamples = juce::jmax (0, (int) std::round (bestPosition * 0.125));
    // Clears the impulse's tail so measurement starts from silence.
    oversampler->reset();

    workBuffer.setSize (numChannels, maxBlock, false, true, false);
}

void OversamplerWithBuffer::measureTruePeaks (const juce::AudioBuffer<float>& block, std::vector<float>& peaks)
{
    const int n = block.getNumSamples();
    peaks.assign ((size_t) n, 0.0f);

    if (oversampler == nullptr || n <= 0)
        return;

    const int channels = juce::jmin (block.getNumChannels(), numChannels);
    if (channels <= 0)
        return;

    // Longer blocks than prepared are measured in slices the oversampler accepts.
    for (int start = 0; start < n; start += maxBlock)
    {
        const int len = juce::jmin (maxBlock, n - start);
        // With avoidReallocating set, a slice up to the prepared size reuses the existing
        // allocation.
        workBuffer.setSize (channels, len, false, false, true);

        for (int ch = 0; ch < channels; ++ch)
        {
            if (block.hasBeenCleared())
                workBuffer.clear (ch, 0, len);
            else
                workBuffer.copyFrom (ch, 0, block, ch, start, len);
        }

        juce::dsp::AudioBlock<float> audio (workBuffer.getArrayOfWritePointers(), (size_t) channels, (size_t) len);
        auto up = oversampler->processSamplesUp (audio);
        // 8 for the three stages; base-rate sample i owns up-sampled values i*8 through i*8+7.
        const int factor = (int) up.getNumSamples() / len;

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* data = up.getChannelPointer ((size_t) ch);
            for (int i = 0; i < len; ++i)
            {
                float peak = peaks[(size_t) (start + i)];
                const auto* frame = data + i * factor;
                for (int k = 0; k < factor; ++k)
                    peak = juce::jmax (peak, std::abs (frame[k]));
                peaks[(size_t) (start + i)] = peak;
            }
        }
    }
}
