#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// Panels and tiles of the face: the section-off label, the tiles, the filter panel, the
// section lamps and the stereo field's dots.
namespace orvelle::ui
{
class SectionOffLabel : public juce::Component
{
public:
    SectionOffLabel();
    juce::Image image;
    float opacity = 0.0f;
    void paint (juce::Graphics&) override;
};

class CellTile : public juce::Component
{
public:
    CellTile();
    juce::Colour fillColour { 0xff0e0e10 }, borderColour { 0x16ffffff };
    void paint (juce::Graphics&) override;
};

class FilterPanel : public juce::Component
{
public:
    juce::Slider* lowCutSlider = nullptr;
    juce::Slider* highCutSlider = nullptr;
    void paint (juce::Graphics&) override;

    static juce::String lowCutLabel (int index);    // clamped to 0..7
    static juce::String highCutLabel (int index);   // clamped to 0..6
};

class LampOverlay : public juce::Component
{
public:
    LampOverlay();
    const juce::Image* image = nullptr;
    float opacity = 0.0f;
    void paint (juce::Graphics&) override;
};

class StereoDots : public juce::Component
{
public:
    StereoDots();
    const juce::Image* image = nullptr;
    float separation = 11.46f;
    float dotSize = 15.2f;
    void paint (juce::Graphics&) override;
};
} // namespace orvelle::ui
