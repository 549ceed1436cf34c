#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "RealFft.h"
#include "SpectralKernels.h"

// Allocator for the vectors the per-sample kernels stream through: cache-line
// aligned so that whole SIMD registers load without splits.
template <typename T, std::size_t Alignment = 64>
struct AlignedAllocator
{
    using value_type = T;
    template <typename U> struct rebind { using other = AlignedAllocator<U, Alignment>; };

    AlignedAllocator() noexcept = default;
    template <typename U> AlignedAllocator (const AlignedAllocator<U, Alignment>&) noexcept {}

    T* allocate (std::size_t n)
    {
        return static_cast<T*> (::operator new (n * sizeof (T), std::align_val_t (Alignment)));
    }

    void deallocate (T* p, std::size_t) noexcept
    {
        ::operator delete (p, std::align_val_t (Alignment));
    }

    friend bool operator== (const AlignedAllocator&, const AlignedAllocator&) noexcept { return true; }
    friend bool operator!= (const AlignedAllocator&, const AlignedAllocator&) noexcept { return false; }
};

using AlignedFloats = std::vector<float, AlignedAllocator<float>>;

// One analysis bin of the Spectral section.
struct SpectralBin
{
    uint8_t active = 1;        // takes part in the level analysis and the gain update
    uint8_t tracked = 1;       // takes part in the gain decision
    float freqHz = 0.0f;
    float logFreq = 0.0f;      // ln (max (freqHz, 1))
    float targetDb = -17.1f;   // reference curve at freqHz + threshold
    float boostRatio = 1.61f;
    float cutRatio = 4.51f;
    float rotCos = 1.0f;       // per-sample phasor step
    float rotSin = 0.0f;
    float demodCoef = 0.05f;   // one-pole coefficient of the demodulator
};

// A second-order section in transposed direct form II (a0 = 1). Its
// coefficients are plain values, so a redesign never allocates.
struct SpectralBiquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void reset() noexcept { s1 = s2 = 0.0f; }
};

struct SpectralDisplaySnapshot;

// Spectral: a resonance tamer that pulls the mix toward a fixed reference
// spectrum. A bank of complex demodulators splits each channel into narrow
// bins spaced linearly from 20 Hz; every hop (64 samples) the bins' levels are
// compared with the reference curve shifted to the programme's mean level and
// each bin gets a slowly moving gain that cuts what stands out and lifts what
// is missing. Two engines apply the gains: the low-latency engine resynthesises
// the bins sample by sample (no delay), the high-quality engine filters the
// signal with a 1024-point STFT (1024 samples of delay).
//
// A plain record: the chain writes its settings and calls the setters before
// every block; the AutoMaster drives the same operations offline. prepare()
// allocates; everything else is allocation-free and runs on one thread at a
// time.
struct SpectralProcessor
{
    static constexpr int laneWidth = spectralkernels::laneWidth;   // bin vectors are padded to a multiple of it
    static constexpr int liveBins = 513;           // bin count from the first preparation on
    static constexpr int hqFrameSize = 1024;
    static constexpr int hqHop = 64;
    static constexpr int hqSpectrumBins = 513;
    static constexpr int highQualityLatency = 1024;

    SpectralProcessor();
    ~SpectralProcessor();

    // Configuration -----------------------------------------------------------
    double sampleRate = 44100.0;
    int resolutionMode = 0;
    int fftSize = 256;
    int numBins = 129;
    int hopSize = 16;
    float levelScale = 1.0f;
    float binSpacingHz = 187.5f;

    // Settings (written before every block process) --------------------------
    float amount = 1.0f;            // 0..1
    float thresholdDb = -17.1f;     // setThreshold
    float maxFreqHz = 20000.0f;     // setMaxFreq
    bool maxFreqSplitOn = false;
    float hiRolloff = 0.0f;         // setHiRolloff
    float range = 0.0f;             // dB
    float boostQ = 0.4f;
    float cutQ = 1.6f;
    bool cutOnly = false;
    float smoothMs = 8.0f;          // then updateTimeConstants
    float returnMs = 8.0f;          // then updateTimeConstants
    float transientProtect = 0.0f;  // 0..1
    bool displayEnabled = true;
    bool hqActive = false;

    // Derived coefficients ----------------------------------------------------
    float envAttackCoef = 0.0f, envAttackGain = 1.0f;
    float envReleaseCoef = 0.0f, envReleaseGain = 1.0f;
    float smoothCoef = 1.0f, returnCoef = 1.0f;
    std::array<float, 4> transientCoefs { 1.0f, 1.0f, 1.0f, 1.0f };   // 1, 35, 1.5 and 45 ms

    // Analysis state ----------------------------------------------------------
    float warmUp = 0.0f;
    int hopCountdown = 0;
    int renormCountdown = 64;
    float meanOffsetDb = -30.0f;
    int decisionInterval = 4;
    int decisionCounter = 0;
    float lastMix = -1.0f;
    float transientFastEnv = 0.0f, transientSlowEnv = 0.0f;
    float transientDuck = 1.0f;
    float residualGainL = 1.0f, residualGainR = 1.0f;
    float residualTargetL = 1.0f, residualTargetR = 1.0f;
    bool unityGains = true;   // every bin gain and both residual gains exactly 1

