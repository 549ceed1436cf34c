// The middle of the chain in the processor: Comp (Glue, Detail, trim), Analog
// drive, Stereo, EQ and Clipper. Each stage reads its parameters, configures its
// section record and runs it on the block; the records themselves know nothing
// of the processor.

#include "OrvelleBeta3Processor.h"
#include "ControlGrid.h"

#include <algorithm>
#include <cmath>

using orvelle::ParamId;

namespace
{
    // The delay in whole samples of a 4x oversampler with nothing between its
    // up- and down-sampling: where its impulse response peaks. (Its own latency
    // figure is a phase delay at low frequencies, which is shorter than the
    // delay broadband audio sees.) Leaves the oversampler reset.
    int measureWholeDelay (juce::dsp::Oversampling<float>& oversampler, int maxBlock)
    {
        // The impulse at sample 0 of a 256-sample buffer is fed through in chunks of at most
        // maxBlock, the size the oversampler can take.
        const int length = 256;
        juce::AudioBuffer<float> response (2, length);
        response.clear();
        response.setSample (0, 0, 1.0f);

        // The first reset keeps earlier audio out of the measurement. The second one keeps the
        // impulse's tail out of the audio that follows.
        oversampler.reset();
        for (int start = 0; start < length; start += maxBlock)
        {
            juce::dsp::AudioBlock<float> block (response.getArrayOfWritePointers(), 2, (size_t) start,
                                                (size_t) juce::jmin (maxBlock, length - start));
            oversampler.processSamplesUp (block);
            oversampler.processSamplesDown (block);
        }
        oversampler.reset();

        const float* h = response.getReadPointer (0);
        // Returns the index of the largest absolute value, taking the first on ties. For example,
        // a peak at index 7 means 7 samples of delay.
        return (int) (std::max_element (h, h + length, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - h);
    }

    // The block's channels as a buffer of one or two channels, without copying.
    juce::AudioBuffer<float> channelsOf (ChainBlock& block, int start, int length)
    {
        // A mono block gives a one-channel buffer. The buffer refers to the block's memory, so
        // processing it changes the block in place.
        float* channels[2] = { block.left + start, block.hasRight() ? block.right + start : nullptr };
        return juce::AudioBuffer<float> (channels, block.hasRight() ? 2 : 1, length);
    }

    // Multiplies the block by the ramp, one value per sample shared by both channels.
    void applyGainRamp (LinearGainRamp& ramp, ChainBlock& block) noexcept
    {
        // A ramp resting at unity would change nothing.
        if (! ramp.isSmoothing() && ramp.getCurrentValue() == 1.0f)
            return;

        for (int i = 0; i < block.numSamples; ++i)
        {
            const float g = ramp.getNextValue();
            block.left[i] *= g;
            if (block.hasRight())
                block.right[i] *= g;
        }
    }
}

// Comp: Glue and Detail ------------------------------------------------------------

void OrvelleBeta3Processor::prepareCompStage (double rate, int maxBlock)
{
    glue.prepare (rate, maxBlock);
    detail.prepare (rate);

    detailCrossover.setCutoffFrequency (120.0f);
    detailCrossover.prepare ({ rate, (juce::uint32) maxBlock, 2 });
    detailLowBand.setSize (2, maxBlock);
    detailHighBand.setSize (2, maxBlock);

    // The trim ramp runs over 20 ms of samples.
    compTrimRamp.reset ((int) std::floor (0.02 * rate));
    compTrimRamp.setCurrentAndTargetValue (1.0f);
}

void OrvelleBeta3Processor::processCompStage (ChainBlock& block)
{
    const int n = block.numSamples;
    const float glueAmount = params.get (ParamId::compGlue);
    const float detailAmount = params.get (ParamId::compDetail);
    auto audio = channelsOf (block, 0, n);

    // Glue.
    glue.amountTarget = juce::jlimit (0.0f, 1.0f, glueAmount / 70.0f);
    // All the settings below are still written while Glue is bypassed.
    glue.bypassed = glueAmount < 0.1f;
    if (glue.bypassed)
        glue.resetBypassed();

    glue.makeupDb = params.get (ParamId::glueMakeup);
    glue.attackMs[0] = params.get (ParamId::glueAttLow);
    glue.attackMs[1] = params.get (ParamId::glueAttMid);
    glue.attackMs[2] = params.get (ParamId::glueAttHigh);
    glue.releaseMs[0] = params.get (ParamId::glueRelLow);
    glue.releaseMs[1] = params.get (ParamId::glueRelMid);
    glue.releaseMs[2] = params.get (ParamId::glueRelHigh);
    glue.ratioAdd[0] = params.get (ParamId::glueRatioLow);
    glue.ratioAdd[1] = params.get (ParamId::glueRatioMid);
    glue.ratioAdd[2] = params.get (ParamId::glueRatioHigh);
    glue.thresholdOffsetDb[0] = params.get (ParamId::glueThreshLow);
    glue.thresholdOffsetDb[1] = params.get (ParamId::glueThreshMid);
    glue.thresholdOffsetDb[2] = params.get (ParamId::glueThreshHigh);
    glue.kneeOffsetDb[0] = params.get (ParamId::glueKneeLow);
    glue.kneeOffsetDb[1] = params.get (ParamId::glueKneeMid);
    glue.kneeOffsetDb[2] = params.get (ParamId::glueKneeHigh);

    const float lowHz = juce::jlimit (40.0f, 1000.0f, params.get (ParamId::glueXoverLow));
    const float highParam = params.get (ParamId::glueXoverHigh);
    // The upper crossover is kept at least 1.5 times the lower one and at most 12 kHz. For
    // example, low 800 Hz with high 1000 Hz gives 1200 Hz. Since lowHz is at most 1000, the floor
    // never passes 1500 Hz.
    const float highHz = highParam < 1.5f * lowHz ? 1.5f * lowHz : juce::jmin (highParam, 12000.0f);
    glue.setCrossovers (lowHz, highHz);

    glue.process (audio);

    // Detail.
    detail.amountTarget = juce::jlimit (0.0f, 1.0f, detailAmount / 100.0f);
    detail.bypassed = detailAmount < 0.1f;
    if (detail.bypassed)
        detail.largestLiftDb = 0.0f;

    detail.thresholdDb = params.get (ParamId::detailThresh);
    detail.boostDb = params.get (ParamId::detailBoost);
    detail.curve = params.get (ParamId::detailCurve);
    detail.responseSec = juce::jmax (0.0005f, params.get (ParamId::detailResp) * 0.001f);
    if (sampleRate > 0.0)
        detail.microDetectorCoef = 1.0f - (float) std::exp (-1.0 / (detail.responseSec * sampleRate));
    detail.releaseMs = juce::jmax (1.0f, params.get (ParamId::detailRelease));
    detail.density = juce::jlimit (0.0f, 1.0f, params.get (ParamId::detailDensity));
    detail.transientProtect = juce::jlimit (0.0f, 1.0f, params.get (ParamId::detailTransient));
    detail.macroMode = params.isOn (ParamId::detailMacro);
    detail.macroWindowMs = juce::jmax (50.0f, params.get (ParamId::detailMacWin));
    detail.macroRatio = juce::jmax (1.05f, params.get (ParamId::detailMacRatio));
    detail.macroRiseMs = juce::jmax (20.0f, params.get (ParamId::detailMacRise));
    detail.macroFallMs = juce::jmax (10.0f, params.get (ParamId::detailMacFall));
    // One update gives what updating after each time would: the coefficients
    // depend only on the final settings.
    if (sampleRate > 0.0)
        detail.updateCoefficients();

    const float crossoverHz = params.get (ParamId::detailXoverHz);
    // Compared with the crossover's current cutoff, so an unchanged setting is not set again each
    // block.
    if (crossoverHz != detailCrossover.getCutoffFrequency())
        detailCrossover.setCutoffFrequency (crossoverHz);

    // The band split needs both channels, because the loops below read block.right
    // unconditionally.
    const bool split = params.isOn (ParamId::detailMbMode) && ! detail.macroMode && detailAmount >= 0.1f && block.hasRight();

    if (split)
    {
        // Only the content above the crossover is lifted, in slices of the
        // prepared band-buffer size.
        float largest = 0.0f;
        // The band buffers were sized to maxBlock in prepareCompStage. Slicing keeps any longer
        // block within them.
        const int sliceSize = juce::jmax (1, detailHighBand.getNumSamples());
        for (int start = 0; start < n; start += sliceSize)
        {
            const int len = juce::jmin (sliceSize, n - start);
            float* io[2] = { block.left + start, block.right + start };

            for (int ch = 0; ch < 2; ++ch)
            {
                float* low = detailLowBand.getWritePointer (ch);
                float* high = detailHighBand.getWritePointer (ch);
                for (int i = 0; i < len; ++i)
                    detailCrossover.processSample (ch, io[ch][i], low[i], high[i]);
            }

            // The view covers only the first len samples of the high band, so detail.process works
            // on exactly this slice.
            juce::AudioBuffer<float> highView (detailHighBand.getArrayOfWritePointers(), 2, len);
            detail.process (highView);
            // Each process call reports the lift of its own slice only, so the block's figure is
            // the largest over all slices.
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
    glueGrHoldDb.pushDown (glue.publishedGainDb[GlueCompressor::overall].load());
    for (int b = 0; b < 3; ++b)
        glueBandGrHoldDb[b].pushDown (glue.publishedGainDb[b].load());
    detailLiftHoldDb.pushUp (detail.largestLiftDb);

    // Trim.
    setRampTarget (compTrimRamp, std::pow (10.0f, params.get (ParamId::compTrim) / 20.0f));
    applyGainRamp (compTrimRamp, block);
}

// Analog drive and Stereo ------------------------------------------------------------

void OrvelleBeta3Processor::prepareAnalogStage (double rate)
{
    analogDrive.prepare (rate);
    analogDriveOversampled.prepare (4.0 * rate);
    stereoStage.prepare (rate);
}

void OrvelleBeta3Processor::processAnalogStage (ChainBlock& block)
{
    // The block runs this only with the section on, a right channel and a drive above 0.1 %.
    const float amount = std::pow (juce::jlimit (0.0f, 1.0f, params.get (ParamId::drive) / 100.0f), 1.8f);

    if (params.isOn (ParamId::driveOversample) && driveOversampler != nullptr)
    {
        float* channels[2] = { block.left, block.right };
        juce::dsp::AudioBlock<float> audio (channels, 2, (size_t) block.numSamples);
        // The up-sampled block is four times as long. Ticking every 4 * tickSamples there lands
        // the control ticks at the same stream times as the base-rate path.
        auto up = driveOversampler->processSamplesUp (audio);
        analogDriveOversampled.processOnGrid (amount, up.getChannelPointer (0), up.getChannelPointer (1), (int) up.getNumSamples(),
                                              4 * controlgrid::tickSamples);
        // Down-sampling writes back through the channel pointers straight into the block.
        driveOversampler->processSamplesDown (audio);
    }
    else
    {
        analogDrive.processOnGrid (amount, block.left, block.right, block.numSamples, controlgrid::tickSamples);
    }
}

void OrvelleBeta3Processor::processStereoStage (ChainBlock& block)
{
    // The width control maps to 0..2, so 50 gives 1.0 and values above 100 are clamped.
    stereoStage.setWidthTarget (juce::jlimit (0.0f, 2.0f, params.get (ParamId::stereoWidth) / 50.0f));
    stereoStage.bassMono = sectionOn.stereoBassMono;
    stereoStage.process (block.left, block.right, block.numSamples);
}

// Delay of driveOversampler while the drive runs oversampled.
int OrvelleBeta3Processor::analogStageLatency() const
{
    // These conditions mirror when processAnalogStage runs oversampled; two input channels stand
    // in for the block having a right channel.
    const bool runsOversampled = sectionOn.analogOn && params.get (ParamId::drive) > 0.1f
                              && getTotalNumInputChannels() >= 2 && params.isOn (ParamId::driveOversample);
    return runsOversampled && driveOversampler != nullptr ? driveOversamplerDelay : 0;
}

// EQ -----------------------------------------------------------------------------------

void OrvelleBeta3Processor::prepareEq (double newSampleRate)
{
    eqState.prepare (newSampleRate);
}

void OrvelleBeta3Processor::processEq (float bassDb, float airDb, float* left, float* right,
                                       int numSamples, int bassType, int immediate)
{
    EqAirSettings air;
    air.compOn = params.isOn (ParamId::eqAirCompOn);
    air.solo = params.isOn (ParamId::eqAirSolo);
    air.thresholdDb = params.get (ParamId::eqAirCompThresh);
    air.ratio = params.get (ParamId::eqAirCompRatio);
    air.kneeDb = params.get (ParamId::eqAirCompKnee);
    air.attackMs = params.get (ParamId::eqAirCompAttack);
    air.releaseMs = params.get (ParamId::eqAirCompRelease);

    eqState.process (bassDb, airDb, air, sampleRate, left, right, numSamples, bassType, immediate);
}

void OrvelleBeta3Processor::prepareEqStage (double rate)
{
    prepareEq (rate);
}

void OrvelleBeta3Processor::processEqStage (ChainBlock& block)
{
    // The EQ is called with bassType 0 and immediate 0.
    processEq (params.get (ParamId::eqBass), params.get (ParamId::eqAir),
               block.left, block.right, block.numSamples, 0, 0);
    // Takes the EQ state's airCompBlockMinDb figure for the block.
    airCompGrDb = eqState.airCompBlockMinDb;
}

// Clipper --------------------------------------------------------------------------------

void OrvelleBeta3Processor::prepareClipperStage (double rate, int maxBlock)
{
    clipGainRamp.reset ((int) std::floor (0.02 * rate));
    clipGainRamp.setCurrentAndTargetValue (1.0f);

    // Both 4x oversamplers exist by now; their delays go into the latency.
    clipperOversamplerDelay = clipperOversampler != nullptr ? measureWholeDelay (*clipperOversampler, maxBlock) : 0;
    driveOversamplerDelay = driveOversampler != nullptr ? measureWholeDelay (*driveOversampler, maxBlock) : 0;
}

void OrvelleBeta3Processor::processClipperStage (ChainBlock& block)
{
    // The clip gain is converted from dB to a linear ramp target.
    setRampTarget (clipGainRamp, std::pow (10.0f, params.get (ParamId::clipGain) / 20.0f));
    const float reductionDb = ClipperStage::process (block.left, block.right, block.numSamples, clipGainRamp,
                                                     clipperOversampler.get(), params.isOn (ParamId::clipOversample),
                                                     params.isOn (ParamId::clipSafeClamp));
    // The block's reduction feeds the clipper's hold.
    clipperGrHoldDb.pushDown (reductionDb);
}

// Delay of clipperOversampler while the clipper runs oversampled.
int OrvelleBeta3Processor::clipperStageLatency() const
{
    const bool runsOversampled = sectionOn.clipOn && params.isOn (ParamId::clipOversample)
                              && getTotalNumInputChannels() >= 2;
    // Without a stereo input the clipper reports no oversampler delay, even when oversampling is
    // selected.
    return runsOversampled && clipperOversampler != nullptr ? clipperOversamplerDelay : 0;
}
