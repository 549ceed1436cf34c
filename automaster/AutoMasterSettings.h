#pragma once

// The settings the AutoMaster reads while it runs, by the name of the
// parameter each comes from. The AutoMaster sees no parameter tree: the
// processor hands it a source that reads the live values, so a setting moved
// during a run reaches the stages that read it later.
namespace automaster
{
    // Every setting read, one row each (the parameter's ID).
    #define AUTOMASTER_SETTINGS(X) \
    X (amAcoustic) \
    X (amCleanCap) \
    X (amCleanFlatMs) \
    X (amCleanFloor) \
    X (amCleanMax) \
    X (amCleanPeak) \
    X (amCleanThresh) \
    X (amSplitMode) \
    X (detailBoost) \
    X (detailCurve) \
    X (detailDensity) \
    X (detailMacFall) \
    X (detailMacRatio) \
    X (detailMacRise) \
    X (detailMacWin) \
    X (detailMacro) \
    X (detailRelease) \
    X (detailResp) \
    X (detailThresh) \
    X (detailTransient) \
    X (eqAirCompAttack) \
    X (eqAirCompKnee) \
    X (eqAirCompOn) \
    X (eqAirCompRatio) \
    X (eqAirCompRelease) \
    X (eqAirCompThresh) \
    X (eqAirSolo) \
    X (filterHighCut) \
    X (filterLowCut) \
    X (glueAttHigh) \
    X (glueAttLow) \
    X (glueAttMid) \
    X (glueKneeHigh) \
    X (glueKneeLow) \
    X (glueKneeMid) \
    X (glueMakeup) \
    X (glueRatioHigh) \
    X (glueRatioLow) \
    X (glueRatioMid) \
    X (glueRelHigh) \
    X (glueRelLow) \
    X (glueRelMid) \
    X (glueThreshHigh) \
    X (glueThreshLow) \
    X (glueThreshMid) \
    X (glueXoverHigh) \
    X (glueXoverLow) \
    X (limAttack) \
    X (limKnee) \
    X (limLookaheadMs) \
    X (limRAttack) \
    X (limRAutoRel) \
    X (limRAutoRelAmt) \
    X (limRByCap) \
    X (limRByDips) \
    X (limRClipKnee) \
    X (limRDetHpf) \
    X (limRDetHpfHz) \
    X (limRHfAtk) \
    X (limRHfFreq) \
    X (limRHfMargin) \
    X (limRHfRel) \
    X (limRHold) \
    X (limRHoldMs) \
    X (limRInvisible) \
    X (limRJerk) \
    X (limRKnee) \
    X (limRLfHold) \
    X (limRLink) \
    X (limRMode) \
    X (limRNotchAdapt) \
    X (limRRelease) \
    X (limRRiderAtk) \
    X (limRRiderOn) \
    X (limRRiderSmart) \
    X (limRSlopeSm) \
    X (limRSlopeX) \
    X (limRSoftClip) \
    X (limRT3Cap) \
    X (limRT3Character) \
    X (limRT3Link) \
    X (limRT3Trim) \
    X (limReactive) \
    X (limTruePeak) \
    X (spectralCutOnly) \
    X (spectralMaxFreq) \
    X (spectralReturnMs) \
    X (spectralSmoothMs) \
    X (spectralTransientProtect) \
    X (stereoBassMono)

    enum class Setting : int
    {
       #define AUTOMASTER_SETTING_ENUM(name) name,
        AUTOMASTER_SETTINGS (AUTOMASTER_SETTING_ENUM)
       #undef AUTOMASTER_SETTING_ENUM
        count
    };

    // Raw values in the parameter's own units.
    class SettingsSource
    {
    public:
        virtual ~SettingsSource() = default;
        virtual float get (Setting s) const noexcept = 0;

        // A switch is on above 0.5; a choice is its value truncated toward zero.
        bool isOn (Setting s) const noexcept   { return get (s) > 0.5f; }
        int index (Setting s) const noexcept   { return static_cast<int> (get (s)); }
    };
}
