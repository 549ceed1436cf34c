#pragma once

#include <algorithm>
#include <cmath>

// Sample peak and sum of squares of each channel of a block, as the level
// meters take them. A missing right channel leaves its figures at 0.
struct BlockLevels
{
    float peak[2] { 0.0f, 0.0f };
    double sumOfSquares[2] { 0.0, 0.0 };

    BlockLevels (const float* left, const float* right, int numSamples) noexcept
    {
        measure (0, left, numSamples);
        if (right != nullptr)
            measure (1, right, numSamples);
    }

private:
    void measure (int channel, const float* samples, int numSamples) noexcept
    {
        float p = 0.0f;
        double sum = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            p = std::max (p, std::abs (samples[i]));
            sum += (double) samples[i] * (double) samples[i];
        }
        peak[channel] = p;
        sumOfSquares[channel] = sum;
    }
};
