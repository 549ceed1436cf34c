#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvelle::ui
{
// The meters window's settings panel: the spectrum options and the stereo view
// options of the meter views, which take effect at once, and a frame table
// (masks, zoom, content and text offsets) for the six meter zones, which is
// edited, stored and saved with the meter settings.
class AnalyzerSettings : public juce::Component
{
public:
    enum FrameSlider { maskTop, maskBottom, maskLeft, maskRight, zoom, contentX, contentY, textX, textY, numFrameSliders };
    static constexpr int numZones = 6;

    // The zone names of the zone box and their keys in the settings file.
    static const char* const zoneNames[numZones];
    static const char* const zoneKeys[numZones];
    // The frame keys of a zone in the file, in the order of FrameSlider.
    static const char* const frameKeys[numFrameSliders];
    // The built-in rows, zone 1 first.
    static const float builtInFrames[numZones][numFrameSliders];

    AnalyzerSettings();
    ~AnalyzerSettings() override;

    // The nine frame sliders show the selected zone's row (row 0 when none is selected).
    void loadZoneValues();
    // The selected zone's row takes the nine frame sliders' values.
    void storeZoneValues();
    int selectedRow() const;

    // A frame value clamped to its slider's range; false for a value that is
    // not a finite number (it counts as missing).
    static bool clampFrameValue (int frameIndex, double value, float& out);

    void paint (juce::Graphics&) override;
    void resized() override;

    float frames[numZones][numFrameSliders] {};

    juce::ComboBox zoneBox;
    juce::Label zoneLabel;
    juce::Slider frameSliders[numFrameSliders];
    juce::Label frameLabels[numFrameSliders];
    juce::Label spectrumHeader;
    juce::ComboBox styleBox;
    juce::Label styleLabel;
    juce::ToggleButton targetToggle { "Show target zone" };
    juce::Slider topSlider, floorSlider, smoothSlider, slopeSlider;
    juce::Label topLabel, floorLabel, smoothLabel, slopeLabel;
    juce::Label stereoHeader;
    juce::Slider widthSlider, cloudSlider;
    juce::Label widthLabel, cloudLabel;
    juce::TextButton saveButton { "Save" }, resetButton { "Reset" };

    std::function<void()> onValuesChanged, onSave, onReset, onZoneChanged;

private:
    void setUpSlider (juce::Slider&, juce::Label&, const juce::String& text, double lo, double hi, double step, double value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyzerSettings)
};
} // namespace orvelle::ui
