/*
 * Builds a settings panel from fixed tables. The nine frame sliders take their range, step,
 * starting value and label from frameRanges and frameTexts by FrameSlider index, and the six
 * zones' rows in frames start as copies of builtInFrames. The sliders show one zone's row at a
 * time, but they are tied to frames only through loadZoneValues and storeZoneValues; the zone box
 * itself only calls onZoneChanged. Every slider, the style box and the toggle report through
 * onValuesChanged, the buttons through onSave and onReset.
 */
#include "AnalyzerSettings.h"

#include <cmath>

namespace orvelle::ui
{
namespace
{
    struct Range { double lo, hi, step, value; };

    // Frame slider ranges, in the order of FrameSlider.
    constexpr Range frameRanges[AnalyzerSettings::numFrameSliders] {
        { -120, 120, 0.5, 0 }, { -120, 120, 0.5, 0 }, { -200, 200, 0.5, 0 }, { -200, 200, 0.5, 0 },
        { 0.5, 1.8, 0.01, 1.0 }, { -80, 80, 0.5, 0 }, { -80, 80, 0.5, 0 }, { -80, 80, 0.5, 0 }, { -80, 80, 0.5, 0 },
    };

    const char* const frameTexts[AnalyzerSettings::numFrameSliders] {
        "Mask top", "Mask bottom", "Mask left", "Mask right", "Zoom", "Content X", "Content Y", "Text X", "Text Y",
    };

