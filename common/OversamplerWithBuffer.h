#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// An owned 8x oversampler with a work buffer, used to measure per-sample true
// peaks. The limiter, the output meter and Kestrum each own one.
//
// The measurement runs the framework oversampler's own half-band filters (the
// same coefficients, the same arithmetic in the same order, so the same
// results) without its per-sample state shifting, several output samples at a
// time.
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

    // Clears the filter history, as after prepare.
    void reset() noexcept;

    // A block that is not measured: only its last samples are kept, those the
    // filters depend on, so that measuring can resume as if it never stopped.
    // (A measured block keeps them too.)
    void remember (const juce::AudioBuffer<float>& block) noexcept;

    // A new measurement starts with the next block: the first latencySamples
    // per-sample values, which describe audio played before it, read 0.
    // resumed: blocks went unmeasured since the filters last ran; their
    // history is rebuilt from the samples remembered, so the first values
    // reconstruct the signal as it played, not a jump from silence.
    void restart (bool resumed) noexcept;

    // peaks receives one value per sample of block: the largest |x| over the
    // channels of the 8x signal around that sample, latencySamples late. All zeros
    // when nothing has been prepared. Does not allocate while the block fits.
    void measureTruePeaks (const juce::AudioBuffer<float>& block, std::vector<float>& peaks);

    JUCE_DECLARE_NON_COPYABLE (OversamplerWithBuffer)

private:
    // One 2x up-sampling stage: a symmetric half-band FIR whose every other
    // coefficient is zero. Per channel, the input is kept doubled (as the
    // framework's stage does) after the last halfLength samples of history.
    struct UpStage
    {
        std::vector<float> fir;                  // halfLength * 2 + 1 coefficients
        int halfLength = 0;                      // M: (order) / 2, odd
        int maxInput = 0;
        std::vector<std::vector<float>> input;   // per channel: M history + maxInput

        float* inputFor (int channel) noexcept { return input[(size_t) channel].data() + halfLength; }
        void clear() noexcept;
        // Up-samples len doubled inputs of one channel into 2 len outputs, each
        // multiplied by outScale, and keeps the history.
        void process (int channel, int len, float* out, float outScale) noexcept;
    };

    void runUpStages (int channel, int len) noexcept;

    std::vector<UpStage> stages;
    std::vector<std::vector<float>> upsampled;   // per channel: 8 x maxBlock

    // Per channel, the last input samples (oldest first): as many as the three
    // stages' histories reach back.
    std::vector<std::vector<float>> recentInput;
    int valuesToDrop = 0;
};
