#pragma once

#include "ChainBlock.h"
#include "ChainFeeds.h"
#include "InputFilters.h"

#include <juce_audio_basics/juce_audio_basics.h>

// What the input section does this block.
struct InputSettings
{
    float gain = 1.0f;                          // linear
    int lowCutIndex = InputFilters::lowCutOff;  // InputFilters' own indices
    int highCutIndex = InputFilters::highCutOff;
};

// The head of the chain: the input gain (ramped over 20 ms) and the input
// meters on the gained signal, then, once the bypass is decided, the low- and
// high-cut filters. No delay of its own.
class InputSection
{
public:
    void prepare (double sampleRate);

    void processGainAndMeters (ChainBlock& block, const InputSettings& settings, MeterFeeds& feeds);
    void processFilters (ChainBlock& block, const InputSettings& settings);

    int getLatencySamples() const noexcept { return 0; }

    // The largest gain the next block can apply with these settings.
    float largestGain (const InputSettings& settings) const noexcept
    {
        return std::max (settings.gain, gainRamp.getCurrentValue());
    }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainRamp { 1.0f };
    InputFilters filters;
    double sampleRate = 44100.0;
    float peakDecayPerSample = 0.9997f;
    float peakHold[2] {};
    double meanSquare[2] {};   // double: the square of any finite sample fits
};