    // Per-bin state. The aligned vectors, which the kernels stream through,
    // hold numBins bins followed by neutral padding up to a multiple of
    // laneWidth (phasor 1 + 0j, demodulator 0 with coefficient 0, rotation
    // 1 + 0j, inactive), which contributes exactly nothing; bin 0 is neutral in
    // the same way. The other vectors hold numBins values.
    std::vector<SpectralBin> bins;
    AlignedFloats phasorRe, phasorIm;
    AlignedFloats demodLRe, demodLIm, demodRRe, demodRIm;
    AlignedFloats demodCoefs, rotCos, rotSin;
    AlignedFloats gainL, gainR;
    AlignedFloats resynthesisWeightL, resynthesisWeightR;   // 2 (gain - residual gain), set before each resynthesis
    AlignedFloats envL, envR;
    AlignedFloats levelDb;
    AlignedFloats targetGain;
    AlignedFloats displayGainDb;
    AlignedFloats activeMask;       // 1 where the bin's active flag is set (setupBands)
    std::vector<float> displayLevelDb;
    AlignedFloats gainChangeDb;
    std::vector<float> boostPartDb, cutPartDb, boostSmoothedDb, cutSmoothedDb;
    std::vector<double> prefixSum, prefixIndexSum;

    // The per-bin constants of the hop analysis, laid out one value per bin
    // for the analysis loops and rebuilt with every change of layout,
    // threshold, ratios or maximum frequency (padded like the kernels'
    // vectors, the padding neutral: weight 0).
    AlignedFloats hopReferenceDb;     // targetDb - thresholdDb
    AlignedFloats hopMeanWeight;      // 1 where the bin counts in the mean offset
    AlignedFloats hopDecisionWeight;  // the decision's weight (0: the bin is not decided)
    AlignedFloats hopCutFactor;       // 1 - 1 / cutRatio
    AlignedFloats hopBoostFactor;     // 1 - 1 / boostRatio
    AlignedFloats hopTopFade;         // the fade above 16 kHz (1 below)
    AlignedFloats hopScratch;         // scratch of the decision
    std::vector<int> cutSmoothingRadii;    // per bin, for cutSmoothingRadiiWidth
    float cutSmoothingRadiiWidth = -1.0f;
    float hopTablesThresholdDb = 0.0f, hopTablesMaxFreqHz = 0.0f;
    bool hopTablesSplit = false;
    bool hopTablesValid = false;

    // The inputs of the coefficients updateTimeConstants last derived.
    struct TimeConstantInputs
    {
        double sampleRate = 0.0;
        int hopSize = 0;
        float warmUp = -1.0f, smoothMs = -1.0f, returnMs = -1.0f;
    };
    TimeConstantInputs timeConstantInputs;

    // Maximum-frequency crossover: left stage 1, right stage 1, left stage 2,
    // right stage 2 (fourth order per channel).
    std::array<SpectralBiquad, 4> maxFreqLowPass, maxFreqHighPass;

    // High-quality engine: built by prepare(), never on the audio thread ------
    bool hqReady = false;
    std::unique_ptr<RealFft> hqFft;   // the frame is windowed into its time data
    std::vector<float> hqWindow;
    std::vector<float> hqSynthesisWindow;   // hqWindow / hqFrameSize: the inverse FFT's scaling, taken
                                            // with the window (a power of two, so exactly alike)
    std::vector<float> hqInputRingL, hqInputRingR, hqOutputRingL, hqOutputRingR;
    size_t hqInputWritePos[2] { 0, 0 };
    size_t hqOutputReadPos[2] { 0, 0 };
    int hqFramesDone = 0;           // frames since the build or the last reset, held at 17;
                                    // the output is silent until the 17th
    std::vector<float> hqFftBinHz;
    std::vector<int> hqLowerBin, hqUpperBin;   // the analysis bins each FFT bin interpolates,
    std::vector<float> hqBinFrac;              // rebuilt with every bin layout
    std::vector<float> hqFftGainL, hqFftGainR; // each FFT bin's gain for the frames of one hop
    int hqMappedBinCount = -1;
    float hqOlaScale = 0.0625f;

    // Operations --------------------------------------------------------------

    // The preparation for a sample rate (allocates; not on the audio thread).
    // The first one switches to the live resolution: 1024-point analysis, 513
    // bins, hop 64. Settings keep their values; ends with reset().
    void prepare (double newSampleRate);

    // Resizes the per-bin vectors to n bins (existing values kept, new ones at
    // their initial values).
    void resizeBinVectors (int n);

    void setupBands();
    void initBandState();
    void updateBinRatios();
    void updateTimeConstants();
    void designMaxFreqFilter();

