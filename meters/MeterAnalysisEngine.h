#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

// One third-octave band of the analysis filter bank.
struct ThirdOctaveFilter
{
    float lowEdgeHz = 20.0f;
    float centreHz = 1000.0f;
    float highEdgeHz = 20000.0f;
    int shape = 1; // 0 lowest band, 1 band-pass, 2 highest band
    juce::dsp::IIR::Filter<float> stages[4];
};

struct BandSpec
{
    const char* name = "";
    float lowHz = 20.0f;
    float centreHz = 1000.0f;
    float highHz = 20000.0f;
    int shape = 1;
};

struct BandFilterSet : BandSpec
{
    juce::dsp::IIR::Filter<float> stages[8];
};

// The spectrum record a processor publishes under the engine's mutex (475 floats).
struct SpectrumSnapshot
{
    float relativeSpectrumDb[31] {};
    float thirdOctaveLevelsDb[31] {};
    float targetCentreDb[31] {};
    float targetLowDb[31] {};
    float targetHighDb[31] {};
    float bandGainCurveDb[160] {};
    float curveFrequencyHz[160] {};
};

static_assert (sizeof (SpectrumSnapshot) == 475 * sizeof (float), "the snapshot is 475 floats");

// Spectrum analysis state owned by both processors.
struct MeterAnalysisEngine
{
    static constexpr int fftOrder = 13;
    static constexpr int fftSize = 1 << fftOrder;

    double sampleRate = 48000.0;
    int numChannels = 2;
    float inputLevelDb = -120.0f;
    bool gateOpen = false;
    int gateHoldSamples = 0;
    int samplesSinceAnalysis = 0;

    std::unique_ptr<juce::dsp::FFT> fft;
    juce::HeapBlock<float> window;
    std::vector<float> analysisFifo;
    std::vector<float> fftData;
    int fifoWritePos = 0;
    int fifoFill = 0;

    ThirdOctaveFilter thirdOctaveFilters[31];
    BandFilterSet bandSets[72];                 // 12 named bands, then 60 fine bands
    BandFilterSet* const namedBands = bandSets;
    BandFilterSet* const fineBands = bandSets + 12;

    float namedBandWeights[12][31] {};
    float bandGainsDb[72] {};                   // named first, then fine
    float* const namedBandGainsDb = bandGainsDb;
    float* const fineBandGainsDb = bandGainsDb + 12;
    float thirdOctaveLevelsDb[31] {};
    bool useFineBands = false;

    juce::CriticalSection snapshotMutex;
    SpectrumSnapshot snapshot {};

    MeterAnalysisEngine() = default;

    // Rebuilds the whole analysis state for a rate; call while no block runs.
    void prepare (double newSampleRate);

    JUCE_DECLARE_NON_COPYABLE (MeterAnalysisEngine)
};
