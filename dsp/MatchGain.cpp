#include "MatchGain.h"

#include <cmath>

namespace
{
    void addEnergies (std::vector<double>& ring, double& sum, int& index,
                      const float* left, const float* right, int numSamples) noexcept
    {
        if (ring.empty())
            return;

        for (int i = 0; i < numSamples; ++i)
        {
            double e = (double) left[i] * (double) left[i];
            if (right != nullptr)
                e += (double) right[i] * (double) right[i];

            sum = sum - ring[(size_t) index] + e;
            ring[(size_t) index] = e;
            if (++index >= MatchGainStage::windowLength)
                index = 0;
        }
    }
}

void MatchGainStage::prepare (double sampleRate)
{
    matchInputEnergy.assign ((size_t) windowLength, 0.0);
    matchOutputEnergy.assign ((size_t) windowLength, 0.0);
    matchInputSum = matchOutputSum = 0.0;
    matchInputIndex = matchOutputIndex = 0;
    matchGainComputedDb = 0.0f;
    matchGainRamp.reset ((int) std::floor (0.1 * sampleRate));
    matchGainRamp.setCurrentAndTargetValue (1.0f);
}

void MatchGainStage::inputTap (const float* left, const float* right, int numSamples, bool on) noexcept
{
    if (! on)
    {
        matchGainRamp.setTargetValue (1.0f);
        matchGainActive = false;
        return;
    }

    matchGainActive = true;
    addEnergies (matchInputEnergy, matchInputSum, matchInputIndex, left, right, numSamples);
}

void MatchGainStage::outputTap (const float* left, const float* right, int numSamples) noexcept
{
    if (! matchGainActive)
        return;

    addEnergies (matchOutputEnergy, matchOutputSum, matchOutputIndex, left, right, numSamples);

    // The running sums can drift a hair below zero after long runs of
    // subtraction; the floors keep the ratio finite.
    const double in = std::max (1e-20, matchInputSum / windowLength);
    const double out = std::max (1e-20, matchOutputSum / windowLength);
    double db = 20.0 * std::log10 (std::max (1e-6, std::sqrt (in / out)));
    db = db < minDb ? minDb : std::min (db, maxDb);

    matchGainComputedDb = (float) db;
    matchGainRamp.setTargetValue (std::pow (10.0f, matchGainComputedDb / 20.0f));
}

void MatchGainStage::apply (float* left, float* right, int numSamples) noexcept
{
    if (! matchGainRamp.isSmoothing() && matchGainRamp.getCurrentValue() == 1.0f)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const float g = matchGainRamp.getNextValue();
        left[i] *= g;
        if (right != nullptr)
            right[i] *= g;
    }
}
