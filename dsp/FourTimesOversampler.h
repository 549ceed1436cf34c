#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// The chain's 4x oversamplers (drive, clipper, limiter): two half-band IIR
// stages, stereo, ready for blocks of up to maxBlock samples.
std::unique_ptr<juce::dsp::Oversampling<float>> makeFourTimesOversampler (int maxBlock);

// The allpass coefficients of the framework's maximum-quality half-band
// stage index (0 first) of that oversampler, for the way up and the way down:
// each the direct branch's sections, then the delayed branch's.
struct HalfBandStageCoefficients
{
    std::vector<float> up, down;
};
HalfBandStageCoefficients fourTimesStageCoefficients (int index);

// The same 4x oversampler for stereo blocks (drive and clipper): the
// framework's two maximum-quality polyphase half-band IIR stages, computed
// exactly as the framework computes them (every sample bit for bit alike),
// with both channels and both polyphase branches of a stage side by side in
// one vector, so that four independent allpass chains share each step.
// Blocks must hold two channels and at most maxBlock samples.
class FourTimesOversampler
{
public:
    explicit FourTimesOversampler (int maxBlock);
    ~FourTimesOversampler();

    // Clears the filters' state.
    void reset() noexcept;

    // Filters the block up into the oversampler's own buffer (four times as
    // many samples) and returns that buffer.
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Filters the oversampled buffer down into the block (which sets the
    // length, as in the up call before it).
    void processSamplesDown (juce::dsp::AudioBlock<float>& block) noexcept;

    struct Stage;

private:
    std::unique_ptr<Stage> stages[2];
    std::vector<float> upLeft, upRight;   // four times the block
    float* upChannels[2] {};              // the block processSamplesUp returns refers to these
    int maxBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE (FourTimesOversampler)
};

std::unique_ptr<FourTimesOversampler> makeStereoFourTimesOversampler (int maxBlock);

// The delay in whole samples of a 4x oversampler with nothing between its
// up- and down-sampling: where its impulse response peaks. (Its own latency
// figure is a phase delay at low frequencies, which is shorter than the delay
// broadband audio sees.) Leaves the oversampler reset.
int measureWholeDelay (juce::dsp::Oversampling<float>& oversampler, int maxBlock);
int measureWholeDelay (FourTimesOversampler& oversampler, int maxBlock);
