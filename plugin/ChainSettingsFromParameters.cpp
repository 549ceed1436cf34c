/*
 * Turns the processor's raw parameter values into each section's settings and gathers them into
 * one ChainSettings. Each section builder reads its parameters through ParamValues and converts
 * units: dB to linear gain, percent to a 0..1 fraction, milliseconds to seconds. It also clamps
 * where a section needs a floor or a range; every other value passes through exactly as the
 * parameter holds it. chainSettingsFrom calls every section builder once and then copies the stage
 * switches, so one call per block gives the whole chain's settings. Nothing is kept between calls.
 */
#include "ChainSettingsFromParameters.h"

#include <algorithm>
#include <cmath>

namespace orvelle
{
namespace
{
    // lo when below lo (or not a number), else at most hi.
    float atLeastAtMost (float v, float lo, float hi) noexcept
    {
        // A NaN fails the v >= lo test and so becomes lo. For example, with lo 0.5 and hi 80, 100
        // gives 80 and 0.2 gives 0.5.
        return v >= lo ? std::min (v, hi) : lo;
    }

    // v / 100 limited to 0..1 (0 when not a number).
    float fraction (float percent) noexcept
    {
        // For example, 35 gives 0.35, 150 gives 1 and -10 gives 0.
        return atLeastAtMost (percent / 100.0f, 0.0f, 1.0f);
    }

