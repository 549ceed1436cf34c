#pragma once

#include <vector>

// One channel of the Type 3 limiter's notch core. It delays the signal by a
// short window W and applies a gain that dips smoothly around every sample
// that would pass the ceiling: the reduction is the per-sample reduction each
// input sample needs, averaged by two cascaded box filters centred on the
// output sample (a dip about 2W wide). Options shape the dip: an adaptive
// notch that narrows it for high-frequency overs, a character release, a hold
// for low-frequency overs, and a clean mode that clips and then removes the
// clipping's low-frequency part with a windowed-sinc low-pass so that the
// correction adds no high-frequency distortion. A per-sample cap keeps every
// output sample at or under the ceiling.
//
// Delay: W samples, W + 2h in clean mode (h = 1 ms of samples, at least 1).
// The first W (W + 2h) samples after a reset come out as 0.
//
// Rings are sized by prepare; processSample never allocates.
struct Type3Core
{
    Type3Core();
    ~Type3Core();

    // Sizes and clears everything for a rate; maxWindow bounds the window.
    void prepare (double newSampleRate, int maxWindow);

    // Clears the signal state and keeps the settings.
    void reset() noexcept;

    // Takes window W (at least 2) and the sizes derived from it, then resets.
    // Nothing happens when W is the configured one.
    void setWindow (int w) noexcept;

    // Character 0..1: the release of the reduction is slowed by up to 40 ms.
    void setCharacter (float amount) noexcept;

    // Switches clean mode; a change clears the clean-mode state only, so the
    // plain path runs on without a gap.
    void setCleanMode (bool on) noexcept;

    // The clean mode's high-frequency protection: 30..8000 Hz, 0..12 dB,
    // 1..100 ms, 0..200 ms. Recomputes the coefficients on a change.
    void setHfProtection (float freqHz, float marginDb, float releaseMs, float attackMs) noexcept;

    // Recomputes the clean-mode coefficients and the low-pass taps from the
    // four hf settings and the rate. Allocates only when the tap count grows
    // past what prepare sized.
    void updateHfProtection() noexcept;

    // One sample: replaced in place by the output sample W (clean: W + 2h)
    // samples earlier; detector decides the reduction. Returns the linear gain
    // of the plain path for the output sample (1.0 during warm-up).
    float processSample (float detector, float& sample) noexcept;

    // processSample over n samples: detector[i] decides the reduction for
    // samples[i], which is replaced in place (detector may be samples
    // itself: each value is read before its sample is replaced); gains[i]
    // receives what processSample returns for it. The same operations in the
    // same order, with the running state held in registers.
    void processBlock (const float* detector, float* samples, float* gains, int n) noexcept;

    int getWindow() const noexcept         { return longDelayA + longDelayB; }
    int getCleanDelay() const noexcept     { return 2 * firHalfLength; }

    // Settings written directly by the block path and the offline renderer.
    float ceiling = 0.9772f;
    bool notchAdapt = false;
    bool lfHold = false;         // a change clears the LF-hold state
    bool bypassDips = false;
    bool bypassCap = false;

    // Window fields (read-only outside; setWindow writes them).
    int longDelayA = 1, longDelayB = 1, longWindow1 = 3, longWindow2 = 3, configuredWindow = -1;
    int shortDelayA = 1, shortWindow1 = 3, shortWindow2 = 3, shortDelay = 2, wideWindow = 5;

    // Character release.
    bool releaseSmoothingOn = false;
    float character = 0.0f;
    float releaseState = 0.0f;
    float releaseCoef = 1.0f;

    // Clean mode.
    bool cleanMode = false;
    float hfFrequencyHz = 500.0f, hfMarginDb = 1.0f, hfReleaseMs = 10.0f, hfAttackMs = 0.0f;
    int firHalfLength = 48;

private:
    struct Running;
    struct Rings;
    Rings rings() noexcept;
    inline float step (Running& st, const Rings& rg, float detector, float& sample) noexcept;
    void applyCharacter() noexcept;
    void clearCleanState() noexcept;

    int ringSize = 0;
    int ringMask = 0;
    int maxPreparedWindow = 2;
    int writeIndex = 0;

    bool lfHoldApplied = false;
    float lfShareSmoothed = 0.0f;
    float reductionSmoothed = 0.0f;
    float lfHoldState = 0.0f;
    float smooth10msCoef = 1.0f;

    float hfLowpassCoef = 1.0f;
    float hfEnvelopeReleaseCoef = 1.0f;
    float hfMarginFraction = 0.109f;
    int hfAttackSamples = 0;
    int idleLimitSamples = 1440;
    int activeCount = 0;
    int idleCount = 1048576;
    float hfLowpassState = 0.0f;
    float hfEnvelope = 0.0f;
    int clipResidualQuiet = 1 << 20;       // entries written since the last nonzero one
    int correctedResidualQuiet = 1 << 20;

    std::vector<float> firTaps;

    // Clean-mode rings.
    std::vector<float> limitedSample, clipLevel, attackRamp, plainOutput,
                       clipResidual, correctedSample, correctedResidual;

    double sampleRate = 48000.0;

    float sumLong1 = 0.0f, sumLong2 = 0.0f, sumShort1 = 0.0f, sumShort2 = 0.0f,
          sumReductionWide = 0.0f, sumLfReductionWide = 0.0f;

    float lowpass500State = 0.0f;
    float lowpass500Coef = 0.0f;

    std::vector<float> sampleRing, reductionRing, longAverageRing, magnitudeRing,
                       lfReductionRing, shortAverageRing, shortAverage2Ring;
};