    const juce::Colour rowText { 0xffcfe6ff };
}

const char* const AnalyzerSettings::zoneNames[numZones] { "Measures", "LUFS History", "Spectrum", "Needle VU", "Goniometer", "Bar VU" };
const char* const AnalyzerSettings::zoneKeys[numZones] { "measures", "history", "spectrum", "vu", "gonio", "barvu" };
const char* const AnalyzerSettings::frameKeys[numFrameSliders] { "mT", "mB", "mL", "mR", "zoom", "cx", "cy", "tx", "ty" };
// Each value lies inside its slider's range in frameRanges, so loading a built-in row never
// clamps.
const float AnalyzerSettings::builtInFrames[numZones][numFrameSliders] {
    { 0.0f, 7.5f, 0.0f, 0.0f, 0.93f, 0.0f, 0.0f, 0.0f, 0.0f },
    { 0.0f, 21.5f, 9.5f, 8.0f, 1.0f, -2.5f, 0.0f, 4.5f, 0.0f },
    { -11.5f, 31.0f, 0.0f, 0.0f, 0.98f, 0.0f, 0.0f, 0.0f, 4.0f },
    { -3.5f, 12.0f, 0.0f, 0.0f, 0.98f, -1.0f, 0.0f, -8.0f, 13.0f },
    { -15.0f, -16.0f, -4.0f, 0.0f, 1.1f, 0.0f, -8.5f, 73.0f, -53.0f },
    { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, -2.5f, 0.0f, 0.0f },
};

AnalyzerSettings::AnalyzerSettings()
{
    for (int z = 0; z < numZones; ++z)
        for (int k = 0; k < numFrameSliders; ++k)
            frames[z][k] = builtInFrames[z][k];

    auto styleLabelText = [] (juce::Label& l, const juce::String& text)
    {
        l.setText (text, juce::dontSendNotification);
        l.setColour (juce::Label::textColourId, rowText);
        l.setFont (juce::Font (10.5f, juce::Font::plain));
    };

    styleLabelText (zoneLabel, "Zone");
    addAndMakeVisible (zoneLabel);
    // Item ids start at 1 because a ComboBox id of 0 means no selection; selectedRow subtracts the
    // 1 again.
    for (int z = 0; z < numZones; ++z)
        zoneBox.addItem (zoneNames[z], z + 1);
    // Set without notification, so construction does not call onZoneChanged.
    zoneBox.setSelectedId (1, juce::dontSendNotification);
    zoneBox.onChange = [this] { if (onZoneChanged) onZoneChanged(); };
    addAndMakeVisible (zoneBox);

    // The frame sliders start at the table's starting values, not zone 1's built-in row, until
    // loadZoneValues is called.
    for (int k = 0; k < numFrameSliders; ++k)
        setUpSlider (frameSliders[k], frameLabels[k], frameTexts[k], frameRanges[k].lo, frameRanges[k].hi, frameRanges[k].step, frameRanges[k].value);

    for (auto [header, text] : { std::pair<juce::Label*, const char*> { &spectrumHeader, "Spectrum analyser" }, { &stereoHeader, "Stereo / frequency" } })
    {
        header->setText (text, juce::dontSendNotification);
        header->setColour (juce::Label::textColourId, juce::Colour (0xffededed));
        header->setFont (juce::Font ("Myriad Pro", 12.0f, juce::Font::bold));
        addAndMakeVisible (*header);
    }

    styleLabelText (styleLabel, "Style");
    addAndMakeVisible (styleLabel);
    styleBox.addItem ("Line", 1);
    styleBox.addItem ("Filled", 2);
    styleBox.addItem ("Bars", 3);
    // Bars is preselected without calling onValuesChanged.
    styleBox.setSelectedId (3, juce::dontSendNotification);
    styleBox.onChange = [this] { if (onValuesChanged) onValuesChanged(); };
    addAndMakeVisible (styleBox);

    targetToggle.setColour (juce::ToggleButton::textColourId, rowText);
    targetToggle.onClick = [this] { if (onValuesChanged) onValuesChanged(); };
    addAndMakeVisible (targetToggle);

    setUpSlider (topSlider, topLabel, "dB top", -24, 36, 0.5, 0);
    setUpSlider (floorSlider, floorLabel, "dB floor", -120, -24, 0.5, -97);
    setUpSlider (smoothSlider, smoothLabel, "Smoothing", 0, 0.97, 0.01, 0.57);
    setUpSlider (slopeSlider, slopeLabel, "Slope dB/oct", 0, 6, 0.1, 3.5);
    setUpSlider (widthSlider, widthLabel, "Width scale", 0.3, 3.0, 0.05, 1.4);
    setUpSlider (cloudSlider, cloudLabel, "Cloud hold (s)", 0, 30, 0.5, 15);

    saveButton.onClick = [this] { if (onSave) onSave(); };
    resetButton.onClick = [this] { if (onReset) onReset(); };
    addAndMakeVisible (saveButton);
    addAndMakeVisible (resetButton);
}

AnalyzerSettings::~AnalyzerSettings() = default;

// The range is set before the value so the starting value is clamped and snapped to it. The value
// is set silently and onValueChange is attached only afterwards, so building the panel never calls
// onValuesChanged.
void AnalyzerSettings::setUpSlider (juce::Slider& s, juce::Label& l, const juce::String& text, double lo, double hi, double step, double value)
{
    l.setText (text, juce::dontSendNotification);
    l.setColour (juce::Label::textColourId, rowText);
    l.setFont (juce::Font (10.5f, juce::Font::plain));
    addAndMakeVisible (l);

    s.setSliderStyle (juce::Slider::LinearHorizontal);
    s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 54, 18);
    s.setRange (lo, hi, step);
    s.setValue (value, juce::dontSendNotification);
    s.onValueChange = [this] { if (onValuesChanged) onValuesChanged(); };
    addAndMakeVisible (s);
}

// Maps the zone box id to a zero-based row: id 3 gives row 2, no selection (id 0) gives row 0, and
// larger ids are clamped to the last zone.
int AnalyzerSettings::selectedRow() const
{
    const int id = zoneBox.getSelectedId();
    return id <= 0 ? 0 : juce::jlimit (1, numZones, id) - 1;
}

