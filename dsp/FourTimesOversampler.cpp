#include "FourTimesOversampler.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<juce::dsp::Oversampling<float>> makeFourTimesOversampler (int maxBlock)
{
    auto os = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) 2, (size_t) 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    os->initProcessing ((size_t) maxBlock);
    return os;
}

int measureWholeDelay (juce::dsp::Oversampling<float>& oversampler, int maxBlock)
{
    const int length = 256;
    juce::AudioBuffer<float> response (2, length);
    response.clear();
    response.setSample (0, 0, 1.0f);

    oversampler.reset();
    for (int start = 0; start < length; start += maxBlock)
    {
        juce::dsp::AudioBlock<float> block (response.getArrayOfWritePointers(), 2, (size_t) start,
                                            (size_t) juce::jmin (maxBlock, length - start));
        oversampler.processSamplesUp (block);
        oversampler.processSamplesDown (block);
    }
    oversampler.reset();

    const float* h = response.getReadPointer (0);
    return (int) (std::max_element (h, h + length, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - h);
}
