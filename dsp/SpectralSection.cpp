#include "SpectralSection.h"

#include <algorithm>

void SpectralSection::prepare (double rate, int numChannels)
{
    sampleRate = rate;
    engine.prepare (std::max (rate, 1.0));
    standInDelay.prepare (numChannels, SpectralProcessor::highQualityLatency);
}

void SpectralSection::process (ChainBlock& block, const SpectralSettings& settings, bool highQuality, bool displayOn,
                               SpectralDisplayFeed* display)
{
    // Cleared before anything else, so a resting block reports no delay.
    ranHighQuality = false;

    bool runs = true;
    if (settings.active || highQuality || displayOn)
    {
        idleSeconds = 0.0f;
    }
    else
    {
        // Example: at 48000 Hz a 512-sample block adds about 0.0107 s, so the 94th idle block in a
        // row is the first one skipped.
        idleSeconds += (float) (block.numSamples / sampleRate);
        runs = idleSeconds < 1.0f;
    }

    if (runs)
    {
        run (block, settings, highQuality, displayOn, display);
        // The latency follows the requested mode only on blocks that actually ran.
        ranHighQuality = highQuality;
    }
}

void SpectralSection::run (ChainBlock& block, const SpectralSettings& s, bool highQuality, bool displayOn,
                           SpectralDisplayFeed* display)
{
    engine.hqActive = highQuality;
    engine.amount = s.amount;
    engine.cutOnly = s.cutOnly;
    engine.smoothMs = s.smoothMs;
    engine.updateTimeConstants();
    engine.returnMs = s.returnMs;
    engine.updateTimeConstants();
    engine.transientProtect = s.transientProtect;
    engine.setMaxFreq (s.maxFreqHz);
    engine.displayEnabled = displayOn;
    engine.setThreshold (s.thresholdDb);
    engine.setHiRolloff (s.hiRolloff);
    engine.boostQ = s.boostQ;
    engine.cutQ = s.cutQ;
    engine.range = s.range;

    if (block.hasRight())
    {
        float* channels[] { block.left, block.right };
        // Wraps the block's own channel pointers, so the engine works in place.
        juce::AudioBuffer<float> stereo (channels, 2, block.numSamples);
        engine.process (stereo);

        if (engine.displayEnabled && display != nullptr)
            display->publish (engine);
    }
    else if (highQuality)
    {
        // Spectral works on stereo only and leaves a single channel as it is,
        // but the host is told the high-quality engine's delay: the channel
        // gets exactly that delay.
        float* channels[] { block.left };
        standInDelay.process (channels, 1, block.numSamples, SpectralProcessor::highQualityLatency);
    }
}
