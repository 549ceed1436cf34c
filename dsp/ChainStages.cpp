// The chain's stage hooks. Each section's owner replaces the bodies of its own
// functions here; until then a stage passes its audio through, delayed by
// exactly what the latency figures count for it, so the host is never told a
// latency the audio does not have.

#include "OrvelleBeta3Processor.h"

// Spectral: dsp/SpectralStage.cpp.

// Comp, Analog drive, Stereo, EQ and Clipper: dsp/MiddleStages.cpp.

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
