/*
 * Owns the developer tuner windows for one processor. The constructor builds every tuner hidden
 * and seeds each one from built-in values, the processor's current glue law, or tuning files read
 * from disk. It wires each panel to the processor through link calls, to values shared with the
 * editor (placement values, gaze fields, the eyes box and the intro hover values), or to the
 * host's hooks. The fine-tune window is the hub whose actions open the other tuners;
 * Ctrl+Alt+Shift+D opens it and Ctrl+Alt+Shift+G opens the glue tuner. tick passes the reduction
 * read by link::airCompReductionDb to the fine-tune view only while that window is visible.
 */
#include "DeveloperWindows.h"
#include "plugin/ProcessorLink.h"
#include "plugin/OrvelleBeta3Processor.h"

namespace orvelle::ui
{
namespace
{
    const juce::Colour devBackground { 0xff14161c };

    // The height to add to the content when sizing a window: none with a native title bar, and the
    // drawn title bar's height otherwise.
    int titleBarExtra (const juce::DocumentWindow& w)
    {
        return w.isUsingNativeTitleBar() ? 0 : w.getTitleBarHeight();
    }
}

// One table, built on the first call and shared by the tuner, the reset and the built-in values;
// the labels hold non-ASCII characters, hence fromUTF8 in buildGazeTuner. The last field marks the
// rows the gaze reset restores: the three dizzy rows are false and keep their values on reset.
const std::array<GazeRow, numGazeRows>& gazeRows()
{
    static const std::array<GazeRow, numGazeRows> rows { {
        { "Drift A→B (ms)", "driftMs", 1000.0f, 10000.0f, 100.0f, 5000.0f, true },
        { "Return early (ms)", "returnEarlyMs", 40.0f, 400.0f, 10.0f, 90.0f, true },
        { "Pupil grow ×", "pupilGrow", 1.0f, 3.0f, 0.05f, 1.7f, true },
        { "Grow time (ms)", "growTimeMs", 80.0f, 600.0f, 10.0f, 250.0f, true },
        { "Glance R  x", "glanceRX", 0.0f, 70.0f, 1.0f, 30.0f, true },
        { "Glance R  up y", "glanceRUpY", -90.0f, 0.0f, 1.0f, -40.0f, true },
        { "Glance L  x", "glanceLX", -70.0f, 0.0f, 1.0f, -30.0f, true },
        { "Glance L  up y", "glanceLUpY", -90.0f, 0.0f, 1.0f, -40.0f, true },
        { "Rel: dart (ms)", "relDartMs", 80.0f, 800.0f, 10.0f, 220.0f, true },
        { "Rel: switch 1 (ms)", "relSwitch1Ms", 200.0f, 1400.0f, 10.0f, 520.0f, true },
        { "Rel: switch 2 (ms)", "relSwitch2Ms", 400.0f, 2000.0f, 10.0f, 900.0f, true },
        { "Rel: end (ms)", "relEndMs", 600.0f, 2600.0f, 10.0f, 1150.0f, true },
        { "Stereo spread (px)", "stereoSpreadPx", 0.0f, 80.0f, 1.0f, 35.0f, true },
        { "Stereo ramp-in (ms)", "stereoRampMs", 100.0f, 2500.0f, 50.0f, 1000.0f, true },
        { "Limiter pupil min ×", "limiterPupilMin", 0.2f, 1.0f, 0.05f, 0.8f, true },
        { "Limiter pupil max ×", "limiterPupilMax", 1.0f, 3.0f, 0.05f, 1.35f, true },
        { "Limiter ramp-in (ms)", "limiterRampMs", 100.0f, 2500.0f, 50.0f, 1000.0f, true },
        { "Clip eye Y max (px)", "clipEyeYMaxPx", 0.0f, 30.0f, 1.0f, 9.0f, true },
        { "Clip ramp-in (ms)", "clipRampMs", 100.0f, 2500.0f, 50.0f, 1000.0f, true },
        { "EQ look X (px)", "eqLookXPx", 0.0f, 60.0f, 1.0f, 30.0f, true },
        { "EQ look Y (px)", "eqLookYPx", -20.0f, 20.0f, 1.0f, 4.0f, true },
        { "EQ lids (squash)", "eqLids", 0.5f, 1.0f, 0.02f, 0.86f, true },
        { "EQ brow raise", "eqBrowRaise", 0.0f, 1.5f, 0.05f, 0.9f, true },
        { "EQ ramp-in (ms)", "eqRampMs", 100.0f, 1500.0f, 50.0f, 500.0f, true },
        { "Flame size (px)", "flameSizePx", 20.0f, 140.0f, 2.0f, 108.0f, true },
        { "Flame opacity", "flameOpacity", 0.0f, 1.0f, 0.02f, 0.6f, true },
        { "Flame warm tint", "flameWarmTint", 0.0f, 1.0f, 0.02f, 0.35f, true },
        { "Flame ramp-in (ms)", "flameRampMs", 100.0f, 2500.0f, 50.0f, 1000.0f, true },
        { "Flame fade-out (ms)", "flameFadeMs", 50.0f, 1000.0f, 10.0f, 300.0f, true },
        { "AM ease-in (ms)", "amEaseInMs", 100.0f, 1500.0f, 50.0f, 450.0f, true },
        { "AM look-down (px)", "amLookDownPx", 0.0f, 60.0f, 1.0f, 24.0f, true },
        { "AM wander range (px)", "amWanderPx", 0.0f, 50.0f, 1.0f, 20.0f, true },
        { "AM hold avg (ms)", "amHoldAvgMs", 400.0f, 5000.0f, 50.0f, 1700.0f, true },
        { "AM glance dur (ms)", "amGlanceMs", 80.0f, 500.0f, 10.0f, 180.0f, true },
        { "AM blink every (ms)", "amBlinkEveryMs", 800.0f, 8000.0f, 100.0f, 3600.0f, true },
        { "AM pupil grow x", "amPupilGrow", 1.0f, 1.6f, 0.02f, 1.2f, true },
        { "AM blur stretch", "amBlurStretch", 1.0f, 5.0f, 0.05f, 3.0f, true },
        { "AM roll speed (px/ms)", "amRollSpeed", 0.1f, 2.5f, 0.05f, 0.9f, true },
        { "AM roll span (px)", "amRollSpanPx", 40.0f, 200.0f, 2.0f, 110.0f, true },
        { "AM spin time (ms)", "amSpinMs", 400.0f, 4000.0f, 50.0f, 1400.0f, true },
        { "AM money time (ms)", "amMoneyMs", 200.0f, 2000.0f, 50.0f, 750.0f, true },
        { "AM rest time (ms)", "amRestMs", 500.0f, 5000.0f, 50.0f, 3800.0f, true },
        { "AM money chance", "amMoneyChance", 0.0f, 1.0f, 0.05f, 0.55f, true },
        { "Dizzy dur (ms)", "dizzyMs", 500.0f, 3500.0f, 50.0f, 1500.0f, false },
        { "Dizzy radius (px)", "dizzyRadiusPx", 8.0f, 60.0f, 1.0f, 30.0f, false },
        { "Dizzy spins", "dizzySpins", 1.0f, 8.0f, 0.1f, 3.2f, false },
    } };
    return rows;
}

// Showing first adds a DevWindow to the desktop on its first showing; toFront (true) then raises
// it and gives it focus.
void showAndBringToFront (juce::Component& window)
{
    window.setVisible (true);
    window.toFront (true);
}

//==============================================================================
DeveloperWindows::DeveloperWindows (OrvelleBeta3Processor& p, PlacementValues& placement, const PlacementValues& defaults, Hooks h)
    : processor (p), placementValues (placement), placementDefaults (defaults), hooks (std::move (h))
{
    // Each gaze row points at this object's own copy of its built-in value until bindGazeFields
    // points it elsewhere; the gaze tuner is built below from these pointers.
    for (int i = 0; i < numGazeRows; ++i)
    {
        ownGazeValues[(size_t) i] = gazeRows()[(size_t) i].builtIn;
        gazeFields[(size_t) i] = &ownGazeValues[(size_t) i];
    }

    // The Desktop files first, so that the tuners start from what they hold.
    if (const auto eyes = readTuningObject (eyesTuningFile()))
        applyTuningRows (*eyes, eyesRows(), eyesBox.data());
    if (const auto intro = readTuningObject (introTuningFile()))
        applyTuningRows (*intro, introHoverRows(), introHover.data());

    // The fine-tune window's buttons open the other tuners through these actions.
    FineTuneActions actions;
    actions.openMeters = [this] { openMetersAndSettings(); };
    actions.openPlacement = [this] { openPlacementTuner(); };
    actions.openEyes = [this] { openEyesTuner(); };
    actions.openGaze = [this] { openGazeTuner(); };
    actions.openIntro = [this] { openIntroTuner(); };
    fineTuneWindow = buildFineTuneWindow (processor.parameters, actions, fineTuneView);

    // Because the files were read above, buildIntroTuner and buildEyesTuner report the file's
    // values to the hooks, and buildGlueTuner pushes a glue law to the processor during
    // construction.
    buildIntroTuner();
    buildGazeTuner();
    buildEyesTuner();
    buildGlueTuner();
    buildPlacementTuner();
}

// Resets every window explicitly, fine-tune first; raw panel pointers such as gazeTuner point into
// these windows' content.
DeveloperWindows::~DeveloperWindows()
{
    // The windows own their panels; the placement window's panel is owned too.
    fineTuneWindow.reset();
    placementTunerWindow.reset();
    glueTunerWindow.reset();
    eyesTunerWindow.reset();
    gazeTunerWindow.reset();
    introTunerWindow.reset();
}

// A null entry falls back to this object's own value. An existing tuner is re-pointed at the new
// fields and refreshed, so its sliders show and write the bound values. The floats must stay
// valid, since the tuner and the gaze reset write through them.
void DeveloperWindows::bindGazeFields (const std::array<float*, numGazeRows>& fields)
{
    for (size_t i = 0; i < fields.size(); ++i)
        gazeFields[i] = fields[i] != nullptr ? fields[i] : &ownGazeValues[i];
    if (gazeTuner != nullptr)
    {
        for (size_t i = 0; i < gazeTuner->targets.size() && i < gazeFields.size(); ++i)
            gazeTuner->targets[i] = gazeFields[i];
        gazeTuner->refreshFromTargets();
    }
}

//==============================================================================
void DeveloperWindows::tick (double nowMs)
{
    // The first tick, with no earlier time, assumes a 16.7 ms frame. The time is recorded even
    // while the window is hidden, so after the window is shown the first frame length runs from
    // the last tick, not from when it was hidden.
    const double frameMs = lastTickMs < 0.0 ? 16.7 : nowMs - lastTickMs;
    lastTickMs = nowMs;
    if (fineTuneWindow == nullptr || fineTuneView == nullptr || ! fineTuneWindow->isVisible())
        return;
    // The follower is fed with the measured frame length, and the view shows the follower's held
    // value.
    airFollower.feed (link::airCompReductionDb (processor), frameMs);
    fineTuneView->setLiveReduction (airFollower.heldDb);
}

void DeveloperWindows::showFineTuneWindow()
{
    if (fineTuneWindow != nullptr)
        showAndBringToFront (*fineTuneWindow);
}

void DeveloperWindows::showGlueTunerWindow()
{
    if (glueTunerWindow != nullptr)
        showAndBringToFront (*glueTunerWindow);
}

bool DeveloperWindows::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    // All three modifiers are required. The typed character is used, or the key code when there is
    // none, and it is upper-cased, so Ctrl+Alt+Shift+d also opens the fine-tune window. Other keys
    // return false and pass on.
    if (! (mods.isCtrlDown() && mods.isAltDown() && mods.isShiftDown()))
        return false;
    const auto c = juce::CharacterFunctions::toUpperCase (key.getTextCharacter() != 0 ? key.getTextCharacter() : (juce::juce_wchar) key.getKeyCode());
    if (c == 'D')
    {
        showFineTuneWindow();
        return true;
    }
    if (c == 'G')
    {
        showGlueTunerWindow();
        return true;
    }
    return false;
}

