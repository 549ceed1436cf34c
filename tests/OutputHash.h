#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>

// FNV-1a over the bit patterns of every output sample, channel after
// channel: equal fingerprints mean bit-identical output.
inline uint64_t outputHash (const juce::AudioBuffer<float>& b)
{
    uint64_t h = 14695981039346656037ull;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            uint32_t bits;
            const float v = b.getSample (ch, i);
            std::memcpy (&bits, &v, sizeof bits);
            for (int byte = 0; byte < 4; ++byte)
            {
                h ^= (bits >> (8 * byte)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    return h;
}
