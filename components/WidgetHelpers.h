#pragma once

#include "EditorPalette.h"
#include "meters/SuiteLanguage.h"
#include "platform/UntrustedText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// Small helpers the widgets' drawing shares (inside components/ only).
namespace orvelle::ui::widgets
{
    constexpr float pi = juce::MathConstants<float>::pi;

    inline bool usable (const juce::Image* image) noexcept { return image != nullptr && image->isValid(); }

    inline juce::Font myriad (float height, int styleFlags = juce::Font::plain)
    {
        return juce::Font ("Myriad Pro", height, styleFlags);
    }

    inline juce::Font myriadSemibold (float height)
    {
        juce::Font f ("Myriad Pro", height, juce::Font::plain);
        f.setTypefaceStyle ("Semibold");
        return f;
    }

    // Rounds like the framework's roundToInt on a float: halves go to the even neighbour.
    inline int nearestEven (float v) noexcept { return (int) std::nearbyint (v); }

    inline float clamp01 (float v) noexcept { return juce::jlimit (0.0f, 1.0f, v); }

    // The small meters' inner rectangle: one pixel in from every side.
    inline juce::Rectangle<float> meterInner (const juce::Component& c) noexcept
    {
        return { 1.0f, 1.0f, juce::jmax (0.0f, (float) c.getWidth() - 2), juce::jmax (0.0f, (float) c.getHeight() - 2) };
    }
}

namespace orvelle::ui
{
    using namespace widgets;
}