void DeveloperWindows::openMetersAndSettings()
{
    if (hooks.openMeters)
        hooks.openMeters();
}

void DeveloperWindows::openPlacementTuner()
{
    if (placementTunerWindow != nullptr)
        showAndBringToFront (*placementTunerWindow);
}

void DeveloperWindows::openEyesTuner()
{
    if (eyesTunerWindow != nullptr)
        showAndBringToFront (*eyesTunerWindow);
}

void DeveloperWindows::openGazeTuner()
{
    if (gazeTunerWindow == nullptr)
        return;
    // Refreshed before showing, so the sliders show gaze values the host changed since the last
    // opening.
    if (gazeTuner != nullptr)
        gazeTuner->refreshFromTargets();
    showAndBringToFront (*gazeTunerWindow);
}

void DeveloperWindows::openIntroTuner()
{
    if (introTunerWindow == nullptr)
        return;
    if (introTuner != nullptr)
        introTuner->refreshFromTargets();
    showAndBringToFront (*introTunerWindow);
    if (hooks.introPreviewStart)
        hooks.introPreviewStart();
}

//==============================================================================
void DeveloperWindows::buildPlacementTuner()
{
    auto panel = std::make_unique<PlacementTuner>();
    placementTuner = panel.get();
    const auto& rows = placementRows();
    // Slider i edits placementValues at rows[i].index, and the loop stops at the shorter of the
    // sliders and the rows. Values are set silently, so building does not call
    // applyPlacementSliders.
    for (int i = 0; i < placementTuner->sliders.size() && i < (int) rows.size(); ++i)
    {
        auto* s = placementTuner->sliders[i];
        s->setValue (placementValues[(size_t) rows[(size_t) i].index], juce::dontSendNotification);
        s->onValueChange = [this] { applyPlacementSliders(); };
    }
    placementTuner->resetButton.onClick = [this] { resetPlacement(); };
    placementTuner->saveButton.onClick = [this] { showSaveResult (placementTuner->saveButton, savePlacementFile()); };

    placementTunerWindow = std::make_unique<PlacementTunerWindow>();
    placementTunerWindow->setUsingNativeTitleBar (true);
    // The size is read before ownership passes to the window; the window's height adds the title
    // bar so the panel keeps its full height.
    const int w = placementTuner->getWidth(), h = placementTuner->getHeight();
    placementTunerWindow->setContentOwned (panel.release(), true);
    placementTunerWindow->setResizable (false, false);
    placementTunerWindow->setAlwaysOnTop (true);
    placementTunerWindow->setBounds (60, 80, w, h + titleBarExtra (*placementTunerWindow));
    placementTunerWindow->setVisible (false);
}

