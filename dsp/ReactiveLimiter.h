#pragma once

#include "OversampledBrickPath.h"

// The reactive Type I limiter: a feed-forward controller without lookahead on
// the 4x oversampled signal. A detector (optionally high-passed, optionally
// linked across the channels) feeds a peak hold, a slope-based anticipation,
// a soft-knee gain computer with its threshold at full scale, and one of three
// controllers: slew- and jerk-limited (mode 1), or two cascaded attack/release
// smoothers (mode 2, and mode 3 with all times x 0.3). The last dB is either
// clamped at the ceiling or rounded into it with a tanh knee.
struct ReactiveLimiter
{
    // The settings of one block, derived from the parameters.
    struct Settings
    {
        int mode = 3;                 // 1 Discrete, 2 Smooth, 3 Smooth-Fast
        float attackSlope = 1.0f;     // dB per 4x sample
        float releaseSlope = 1.0f;
        float attackCoef = 1.0f;
        float releaseCoef = 1.0f;
        float jerk = 0.3f;            // 0..1
        float kneeWidthDb = 0.0f;
        bool hold = false;
        float holdCoef = 1.0f;
        bool autoRelease = false;
        float autoReleaseAmount = 0.5f;
        float averageCoef = 1.0f;
        bool softClip = true;
        float clipKnee = 0.6f;
        bool detectorHighPass = false;
        float highPassCoef = 0.0f;
        float link = 1.0f;
        float anticipation = 4.0f;
        float anticipationSmooth = 1.0f;
        bool bypassController = false;
        bool bypassClip = false;
    };

    // Parameter values in their own units (ms, %, Hz, choice index).
    struct Parameters
    {
        int modeIndex = 2;
        float attackMs = 5.1f, releaseMs = 6.0f, jerkPercent = 30.0f, kneePercent = 0.0f;
        bool bypassController = false, bypassClip = false;
        bool hold = false;
        float holdMs = 5.0f;
        bool softClip = true, autoRelease = false;
        float autoReleasePercent = 50.0f, clipKneePercent = 60.0f;
        bool detectorHighPass = false;
        float detectorHighPassHz = 60.0f;
        float linkPercent = 100.0f, anticipation = 4.0f, anticipationSmoothPercent = 0.0f;
    };

    // One controller's state: for the linked detector, or one per channel.
    struct ControllerState
    {
        float hold = 0.0f, previous = 0.0f, slope = 0.0f, gain1 = 0.0f, gain2 = 0.0f, lastStep = 0.0f;
    };

    Settings settings;
    float highPassState[2] {};
    float crestAverage = 0.0f;
    ControllerState linked, perChannel[2];
    float lastReductionDb = 0.0f;

    void reset() noexcept;

    // rate: the base sample rate (the controller runs at 4 x that).
    void configure (double rate, const Parameters& p) noexcept;

    // The gain computer for one detector value; returns the gain in dB.
    float softKneeLimiterGain (ControllerState& state, float releaseMultiplier, float detector) const noexcept;

    // Limits n 4x pairs in place, times the ceiling (or, with delta, what the
    // limiter removes). Returns the block's deepest reduction in dB.
    float processOversampled (float* left, float* right, int numSamples, float ceiling, bool delta,
                              OversampledBrickPath& rings) noexcept;
};
