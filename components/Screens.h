#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// The window's read-out screens: the latency figure in the head and the digital screen at
// the bottom with its five cells.
namespace orvelle::ui
{
// The head's latency read-out; the refresh writes the figure.
class LatencyScreen : public juce::Component
{
public:
    juce::String valueText;
    void paint (juce::Graphics&) override;
};

// The bottom read-out screen: five cells the refresh fills. A click on one of
// the first two cells resets the loudness; every cell explains itself in a
// tooltip in the suite language.
class DigitalScreen : public juce::Component, public juce::TooltipClient
{
public:
    struct Item
    {
        juce::String label, word, value;
        juce::Colour colour { 0xff4fc4ff };
        bool showBar = false;
        float barPosition = 0.5f;
    };
    std::vector<Item> items;
    std::function<void (int)> onReset;

    // The cell under x (-1 beyond the last).
    int cellAt (float x) const noexcept;
    static juce::String tooltipFor (int cell, int language);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::String getTooltip() override;
    void paint (juce::Graphics&) override;
};
} // namespace orvelle::ui
