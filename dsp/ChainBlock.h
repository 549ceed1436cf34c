#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// What the block processing hands each stage: the block (at most the prepared
// number of samples), its left channel and, when the processor has two input
// channels, its right channel (nullptr otherwise).
struct ChainBlock
{
    juce::AudioBuffer<float>& buffer;
    float* left = nullptr;
    float* right = nullptr;
    int numSamples = 0;

    bool hasRight() const noexcept { return right != nullptr; }
};
