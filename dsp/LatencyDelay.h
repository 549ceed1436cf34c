#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// A multichannel delay line whose length may change from one block to the next.
// The chain uses it wherever a path must carry exactly the latency the host was
// told: the bypass and pass-through paths, the listening aids without a
// limiter, and the stand-ins of stages still to come. It is sized once by
// prepare; the per-block calls never allocate.
class LatencyDelay
{
public:
    // Allocates room for delays of 0..maxDelay samples on numChannels channels
    // and clears everything.
    void prepare (int numChannels, int maxDelay);

    // Zeroes the stored samples.
    void clear() noexcept;

    int getMaxDelay() const noexcept         { return mask; }
    int getNumChannels() const noexcept      { return (int) lines.size(); }

    // Writes the block into the line and replaces it in place with the samples
    // from `delay` samples earlier (clamped to 0..getMaxDelay()). Channels beyond
    // those prepared are left untouched.
    void process (float* const* channels, int numChannels, int numSamples, int delay) noexcept;

    // Writes the block into the line without reading, so that a later process
    // call continues seamlessly.
    void push (const float* const* channels, int numChannels, int numSamples) noexcept;

    // Writes silence (a block marked as cleared).
    void pushSilence (int numSamples) noexcept;

private:
    std::vector<std::vector<float>> lines;
    int mask = 0;
    int writePos = 0;
};
