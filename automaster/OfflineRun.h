#pragma once

#include "AutoMasterTypes.h"
#include "OfflineRenderers.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The first stages of an AutoMaster run on the worker thread: the dry
// measure with its no-signal exit, the target window, the style, and the input
// gain and fixed filters that give the signal the section searches start from.
namespace automaster
{
    // A constant row per style.
    struct AutoMasterStyleProfile
    {
        const char* name;
        float driveAmount;
        float eqBassMaxDb;
        float eqAirMaxDb;
        float clipDepthDb;
        float clipDepthMinDb;
        float clipDepthMaxDb;
    };

    // 0 CLEAN, 2 CLIPPED, anything else PUNCHY.
    const AutoMasterStyleProfile& styleProfileFor (int style) noexcept;

    // The profile's name, or "ACOUSTIC" / "CLEAN" when those options are on.
    juce::String styleLabelFor (int style, bool acoustic, bool cleanMax);

    // The law the comp search chooses its Glue amount by (a developer can
    // change it while the plug-in runs; the search reads it once).
    struct GlueLawValues
    {
        int mode = 0;
        float crestFloor = 6.0f, slopeA = 8.0f, capA = 80.0f;
        float targetGR = 2.0f, adaptB = 0.25f, capB = 80.0f;
    };

    // Everything a run reads once, when it starts. The target is a copy taken
    // then: a target loaded during the run does not reach it.
    struct RunInputs
    {
        const Params* params = nullptr;
        double sampleRate = 44100.0;
        int maxBlockSize = 512;
        int style = 1;
        AutoMasterTarget target;
        const juce::AudioBuffer<float>* capture = nullptr;
        const std::atomic<uint8_t>* cancel = nullptr;       // bit 0: stop at the next test
        std::function<void (float)> reportProgress;         // 0..1
        std::function<GlueLawValues()> glueLaw;             // read by the comp search; defaults when empty
    };

    // What the first stages hand to the searches.
    struct RunSetup
    {
        AutoMasterResult result;           // fresh, then the input gain and the style label
        float dryLufs = -100.0f;
        bool hasUserTarget = false;
        float targetLufs = -8.4f, targetCrestDb = 10.6f, targetWidthPct = 11.3f;
        float windowLow[31] {}, windowCentre[31] {}, windowHigh[31] {};
        float targetMidRefDb = 0.0f;                   // mean of the centre over bands 11..21
        const AutoMasterStyleProfile* profile = nullptr;
        bool isClipped = false;
        juce::AudioBuffer<float> filtered;             // the capture after input gain and filters
        std::unique_ptr<OfflineChain> chain;           // the run's own sections
    };

    enum class RunStage { searches, noSignal, cancelled };

    // Runs the dry measure (progress 0.02), the target and style choice and,
    // after a cancel test, the input and filter stage (0.08). Returns
    // noSignal (setup.result then holds the result to publish) when the
    // capture measures below -60 LUFS, cancelled when the cancel bit was seen.
    RunStage prepareOfflineRun (const RunInputs& inputs, RunSetup& setup);

    // The target window: a user target's spectrum +-1.5 dB, or the built-in
    // curves (with the built-in loudness, crest and width).
    void chooseTargetWindow (const AutoMasterTarget& target, RunSetup& setup);

    // Auto input: the gain that brings a capture to about -11 LUFS (0 dB at or
    // below -90 LUFS), -12..+12 dB.
    float autoInputGainFor (float capturedLufs) noexcept;

    // Samples that are not finite numbers become 0.
    void replaceNonFinite (juce::AudioBuffer<float>& buffer) noexcept;

    // The run's input gain: -11 LUFS minus the dry loudness, -12..+12 dB.
    float runInputGainFor (float dryLufs) noexcept;
}
