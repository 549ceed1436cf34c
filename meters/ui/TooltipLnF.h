#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrum
{
// The look of the meters panel's tooltips: a dark rounded box with a faint
// outline, text wrapped at 256 px, opening beside the mouse towards the middle.
class TooltipLnF : public juce::LookAndFeel_V4
{
public:
    TooltipLnF();

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    juce::Typeface::Ptr typeface;
};

juce::TextLayout layoutTooltipText (const juce::String& text, juce::Typeface::Ptr typeface);
} // namespace kestrum
