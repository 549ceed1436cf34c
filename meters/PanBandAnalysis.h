#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// Width, pan and level of the 72 stereo analysis bands, as published for the
// pan scope under the owner's spin lock.
struct PanBandSnapshot
{
    float width[72] {};     // 0..1, stereo spread
    float pan[72] {};       // -1..+1, positive to the right
    float levelDb[72] {};   // dB, -120 after preparation
};

// Centre of stereo band k (0..71): 20 Hz to 20 kHz, log-spaced.
float PanBandCentreHz (int k) noexcept;

// The per-band stereo analysis both processors run: two 8192-sample frames,
// analysed every 2048 samples (75 % overlap) with an 8192-point FFT into 72
// bands, smoothed and published as a PanBandSnapshot under a spin lock.
// prepare() allocates; analysePanBands() runs on the audio thread and
// allocates nothing.
struct PanBandAnalysis
{
    static constexpr int numBands = 72;
    static constexpr int frameSize = 8192;
    static constexpr int hopSize = 2048;

    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> ringLeft, ringRight, window, spectrumLeft, spectrumRight;
    int ringPos = 0;
    double sampleRate = 44100.0;
    float widthSmoothed[numBands] {};
    float positionSmoothed[numBands] {};
    float levelSmoothed[numBands] {};

    // Builds the transform, frames and window, clears the working bands and,
    // inside the lock, the published ones.
    void prepare (double newSampleRate, PanBandSnapshot& published, juce::SpinLock& lock);

    bool isPrepared() const noexcept { return fft != nullptr && (int) ringLeft.size() == frameSize; }

    // Appends a block (pass the left channel twice for a mono block) and
    // analyses and publishes every completed frame. Does nothing before prepare.
    void analysePanBands (const float* left, const float* right, int numSamples,
                          PanBandSnapshot& published, juce::SpinLock& lock) noexcept;

private:
    void analyseFrame (PanBandSnapshot& published, juce::SpinLock& lock) noexcept;

    int firstBin[numBands] {};
    int lastBin[numBands] {};
};
