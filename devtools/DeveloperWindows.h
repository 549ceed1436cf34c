#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "DevWindow.h"
#include "components/EditorLayout.h"
#include "FineTuneWindow.h"
#include "Tuners.h"
#include "TuningFiles.h"

#include <array>
#include <functional>
#include <memory>

class OrvelleBeta3Processor;

// The developer windows every editor builds hidden with itself: the fine-tune
// window and the placement, Auto Glue, eyes, gaze and intro hover tuners. At
// construction the Desktop tuning files apply (eyes box, intro hover zones and
// the Auto Glue law, which goes straight to the processor), so saved values
// take effect without any window being shown.
//
// Nothing in the product shows these windows. A developer opens the fine-tune
// window with Ctrl+Alt+Shift+D in the editor, and the Auto Glue window with
// Ctrl+Alt+Shift+G; the fine-tune window's buttons open the rest.
namespace orvelle::ui
{
// The gaze animation's tunable timings, one row each, in tuner order.
struct GazeRow
{
    const char* label;   // UTF-8
    const char* field;
    float minimum, maximum, step, builtIn;
    bool reset;          // "Reset defaults" restores it
};
constexpr int numGazeRows = 46;
const std::array<GazeRow, numGazeRows>& gazeRows();

class DeveloperWindows : public juce::KeyListener
{
public:
    struct Hooks
    {
        std::function<void()> relayout;                  // the editor lays itself out again (placement)
        std::function<void()> openMeters;                // the meters window with its settings
        std::function<void (const EyesBox&)> eyesMoved;  // the sprite's bounds follow the box
        std::function<void()> eyesPlayLoop, eyesResumeAuto;
        std::function<void (int)> eyesHoldFrame;
        std::function<void (const IntroHoverValues&)> introHoverChanged;
        std::function<void()> introPreviewStart;         // the tuner was opened
        std::function<void()> gazeReleaseGag;
        std::function<void()> gazeReset;                 // the animation's own reset (pupil fade time)
    };

    DeveloperWindows (OrvelleBeta3Processor&, PlacementValues& placement, const PlacementValues& placementDefaults, Hooks);
    ~DeveloperWindows() override;

    // The gaze tuner edits these floats (the gaze animation's fields); until
    // they are given it edits a table of its own.
    void bindGazeFields (const std::array<float*, numGazeRows>& fields);

    // One tick of the editor's refresh: feeds the live bar while the
    // fine-tune window is visible.
    void tick (double nowMs);

    void showFineTuneWindow();
    void showGlueTunerWindow();

    // The fine-tune window's buttons.
    void openMetersAndSettings();
    void openPlacementTuner();
    void openEyesTuner();
    void openGazeTuner();
    void openIntroTuner();

    // Placement tuner.
    void applyPlacementSliders();
    void resetPlacement();
    juce::Result savePlacementFile();

    // Auto Glue.
    void pushGlueTunerValues();
    void resetGlueTuner();
    juce::Result saveGlueTunerFile();

    // Eyes and intro hover.
    juce::Result saveEyesFile();
    juce::Result saveIntroFile();
    void resetIntroHover();

    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    const EyesBox& eyesBoxValues() const noexcept { return eyesBox; }
    const IntroHoverValues& introHoverValues() const noexcept { return introHover; }

    OrvelleBeta3Processor& processor;
    PlacementValues& placementValues;
    const PlacementValues& placementDefaults;
    Hooks hooks;

    EyesBox eyesBox = builtInEyesBox();
    IntroHoverValues introHover = builtInIntroHover();
    std::array<float, numGazeRows> ownGazeValues {};
    std::array<float*, numGazeRows> gazeFields {};

    AirReductionFollower airFollower;
    double lastTickMs = -1.0;

    std::unique_ptr<DevWindow> fineTuneWindow;
    FineTuneView* fineTuneView = nullptr;
    std::unique_ptr<PlacementTunerWindow> placementTunerWindow;
    PlacementTuner* placementTuner = nullptr;
    bool placementApplying = false;
    std::unique_ptr<DevWindow> glueTunerWindow;
    GlueTuner* glueTuner = nullptr;
    std::unique_ptr<DevWindow> eyesTunerWindow;
    EyesTuner* eyesTuner = nullptr;
    std::unique_ptr<DevWindow> gazeTunerWindow;
    GazeTuner* gazeTuner = nullptr;
    std::unique_ptr<DevWindow> introTunerWindow;
    GazeTuner* introTuner = nullptr;

private:
    void buildPlacementTuner();
    void buildGlueTuner();
    void buildEyesTuner();
    void buildGazeTuner();
    void buildIntroTuner();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeveloperWindows)
};

// Makes a window visible and brings it in front with keyboard focus.
void showAndBringToFront (juce::Component& window);
} // namespace orvelle::ui
