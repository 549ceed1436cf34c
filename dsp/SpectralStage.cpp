// The chain's Spectral stage: its preparation, the setting written before every
// chain block and the block itself.

#include "OrvelleBeta3Processor.h"

#include <algorithm>

namespace
{
    // lo when below lo (or not a number), else at most hi.
    float atLeastAtMost (float v, float lo, float hi) noexcept
    {
        return v >= lo ? std::min (v, hi) : lo;
    }

    // v / 100 limited to 0..1 (0 when not a number).
    float fraction (float percent) noexcept
    {
        return atLeastAtMost (percent / 100.0f, 0.0f, 1.0f);
    }
}

void OrvelleBeta3Processor::prepareSpectralStage (double rate)
{
    spectral.prepare (std::max (rate, 1.0));
}

void OrvelleBeta3Processor::writeSpectralSettings()
{
    spectral.decisionInterval = 4;
}

void OrvelleBeta3Processor::processSpectralStage (ChainBlock& block, bool highQuality)
{
    using orvelle::ParamId;

    spectral.hqActive = highQuality;
    spectral.amount = fraction (params.get (ParamId::spectralAmount));
    spectral.cutOnly = params.isOn (ParamId::spectralCutOnly);
    spectral.smoothMs = atLeastAtMost (params.get (ParamId::spectralSmoothMs), 0.5f, 80.0f);
    spectral.updateTimeConstants();
    spectral.returnMs = atLeastAtMost (params.get (ParamId::spectralReturnMs), 0.5f, 300.0f);
    spectral.updateTimeConstants();
    spectral.transientProtect = fraction (params.get (ParamId::spectralTransientProtect));
    spectral.setMaxFreq (params.get (ParamId::spectralMaxFreq));
    spectral.displayEnabled = editorOpen.load (std::memory_order_relaxed);
    spectral.setThreshold (params.get (ParamId::spectralThreshold));
    spectral.setHiRolloff (params.get (ParamId::spectralHiRolloff));
    spectral.boostQ = atLeastAtMost (params.get (ParamId::spectralBoostQ), 0.25f, 3.0f);
    spectral.cutQ = atLeastAtMost (params.get (ParamId::spectralCutQ), 0.1f, 3.0f);
    spectral.range = atLeastAtMost (params.get (ParamId::spectralRange), 0.5f, 12.0f);

    if (block.hasRight())
    {
        float* channels[] { block.left, block.right };
        juce::AudioBuffer<float> stereo (channels, 2, block.numSamples);
        spectral.process (stereo);

        if (spectral.displayEnabled)
            spectralDisplay.publish (spectral);
    }
    else if (highQuality)
    {
        // Spectral works on stereo only and leaves a single channel as it is,
        // but the host is told the high-quality engine's delay: the channel
        // gets exactly that delay.
        float* channels[] { block.left };
        spectralStandInDelay.process (channels, 1, block.numSamples, SpectralProcessor::highQualityLatency);
    }
}
