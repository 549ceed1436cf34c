#pragma once

#include <juce_core/juce_core.h>

namespace testsignals
{
// Pink noise: white noise through Paul Kellett's filter (within a fraction of
// a dB of -3 dB per octave from 10 Hz up), about -21 dBFS RMS.
class PinkNoise
{
public:
    explicit PinkNoise (int seed) : random (seed) {}

    float next() noexcept
    {
        const float w = 2.0f * random.nextFloat() - 1.0f;
        b[0] = 0.99886f * b[0] + w * 0.0555179f;
        b[1] = 0.99332f * b[1] + w * 0.0750759f;
        b[2] = 0.96900f * b[2] + w * 0.1538520f;
        b[3] = 0.86650f * b[3] + w * 0.3104856f;
        b[4] = 0.55000f * b[4] + w * 0.5329522f;
        b[5] = -0.7616f * b[5] - w * 0.0168980f;
        const float pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362f;
        b[6] = w * 0.115926f;
        return pink * 0.11f;
    }

private:
    juce::Random random;
    float b[7] {};
};
} // namespace testsignals
