#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The Detail: an upward compressor that lifts material below its threshold by at
// most boostDb and never reduces the level. Micro mode is a fast lifter with a
// shaped law and a transient guard; MACRO mode a slow section leveller with a
// peak guard. A plain record driven by the live chain and by the AutoMaster.
struct DetailCompressor
{
    // Settings (a caller may write these between calls; after changing a time
    // or the rate, call updateCoefficients).
    float responseSec = 0.01f;
    float boostDb = 6.0f;
    float thresholdDb = -18.0f;
    float curve = 0.6f;
    float releaseMs = 20.0f;
    float density = 0.0f;
    float transientProtect = 0.5f;
    bool macroMode = true;
    float macroWindowMs = 400.0f;
    float macroRatio = 1.8f;
    float macroRiseMs = 800.0f;
    float macroFallMs = 120.0f;

    // MACRO state.
    float macroWindowCoef = 0.0f;
    float macroFastCoef = 0.0f;
    float macroRiseCoef = 0.0f;
    float macroFallCoef = 0.0f;
    float macroMeanSquare[2] {};   // windowed, fast (20 ms)
    float macroGainDb = 0.0f;
    float peakFollower = 0.0f;
    float peakDecay = 0.0f;

    double sampleRate = 48000.0;
    bool bypassed = false;
    float amountTarget = 0.0f;
    float amount = 0.0f;

    // Micro state.
    float microDetectorCoef = 0.0f;
    float microMeanSquare = 0.0f;
    float microAttackCoef = 0.0f;
    float microReleaseCoef = 0.0f;
    float referenceCoef = 0.0f;
    float microGainDb = 0.0f;
    float referenceDb = -100.0f;

    // The largest lift applied by the last process call (0 for an empty call).
    float largestLiftDb = 0.0f;

    void prepare (double newSampleRate) noexcept;
    void updateCoefficients() noexcept;

    // Channel 0, and channel 1 when present, in place. A single channel feeds
    // the detector twice. Nothing while bypassed or without channels.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

private:
    void processMicro (float* left, float* right, int numSamples) noexcept;
    void processMacro (float* left, float* right, int numSamples) noexcept;
};