void DeveloperWindows::applyPlacementSliders()
{
    // Skipped while resetPlacement sets the sliders, so the reset is not written back slider by
    // slider with a relayout each time.
    if (placementApplying || placementTuner == nullptr)
        return;
    const auto& rows = placementRows();
    for (int i = 0; i < placementTuner->sliders.size() && i < (int) rows.size(); ++i)
        placementValues[(size_t) rows[(size_t) i].index] = (float) placementTuner->sliders[i]->getValue();
    if (hooks.relayout)
        hooks.relayout();
}

// Copies the defaults whole, moves the sliders to them under the placementApplying guard, then
// relays out once.
void DeveloperWindows::resetPlacement()
{
    placementValues = placementDefaults;
    if (placementTuner != nullptr)
    {
        placementApplying = true;
        const auto& rows = placementRows();
        for (int i = 0; i < placementTuner->sliders.size() && i < (int) rows.size(); ++i)
            placementTuner->sliders[i]->setValue (placementValues[(size_t) rows[(size_t) i].index], juce::dontSendNotification);
        placementApplying = false;
    }
    if (hooks.relayout)
        hooks.relayout();
}

// Writes the current placement values, not the sliders, to the placement file.
juce::Result DeveloperWindows::savePlacementFile()
{
    return writeTuningFile (placementFile(), placementObject (placementValues));
}

