#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Match gain: keeps the processed output as loud as the chain's input by
// comparing the mean energies of the last 144000 samples on both sides and
// applying the square root of their ratio, limited to -36..+6 dB and ramped over
// 100 ms, as the last step of the block.
struct MatchGainStage
{
    static constexpr int windowLength = 144000;
    static constexpr double minDb = -36.0;
    static constexpr double maxDb = 6.0;

    bool matchGainActive = false;
    std::vector<double> matchInputEnergy;
    std::vector<double> matchOutputEnergy;
    double matchInputSum = 0.0;
    double matchOutputSum = 0.0;
    int matchInputIndex = 0;
    int matchOutputIndex = 0;
    float matchGainComputedDb = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> matchGainRamp { 1.0f };

    // Allocates both windows (zeros), restarts the sums and the ramp (100 ms at 1.0).
    void prepare (double sampleRate);

    // After the input gain: while on, every sample's energy enters the input
    // window; while off, the gain heads back to 1.
    void inputTap (const float* left, const float* right, int numSamples, bool on) noexcept;

    // After the limiter, while active: the output window, then the new gain.
    void outputTap (const float* left, const float* right, int numSamples) noexcept;

    // The gain stage itself, on channel 0 and (when present) channel 1.
    void apply (float* left, float* right, int numSamples) noexcept;
};
