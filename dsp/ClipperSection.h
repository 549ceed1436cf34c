#pragma once

#include "ChainBlock.h"
#include "ChainFeeds.h"
#include "Clipper.h"
#include "FourTimesOversampler.h"

#include <memory>

// What the Clipper does this block.
struct ClipperSettings
{
    float gain = 1.0f;          // linear
    bool oversample = true;
    bool safeClamp = true;
};

// The Clipper: its gain ramp and curve, at the host rate or inside a 4x
// oversampler whose whole-sample delay (measured when prepared) it reports
// while it runs that way (stereo only).
class ClipperSection
{
public:
    void prepare (double sampleRate, int maxBlock);
    void process (ChainBlock& block, const ClipperSettings& settings, ReductionHolds& holds);

    static void clearHolds (ReductionHolds& holds) noexcept { holds.clipperGrHoldDb.clear(); }

    int getLatencySamples (const ClipperSettings& settings, bool sectionOn, bool stereo) const noexcept;
    int getOversamplerDelay() const noexcept { return oversamplerDelay; }

private:
    LinearGainRamp gainRamp { 1.0f };
    std::unique_ptr<FourTimesOversampler> oversampler;
    int oversamplerDelay = 0;
};