//==============================================================================
void DeveloperWindows::buildGlueTuner()
{
    auto tuner = std::make_unique<GlueTuner>();
    glueTuner = tuner.get();

    // The processor's law, then the Desktop file over it.
    GlueValues law;
    float v[6];
    link::glueLawValues (processor, v);
    // Any mode other than 0 becomes 1.
    law.mode = link::glueLawMode (processor) == 0 ? 0 : 1;
    for (size_t i = 0; i < 6; ++i)
        law.values[i] = v[i];
    glueTuner->setValues (law);
    glueTuner->updateModeControls();

    glueTuner->onChange = [this] { pushGlueTunerValues(); };
    glueTuner->onSave = [this] { showSaveResult (glueTuner->saveButton, saveGlueTunerFile()); };
    glueTuner->onReset = [this] { resetGlueTuner(); };

    // The file's values go over the processor's law and reach the tuner only if applyGlueObject
    // accepts the file; otherwise the tuner keeps the processor's law.
    if (const auto file = readTuningObject (glueTuningFile()))
    {
        auto fromFile = glueTuner->values();
        if (applyGlueObject (*file, fromFile))
        {
            glueTuner->setValues (fromFile);
            glueTuner->updateModeControls();
        }
    }
    // Pushed even without a file, so the processor ends construction running the limited tuner
    // values.
    pushGlueTunerValues();

    glueTunerWindow = std::make_unique<DevWindow> ("Auto Glue", devBackground);
    glueTunerWindow->setUsingNativeTitleBar (true);
    glueTunerWindow->setContentOwned (tuner.release(), false);
    glueTunerWindow->setResizable (false, false);
    centreOnMainDisplay (*glueTunerWindow, 330, 360);
    glueTunerWindow->setVisible (false);
}

