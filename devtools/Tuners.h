#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "TuningFiles.h"

#include <functional>
#include <vector>

// The developer tuner panels: the generic panel of labelled sliders bound to
// floats (gaze timings, intro hover zones), the Auto Glue law, the eyes box and
// the placement rows. Each applies a change at once, "Reset" restores the
// built-in values without touching any file and "Save" writes the file; a save
// that fails says so on its button until the next save.
namespace orvelle::ui
{
// Shows the outcome of a save on its button: the normal text after a success,
// "Save failed" in red with the reason as tooltip after a failure.
void showSaveResult (juce::TextButton& button, const juce::Result& result, const juce::String& normalText = "Save");

//==============================================================================
class GazeTuner : public juce::Component
{
public:
    GazeTuner();
    ~GazeTuner() override;

    // Appends a row editing *target over min..max in steps of step; the slider
    // starts at *target (held to the range) without notification.
    void addParam (const juce::String& name, float* target, double minimum, double maximum, double step);
    // Every slider to its target's current value, without notification.
    void refreshFromTargets();

    // 82 + 24 per slider row.
    int preferredHeight() const { return 82 + 24 * sliders.size(); }

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::OwnedArray<juce::Label> labels;
    juce::OwnedArray<juce::Slider> sliders;
    std::vector<float*> targets;
    juce::TextButton testButton { "Test gag (release)" };
    juce::TextButton resetButton { "Reset defaults" };
    std::function<void()> onTestGag, onReset;
    std::function<void (float)> onParamChanged;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GazeTuner)
};

//==============================================================================
class GlueTuner : public juce::Component
{
public:
    GlueTuner();
    ~GlueTuner() override;

    void updateModeControls();

    // The panel's law, and setting it (limited) without notification.
    GlueValues values() const;
    void setValues (const GlueValues&);

    void paint (juce::Graphics&) override;
    void resized() override;

    static const char* lawAText() { return "A: glue = (shortCrest - floor) x slope, borne par cap."; }
    static const char* lawBText() { return "B: vise une reduction de gain moyenne (qui grandit avec\nla dynamique) et regle le knob pour l'atteindre."; }

    juce::ComboBox modeBox;
    juce::Label modeLabel;
    juce::Slider crestFloorSlider, slopeASlider, capASlider, targetGRSlider, adaptBSlider, capBSlider;
    juce::Label crestFloorLabel, slopeALabel, capALabel, targetGRLabel, adaptBLabel, capBLabel;
    juce::Label infoLabel;
    juce::TextButton saveButton { "Save" };
    juce::TextButton resetButton { "Reset" };
    std::function<void()> onChange, onSave, onReset;

    juce::Slider* rowSlider (size_t i);

private:
    void addRow (juce::Slider&, juce::Label&, const juce::String& caption, double minimum, double maximum, double initial, double step);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlueTuner)
};

//==============================================================================
class EyesTuner : public juce::Component
{
public:
    EyesTuner();
    ~EyesTuner() override;

    // The playback of the eyes clip; each does nothing while empty.
    std::function<void()> onPlayLoop, onResumeAuto;
    std::function<void (int)> onHoldFrame;
    std::function<void (float, float, float, float)> onMove;
    std::function<void()> onSave;

    // The box sliders to the values, without notification; the lock ratio
    // follows when h is above 0.
    void setBox (const EyesBox&);
    void pushBox();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider frameSlider, xSlider, ySlider, wSlider, hSlider;
    juce::TextButton playButton { "Play" }, pauseButton { "Pause" }, autoButton { "Auto" }, frameZeroButton { "Frame 0" };
    juce::TextButton resetButton { "Reset" }, saveButton { "Save" };
    juce::ToggleButton lockToggle { "Lock ratio (w/h)" };
    juce::Label title, info;
    double lockRatio = 910.0 / 230.44;
    bool syncing = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EyesTuner)
};

//==============================================================================
// The placement rows: one caption and slider per row of placementRows(), with
// "Reset" and "Save" under them.
class PlacementTuner : public juce::Component
{
public:
    PlacementTuner();
    ~PlacementTuner() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::OwnedArray<juce::Label> labels;
    juce::OwnedArray<juce::Slider> sliders;
    juce::TextButton resetButton { "Reset" }, saveButton { "Save" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlacementTuner)
};

// The placement tuner's window: a plain document window with minimise and
// close buttons; closing it only hides it, like the developer windows.
class PlacementTunerWindow : public juce::DocumentWindow
{
public:
    PlacementTunerWindow();
    void closeButtonPressed() override { setVisible (false); }
    // Joins the desktop when first shown, as the developer windows do.
    void setVisible (bool shouldBeVisible) override;
};
} // namespace orvelle::ui
