#pragma once

#include "ChainBlock.h"
#include "ChainFeeds.h"
#include "EqState.h"

// What the EQ does this block.
struct EqSettings
{
    float bassDb = 0.0f;
    float airDb = 0.0f;
    EqAirSettings air;
};

// The EQ: Bass, Air and the air compressor, whose block reduction it
// publishes. No delay.
class EqSection
{
public:
    void prepare (double rate) { sampleRate = rate; eq.prepare (rate); }

    // The chain's EQ: bass type 0, not immediate.
    void process (ChainBlock& block, const EqSettings& settings, ReductionHolds& holds)
    {
        processWith (settings, block.left, block.right, block.numSamples, 0, 0);
        holds.airCompGrDb = eq.airCompBlockMinDb;
    }

    // The EQ with a bass type and immediate flag of the caller's (the
    // AutoMaster's renders).
    void processWith (const EqSettings& settings, float* left, float* right, int numSamples, int bassType, int immediate)
    {
        eq.process (settings.bassDb, settings.airDb, settings.air, sampleRate, left, right, numSamples, bassType, immediate);
    }

    // The section off: no air reduction to show.
    static void clearHolds (ReductionHolds& holds) noexcept { holds.airCompGrDb = 0.0f; }

    int getLatencySamples() const noexcept { return 0; }

private:
    EqState eq;
    double sampleRate = 44100.0;
};
