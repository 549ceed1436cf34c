#pragma once

#include <juce_dsp/juce_dsp.h>

#include "platform/FftLibrary.h"

#include <memory>
#include <vector>

// Nominal third-octave centres from 20 Hz to 20 kHz; index 17 is 1 kHz.
inline constexpr float thirdOctaveCentresHz[31] = {
    20.0f, 25.0f, 31.5f, 40.0f, 50.0f, 63.0f, 80.0f, 100.0f, 125.0f, 160.0f,
    200.0f, 250.0f, 315.0f, 400.0f, 500.0f, 630.0f, 800.0f, 1000.0f, 1250.0f, 1600.0f,
    2000.0f, 2500.0f, 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f, 10000.0f, 12500.0f, 16000.0f,
    20000.0f
};

// The built-in target spectrum: centre curve and its low and high bounds, one
// value per third-octave band, dB relative to the 1 kHz band.
struct BuiltInTargetCurves
{
    static constexpr float centreDb[31] = {
        -83.71f, -1.33f, 9.29f, 14.47f, 16.75f, 15.22f, 13.39f, 12.56f, 10.78f, 9.59f,
        9.00f, 8.26f, 7.16f, 5.50f, 5.08f, 3.98f, 2.06f, 0.00f, -2.24f, -3.85f,
        -6.15f, -8.04f, -10.01f, -11.99f, -14.41f, -15.47f, -16.80f, -18.51f, -22.78f, -31.64f,
        -42.87f
    };
    static constexpr float lowDb[31] = {
        -87.79f, -13.34f, -1.09f, 4.28f, 8.11f, 8.12f, 7.43f, 6.22f, 5.54f, 3.95f,
        4.13f, 3.30f, 2.38f, 1.17f, 0.96f, 0.69f, -0.08f, 0.00f, -4.04f, -6.36f,
        -8.64f, -11.23f, -13.70f, -16.33f, -18.25f, -19.79f, -21.84f, -23.54f, -28.79f, -39.28f,
        -52.36f
    };
    static constexpr float highDb[31] = {
        -79.31f, 9.01f, 21.77f, 25.48f, 24.46f, 21.06f, 19.61f, 18.17f, 16.46f, 15.22f,
        14.04f, 13.29f, 11.73f, 9.99f, 8.19f, 7.02f, 3.97f, 0.00f, -0.27f, -1.42f,
        -3.58f, -4.68f, -6.59f, -8.09f, -10.20f, -10.66f, -11.36f, -13.10f, -16.78f, -23.83f,
        -35.00f
    };
};

// One third-octave band of the analysis filter bank.
struct ThirdOctaveFilter
{
    float lowEdgeHz = 20.0f;
    float centreHz = 1000.0f;
    float highEdgeHz = 20000.0f;
    int shape = 1; // 0 lowest band (low-pass), 1 band-pass, 2 highest band (high-pass)
    juce::dsp::IIR::Filter<float> stages[4];
};

struct BandSpec
{
    const char* name = "";
    float lowHz = 20.0f;
    float centreHz = 1000.0f;
    float highHz = 20000.0f;
    int shape = 1; // 0 lowest band, 1 inner band, 2 highest band
};

// A band with its eight shelving stages (filled in pairs).
struct BandFilterSet : BandSpec
{
    juce::dsp::IIR::Filter<float> stages[8];
};

// The twelve named bands.
inline constexpr BandSpec NamedBandTable[12] = {
    { "Sub", 20.0f, 40.0f, 55.0f, 0 },
    { "DeepBass", 45.0f, 65.0f, 85.0f, 1 },
    { "Bass", 75.0f, 100.0f, 135.0f, 1 },
    { "Warmth", 120.0f, 170.0f, 240.0f, 1 },
    { "Mud", 220.0f, 310.0f, 450.0f, 1 },
    { "LowMid", 420.0f, 580.0f, 800.0f, 1 },
    { "Mid", 750.0f, 1000.0f, 1400.0f, 1 },
    { "Presence", 1200.0f, 1700.0f, 2400.0f, 1 },
    { "Attack", 2100.0f, 3000.0f, 4200.0f, 1 },
    { "Bite", 3800.0f, 5200.0f, 7200.0f, 1 },
    { "Air", 6500.0f, 9000.0f, 12500.0f, 1 },
    { "Top", 11000.0f, 14500.0f, 20000.0f, 2 },
};

// The spectrum record a processor publishes under the engine's mutex (475 floats).
struct SpectrumSnapshot
{
    float relativeSpectrumDb[31] {};   // spectrum minus its 1 kHz band
    float thirdOctaveLevelsDb[31] {};  // absolute levels, -120 = nothing
    float targetCentreDb[31] {};
    float targetLowDb[31] {};
    float targetHighDb[31] {};
    float bandGainCurveDb[160] {};
    float curveFrequencyHz[160] {};    // 40 Hz to 20 kHz, log-spaced
};

static_assert (sizeof (SpectrumSnapshot) == 475 * sizeof (float), "the snapshot is 475 floats");

// Spectrum analysis state owned by both processors. prepare() allocates
// everything; analyseBlock() runs on the audio thread and allocates nothing.
struct MeterAnalysisEngine
{
    static constexpr int fftOrder = 13;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int analysisInterval = 2048;  // samples between two spectra
    static constexpr float gateThresholdDb = -60.0f;
    static constexpr float floorDb = -120.0f;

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

    // Every instance of either plug-in holds one: the FFT library it loads
    // stays loaded from here on.
    MeterAnalysisEngine() noexcept { keepFftLibraryLoaded(); }

    // Rebuilds the whole analysis state for a rate; call while no block runs.
    void prepare (double newSampleRate);

    // The per-block spectrum analysis: mixes the first channels (up to
    // numChannels) to mono into the ring, keeps the signal gate, and every 2048
    // samples computes the third-octave spectrum and publishes the snapshot.
    void analyseBlock (const float* const* channels, int numChannelsInBlock, int numSamples) noexcept;

    // The band-gain curve at the 160 snapshot frequencies for the current band
    // gains (named or fine bands).
    void computeBandGainCurve (float* curveDb) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (MeterAnalysisEngine)

private:
    void runAnalysis (bool withData) noexcept;

    // Bin ranges of the 31 bands in the 8192-point spectrum, from prepare.
    int bandFirstBin[31] {};
    int bandLastBin[31] {};
    float curveLog2Hz[160] {};
    float relativeScratch[31] {};
    float bandGainScratch[160] {};
};
