// The chain's stage hooks. Each section's owner replaces the bodies of its own
// functions here; until then a stage passes its audio through, delayed by
// exactly what the latency figures count for it, so the host is never told a
// latency the audio does not have.

#include "OrvelleBeta3Processor.h"

// Spectral: dsp/SpectralStage.cpp.

// Comp: Glue and Detail ------------------------------------------------------------

void OrvelleBeta3Processor::prepareCompStage (double, int) {}

void OrvelleBeta3Processor::processCompStage (ChainBlock&) {}

// Analog drive and Stereo ------------------------------------------------------------

void OrvelleBeta3Processor::prepareAnalogStage (double) {}

void OrvelleBeta3Processor::processAnalogStage (ChainBlock&) {}

void OrvelleBeta3Processor::processStereoStage (ChainBlock&) {}

// Rounded delay of driveOversampler while the drive runs oversampled; the drive
// path must then delay by exactly this.
int OrvelleBeta3Processor::analogStageLatency() const { return 0; }

// EQ -----------------------------------------------------------------------------------

void OrvelleBeta3Processor::prepareEqStage (double) {}

void OrvelleBeta3Processor::processEqStage (ChainBlock&) {}

// Clipper --------------------------------------------------------------------------------

void OrvelleBeta3Processor::prepareClipperStage (double, int) {}

void OrvelleBeta3Processor::processClipperStage (ChainBlock&) {}

// Rounded delay of clipperOversampler while the clipper runs oversampled.
int OrvelleBeta3Processor::clipperStageLatency() const { return 0; }

// Limiter ----------------------------------------------------------------------------------

void OrvelleBeta3Processor::prepareLimiterStage (double, int)
{
    limiterStandInDelay.clear();
}

void OrvelleBeta3Processor::prepareType3Stage (double) {}

void OrvelleBeta3Processor::clearLimiterLookahead() {}

void OrvelleBeta3Processor::processLimiterStage (ChainBlock& block)
{
    float* channels[] { block.left, block.right };
    limiterStandInDelay.process (channels, block.hasRight() ? 2 : 1, block.numSamples,
                                 computeLimiterLatency() + lfDecoupleLatency + limiterOversamplerLatency());
}

void OrvelleBeta3Processor::processLimiterOffPath (ChainBlock& block)
{
    float* channels[] { block.left, block.right };
    limiterStandInDelay.process (channels, block.hasRight() ? 2 : 1, block.numSamples,
                                 lookaheadSamples.load (std::memory_order_relaxed));
}

// The low-frequency decoupled output stage's delay.
int OrvelleBeta3Processor::computeLfDecoupleLatency() const
{
    using orvelle::ParamId;
    const bool on = sectionOn.limOn && ! params.isOn (ParamId::limMbMode) && params.isOn (ParamId::limLfDecouple)
                 && params.isOn (ParamId::limLink) && ! params.isOn (ParamId::limOversample)
                 && ! params.isOn (ParamId::limReactive);
    return on ? 64 : 0;
}

// Rounded delay of limiterOversampler while the limiter runs oversampled.
int OrvelleBeta3Processor::limiterOversamplerLatency() const { return 0; }
