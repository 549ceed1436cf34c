/*
 * Sets up the clipper stage and runs it once per block. prepare builds the stereo 4x oversampler
 * for maxBlock, starts a 20 ms gain ramp at unity and measures the oversampler's whole-sample
 * delay, so it must run before process. process aims the ramp at the set gain, clips and pushes
 * the curve's reduction into the editor hold.
 */
#include "ClipperSection.h"
#include "FourTimesOversampler.h"

#include <cmath>

void ClipperSection::prepare (double rate, int maxBlock)
{
    oversampler = makeStereoFourTimesOversampler (maxBlock);
    // Ramp length in samples, for example floor(0.02 x 48000) = 960.
    gainRamp.reset ((int) std::floor (0.02 * rate));
    gainRamp.setCurrentAndTargetValue (1.0f);
    oversamplerDelay = measureWholeDelay (*oversampler, maxBlock);
}

void ClipperSection::process (ChainBlock& block, const ClipperSettings& s, ReductionHolds& holds)
{
    setRampTarget (gainRamp, s.gain);
    const float reductionDb = ClipperStage::process (block.left, block.right, block.numSamples, gainRamp,
                                                     oversampler.get(), s.oversample, s.safeClamp);
    holds.clipperGrHoldDb.pushDown (reductionDb);
}

int ClipperSection::getLatencySamples (const ClipperSettings& s, bool sectionOn, bool stereo) const noexcept
{
    const bool runsOversampled = sectionOn && s.oversample && stereo;
    // Same condition under which ClipperStage::process takes the oversampled path.
    return runsOversampled && oversampler != nullptr ? oversamplerDelay : 0;
}