void DeveloperWindows::pushGlueTunerValues()
{
    if (glueTuner == nullptr)
        return;
    // The tuner keeps what was entered; only the limited copy reaches the processor, just as only
    // the limited copy reaches the saved file.
    const auto g = limitGlue (glueTuner->values());
    const float v[6] { g.values[0], g.values[1], g.values[2], g.values[3], g.values[4], g.values[5] };
    link::setGlueLaw (processor, g.mode, v);
}

void DeveloperWindows::resetGlueTuner()
{
    if (glueTuner == nullptr)
        return;
    // Default glue values, pushed to the processor at once.
    glueTuner->setValues (GlueValues());
    glueTuner->updateModeControls();
    pushGlueTunerValues();
}

juce::Result DeveloperWindows::saveGlueTunerFile()
{
    // Without a tuner, the save fails with a message instead of writing.
    if (glueTuner == nullptr)
        return juce::Result::fail ("no Auto Glue tuner");
    return writeTuningFile (glueTuningFile(), glueObject (limitGlue (glueTuner->values())));
}

//==============================================================================
void DeveloperWindows::buildEyesTuner()
{
    auto tuner = std::make_unique<EyesTuner>();
    eyesTuner = tuner.get();
    eyesTuner->setBox (eyesBox);
    eyesTuner->onMove = [this] (float x, float y, float w, float h)
    {
        // The box is x, y, width, height, and every move goes straight to the host.
        eyesBox = { x, y, w, h };
        if (hooks.eyesMoved)
            hooks.eyesMoved (eyesBox);
    };
    eyesTuner->onSave = [this] { showSaveResult (eyesTuner->saveButton, saveEyesFile()); };
    eyesTuner->onPlayLoop = [this] { if (hooks.eyesPlayLoop) hooks.eyesPlayLoop(); };
    eyesTuner->onResumeAuto = [this] { if (hooks.eyesResumeAuto) hooks.eyesResumeAuto(); };
    eyesTuner->onHoldFrame = [this] (int frame) { if (hooks.eyesHoldFrame) hooks.eyesHoldFrame (frame); };
    // Reports the starting box, possibly read from file, once at build time.
    if (hooks.eyesMoved)
        hooks.eyesMoved (eyesBox);

    eyesTunerWindow = std::make_unique<DevWindow> ("Eyes tuner", devBackground);
    eyesTunerWindow->setUsingNativeTitleBar (true);
    eyesTunerWindow->setContentOwned (tuner.release(), false);
    eyesTunerWindow->setResizable (false, false);
    centreOnMainDisplay (*eyesTunerWindow, 300, 400);
    eyesTunerWindow->setVisible (false);
}

juce::Result DeveloperWindows::saveEyesFile()
{
    // The eyes file stores the box through the same row table the constructor reads it with.
    return writeTuningFile (eyesTuningFile(), tuningObject (eyesRows(), eyesBox.data()));
}

