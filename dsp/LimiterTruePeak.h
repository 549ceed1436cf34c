#pragma once

#include <vector>

// True-peak control at the end of every limiter path while true peak is on: a
// lookahead safety limiter that keeps the inter-sample peaks of its output
// 0.2 dB under the ceiling, on any material.
//
// Detector. Each interval between two samples is read at the eight points a
// band-limited reconstruction (64-tap Kaiser-windowed sinc kernels) gives at
// n, n + 1/8, ..., n + 7/8, and at the four points the broadcast 4x
// true-peak meter reads (its 48-tap polyphase filter), both channels; the
// interval's peak is the largest of these. The stage therefore never reads
// lower than that meter does on the same audio, and follows the real
// reconstruction where the meter's filter rolls off.
//
// Gain. A sample's need is threshold / the largest interval peak within two
// samples of it (1 when under the threshold). The gain is the minimum of the
// needs over the next 2B - 1 samples, released towards 1 with a 5 ms time
// constant, then averaged twice over B samples: it falls along a smooth
// S-curve that is complete when the peak that asked for it arrives, stays at
// or under every sample's need, and is exactly 1 wherever nothing within
// reach is over. B is about 0.5 ms.
//
// Delay: 32 samples for the detector, 2 for the hold, 2B - 2 for the gain.
struct TruePeakStage
{
    static constexpr int taps = 64;        // detector window per interval
    static constexpr int points = 8;       // reconstruction points per interval: the sample and 7 between
    static constexpr int lanes = points + 4;   // the 7 between, the meter's 4 points, the sample
    static constexpr int detectorDelay = taps / 2;
    static constexpr int holdHalfWidth = 2;

    // Samples of averaging (B) at a rate.
    static int smoothingFor (double sampleRate) noexcept;

    // The delay of a stage prepared for this rate.
    static int delayFor (double sampleRate) noexcept { return detectorDelay + holdHalfWidth + 2 * smoothingFor (sampleRate) - 2; }

    // Allocates.
    void prepare (double sampleRate);

    // Zeroes the audio history and sets every gain to 1, and marks the stage primed.
    void prime() noexcept;

    int getDelay() const noexcept { return delay; }

    // Limits a block in place (right may be null: one channel).
    void process (float* left, float* right, int numSamples, float ceiling) noexcept;

    bool primed = false;

    // The detector's reading of the interval that starts at window[taps / 2 - 1]
    // (window holds taps consecutive samples).
    static float intervalPeak (const float* window) noexcept;

private:
    int delay = 0;
    int smoothing = 1;            // B
    float releaseCoefficient = 0.0f;

    // Audio history per channel, written twice (at i and i + historySize) so
    // that any window of it is contiguous.
    int historySize = 0;
    int historyIndex = 0;
    std::vector<float> historyL, historyR;

    float intervalPeaks[2 * holdHalfWidth + 1] {};
    int intervalIndex = 0;

    // The last 2B - 1 needs, the last B released minima and the last B first
    // averages (rings of a power-of-two size).
    int ringMask = 0;
    int ringIndex = 0;
    std::vector<float> needs, released, averaged;
    float lastReleased = 1.0f;
};
