#pragma once

#include <vector>

// True-peak control after the limiter's paths that cannot see true peaks
// themselves (Type 3, Type I, the oversampled and LF-decoupled paths, the band
// solos). The block's true peaks are measured by an 8x device whose values
// come `latency` samples late; the stage delays the audio to meet them.
//
// Each sample's gain keeps the largest true peak measured around it (two
// samples either side) 0.2 dB under the ceiling. A gain that changed from one
// sample to the next would itself make new inter-sample peaks, so the gains
// are smoothed first: a minimum over 2H + 1 samples, then a mean over 2H + 1,
// which is never above the gain any sample needs and changes gently.
//
// Delay: latency + 2H samples.
struct TruePeakStage
{
    static constexpr int holdSize = 5;
    static constexpr int smoothHalfWidth = 12;                    // H
    static constexpr int smoothWidth = 2 * smoothHalfWidth + 1;
    static constexpr int gainRingSize = 32;                       // power of two above smoothWidth

    std::vector<float> lineL, lineR;
    int index = 0;
    float history[holdSize] {};
    int historyIndex = 0;
    float gains[gainRingSize] {};
    float minima[gainRingSize] {};
    int gainIndex = 0;
    bool primed = false;

    // latency: the measuring device's delay in samples (at least 1). Allocates.
    void prepare (int latency);

    // Zeroes the delay lines and the history and sets every gain to 1 (the
    // owner also resets the measuring device), and marks the stage primed.
    void prime() noexcept;

    int getDelay() const noexcept { return (int) lineL.size(); }

    // The delay a stage prepared for this device latency has.
    static int delayFor (int latency) noexcept { return (latency < 1 ? 1 : latency) + 2 * smoothHalfWidth; }

    // peaks: the block's measured true peaks (numSamples values).
    void process (float* left, float* right, int numSamples, const float* peaks, float ceiling) noexcept;
};
