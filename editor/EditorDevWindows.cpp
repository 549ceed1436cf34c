// The editor's side of the developer windows: the tuning files' eyes box and
// intro hover zones go into the editor's blocks, and the tuners drive the eyes'
// clip, the layered gaze and the intro overlay live.

#include "OrvelleBeta3Editor.h"
#include "platform/AnimationClock.h"

using namespace orvelle::ui;

void OrvelleBeta3Editor::connectDeveloperWindows()
{
    auto& dev = *developerWindows;

    // What the Desktop files hold, before the intro and the eyes use the blocks.
    for (size_t i = 0; i < 4; ++i)
        eyesBox[i] = dev.eyesBoxValues()[i];
    for (size_t i = 0; i < 10; ++i)
        introHoverValues[i] = dev.introHoverValues()[i];

    auto& h = dev.hooks;
    h.eyesMoved = [this] (const EyesBox& b)
    {
        for (size_t i = 0; i < 4; ++i)
            eyesBox[i] = b[i];
        eyesAnim.setBounds (juce::roundToInt (b[0]), juce::roundToInt (b[1]), juce::roundToInt (b[2]), juce::roundToInt (b[3]));
    };
    h.eyesPlayLoop = [this] { eyesAnim.playLoop(); };
    h.eyesResumeAuto = [this] { eyesAnim.resumeAuto(); };
    h.eyesHoldFrame = [this] (int frame) { eyesAnim.holdFrame (frame); };
    h.introHoverChanged = [this] (const IntroHoverValues& v)
    {
        for (size_t i = 0; i < 10; ++i)
            introHoverValues[i] = v[i];
        applyIntroHoverValues();
    };
    h.introPreviewStart = [this] { startIntroPreview(); };
    h.gazeReleaseGag = [this] { gazeAnim.playReleaseGag(); };
    h.gazeReset = [this] { gazeAnim.bypassFadeMs = 220.0f; };

    auto& t = gazeAnim.tuning;
    dev.bindGazeFields ({
        &t.driftMs, &t.returnEarlyMs, &t.pupilGrow, &t.growTimeMs,
        &t.glanceRX, &t.glanceRUpY, &t.glanceLX, &t.glanceLUpY,
        &t.relDartMs, &t.relSwitch1Ms, &t.relSwitch2Ms, &t.relEndMs,
        &t.stereoSpreadPx, &t.stereoRampMs,
        &t.limiterPupilMin, &t.limiterPupilMax, &t.limiterRampMs,
        &t.clipEyeYMaxPx, &t.clipRampMs,
        &t.eqLookXPx, &t.eqLookYPx, &t.eqLids, &t.eqBrowRaise, &t.eqRampMs,
        &t.flameSizePx, &t.flameOpacity, &t.flameWarmTint, &t.flameRampMs, &t.flameFadeMs,
        &t.amEaseInMs, &t.amLookDownPx, &t.amWanderPx, &t.amHoldAvgMs, &t.amGlanceMs, &t.amBlinkEveryMs,
        &t.amPupilGrow, &t.amBlurStretch, &t.amRollSpeed, &t.amRollSpanPx, &t.amSpinMs, &t.amMoneyMs,
        &t.amRestMs, &t.amMoneyChance,
        &t.dizzyMs, &t.dizzyRadiusPx, &t.dizzySpins,
    });
}

void OrvelleBeta3Editor::applyIntroHoverValues()
{
    auto& o = introOverlay;
    o.hoverOpacity = introHoverValues[0];
    o.hoverRadius = introHoverValues[1];
    o.manualHoverBox = { introHoverValues[2], introHoverValues[3], introHoverValues[4], introHoverValues[5] };
    o.automaticHoverBox = { introHoverValues[6], introHoverValues[7], introHoverValues[8], introHoverValues[9] };
    o.repaint();
}

void OrvelleBeta3Editor::startIntroPreview()
{
    // The mode choice held with both highlights lit, clicks ignored, its
    // timer (re)started, as if 2.75 s of the intro had passed.
    auto& o = introOverlay;
    o.begin (true);
    o.preview = true;
    o.forceHover = true;
    o.choicePending = true;
    o.state = IntroOverlay::modeChoice;
    o.startSeconds = nowMs() * 0.001 - 2.75;
    o.repaint();
    applyIntroHoverValues();
}

void OrvelleBeta3Editor::refreshDeveloperWindows()
{
    if (developerWindows == nullptr)
        return;
    developerWindows->tick (nowMs());

    // The intro preview lasts as long as the intro hover tuner is shown.
    const auto* tuner = developerWindows->introTunerWindow.get();
    const bool tunerShown = tuner != nullptr && tuner->isVisible();
    if (tunerShown && ! introOverlay.preview)
        startIntroPreview();
    else if (! tunerShown && introOverlay.preview)
        introOverlay.endPreview();
}