    float gainFromDb (float db) noexcept
    {
        // Amplitude ratio: 0 dB gives 1, -6 dB about 0.501 and +6 dB about 1.995.
        return std::pow (10.0f, db / 20.0f);
    }
}

// The two filter switches store an index; InputFilters maps each parameter index to the index the
// input filters use.
InputSettings inputSettingsFrom (const ParamValues& p) noexcept
{
    InputSettings s;
    s.gain = gainFromDb (p.get (ParamId::inputGain));
    s.lowCutIndex = InputFilters::lowCutIndexForParameter (p.index (ParamId::filterLowCut));
    s.highCutIndex = InputFilters::highCutIndexForParameter (p.index (ParamId::filterHighCut));
    return s;
}

SpectralSettings spectralSettingsFrom (const ParamValues& p) noexcept
{
    SpectralSettings s;
    // Active is decided on the raw amount, so any amount above 0 turns the section on, even though
    // the amount is then limited to 0..1.
    s.active = p.get (ParamId::spectralAmount) > 0.0f;
    s.amount = fraction (p.get (ParamId::spectralAmount));
    s.cutOnly = p.isOn (ParamId::spectralCutOnly);
    // Only the times, Qs and range are clamped; maxFreqHz, thresholdDb and hiRolloff below pass
    // through unchanged.
    s.smoothMs = atLeastAtMost (p.get (ParamId::spectralSmoothMs), 0.5f, 80.0f);
    s.returnMs = atLeastAtMost (p.get (ParamId::spectralReturnMs), 0.5f, 300.0f);
    s.transientProtect = fraction (p.get (ParamId::spectralTransientProtect));
    s.maxFreqHz = p.get (ParamId::spectralMaxFreq);
    s.thresholdDb = p.get (ParamId::spectralThreshold);
    s.hiRolloff = p.get (ParamId::spectralHiRolloff);
    s.boostQ = atLeastAtMost (p.get (ParamId::spectralBoostQ), 0.25f, 3.0f);
    s.cutQ = atLeastAtMost (p.get (ParamId::spectralCutQ), 0.1f, 3.0f);
    s.range = atLeastAtMost (p.get (ParamId::spectralRange), 0.5f, 12.0f);
    return s;
}

CompSettings compSettingsFrom (const ParamValues& p) noexcept
{
    CompSettings s;

    const float glueAmount = p.get (ParamId::compGlue);
    // The glue control maps onto 0..1 over its first 70 units: 35 gives 0.5, and 70 or more gives
    // 1.
    s.glueAmount = juce::jlimit (0.0f, 1.0f, glueAmount / 70.0f);
    // Below 0.1 the glue counts as off, which is separate from the compOn switch read in
    // chainSettingsFrom.
    s.glueBypassed = glueAmount < 0.1f;
    s.glueMakeupDb = p.get (ParamId::glueMakeup);
    // Each array lists the per-band parameters in low, mid, high order, so index b in the loop is
    // the same band for all five.
    const ParamId attack[3] { ParamId::glueAttLow, ParamId::glueAttMid, ParamId::glueAttHigh };
    const ParamId release[3] { ParamId::glueRelLow, ParamId::glueRelMid, ParamId::glueRelHigh };
    const ParamId ratio[3] { ParamId::glueRatioLow, ParamId::glueRatioMid, ParamId::glueRatioHigh };
    const ParamId threshold[3] { ParamId::glueThreshLow, ParamId::glueThreshMid, ParamId::glueThreshHigh };
    const ParamId knee[3] { ParamId::glueKneeLow, ParamId::glueKneeMid, ParamId::glueKneeHigh };
    for (int b = 0; b < 3; ++b)
    {
        s.glueAttackMs[b] = p.get (attack[b]);
        s.glueReleaseMs[b] = p.get (release[b]);
        s.glueRatioAdd[b] = p.get (ratio[b]);
        s.glueThresholdOffsetDb[b] = p.get (threshold[b]);
        s.glueKneeOffsetDb[b] = p.get (knee[b]);
    }
    // The low crossover is kept within 40..1000 Hz first, because the high crossover's floor is
    // derived from it.
    s.glueLowHz = juce::jlimit (40.0f, 1000.0f, p.get (ParamId::glueXoverLow));
    const float highParam = p.get (ParamId::glueXoverHigh);
    // The high crossover is at least 1.5 times the low one and, when above that, at most 12 kHz.
    // For example, low 200 Hz with high set to 250 gives 300 Hz, and a high setting of 15000 gives
    // 12000.
    s.glueHighHz = highParam < 1.5f * s.glueLowHz ? 1.5f * s.glueLowHz : juce::jmin (highParam, 12000.0f);

    const float detailAmount = p.get (ParamId::compDetail);
    s.detailAmount = juce::jlimit (0.0f, 1.0f, detailAmount / 100.0f);
    // As with glue, an amount under 0.1 bypasses Detail. The same 0.1 test also feeds detailSplit
    // further down.
    s.detailBypassed = detailAmount < 0.1f;
    s.detailThresholdDb = p.get (ParamId::detailThresh);
    s.detailBoostDb = p.get (ParamId::detailBoost);
    s.detailCurve = p.get (ParamId::detailCurve);
    // The response parameter is in milliseconds and the section takes seconds, with a floor of 0.5
    // ms: 2 ms gives 0.002 s, 0.1 ms gives 0.0005 s.
    s.detailResponseSec = juce::jmax (0.0005f, p.get (ParamId::detailResp) * 0.001f);
    s.detailReleaseMs = juce::jmax (1.0f, p.get (ParamId::detailRelease));
    s.detailDensity = juce::jlimit (0.0f, 1.0f, p.get (ParamId::detailDensity));
    s.detailTransientProtect = juce::jlimit (0.0f, 1.0f, p.get (ParamId::detailTransient));
    s.detailMacro = p.isOn (ParamId::detailMacro);
    // The macro window, ratio, rise and fall each get only a lower bound, so larger values pass
    // through.
    s.detailMacroWindowMs = juce::jmax (50.0f, p.get (ParamId::detailMacWin));
    s.detailMacroRatio = juce::jmax (1.05f, p.get (ParamId::detailMacRatio));
    s.detailMacroRiseMs = juce::jmax (20.0f, p.get (ParamId::detailMacRise));
    s.detailMacroFallMs = juce::jmax (10.0f, p.get (ParamId::detailMacFall));
    s.detailCrossoverHz = p.get (ParamId::detailXoverHz);
    // The split (multiband) path runs only when its switch is on, the macro mode is off and Detail
    // is not bypassed by a near-zero amount.
    s.detailSplit = p.isOn (ParamId::detailMbMode) && ! s.detailMacro && detailAmount >= 0.1f;

    s.trimGain = gainFromDb (p.get (ParamId::compTrim));
    return s;
}

DriveSettings driveSettingsFrom (const ParamValues& p) noexcept
{
    DriveSettings s;
    const float drive = p.get (ParamId::drive);
    s.runs = drive > 0.1f;
    // The percentage becomes a 0..1 fraction and is raised to the power 1.8, which makes the low
    // end finer: 50 gives about 0.287, 100 gives 1. Drive runs only above 0.1.
    s.amount = std::pow (juce::jlimit (0.0f, 1.0f, drive / 100.0f), 1.8f);
    s.oversample = p.isOn (ParamId::driveOversample);
    return s;
}

StereoSettings stereoSettingsFrom (const ParamValues& p) noexcept
{
    StereoSettings s;
    // 50 maps to width 1 and 100 to width 2, the upper limit; 0 gives 0.
    s.width = juce::jlimit (0.0f, 2.0f, p.get (ParamId::stereoWidth) / 50.0f);
    return s;
}

EqSettings eqSettingsFrom (const ParamValues& p) noexcept
{
    EqSettings s;
    s.bassDb = p.get (ParamId::eqBass);
    s.airDb = p.get (ParamId::eqAir);
    s.air.compOn = p.isOn (ParamId::eqAirCompOn);
    s.air.solo = p.isOn (ParamId::eqAirSolo);
    s.air.thresholdDb = p.get (ParamId::eqAirCompThresh);
    s.air.ratio = p.get (ParamId::eqAirCompRatio);
    s.air.kneeDb = p.get (ParamId::eqAirCompKnee);
    s.air.attackMs = p.get (ParamId::eqAirCompAttack);
    s.air.releaseMs = p.get (ParamId::eqAirCompRelease);
    return s;
}

ClipperSettings clipperSettingsFrom (const ParamValues& p) noexcept
{
    ClipperSettings s;
    s.gain = gainFromDb (p.get (ParamId::clipGain));
    s.oversample = p.isOn (ParamId::clipOversample);
    s.safeClamp = p.isOn (ParamId::clipSafeClamp);
    return s;
}

LimiterSettings limiterSettingsFrom (const ParamValues& p) noexcept
{
    LimiterSettings s;
    s.lookaheadMs = p.get (ParamId::limLookaheadMs);
    s.attack = p.get (ParamId::limAttack);
    s.knee = p.get (ParamId::limKnee);
    s.gain = gainFromDb (p.get (ParamId::limGain));
    s.releaseMs = p.get (ParamId::limRelMs);
    s.dualRelease = p.isOn (ParamId::limDualRelease);
    s.brickReleaseMs = p.get (ParamId::limBrickRelMs);
    s.vintage = p.isOn (ParamId::limVintage);
    s.oversample = p.isOn (ParamId::limOversample);

    s.multiband = p.isOn (ParamId::limMbMode);
    s.multibandCrossHz = p.get (ParamId::limMbCrossHz);
    s.multibandLowReleaseMs = p.get (ParamId::limMbLowRelMs);
    s.multibandHighReleaseMs = p.get (ParamId::limMbHighRelMs);
    s.multibandLowAttackMs = p.get (ParamId::limMbLowAtkMs);
    s.multibandHighAttackMs = p.get (ParamId::limMbHighAtkMs);

    s.soloLow = p.isOn (ParamId::limLfSoloLow);
    s.soloHigh = p.isOn (ParamId::limLfSoloHigh);
    s.soloLimited = p.isOn (ParamId::limSoloLimited);

    s.lfDecouple = p.isOn (ParamId::limLfDecouple);
    s.lfCrossHz = p.get (ParamId::limLfCrossHz);
    s.lfLowReleaseMs = p.get (ParamId::limLfLowRelMs);
    s.lfLowAttackMs = p.get (ParamId::limLfLowAtkMs);
    s.lfHighReleaseMs = p.get (ParamId::limLfHighRelMs);
    s.lfLink = p.get (ParamId::limLfLink);

    s.reactive = p.isOn (ParamId::limReactive);
    auto& r = s.reactiveParameters;
    r.modeIndex = p.index (ParamId::limRMode);
    r.attackMs = p.get (ParamId::limRAttack);
    r.releaseMs = p.get (ParamId::limRRelease);
    r.jerkPercent = p.get (ParamId::limRJerk);
    r.kneePercent = p.get (ParamId::limRKnee);
    r.bypassController = p.isOn (ParamId::limRByCtrl);
    r.bypassClip = p.isOn (ParamId::limRByClip);
    r.hold = p.isOn (ParamId::limRHold);
    r.holdMs = p.get (ParamId::limRHoldMs);
    r.softClip = p.isOn (ParamId::limRSoftClip);
    r.autoRelease = p.isOn (ParamId::limRAutoRel);
    r.autoReleasePercent = p.get (ParamId::limRAutoRelAmt);
    r.clipKneePercent = p.get (ParamId::limRClipKnee);
    r.detectorHighPass = p.isOn (ParamId::limRDetHpf);
    r.detectorHighPassHz = p.get (ParamId::limRDetHpfHz);
    r.linkPercent = p.get (ParamId::limRLink);
    r.anticipation = p.get (ParamId::limRSlopeX);
    r.anticipationSmoothPercent = p.get (ParamId::limRSlopeSm);
    s.reactiveMultibandPre = p.isOn (ParamId::limRMbPre);
    s.invisible = p.isOn (ParamId::limRInvisible);
    s.delta = p.isOn (ParamId::limRDelta);
    s.truePeakTrim = p.isOn (ParamId::limRTpTrim);
    s.bypassSafety = p.isOn (ParamId::limRBySafety);

    s.rideOn = p.isOn (ParamId::limRRiderOn);
    // The trim is read only while the rider is on; otherwise it is unity gain whatever the
    // parameter holds.
    s.type3Trim = s.rideOn ? gainFromDb (p.get (ParamId::limRT3Trim)) : 1.0f;
    const float cap = p.get (ParamId::limRT3Cap);
    // A cap above 0.01 becomes its negative, so 3 gives -3; a cap of 0.01 or less gives the
    // positive value 1.0 in its place.
    s.rideCapDb = cap > 0.01f ? -cap : 1.0f;
    s.rideAttackMs = p.get (ParamId::limRRiderAtk);
    s.rideSmart = p.isOn (ParamId::limRRiderSmart);
    s.notchAdapt = p.isOn (ParamId::limRNotchAdapt);
    // Percent to a fraction without a clamp: 40 gives 0.4.
    s.character = p.get (ParamId::limRT3Character) * 0.01f;
    s.lfHold = p.isOn (ParamId::limRLfHold);
    s.hfFreq = p.get (ParamId::limRHfFreq);
    s.hfMargin = p.get (ParamId::limRHfMargin);
    s.hfRelease = p.get (ParamId::limRHfRel);
    s.hfAttack = p.get (ParamId::limRHfAtk);
    s.bypassDips = p.isOn (ParamId::limRByDips);
    s.bypassCap = p.isOn (ParamId::limRByCap);
    s.type3Link = p.isOn (ParamId::limRT3Link);
    return s;
}

ListeningSettings listeningSettingsFrom (const ParamValues& p) noexcept
{
    ListeningSettings s;
    s.mode = p.index (ParamId::listenMode);
    return s;
}

// Each section builder is independent of the others, so their order here does not change the
// result.
ChainSettings chainSettingsFrom (const ParamValues& p) noexcept
{
    ChainSettings s;
    s.input = inputSettingsFrom (p);
    s.matchGainOn = p.isOn (ParamId::matchGainOn);
    s.spectral = spectralSettingsFrom (p);
    s.comp = compSettingsFrom (p);
    s.drive = driveSettingsFrom (p);
    s.stereo = stereoSettingsFrom (p);
    s.eq = eqSettingsFrom (p);
    s.clipper = clipperSettingsFrom (p);
    s.limiter = limiterSettingsFrom (p);
    s.listening = listeningSettingsFrom (p);

    // The stage on/off switches are read here rather than inside the section builders, so a
    // section's settings do not depend on whether its stage runs.
    s.switches.bypass         = p.isOn (ParamId::bypass);
    s.switches.spectralOn     = p.isOn (ParamId::spectralOn);
    s.switches.compOn         = p.isOn (ParamId::compOn);
    s.switches.analogOn       = p.isOn (ParamId::analogOn);
    s.switches.stereoOn       = p.isOn (ParamId::stereoOn);
    s.switches.eqOn           = p.isOn (ParamId::eqOn);
    s.switches.clipOn         = p.isOn (ParamId::clipOn);
    s.switches.limOn          = p.isOn (ParamId::limOn);
    s.switches.stereoBassMono = p.isOn (ParamId::stereoBassMono);
    s.switches.limClean       = p.isOn (ParamId::limClean);
    s.switches.limTruePeak    = p.isOn (ParamId::limTruePeak);
    s.spectralHighQuality     = p.isOn (ParamId::spectralHQ);
    return s;
}
} // namespace orvelle
