/*
 * Delays audio by whole samples through one ring buffer per channel. Each buffer's length is a
 * power of two, so wrapping is a bitmask. A single writePos is shared by every line and advanced
 * once per call, which keeps the channels aligned. process writes, then reads delay samples
 * behind; push writes without reading, so a later process continues the same timeline.
 */
#include "LatencyDelay.h"

void LatencyDelay::prepare (int numChannels, int maxDelay)
{
    // The smallest power of two holding maxDelay + 1 samples: a maxDelay of 1000 gives 1024, so
    // the mask is 1023.
    int size = 1;
    while (size < juce::jmax (1, maxDelay + 1))
        size <<= 1;

    lines.assign ((size_t) juce::jmax (1, numChannels), std::vector<float> ((size_t) size, 0.0f));
    mask = size - 1;
    writePos = 0;
}

void LatencyDelay::clear() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    writePos = 0;
}

void LatencyDelay::process (float* const* channels, int numChannels, int numSamples, int delay) noexcept
{
    if (numSamples <= 0 || lines.empty())
        return;

    // The largest delay, mask, reads the oldest slot still held.
    delay = juce::jlimit (0, mask, delay);
    const int channelsToRun = juce::jmin (numChannels, (int) lines.size());

    for (int ch = 0; ch < channelsToRun; ++ch)
    {
        auto* line = lines[(size_t) ch].data();
        auto* data = channels[ch];
        // Every channel starts from the same writePos, which advances only once after all lines
        // have run.
        int w = writePos;
        for (int i = 0; i < numSamples; ++i)
        {
            line[w] = data[i];
            // The read comes after the write, so a delay of 0 returns the sample just stored.
            data[i] = line[(w - delay) & mask];
            w = (w + 1) & mask;
        }
    }

    // Lines without a channel in this block still move on, holding silence.
    for (int ch = channelsToRun; ch < (int) lines.size(); ++ch)
    {
        auto* line = lines[(size_t) ch].data();
        for (int i = 0, w = writePos; i < numSamples; ++i, w = (w + 1) & mask)
            line[w] = 0.0f;
    }

    writePos = (writePos + numSamples) & mask;
}

void LatencyDelay::push (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0 || lines.empty())
        return;

    for (int ch = 0; ch < (int) lines.size(); ++ch)
    {
        auto* line = lines[(size_t) ch].data();
        // Lines past the supplied channels are filled with zeros.
        const float* data = ch < numChannels ? channels[ch] : nullptr;
        for (int i = 0, w = writePos; i < numSamples; ++i, w = (w + 1) & mask)
            line[w] = data != nullptr ? data[i] : 0.0f;
    }

    writePos = (writePos + numSamples) & mask;
}

void LatencyDelay::pushSilence (int numSamples) noexcept
{
    // Passing no channels makes every line take zeros.
    push (nullptr, 0, numSamples);
}
