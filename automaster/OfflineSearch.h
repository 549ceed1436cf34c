#pragma once

#include "DistortionScore.h"
#include "OfflineRun.h"

#include <vector>

// The searches of an AutoMaster run after its first stages: Spectral, Comp,
// Body and EQ toward the target, the clipper and limiter gains by style, the
// low-band probe, the refine loop on full-chain renders and the loudness
// phase. Every stage starts with a cancel test and its progress report; each
// search renders copies of its input on the run's own chain and leaves its
// choices in the run's result.
namespace automaster
{
    //==========================================================================
    // The figures the searches turn measures into settings.

    // Glue amount of the crest law (mode 0): (median - floor) x slope, 0..cap.
    float glueFromCrestLaw (const GlueLawValues& law, float medianCrestDb) noexcept;

    // The width knob a measured width maps to (0, 8, 15, 25, 40 % -> 56, 62, 70, 80, 100).
    float widthMapFor (float measuredWidthPct) noexcept;

    // The first width tried: min(map, (target - measured) x 4 + 50), 0 when that cap is negative.
    float widthStartFor (float measuredWidthPct, float targetWidthPct) noexcept;

    // Spectral: amount + 4 x error, 0..60.
    float nextSpectralAmount (float amount, float errorDb) noexcept;

    // Mean dB by which bands 1..29 lie outside [low, high].
    float windowErrorDb (const float spectrum[31], const float low[31], const float high[31]) noexcept;

    // The k-th of 49 EQ candidates, from -3 (bass) or -5 (air) dB to the style's top.
    float eqBassCandidate (int k, float eqBassMaxDb) noexcept;
    float eqAirCandidate (int k, float eqAirMaxDb) noexcept;

    // The tilt an EQ search aims at: 0.66 W above 2 + W, 0 below -0.75, else E itself.
    float eqTiltAim (float flatTiltDb, float windowWidthDb) noexcept;

    // Median crest (300 ms windows, 100 ms hop) of the first two channels, dB.
    float medianCrestDb (double sampleRate, const juce::AudioBuffer<float>& buffer);

    // Closes one block of squared samples into the list of block levels.
    void blockEnergiesDb (int& count, double& sum, std::vector<float>& list, float& maximum);

    // Detail amount from the spread of 10 ms block levels, 0..55.
    float detailAmountFor (double sampleRate, const juce::AudioBuffer<float>& buffer);

    // Mean gain reduction, dB, of a fixed-setting Glue at an amount (0..100
    // scale) on a copy of source; 0 for a bypassed amount or a mono source.
    float renderGlueCandidate (double sampleRate, const juce::AudioBuffer<float>& source, float makeupDb, float glue);

    // Clipper search gain start and accepted window.
    float clipperStartGainDb (const AutoMasterStyleProfile& profile, float levelDb, float extraDb) noexcept;

    // The gain a split-mode setting adds: 2 dB per step above 1 (rounded half away).
    float splitModeExtraDb (float splitMode) noexcept;

    // The gains the clean-max solver tries around a base (deduplicated within
    // 0.05 dB, clamped to -12..+12), or the single 0 for limiter-only.
    std::vector<float> cleanMaxCandidateGains (float baseDb, bool limiterOnly);
    void addCandidateGain (std::vector<float>& list, float gainDb);

    // Progress of the low-band probe numbered i.
    float probeProgress (int i) noexcept;

    //==========================================================================
    // The run's working state between stages.
    struct SearchState
    {
        const RunInputs& in;
        RunSetup& setup;

        juce::AudioBuffer<float> spectral, comp, body, eq, clipped;
        float widthMap = 100.0f;

        // The refine loop's last render up to the clipper, with what it was
        // made from (preClipKey): the loudness phase starts from it when
        // nothing has changed since.
        juce::AudioBuffer<float> refinedPre {};
        std::vector<float> refinedPreKey {};

        bool cancelled() const noexcept;
        void report (float progress) const;
        const Params& params() const noexcept { return *in.params; }
        OfflineChain& chain() const noexcept { return *setup.chain; }
        double rate() const noexcept { return setup.chain->sampleRate; }
        AutoMasterResult& result() const noexcept { return setup.result; }
    };

    // Each returns false when the cancel bit was seen.
    bool runSpectralSearch (SearchState&);
    bool runCompSearch (SearchState&);
    bool runBodySearch (SearchState&);
    bool runEqSearch (SearchState&);
    bool runClipperSearch (SearchState&);
    bool runLimiterSearch (SearchState&);
    bool runLowBandProbe (SearchState&);
    bool runRefine (SearchState&);
    bool runLoudnessPhase (SearchState&);

    // EQ searches over the body signal (each renders 50 candidates).
    float searchEqBass (const SearchState&, const juce::AudioBuffer<float>& source, float eqBassMaxDb);
    float searchEqAir (const SearchState&, const juce::AudioBuffer<float>& source, float eqAirMaxDb, float bassDb);

    //==========================================================================
    // The limiter as the searches hear it: rendered, then moved back by its
    // mode's latency so that it lines up sample for sample with its input.
    int limiterLatencySamples (const OfflineChain&, const Params&);
    void renderAlignedLimiter (OfflineChain&, const Params&, juce::AudioBuffer<float>& buffer, float gainDb);

    // The low-band clipper probe.
    struct ClipperProbeBest
    {
        float score = 1e9f, probeGainDb = 0.0f, clipGainDb = 0.0f, limGainDb = 0.0f;
    };

    struct ClipperProbeContext
    {
        SearchState& run;
        std::vector<float> triedGains;
        int probeCount = 0;
        float baseClipGainDb = 0.0f;
        juce::AudioBuffer<float> probeClip;
        const juce::AudioBuffer<float>& eqSignal;
        float currentLimGainDb = 0.0f;
        juce::AudioBuffer<float> work;
        float targetLufs = -8.4f;
        std::vector<float> preMono;
        std::vector<int> hits;
        ClipperProbeBest best;

        // Views of preMono the probes share, made by the first one.
        std::vector<float> hpPre, preLow, preMid;
    };

    void probeLowBandClipper (ClipperProbeContext&, float probeGainDb);

    // The signals of the loudness phase and the operations that remake them.
    struct CleanMaxRenderContext
    {
        SearchState& run;
        juce::AudioBuffer<float> pre, clip, work;
    };

    void cleanMaxRenderPreClip (CleanMaxRenderContext&);

    // Everything a render of the chain up to the clipper reads: the result's
    // settings for those sections and the parameters their renderers read.
    std::vector<float> preClipKey (const Params&, const AutoMasterResult&);
    void cleanMaxApplyClipper (CleanMaxRenderContext&);
    void cleanMaxClipAndLimit (CleanMaxRenderContext&);

    // Limiter at the result's gain on clip: its loudness, or the detector score.
    float renderLimiterLufs (CleanMaxRenderContext&);
    float renderLimiterDetectorScore (CleanMaxRenderContext&, float ceiling);

    // The clean-max solver; false when cancelled.
    bool runCleanMaxSolver (CleanMaxRenderContext&);

    // Every stage after the first two, then the final measures and the
    // summary. Returns cancelled or searches (finished: setup.result is the
    // result to publish).
    RunStage runOfflineSearches (const RunInputs&, RunSetup&);
}
