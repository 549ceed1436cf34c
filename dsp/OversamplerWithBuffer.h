#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// An owned 8x oversampler with a work buffer, used to measure per-sample true
// peaks. The limiter, the output meter and Kestrum each own one.
struct OversamplerWithBuffer
{
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::AudioBuffer<float> workBuffer;
    double sampleRate = 48000.0;
    int numChannels = 2;
    int maxBlock = 512;
    int latencySamples = 0;

    OversamplerWithBuffer() = default;
    ~OversamplerWithBuffer();

    // Allocates; call off the audio thread. Afterwards latencySamples is valid and
    // blocks of up to maxBlock samples can be measured.
    void prepare (double newSampleRate, int newMaxBlock, int newNumChannels, bool maxQuality);

    // peaks receives one value per sample of block: the largest |x| over the
    // channels of the 8x signal around that sample, latencySamples late. All zeros
    // when nothing has been prepared. Does not allocate while the block fits.
    void measureTruePeaks (const juce::AudioBuffer<float>& block, std::vector<float>& peaks);

    JUCE_DECLARE_NON_COPYABLE (OversamplerWithBuffer)
};
