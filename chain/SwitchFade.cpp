/*
 * Each block runs beginBlock, then change for each switch, then endBlock on the output. change
 * applies a faded switch only while the gain is near silence and otherwise asks the fade to go
 * down. endBlock sets the target, keeps it down for the hold and ramps the gain per sample.
 */
#include "SwitchFade.h"

void SwitchFade::prepare (double sampleRate) noexcept
{
    // At 48000 Hz the ramp takes 192 samples, so step is 1/192; jmax caps step at 1 for very low
    // rates.
    step = 1.0f / juce::jmax (1.0f, 0.004f * (float) sampleRate);
}

void SwitchFade::reset() noexcept
{
    gain = 1.0f;
    target = 1.0f;
    holdSamples = 0;
    backFromHostBypass = false;
}

void SwitchFade::beginBlock (int latency) noexcept
{
    changeFound = false;
    changeApplied = false;
    latencyBefore = latency;

    if (backFromHostBypass)
    {
        backFromHostBypass = false;
        gain = 0.0f;
        changeApplied = true;
    }
}

void SwitchFade::change (bool& state, bool wanted, Change how) noexcept
{
    if (state == wanted)
        return;

    if (how == Change::immediate)
    {
        state = wanted;
        return;
    }

    changeFound = true;
    target = 0.0f;
    if (gain < applyBelow)
    {
        state = wanted;
        target = 1.0f;
        // A fadedAtOutput change needs the hold only when leaving its path (wanted false).
        changeApplied = changeApplied || how == Change::faded || ! wanted;
    }
}

void SwitchFade::endBlock (juce::AudioBuffer<float>& output, int latency) noexcept
{
    const int n = output.getNumSamples();
    const int numChannels = output.getNumChannels();

    if (! changeFound)
        target = 1.0f;
    if (changeApplied)
        holdSamples = juce::jmax (holdSamples, latencyBefore, latency);
    if (holdSamples > 0)
    {
        target = 0.0f;
        holdSamples = juce::jmax (0, holdSamples - n);
    }

    if (gain == 1.0f && target == 1.0f)
        return;

    auto* const* channels = output.getArrayOfWritePointers();
    for (int i = 0; i < n; ++i)
    {
        if (gain < target)
            gain = juce::jmin (target, gain + step);
        else if (gain > target)
            gain = juce::jmax (target, gain - step);

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= gain;
    }
}
