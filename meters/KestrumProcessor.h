#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "common/GatedLoudness.h"
#include "common/KWeighting.h"
#include "MeterAnalysisEngine.h"
#include "MeterReadings.h"
#include "PanBandAnalysis.h"
#include "common/OversamplerWithBuffer.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The loudness analyser: passes audio through and measures it.
class KestrumProcessor : public juce::AudioProcessor
{
public:
    KestrumProcessor();
    ~KestrumProcessor() override;

    const juce::String getName() const override { return "Kestrum"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The editor's reset of the integrated loudness (message thread): shows -100
    // at once and asks the audio thread to clear the measurement at its next block.
    void resetIntegratedLoudness() noexcept;

    // A window opens (message thread): what it shows starts now. The peak
    // maxima are dropped, the true peak reads "nothing yet", and the audio
    // thread measures it afresh from its next block, so neither the
    // oversampler's memory nor the hold of audio played while no window was
    // open can count.
    void windowOpened() noexcept;

    // Shared with the editor -------------------------------------------------
    MeterReadings meterReadings;
    float scopeLeft[1024] {};
    float scopeRight[1024] {};
    std::atomic<int> scopeWritePos { 0 };
    std::atomic<bool> editorOpen { false };

    // Measurement state (audio thread) ---------------------------------------
    double currentSampleRate = 44100.0;
    KWeightingFilter kWeighting[2];            // left, right
    ShortTermLoudness shortTermLoudness;       // the last 3 s
    GatedLoudness integratedLoudness;          // the integrated measurement with both gates
    double correlationSumLR = 0.0, correlationSumLL = 0.0, correlationSumRR = 0.0;
    int correlationSampleCount = 0;
    float samplePeakHold[2] {};
    double meanSquare[2] {};                   // double: a huge sample reads as loud as it is and still falls back
    OversamplerWithBuffer truePeakOversampler;
    std::vector<float> truePeakPerSample;
    float truePeakHold = 0.0f;

    MeterAnalysisEngine analysisEngine;

    PanBandAnalysis panAnalysis;
    juce::SpinLock panBandsLock;
    PanBandSnapshot panBands;

    // Audition: written by the editor, read by the audio thread.
    SharedFloat auditionFrequencyHz { 1000.0f };
    std::atomic<bool> auditionActive { false };
    juce::dsp::StateVariableTPTFilter<float> auditionFilter;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> auditionMix;

private:
    void measureLevels (const float* left, const float* right, int n, bool stereo) noexcept;
    void measureTruePeak (const juce::AudioBuffer<float>& buffer, int n, float decay) noexcept;
    void measureLoudness (const float* left, const float* right, int n) noexcept;
    void feedScope (const float* left, const float* right, int n) noexcept;
    void applyAudition (juce::AudioBuffer<float>& buffer, int n, bool finite) noexcept;

    bool prepared = false;  // blocks before the first preparation pass untouched

    // The true peak is measured afresh when it resumes: asked for by a window
    // that opens, and whenever a block measures it after one that did not.
    std::atomic<bool> truePeakRestartRequested { false };
    bool truePeakRunning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrumProcessor)
};
