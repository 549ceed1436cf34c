#pragma once

#include "ChainBlock.h"
#include "ChainFeeds.h"
#include "DetailCompressor.h"
#include "GlueCompressor.h"
#include "RampTarget.h"

#include <juce_dsp/juce_dsp.h>

// What Comp does this block: Glue, Detail and the trim, in the units the
// compressors take.
struct CompSettings
{
    // Glue.
    float glueAmount = 0.0f;            // 0..1 (70 % of the control is full)
    bool glueBypassed = true;           // the control below 0.1 %
    float glueMakeupDb = 3.0f;
    float glueAttackMs[3] { 40.0f, 25.0f, 20.0f };
    float glueReleaseMs[3] { 100.0f, 80.0f, 70.0f };
    float glueRatioAdd[3] { 2.0f, 3.0f, 3.0f };
    float glueThresholdOffsetDb[3] {};
    float glueKneeOffsetDb[3] {};
    float glueLowHz = 120.0f;           // 40..1000
    float glueHighHz = 6000.0f;         // at least 1.5 x the low one, at most 12 kHz

    // Detail.
    float detailAmount = 0.0f;          // 0..1
    bool detailBypassed = true;         // the control below 0.1 %
    float detailThresholdDb = -12.0f;
    float detailBoostDb = 6.0f;
    float detailCurve = 1.0f;
    float detailResponseSec = 0.011f;   // at least 0.5 ms
    float detailReleaseMs = 20.0f;      // at least 1 ms
    float detailDensity = 0.0f;         // 0..1
    float detailTransientProtect = 0.0f;
    bool detailMacro = true;
    float detailMacroWindowMs = 400.0f; // at least 50
    float detailMacroRatio = 1.8f;      // at least 1.05
    float detailMacroRiseMs = 800.0f;   // at least 20
    float detailMacroFallMs = 120.0f;   // at least 10
    float detailCrossoverHz = 120.0f;
    bool detailSplit = false;           // only the content above the crossover is lifted (stereo only)

    float trimGain = 1.0f;              // linear
};

// Comp: the three-band Glue compressor, the Detail upward compressor (whole
// band or above a crossover) and the trim ramp. No delay.
class CompSection
{
public:
    void prepare (double sampleRate, int maxBlock);

    void process (ChainBlock& block, const CompSettings& settings, ReductionHolds& holds);

    // The section off: its holds read 0.
    static void clearHolds (ReductionHolds& holds) noexcept;

    int getLatencySamples() const noexcept { return 0; }

    const GlueCompressor& getGlue() const noexcept { return glue; }
    const DetailCompressor& getDetail() const noexcept { return detail; }

private:
    GlueCompressor glue;
    DetailCompressor detail;
    juce::dsp::LinkwitzRileyFilter<float> detailCrossover;
    juce::AudioBuffer<float> detailLowBand, detailHighBand;
    LinearGainRamp trimRamp { 1.0f };
    double sampleRate = 44100.0;
};

// Multiplies the block by the ramp, one value per sample shared by both channels.
void applyGainRamp (LinearGainRamp& ramp, ChainBlock& block) noexcept;
