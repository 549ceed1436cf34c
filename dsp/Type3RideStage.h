#pragma once

#include <vector>

// The Type 3 limiter's slow first stage, one per channel. It looks W samples
// ahead, finds the deepest reduction any sample in that window needs to reach
// the ceiling, and rides the level down by a fixed share of it (70 %, or 70 to
// 85 % in smart mode as overs become frequent) with attack and 60 ms release
// smoothing, never deeper than its cap. The notch core then removes the rest.
//
// Delay: W samples. Rings are sized by prepare; processSample never allocates.
struct Type3RideStage
{
    Type3RideStage();
    ~Type3RideStage();

    // Sizes the rings for windows up to maxWindow, computes the 60 ms and 0.4 s
    // coefficients and the attack coefficient, and clears the state. The stored
    // window is kept.
    void prepare (double newSampleRate, int maxWindow);

    // When w differs from the stored window: stores it and clears the rings,
    // the positions, the ride gain and the activity.
    void setWindow (int w) noexcept;

    // Ride attack, 0..20 ms (0.01 ms or less: instant).
    void setAttackMs (float ms) noexcept;

    // Writes the sample, replaces it with the ridden sample W samples earlier
    // and returns the ride gain in dB applied to it (0 when bypassed).
    float processSample (float detector, float& sample) noexcept;

    int getWindow() const noexcept { return window; }

    // Settings written directly by the block path and the offline renderer.
    float ceiling = 0.9772f;   // linear
    bool bypassed = false;     // a pure W-sample delay
    bool smart = false;        // ride share follows how often overs come
    float capDb = -3.0f;       // deepest ride gain; a positive value means no cap

    float gainDb = 0.0f;       // the smoothed ride gain (0 or below)
    float activity = 0.0f;     // smoothed share of samples that need reduction
    float attackMs = 2.0f;
    float attackCoef = 1.0f;

private:
    int ringSize = 0;
    int ringMask = 0;
    int maxPreparedWindow = 2;
    int writeIndex = 0;
    int window = 2;
    int dequeHead = 0, dequeTail = 0;
    double sampleRate = 48000.0;
    float releaseCoef = 0.0f;
    float activityCoef = 0.0f;

    std::vector<float> sampleRing;
    std::vector<float> needDbRing;
    std::vector<int> dequeRing;
};
