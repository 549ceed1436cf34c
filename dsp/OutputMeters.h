#pragma once

#include "common/GatedLoudness.h"
#include "common/KWeighting.h"
#include "common/OversamplerWithBuffer.h"
#include "ChainBlock.h"
#include "ChainFeeds.h"

#include <vector>

// The state behind the output meters: held sample peaks, 300 ms average levels,
// the low band, the correlation window, short-term loudness over exactly the
// last 3 s and the gated integrated loudness (the same measurements Kestrum
// makes). Published values live in MeterFeeds.
struct OutputMeterState
{
    // The smoothers run in double: the square of any finite sample fits, so a
    // huge sample reads as loud as it is and they still fall back from it.
    float outputPeakHold[2] {};
    double outputMeanSquare[2] {};
    double lowBandState[2] {};
    double lowBandMeanSquare = 0.0;
    float lowBandCoef = 0.0f;
    float lowBandSmoothCoef = 0.0f;
    KWeightingFilter kWeighting[2];
    ShortTermLoudness shortTermLoudness;
    GatedLoudness integratedLoudness;
    double correlationSums[3] {};   // L x R, L^2, R^2
    int correlationCount = 0;
    std::vector<float> truePeakValues;

    // Allocates and clears everything for a rate and largest block.
    void prepare (double sampleRate, int maxBlock);
};

// The output meters after the listening aids: sample peaks and average levels,
// the true peak while someone looks at it, the low band, correlation,
// short-term and integrated loudness and the goniometer rings. No delay.
class OutputMeterSection
{
public:
    void prepare (double sampleRate, int maxBlock);

    // measureTruePeak: the true peak is wanted this block (else it reads -100).
    void process (ChainBlock& block, bool measureTruePeak, MeterFeeds& feeds);

    // The editor's reset: the integrated loudness restarts at the next block,
    // so the reset always takes effect whole.
    void requestReset (MeterFeeds& feeds) noexcept;

    int getLatencySamples() const noexcept { return 0; }

private:
    OutputMeterState state;
    OversamplerWithBuffer truePeak;
    double sampleRate = 44100.0;
    float peakDecayPerSample = 0.9997f;
    bool truePeakRunning = false;   // the last block measured the true peak
};
