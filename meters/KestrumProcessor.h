#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "GatedLoudness.h"
#include "KWeighting.h"
#include "MeterAnalysisEngine.h"
#include "MeterReadings.h"
#include "dsp/OversamplerWithBuffer.h"

#include <atomic>
#include <vector>

// Width, pan and level of the 72 stereo analysis bands.
struct PanBandSnapshot
{
    float width[72] {};
    float pan[72] {};
    float levelDb[72] {};
};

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

    // Shared with the editor -------------------------------------------------
    MeterReadings meterReadings;
    float scopeLeft[1024] {};
    float scopeRight[1024] {};
    std::atomic<int> scopeWritePos { 0 };
    std::atomic<bool> editorOpen { false };

    // Measurement state ------------------------------------------------------
    double currentSampleRate = 44100.0;
    KWeightingFilter kWeighting[2];            // left, right
    std::vector<float> shortTermRing;
    int shortTermRingPos = 0;
    int shortTermRingSize = 0;
    double loudnessBlockSum = 0.0;
    double integratedEnergySum = 0.0;
    int64_t integratedBlockCount = 0;
    int loudnessBlockFill = 0;
    double correlationSumLR = 0.0, correlationSumLL = 0.0, correlationSumRR = 0.0;
    int correlationSampleCount = 0;
    float samplePeakHold[2] {};
    float meanSquare[2] {};
    OversamplerWithBuffer truePeakOversampler;
    std::vector<float> truePeakPerSample;
    float truePeakHold = 0.0f;

    MeterAnalysisEngine analysisEngine;

    std::unique_ptr<juce::dsp::FFT> panFft;
    std::vector<float> panRingLeft, panRingRight, panWindow, panSpectrumLeft, panSpectrumRight;
    int panRingPos = 0;
    double panSampleRate = 44100.0;
    float panWidthSmoothed[72] {};
    float panPositionSmoothed[72] {};
    float panLevelSmoothed[72] {};
    juce::SpinLock panBandsLock;
    PanBandSnapshot panBands;

    SharedFloat auditionFrequencyHz { 1000.0f };
    std::atomic<bool> auditionActive { false };
    juce::dsp::StateVariableTPTFilter<float> auditionFilter;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> auditionMix;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrumProcessor)
};