// Silent, so switching zones does not call onValuesChanged; each slider snaps its row value to its
// own range and step, while frames keeps the unsnapped value.
void AnalyzerSettings::loadZoneValues()
{
    const int row = selectedRow();
    for (int k = 0; k < numFrameSliders; ++k)
        frameSliders[k].setValue (frames[row][k], juce::dontSendNotification);
}

// Stores the sliders' snapped values, narrowed to float.
void AnalyzerSettings::storeZoneValues()
{
    const int row = selectedRow();
    for (int k = 0; k < numFrameSliders; ++k)
        frames[row][k] = (float) frameSliders[k].getValue();
}

// Zoom's range is 0.5 to 1.8, so index 4 with 2.5 gives 1.8; a NaN, an infinity or an index
// outside the table returns false and leaves out untouched.
bool AnalyzerSettings::clampFrameValue (int frameIndex, double value, float& out)
{
    if (frameIndex < 0 || frameIndex >= numFrameSliders || ! std::isfinite (value))
        return false;
    out = (float) juce::jlimit (frameRanges[frameIndex].lo, frameRanges[frameIndex].hi, value);
    return true;
}

void AnalyzerSettings::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff14161c));
    g.setColour (juce::Colour (0x18ffffff));
    g.drawRect (getLocalBounds(), 1);
    g.setColour (juce::Colour (0xffededed));
    g.setFont (juce::Font ("Myriad Pro", 13.0f, juce::Font::bold));
    // The title spans y 8 to 26, which the first skip in resized keeps clear of controls; its
    // width never goes negative.
    g.drawText ("Kestrum settings", juce::Rectangle<int> (12, 8, juce::jmax (0, getWidth() - 24), 18),
                juce::Justification::centredLeft, true);
}

void AnalyzerSettings::resized()
{
    auto area = getLocalBounds().reduced (12);
    const int W = area.getWidth();
    // take never removes more than remains, so a short panel gives zero-height rows at the bottom
    // instead of bounds that overlap.
    auto take = [&] (int h) { return area.removeFromTop (juce::jmin (h, area.getHeight())); };
    auto skip = [&] (int h) { take (h); };
    // A label gets the left 104 px of a 23 px row (or the whole width if the row is narrower), and
    // the control gets the rest.
    auto row = [&] (juce::Component& label, juce::Component& control)
    {
        auto r = take (23);
        label.setBounds (r.removeFromLeft (juce::jmin (104, W)));
        control.setBounds (r);
    };

    // Leaves room for the painted title: the first row starts at y 34.
    skip (22);
    row (zoneLabel, zoneBox);
    skip (3);
    skip (4);
    for (int k = 0; k < numFrameSliders; ++k)
    {
        row (frameLabels[k], frameSliders[k]);
        skip (3);
    }
    skip (6);
    spectrumHeader.setBounds (take (20));
    skip (2);
    row (styleLabel, styleBox);
    skip (3);
    targetToggle.setBounds (take (22));
    skip (3);
    for (auto [l, s] : { std::pair<juce::Label*, juce::Slider*> { &topLabel, &topSlider }, { &floorLabel, &floorSlider },
                         { &smoothLabel, &smoothSlider }, { &slopeLabel, &slopeSlider } })
    {
        row (*l, *s);
        skip (3);
    }
    skip (6);
    stereoHeader.setBounds (take (20));
    skip (2);
    for (auto [l, s] : { std::pair<juce::Label*, juce::Slider*> { &widthLabel, &widthSlider }, { &cloudLabel, &cloudSlider } })
    {
        row (*l, *s);
        skip (3);
    }
    skip (6);
    // Reset then Save, 90 px each with an 8 px gap, each limited to the width left.
    auto buttons = take (28);
    resetButton.setBounds (buttons.removeFromLeft (juce::jmin (90, W)));
    buttons.removeFromLeft (juce::jmin (8, buttons.getWidth()));
    saveButton.setBounds (buttons.removeFromLeft (juce::jmin (90, buttons.getWidth())));
}
} // namespace orvelle::ui
