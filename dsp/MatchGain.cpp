/*
 * Keeps the output as loud as the input by tracking windowed mean energies on both sides. Per
 * block the calls must come in order: inputTap stores the input energies, outputTap enters them
 * into the input window in step with the output's own energies and records a retarget (sample
 * position, target gain) at each grid tick, and apply ramps the gain while acting on each retarget
 * at its sample. When apply does not run, the next inputTap acts on the leftover retargets.
 */
#include "MatchGain.h"

#include "ControlGrid.h"

#include <algorithm>
#include <cmath>

namespace
{
    inline double energyOf (const float* left, const float* right, int i) noexcept
    {
        double e = (double) left[i] * (double) left[i];
        if (right != nullptr)
            e += (double) right[i] * (double) right[i];
        return e;
    }

    // Keeps the window sum in constant time: the energy entered windowLength samples ago is
    // subtracted and the new one added. That old energy reads 0 until the window has filled once.
    inline void enter (std::vector<double>& ring, double& sum, int& index, double e) noexcept
    {
        sum = sum - ring[(size_t) index] + e;
        ring[(size_t) index] = e;
        if (++index >= MatchGainStage::windowLength)
            index = 0;
    }
}

void MatchGainStage::prepare (double sampleRate, int maxBlockSize)
{
    matchInputEnergy.assign ((size_t) windowLength, 0.0);
    matchOutputEnergy.assign ((size_t) windowLength, 0.0);
    matchInputSum = matchOutputSum = 0.0;
    matchInputIndex = matchOutputIndex = 0;
    matchGainComputedDb = 0.0f;
    // The ramp covers 100 ms, for example floor(0.1 * 48000) = 4800 steps at 48 kHz.
    matchGainRamp.reset ((int) std::floor (0.1 * sampleRate));
    matchGainRamp.setCurrentAndTargetValue (1.0f);

    const int capacity = std::max (1, maxBlockSize);
    blockInputEnergy.assign ((size_t) capacity, 0.0);
    blockInputCount = 0;
    // At most capacity / tickSamples ticks fall in a full block, plus one more from the phase
    // carried over from earlier blocks, plus one spare slot.
    retargets.assign ((size_t) (capacity / controlgrid::tickSamples + 2), {});
    numRetargets = 0;
    controlPhase = 0;
}

void MatchGainStage::applyPendingRetargets() noexcept
{
    for (int i = 0; i < numRetargets; ++i)
        matchGainRamp.setTargetValue (retargets[(size_t) i].target);
    numRetargets = 0;
}

void MatchGainStage::inputTap (const float* left, const float* right, int numSamples, bool on) noexcept
{
    // Retargets of a block whose gain stage did not run (bypass) still count.
    applyPendingRetargets();
    blockInputCount = 0;

    if (! on)
    {
        // The input and output windows keep their contents. outputTap stops while matchGainActive
        // is false, so the windows hold still until match gain is on again.
        matchGainRamp.setTargetValue (1.0f);
        matchGainActive = false;
        return;
    }

    matchGainActive = true;
    if (matchInputEnergy.empty())
        return;

    // This path enters the input window at once, so that block's input runs ahead of its output.
    // blockInputCount stays 0, so outputTap enters no input that block.
    if (numSamples > (int) blockInputEnergy.size())
    {
        // Longer than prepared for (the chain never hands such a block over):
        // the input window takes the whole block at once.
        for (int i = 0; i < numSamples; ++i)
            enter (matchInputEnergy, matchInputSum, matchInputIndex, energyOf (left, right, i));
        return;
    }

    // Only stored here. The input window advances at the output tap, so both windows stand at the
    // same sample when a tick takes the ratio.
    for (int i = 0; i < numSamples; ++i)
        blockInputEnergy[(size_t) i] = energyOf (left, right, i);
    blockInputCount = numSamples;
}

void MatchGainStage::takeRatio (int position) noexcept
{
    // The running sums can drift a hair below zero after long runs of
    // subtraction; the floors keep the ratio finite.
    const double in = std::max (1e-20, matchInputSum / windowLength);
    const double out = std::max (1e-20, matchOutputSum / windowLength);
    // The square root of the energy ratio gives an amplitude ratio. For example, an input mean of
    // 0.01 and an output mean of 0.04 give sqrt(0.25) = 0.5, which is about -6.02 dB. The 1e-6
    // floor stops the log at -120 dB before the clamp below.
    double db = 20.0 * std::log10 (std::max (1e-6, std::sqrt (in / out)));
    db = db < minDb ? minDb : std::min (db, maxDb);

    matchGainComputedDb = (float) db;
    const float target = std::pow (10.0f, matchGainComputedDb / 20.0f);

    // When the list is full, the last slot is overwritten, so the newest target still takes
    // effect.
    if (numRetargets < (int) retargets.size())
        retargets[(size_t) numRetargets++] = { position, target };
    else
        retargets[(size_t) numRetargets - 1] = { position, target };
}

void MatchGainStage::outputTap (const float* left, const float* right, int numSamples) noexcept
{
    if (! matchGainActive || matchOutputEnergy.empty())
        return;

    numRetargets = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        // Inputs only enter while stored entries remain. A longer output block advances only the
        // output window past them.
        if (i < blockInputCount)
            enter (matchInputEnergy, matchInputSum, matchInputIndex, blockInputEnergy[(size_t) i]);
        enter (matchOutputEnergy, matchOutputSum, matchOutputIndex, energyOf (left, right, i));

        // controlPhase carries across blocks, so ticks fall every tickSamples samples of the
        // stream whatever the block size is.
        if (++controlPhase == controlgrid::tickSamples)
        {
            controlPhase = 0;
            // Position i + 1 makes the new target act from the sample after the tick. For a tick
            // at i = 63, apply retargets before sample 64.
            takeRatio (i + 1);
        }
    }
    blockInputCount = 0;
}

void MatchGainStage::apply (float* left, float* right, int numSamples) noexcept
{
    // With nothing pending and the ramp resting at unity, the samples would only be multiplied by
    // 1.
    if (numRetargets == 0 && ! matchGainRamp.isSmoothing() && matchGainRamp.getCurrentValue() == 1.0f)
        return;

    int next = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        // Each retarget is applied just before the first sample at or past its position. A
        // retarget at position 0 therefore governs the whole block.
        while (next < numRetargets && retargets[(size_t) next].position <= i)
            matchGainRamp.setTargetValue (retargets[(size_t) next++].target);

        const float g = matchGainRamp.getNextValue();
        left[i] *= g;
        if (right != nullptr)
            right[i] *= g;
    }

    // Those at the block's end act from the next block's first sample on.
    while (next < numRetargets)
        matchGainRamp.setTargetValue (retargets[(size_t) next++].target);
    numRetargets = 0;
}