//==============================================================================
void DeveloperWindows::buildGazeTuner()
{
    auto tuner = std::make_unique<GazeTuner>();
    gazeTuner = tuner.get();
    for (size_t i = 0; i < gazeRows().size(); ++i)
    {
        const auto& r = gazeRows()[i];
        // The tuner gets a pointer to each field and writes through it, so a slider moves the
        // bound value directly.
        gazeTuner->addParam (juce::String::fromUTF8 (r.label), gazeFields[i], r.minimum, r.maximum, r.step);
    }
    gazeTuner->onTestGag = [this] { if (hooks.gazeReleaseGag) hooks.gazeReleaseGag(); };
    gazeTuner->onReset = [this]
    {
        // Only rows marked for reset return to their built-in values; the host's reset hook runs
        // after that, then the sliders refresh.
        for (size_t i = 0; i < gazeRows().size(); ++i)
            if (gazeRows()[i].reset && gazeFields[i] != nullptr)
                *gazeFields[i] = gazeRows()[i].builtIn;
        if (hooks.gazeReset)
            hooks.gazeReset();
        gazeTuner->refreshFromTargets();
    };

    gazeTunerWindow = std::make_unique<DevWindow> ("Eyes gaze tuner (dev)", devBackground);
    gazeTunerWindow->setUsingNativeTitleBar (true);
    // The window's height is the tuner's preferred height for its rows, plus the title bar.
    gazeTuner->setSize (360, gazeTuner->preferredHeight());
    const int h = gazeTuner->getHeight();
    gazeTunerWindow->setContentOwned (tuner.release(), true);
    gazeTunerWindow->setResizable (false, false);
    gazeTunerWindow->setAlwaysOnTop (true);
    centreOnMainDisplay (*gazeTunerWindow, 360, h + titleBarExtra (*gazeTunerWindow));
    gazeTunerWindow->setVisible (false);
}

//==============================================================================
void DeveloperWindows::buildIntroTuner()
{
    auto tuner = std::make_unique<GazeTuner>();
    introTuner = tuner.get();
    // The intro tuner reuses the gaze tuner panel, with one slider per intro hover value; labels
    // and steps have ten entries, matched by index to introHoverRows.
    static const char* const labels[10] { "Hover opacity", "Hover radius", "Manual  X", "Manual  Y", "Manual  W", "Manual  H",
                                          "Automatic  X", "Automatic  Y", "Automatic  W", "Automatic  H" };
    static const double steps[10] { 0.005, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    const auto& rows = introHoverRows();
    for (size_t i = 0; i < rows.size(); ++i)
        introTuner->addParam (labels[i], &introHover[i], rows[i].minimum, rows[i].maximum, steps[i]);
    // Its test button becomes Save: onTestGag saves the intro file instead of running a gag.
    introTuner->testButton.setButtonText ("Save");
    // Any slider change sends the whole set of hover values to the host.
    introTuner->onParamChanged = [this] (float)
    {
        if (hooks.introHoverChanged)
            hooks.introHoverChanged (introHover);
    };
    introTuner->onTestGag = [this] { showSaveResult (introTuner->testButton, saveIntroFile()); };
    introTuner->onReset = [this] { resetIntroHover(); };

    introTunerWindow = std::make_unique<DevWindow> ("Intro popup hover (dev)", devBackground);
    introTunerWindow->setUsingNativeTitleBar (true);
    introTuner->setSize (360, introTuner->preferredHeight());
    const int h = introTuner->getHeight();
    introTunerWindow->setContentOwned (tuner.release(), true);
    introTunerWindow->setResizable (false, false);
    introTunerWindow->setAlwaysOnTop (true);
    centreOnMainDisplay (*introTunerWindow, 360, h + titleBarExtra (*introTunerWindow));
    introTunerWindow->setVisible (false);

    // Sends the starting values, from file or built-in, once the tuner is built.
    if (hooks.introHoverChanged)
        hooks.introHoverChanged (introHover);
}

void DeveloperWindows::resetIntroHover()
{
    // Built-ins are restored, the host is told, then the sliders refresh to show them.
    introHover = builtInIntroHover();
    if (hooks.introHoverChanged)
        hooks.introHoverChanged (introHover);
    if (introTuner != nullptr)
        introTuner->refreshFromTargets();
}

juce::Result DeveloperWindows::saveIntroFile()
{
    return writeTuningFile (introTuningFile(), tuningObject (introHoverRows(), introHover.data()));
}
} // namespace orvelle::ui
