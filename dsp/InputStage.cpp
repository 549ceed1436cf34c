// The head of every chain block: input gain, input meters, the match-gain input
// tap and the input filters; and the AutoMaster's capture of the raw input.

#include "OrvelleBeta3Processor.h"
#include "dsp/BlockLevels.h"

#include <cmath>

void OrvelleBeta3Processor::processInputStage (ChainBlock& block)
{
    using orvelle::ParamId;
    const int n = block.numSamples;
    float* left = block.left;
    float* right = block.right;

    // Gain, ramped over 20 ms.
    inputGainRamp.setTargetValue (std::pow (10.0f, params.get (ParamId::inputGain) / 20.0f));
    if (inputGainRamp.isSmoothing() || inputGainRamp.getCurrentValue() != 1.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = inputGainRamp.getNextValue();
            left[i] *= g;
            if (right != nullptr)
                right[i] *= g;
        }
    }

    // Meters on the gained signal.
    const BlockLevels levels (left, right, n);
    const auto& peak = levels.peak;
    const auto& sum = levels.sumOfSquares;

    const float decay = std::pow (meterPeakDecayPerSample, (float) n);
    const float smoothing = std::pow ((float) std::exp (-1.0 / (0.3 * sampleRate)), (float) n);
    for (int c = 0; c < 2; ++c)
    {
        inputPeakHold[c] = std::max (inputPeakHold[c] * decay, peak[c]);
        inputPeakDb[c] = 20.0f * std::log10 (std::max (1e-10f, inputPeakHold[c]));
        inputMeanSquare[c] = smoothing * inputMeanSquare[c] + (1.0f - smoothing) * (float) (sum[c] / n);
    }
    inputRmsDb[0] = 10.0f * std::log10 (std::max (1e-12f, inputMeanSquare[0]));
    inputRmsDb[1] = 10.0f * std::log10 (std::max (1e-12f, inputMeanSquare[right != nullptr ? 1 : 0]));

    matchGain.inputTap (left, right, n, params.isOn (ParamId::matchGainOn));
}

void OrvelleBeta3Processor::processInputFilters (ChainBlock& block)
{
    using orvelle::ParamId;
    inputFilters.setLowCutIndex (InputFilters::lowCutIndexForParameter (params.index (ParamId::filterLowCut)));
    inputFilters.setHighCutIndex (InputFilters::highCutIndexForParameter (params.index (ParamId::filterHighCut)));
    inputFilters.process (block.buffer.getArrayOfWritePointers(), block.buffer.getNumChannels(), 0, block.numSamples);
}

void OrvelleBeta3Processor::captureInputBlock (const juce::AudioBuffer<float>& buffer)
{
    // Marked in use before the state is read: a starter that has seen the
    // state leave 1 waits for this to clear before it touches the buffer.
    captureInUse.store (true);
    if (autoMasterState.load() != 1)
    {
        captureInUse.store (false);
        return;
    }
    struct Release { std::atomic<bool>& flag; ~Release() { flag.store (false); } } release { captureInUse };

    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, n));
    captureInputPeak = peak;

    // A capture waits for the music: nothing is kept before a block reaches
    // -50 dBFS.
    if (captureWaitForSignal.load (std::memory_order_relaxed) && peak < 0.00316f)
        return;
    captureWaitForSignal.store (false, std::memory_order_relaxed);

    const int remaining = captureSamplesRemaining.load (std::memory_order_relaxed);
    const int k = std::min (n, remaining);
    if (k > 0 && captureWritePos + k <= captureBuffer.getNumSamples())
    {
        for (int ch = 0; ch < std::min (numChannels, captureBuffer.getNumChannels()); ++ch)
        {
            if (buffer.hasBeenCleared())
                captureBuffer.clear (ch, captureWritePos, k);
            else
                captureBuffer.copyFrom (ch, captureWritePos, buffer, ch, 0, k);
        }
    }
    if (k > 0)
        captureWritePos += k;
    // The worker reads the capture once this count reaches 0: the exchange
    // publishes the samples written above.
    captureSamplesRemaining.exchange (std::max (0, remaining - n));
}
