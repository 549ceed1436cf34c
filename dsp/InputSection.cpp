/*
 * Runs the input section as two calls per block. processGainAndMeters applies the ramped linear
 * gain, then updates the peak-hold and smoothed RMS meters from the gained samples. processFilters
 * then passes the settings' indices to the InputFilters and filters the buffer in place. prepare
 * must come first: it sizes the ramp, resets the gain to unity, prepares the filters and derives
 * the peak decay.
 */
#include "InputSection.h"
#include "BlockLevels.h"

#include <cmath>

void InputSection::prepare (double rate)
{
    sampleRate = rate;
    // The ramp length is 20 ms in whole samples, 882 at 44.1 kHz.
    gainRamp.reset ((int) std::floor (0.02 * rate));
    gainRamp.setCurrentAndTargetValue (1.0f);
    filters.prepare (rate);
    // This per-sample factor brings a held peak down to 0.001 (-60 dB) after 0.3 x rate samples.
    peakDecayPerSample = std::pow (0.001f, 1.0f / (0.3f * (float) rate));
    peakHold[0] = peakHold[1] = 0.0f;
}

void InputSection::processGainAndMeters (ChainBlock& block, const InputSettings& settings, MeterFeeds& feeds)
{
    const int n = block.numSamples;
    float* left = block.left;
    float* right = block.right;

    gainRamp.setTargetValue (settings.gain);
    // The gain loop is skipped only when the ramp is at rest at exactly unity.
    if (gainRamp.isSmoothing() || gainRamp.getCurrentValue() != 1.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = gainRamp.getNextValue();
            left[i] *= g;
            if (right != nullptr)
                right[i] *= g;
        }
    }

    // Meters on the gained signal.
    const BlockLevels levels (left, right, n);
    const auto& peak = levels.peak;
    const auto& sum = levels.sumOfSquares;

    // Raising the per-sample factors to the block length makes the meters fall at the same rate
    // whatever the block size.
    const float decay = std::pow (peakDecayPerSample, (float) n);
    const double smoothing = (double) std::pow ((float) std::exp (-1.0 / (0.3 * sampleRate)), (float) n);
    for (int c = 0; c < 2; ++c)
    {
        peakHold[c] = std::max (peakHold[c] * decay, peak[c]);
        feeds.inputPeakDb[c] = 20.0f * std::log10 (std::max (1e-10f, peakHold[c]));
        // A one-pole filter with a 0.3 s time constant, fed one block mean square per step.
        meanSquare[c] = smoothing * meanSquare[c] + (1.0 - smoothing) * (sum[c] / n);
    }
    feeds.inputRmsDb[0] = (float) (10.0 * std::log10 (std::max (1e-12, meanSquare[0])));
    // A mono block reuses channel 0 for the right reading.
    feeds.inputRmsDb[1] = (float) (10.0 * std::log10 (std::max (1e-12, meanSquare[right != nullptr ? 1 : 0])));
}

void InputSection::processFilters (ChainBlock& block, const InputSettings& settings)
{
    filters.setLowCutIndex (settings.lowCutIndex);
    filters.setHighCutIndex (settings.highCutIndex);
    filters.process (block.buffer.getArrayOfWritePointers(), block.buffer.getNumChannels(), 0, block.numSamples);
}