    // Clears the analysis state, the gains, the crossover state and the
    // high-quality rings; settings and layout stay.
    void reset();

    void setMaxFreq (float hz);       // 500..20000, full band from 19500 up; a change resets
    void setThreshold (float db);
    void setHiRolloff (float amount01);

    // Processes channels 0 and 1 in place with the current settings; needs two
    // channels, samples and a preparation, otherwise does nothing.
    void process (juce::AudioBuffer<float>& buffer);

    // Latency of the engine the next process call uses.
    int latencySamples() const noexcept { return hqActive ? highQualityLatency : 0; }

    bool isPrepared() const noexcept;
    int binLaneCount() const noexcept { return (int) phasorRe.size(); }

    // The bins as the kernels take them, with the resynthesis weights as they
    // were last set.
    spectralkernels::BinLanes binLanes() noexcept;
    // The resynthesis weights from the gains and residual gains.
    void updateResynthesisWeights() noexcept;

    // Analysis (shared by both engines).
    void analyseHop (float mix);
    void smoothTriangular (const std::vector<float>& in, std::vector<float>& out, int radius);
    void smoothTriangularWidening (const std::vector<float>& in, std::vector<float>& out, float width);
    // The per-sample analysis of one stereo input sample: the transient
    // detector and the hop countdown. True when a hop falls on this sample
    // (before its demodulation), with the protection factor for it.
    bool advanceAnalysis (float xL, float xR, float& protection) noexcept;
    // The hop: analyseHop, and every 64 hops the phasor renormalisation.
    void runHop (float protection);
    void renormalisePhasors();

    // High-quality engine.
    void prepareHighQuality();
    void rebuildHighQualityMapping();
    void processHighQuality (juce::AudioBuffer<float>& buffer);
    // One channel's frame, with the gains interpolateHighQualityGains last
    // interpolated (once per hop, for both channels).
    void processHighQualityFrame (int channel, float olaScale);
    void interpolateHighQualityGains() noexcept;

    // The display data of the last hops, copied into a fixed-size record.
    void fillDisplaySnapshot (SpectralDisplaySnapshot& out) const noexcept;

    // Laws ----------------------------------------------------------------------

    // The reference spectrum in dB (1 kHz = 0), log-interpolated between the
    // 31 third-octave centres.
    static float referenceCurveDb (float hz) noexcept;

    // Width of the soft knee of the gain law for a threshold.
    static float kneeWidthDb (float thresholdDb) noexcept;

    // The per-bin gain change in dB for a bin that stands excessDb above its
    // shifted reference, before smoothing and the high-frequency fade.
    static float gainLawDb (float excessDb, float cutRatio, float boostRatio, float kneeDb,
                            float rangeDb, float amount01, bool cutOnly) noexcept;

    // Half-width of the boost smoothing for boostQ; width factor of the cut
    // smoothing for cutQ.
    static int boostSmoothingRadius (float boostQ) noexcept;
    static float cutSmoothingWidth (float cutQ) noexcept;

private:
    void processLowLatency (float* left, float* right, int numSamples) noexcept;
    void resynthesise (float* left, float* right, int start, int end) noexcept;
    void recoverFromNonFiniteState() noexcept;
    void buildPrefixSums (const std::vector<float>& in);
    void rebuildHopTables();
    double windowSum (const std::vector<float>& in, int i, int r, int lo, int hi) const noexcept;
    void neutralisePadding (size_t firstPadding);

    JUCE_DECLARE_NON_COPYABLE (SpectralProcessor)
};

// A consistent copy of what the editor's Spectral display shows.
struct SpectralDisplaySnapshot
{
    static constexpr int maxBins = SpectralProcessor::liveBins;

    int numBins = 0;
    float sampleRate = 44100.0f;
    float amount = 0.0f;
    bool maxFreqSplitOn = false;
    float maxFreqHz = 20000.0f;
    std::array<float, maxBins> freqHz {};
    std::array<float, maxBins> levelDb {};
    std::array<float, maxBins> gainDb {};
};

// Hands the display data from the audio thread to the editor. The audio thread
// publishes with a try-lock (skipping a publication rather than waiting); the
// editor copies under the lock. The editor never sees the live vectors.
class SpectralDisplayFeed
{
public:
    // Audio thread. Returns false when the editor held the lock.
    bool publish (const SpectralProcessor& spectral) noexcept
    {
        const juce::SpinLock::ScopedTryLockType lock (spinLock);
        if (! lock.isLocked())
            return false;
        spectral.fillDisplaySnapshot (published);
        ++publications;
        return true;
    }

    // Editor. Returns the number of publications so far (0: nothing yet).
    int read (SpectralDisplaySnapshot& out) const noexcept
    {
        const juce::SpinLock::ScopedLockType lock (spinLock);
        out = published;
        return publications;
    }

private:
    mutable juce::SpinLock spinLock;
    SpectralDisplaySnapshot published;
    int publications = 0;
};
