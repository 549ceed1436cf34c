#pragma once

#include "common/SharedFloat.h"

#include <atomic>

// The levels the chain publishes for the window: the audio thread writes them,
// the editor reads them.
struct MeterFeeds
{
    SharedFloat inputPeakDb[2] { -100.0f, -100.0f };
    SharedFloat inputRmsDb[2] { -100.0f, -100.0f };
    SharedFloat samplePeakDb[2] { -100.0f, -100.0f };
    SharedFloat rmsDb[2] { -100.0f, -100.0f };
    SharedFloat shortTermLufs { -100.0f };
    SharedFloat integratedLufs { -100.0f };
    SharedFloat truePeakDb { -100.0f };
    SharedFloat correlation { 1.0f };
    SharedFloat matchGainDb { 0.0f };
    SharedFloat lowBandLevelDb { -100.0f };

    // The largest output sample peak (either channel) and true peak, linear,
    // since the window last took them: raised here, taken by the meters
    // window's refresh, so its maxima miss no block.
    TakeAndClearHold samplePeakMax;
    TakeAndClearHold truePeakMax;

    // Set by the window when it opens or its meters window shows: the true
    // peak then counts afresh, nothing played before included.
    std::atomic<bool> truePeakRestartRequested { false };

    // Goniometer rings: every fourth output sample.
    float scopeLeft[1024] {};
    float scopeRight[1024] {};
    std::atomic<int> scopeWritePos { 0 };
};

// The sections' gain-reduction readings: holds the editor takes, the air
// compressor's block reduction and the limiter's band readings and event counts.
struct ReductionHolds
{
    TakeAndClearHold glueGrHoldDb;
    TakeAndClearHold glueBandGrHoldDb[3];
    TakeAndClearHold detailLiftHoldDb;
    TakeAndClearHold clipperGrHoldDb;
    TakeAndClearHold limiterGrHoldDb;
    SharedFloat airCompGrDb { 0.0f };
    std::atomic<int> limiterMainEventCount { 0 };
    std::atomic<int> limiterLfEventCount { 0 };
    SharedFloat multibandGrDb[2] { 0.0f, 0.0f };
    SharedFloat brickwallGrDb { 0.0f };
};
