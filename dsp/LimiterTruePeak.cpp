#include "LimiterTruePeak.h"

#include <algorithm>

void TruePeakStage::prepare (int latency)
{
    const auto length = (size_t) delayFor (latency);
    lineL.assign (length, 0.0f);
    lineR.assign (length, 0.0f);
    prime();
    primed = false;
}

void TruePeakStage::prime() noexcept
{
    std::fill (lineL.begin(), lineL.end(), 0.0f);
    std::fill (lineR.begin(), lineR.end(), 0.0f);
    index = 0;
    std::fill (std::begin (history), std::end (history), 0.0f);
    historyIndex = 0;
    std::fill (std::begin (gains), std::end (gains), 1.0f);
    std::fill (std::begin (minima), std::end (minima), 1.0f);
    gainIndex = 0;
    primed = true;
}

void TruePeakStage::process (float* left, float* right, int numSamples, const float* peaks, float ceiling) noexcept
{
    const int length = (int) lineL.size();
    if (length == 0)
        return;

    constexpr int mask = gainRingSize - 1;
    const float threshold = ceiling * 0.9772372f;   // 0.2 dB under the ceiling

    for (int n = 0; n < numSamples; ++n)
    {
        // The largest true peak around the sample two positions back.
        history[historyIndex] = peaks[n];
        historyIndex = historyIndex + 1 == holdSize ? 0 : historyIndex + 1;
        float m = history[0];
        for (int k = 1; k < holdSize; ++k)
            m = std::max (m, history[k]);

        // Its gain, then the minimum over the last 2H + 1 gains, then the mean
        // of the last 2H + 1 minima.
        gains[gainIndex] = m > threshold ? threshold / m : 1.0f;
        float lowest = 1.0f;
        for (int k = 0; k < smoothWidth; ++k)
            lowest = std::min (lowest, gains[(gainIndex - k) & mask]);
        minima[gainIndex] = lowest;
        float sum = 0.0f;
        for (int k = 0; k < smoothWidth; ++k)
            sum += minima[(gainIndex - k) & mask];
        gainIndex = (gainIndex + 1) & mask;
        const float gain = std::min (sum / (float) smoothWidth, 1.0f);

        const float outL = lineL[(size_t) index];
        const float outR = lineR[(size_t) index];
        lineL[(size_t) index] = left[n];
        lineR[(size_t) index] = right != nullptr ? right[n] : 0.0f;
        index = index + 1 == length ? 0 : index + 1;

        left[n] = outL * gain;
        if (right != nullptr)
            right[n] = outR * gain;
    }
}
