#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Match gain: keeps the processed output as loud as the chain's input by
// comparing the mean energies of the last 144000 samples on both sides and
// applying the square root of their ratio, limited to -36..+6 dB and ramped over
// 100 ms, as the last step of the block.
//
// The ratio is taken, and the ramp retargeted, every controlgrid::tickSamples
// samples of the stream (counted from prepare while match gain runs), on both
// windows as they stand at that sample; a retarget acts on the gain from the
// next sample on. The gain therefore does not depend on the host's blocks.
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

    // The block's input energies, entered into their window sample by sample
    // along with the output's at the output tap; and the retargets of the
    // block (the sample they act from, the new target), applied by the gain
    // stage, or before the next block when the gain stage does not run.
    struct Retarget { int position; float target; };
    std::vector<double> blockInputEnergy;
    int blockInputCount = 0;
    std::vector<Retarget> retargets;
    int numRetargets = 0;
    int controlPhase = 0;

    // Allocates both windows (zeros) and the block's records for blocks of at
    // most maxBlockSize samples, restarts the sums, the grid and the ramp
    // (100 ms at 1.0).
    void prepare (double sampleRate, int maxBlockSize);

    // After the input gain: while on, every sample's energy is taken for the
    // input window; while off, the gain heads back to 1.
    void inputTap (const float* left, const float* right, int numSamples, bool on) noexcept;

    // After the limiter, while active: both windows advance sample by sample,
    // with the ratio taken at every grid tick.
    void outputTap (const float* left, const float* right, int numSamples) noexcept;

    // The gain stage itself, on channel 0 and (when present) channel 1.
    void apply (float* left, float* right, int numSamples) noexcept;

private:
    void takeRatio (int position) noexcept;
    void applyPendingRetargets() noexcept;
};
