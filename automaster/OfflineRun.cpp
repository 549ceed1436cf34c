/*
 * Prepares an AutoMaster run before its searches. prepareOfflineRun copies the capture, zeroes
 * samples that are not finite, measures the copy's integrated loudness and stops with a no-signal
 * result below -60 LUFS. Otherwise it fills the target window, the style profile and the style
 * label, tests the cancel bit, then applies the input gain that aims the copy at -11 LUFS and the
 * fixed filters on the run's own chain. The RunSetup it fills is what the searches read, and on
 * either early exit the working copy is emptied.
 */
#include "OfflineRun.h"

#include "LoudnessMeasures.h"
#include "meters/MeterAnalysisEngine.h"   // BuiltInTargetCurves

#include <algorithm>
#include <cmath>

namespace automaster
{
namespace
{
    constexpr AutoMasterStyleProfile clean   { "CLEAN",   10.0f, 5.8f, 4.2f, 1.45f, 0.6f, 2.2f };
    constexpr AutoMasterStyleProfile punchy  { "PUNCHY",  10.0f, 7.8f, 4.8f, 3.0f,  2.0f, 4.0f };
    constexpr AutoMasterStyleProfile clipped { "CLIPPED", 20.0f, 7.8f, 5.0f, 7.15f, 6.0f, 8.2f };

    // Only bit 0 of the cancel byte counts, and a run given no cancel flag is never cancelled.
    bool cancelled (const RunInputs& in) noexcept
    {
        return in.cancel != nullptr && (in.cancel->load() & 1) != 0;
    }

    // The progress callback is optional, so an empty one makes reporting do nothing.
    void report (const RunInputs& in, float progress)
    {
        if (in.reportProgress)
            in.reportProgress (progress);
    }
}

const AutoMasterStyleProfile& styleProfileFor (int style) noexcept
{
    return style == 0 ? clean : style == 2 ? clipped : punchy;
}

// ACOUSTIC takes precedence over CLEAN when both options are on, and either one overrides the
// style's own name.
juce::String styleLabelFor (int style, bool acoustic, bool cleanMax)
{
    if (acoustic)
        return "ACOUSTIC";
    if (cleanMax)
        return "CLEAN";
    return styleProfileFor (style).name;
}

// Written as not-greater so that NaN also gives 0 dB. Example: -20 LUFS gives -11 - (-20) = +9 dB,
// while -30 LUFS gives +19, clamped to +12.
float autoInputGainFor (float capturedLufs) noexcept
{
    if (! (capturedLufs > -90.0f))
        return 0.0f;
    return std::clamp (-11.0f - capturedLufs, -12.0f, 12.0f);
}

void replaceNonFinite (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;
    }
}

// Unlike autoInputGainFor this has no -90 LUFS floor: any finite loudness maps through the clamp,
// and only infinities and NaN give 0 dB.
float runInputGainFor (float dryLufs) noexcept
{
    return std::isfinite (dryLufs) ? std::clamp (-11.0f - dryLufs, -12.0f, 12.0f) : 0.0f;
}

// A user target becomes a window 3 dB wide centred on its spectrum. For example, a band at -20 dB
// gives -21.5 to -18.5 dB.
void chooseTargetWindow (const AutoMasterTarget& target, RunSetup& setup)
{
    setup.hasUserTarget = target.hasTarget;
    if (target.hasTarget)
    {
        setup.targetLufs = target.lufs;
        setup.targetCrestDb = target.crestDb;
        setup.targetWidthPct = target.widthPct;
        for (int k = 0; k < 31; ++k)
        {
            setup.windowCentre[k] = target.spectrum31[k];
            setup.windowLow[k] = target.spectrum31[k] - 1.5f;
            setup.windowHigh[k] = target.spectrum31[k] + 1.5f;
        }
        return;
    }

    // With no user target, the built-in loudness, crest and width are used, and the built-in
    // curves are copied whole into the 31-band arrays.
    setup.targetLufs = -8.4f;
    setup.targetCrestDb = 10.6f;
    setup.targetWidthPct = 11.3f;
    std::copy (std::begin (BuiltInTargetCurves::centreDb), std::end (BuiltInTargetCurves::centreDb), setup.windowCentre);
    std::copy (std::begin (BuiltInTargetCurves::lowDb), std::end (BuiltInTargetCurves::lowDb), setup.windowLow);
    std::copy (std::begin (BuiltInTargetCurves::highDb), std::end (BuiltInTargetCurves::highDb), setup.windowHigh);
}

RunStage prepareOfflineRun (const RunInputs& in, RunSetup& setup)
{
    // Both pointers are dereferenced below, so a run needs parameters and a capture.
    jassert (in.params != nullptr && in.capture != nullptr);

    // Dry measure.
    setup.result = AutoMasterResult();
    report (in, 0.02f);
    setup.chain = makeOfflineChain (*in.params, in.sampleRate, in.maxBlockSize);

    // The run works on its own copy, with any sample that is not a finite
    // number (a host can deliver one) taken as silence.
    setup.filtered.makeCopyOf (*in.capture);
    replaceNonFinite (setup.filtered);
    setup.dryLufs = measureIntegratedLufs (in.sampleRate, setup.filtered);

    // The -60 LUFS gate. The chain and the working copy are released, so the searches must not run
    // on this setup.
    if (setup.dryLufs < -60.0f)
    {
        setup.result.noSignal = true;
        setup.chain.reset();
        setup.filtered.setSize (0, 0);
        return RunStage::noSignal;
    }

    // Target and style.
    chooseTargetWindow (in.target, setup);
    setup.profile = &styleProfileFor (in.style);
    setup.isClipped = in.style == 2;
    setup.result.styleLabel = styleLabelFor (in.style, in.params->isOn (Setting::amAcoustic),
                                             in.params->isOn (Setting::amCleanMax));

    // Input gain and the fixed filters.
    if (cancelled (in))
    {
        // On a cancel the chain is kept but the copy is emptied. The target and style label are
        // already set at this point.
        setup.filtered.setSize (0, 0);
        return RunStage::cancelled;
    }
    report (in, 0.08f);

    // Example: a dry level of -17 LUFS gives +6 dB. The filters then run on the chain's freshly
    // reset filter state.
    setup.result.inputGainDb = runInputGainFor (setup.dryLufs);
    renderInputGain (setup.result.inputGainDb, setup.filtered);
    renderInputFilters (*setup.chain, setup.filtered);
    return RunStage::searches;
}
}
