/*
 * Runs the Comp section on one block: Glue first, then Detail, then the editor holds, then the
 * trim ramp. prepare must run first, because it sizes the crossover and band buffers to maxBlock
 * and stores the rate the Detail coefficients need. The block's own channel memory is processed in
 * place through a non-copying buffer view.
 */
#include "CompSection.h"

#include <cmath>

namespace
{
    // The block's channels as a buffer of one or two channels, without copying.
    juce::AudioBuffer<float> channelsOf (ChainBlock& block)
    {
        // A mono block gives a one-channel buffer, so compressor writes land straight in
        // block.left and block.right.
        float* channels[2] = { block.left, block.hasRight() ? block.right : nullptr };
        return juce::AudioBuffer<float> (channels, block.hasRight() ? 2 : 1, block.numSamples);
    }
}

void applyGainRamp (LinearGainRamp& ramp, ChainBlock& block) noexcept
{
    // A settled unity ramp would leave every sample unchanged, so the loop is skipped.
    if (! ramp.isSmoothing() && ramp.getCurrentValue() == 1.0f)
        return;

    for (int i = 0; i < block.numSamples; ++i)
    {
        // One ramp step per sample is shared by both channels, so left and right get the same
        // gain.
        const float g = ramp.getNextValue();
        block.left[i] *= g;
        if (block.hasRight())
            block.right[i] *= g;
    }
}

void CompSection::prepare (double rate, int maxBlock)
{
    sampleRate = rate;
    glue.prepare (rate, maxBlock);
    detail.prepare (rate);

    detailCrossover.setCutoffFrequency (120.0f);
    // Band buffers match maxBlock, and that length later sets the split-path slice size.
    detailCrossover.prepare ({ rate, (juce::uint32) maxBlock, 2 });
    detailLowBand.setSize (2, maxBlock);
    detailHighBand.setSize (2, maxBlock);

    trimRamp.reset ((int) std::floor (0.02 * rate));
    trimRamp.setCurrentAndTargetValue (1.0f);
}

void CompSection::clearHolds (ReductionHolds& holds) noexcept
{
    holds.glueGrHoldDb.clear();
    for (auto& hold : holds.glueBandGrHoldDb)
        hold.clear();
    holds.detailLiftHoldDb.clear();
}

void CompSection::process (ChainBlock& block, const CompSettings& s, ReductionHolds& holds)
{
    const int n = block.numSamples;
    auto audio = channelsOf (block);

    // Glue.
    glue.amountTarget = s.glueAmount;
    glue.bypassed = s.glueBypassed;
    // Called on every bypassed block, not only on the transition into bypass.
    if (glue.bypassed)
        glue.resetBypassed();

    glue.makeupDb = s.glueMakeupDb;
    for (int b = 0; b < 3; ++b)
    {
        glue.attackMs[b] = s.glueAttackMs[b];
        glue.releaseMs[b] = s.glueReleaseMs[b];
        glue.ratioAdd[b] = s.glueRatioAdd[b];
        glue.thresholdOffsetDb[b] = s.glueThresholdOffsetDb[b];
        glue.kneeOffsetDb[b] = s.glueKneeOffsetDb[b];
    }
    glue.setCrossovers (s.glueLowHz, s.glueHighHz);

    glue.process (audio);

    // Detail.
    detail.amountTarget = s.detailAmount;
    detail.bypassed = s.detailBypassed;
    if (detail.bypassed)
        detail.largestLiftDb = 0.0f;

    detail.thresholdDb = s.detailThresholdDb;
    detail.boostDb = s.detailBoostDb;
    detail.curve = s.detailCurve;
    detail.responseSec = s.detailResponseSec;
    // One-pole coefficient 1 - exp(-1 / (T x fs)). With T = 0.011 s and fs = 44100 this is about
    // 485 samples, giving a coefficient near 0.00206. It is skipped when the rate is not positive
    // to avoid dividing by zero.
    if (sampleRate > 0.0)
        detail.microDetectorCoef = 1.0f - (float) std::exp (-1.0 / (detail.responseSec * sampleRate));
    detail.releaseMs = s.detailReleaseMs;
    detail.density = s.detailDensity;
    detail.transientProtect = s.detailTransientProtect;
    detail.macroMode = s.detailMacro;
    detail.macroWindowMs = s.detailMacroWindowMs;
    detail.macroRatio = s.detailMacroRatio;
    detail.macroRiseMs = s.detailMacroRiseMs;
    detail.macroFallMs = s.detailMacroFallMs;
    // One update gives what updating after each time would: the coefficients
    // depend only on the final settings.
    if (sampleRate > 0.0)
        detail.updateCoefficients();

    // The cutoff is only set when it differs from the current one.
    if (s.detailCrossoverHz != detailCrossover.getCutoffFrequency())
        detailCrossover.setCutoffFrequency (s.detailCrossoverHz);

    if (s.detailSplit && block.hasRight())
    {
        // Only the content above the crossover is lifted, in slices of the
        // prepared band-buffer size.
        float largest = 0.0f;
        // jmax keeps the step at least 1 so the loop always advances. With n = 1000 and 512-sample
        // buffers, the block is split into slices of 512 and 488.
        const int sliceSize = juce::jmax (1, detailHighBand.getNumSamples());
        for (int start = 0; start < n; start += sliceSize)
        {
            const int len = juce::jmin (sliceSize, n - start);
            float* io[2] = { block.left + start, block.right + start };

            for (int ch = 0; ch < 2; ++ch)
            {
                float* low = detailLowBand.getWritePointer (ch);
                float* high = detailHighBand.getWritePointer (ch);
                // Filter state carries across slices per channel, so the split is continuous over
                // the whole block.
                for (int i = 0; i < len; ++i)
                    detailCrossover.processSample (ch, io[ch][i], low[i], high[i]);
            }

            juce::AudioBuffer<float> highView (detailHighBand.getArrayOfWritePointers(), 2, len);
            detail.process (highView);
            // detail.largestLiftDb covers only the last slice, so the maximum is kept across
            // slices and stored afterwards.
            largest = juce::jmax (largest, detail.largestLiftDb);

            for (int ch = 0; ch < 2; ++ch)
            {
                const float* low = detailLowBand.getReadPointer (ch);
                const float* high = detailHighBand.getReadPointer (ch);
                for (int i = 0; i < len; ++i)
                    io[ch][i] = low[i] + high[i];
            }
        }
        detail.largestLiftDb = largest;
    }
    else
    {
        detail.process (audio);
    }

    // Holds for the editor.
    holds.glueGrHoldDb.pushDown (glue.publishedGainDb[GlueCompressor::overall].load());
    for (int b = 0; b < 3; ++b)
        holds.glueBandGrHoldDb[b].pushDown (glue.publishedGainDb[b].load());
    holds.detailLiftHoldDb.pushUp (detail.largestLiftDb);

    // Trim.
    setRampTarget (trimRamp, s.trimGain);
    applyGainRamp (trimRamp, block);
}
