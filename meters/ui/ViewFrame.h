#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrum
{
// The frame fields every meter view carries: they place the drawing inside the
// view's bounds. Kestrum leaves them at their defaults (the view draws into its
// full bounds); Orvelle's meters window sets them per view.
struct ViewFrame
{
    float maskTop = 0.0f;
    float maskBottom = 0.0f;
    float maskLeft = 0.0f;
    float maskRight = 0.0f;
    float zoom = 1.0f;
    float centreX = 0.0f;
    float centreY = 0.0f;
    float titleX = 0.0f;
    float titleY = 0.0f;
    float inset = 0.0f;
    juce::Colour accent { 0xff6bffb0 };

    // Saves the graphics state, clips to the masked area and returns the zoomed
    // area. The caller restores the state at the end of its paint.
    juce::Rectangle<float> begin (juce::Graphics& g, int width, int height) const;

    // The zoomed area without touching any graphics state.
    juce::Rectangle<float> zoomedArea (int width, int height) const;

    // Clicks land anywhere inside the inset bounds; masks and zoom do not matter.
    bool contains (int x, int y, int width, int height) const noexcept;
};

// What a view's still layer (its grid, axes and fixed labels) is drawn from:
// the view's size, its frame and up to two values of its own. The panel keeps
// the layers in its cached background and draws them again when one changes.
struct StillLayerKey
{
    float values[14] {};
    bool operator== (const StillLayerKey& other) const noexcept;
    bool operator!= (const StillLayerKey& other) const noexcept { return ! operator== (other); }
};

StillLayerKey makeStillLayerKey (const juce::Component& view, const ViewFrame& frame, float extra1 = 0.0f, float extra2 = 0.0f) noexcept;

// The zoomed area reduced by a margin on every side (sizes never below 0).
juce::Rectangle<float> reducedContent (juce::Rectangle<float> zoomed, float margin) noexcept;

// The small read-out bubble near a point, kept inside area.
void drawHoverReadout (juce::Graphics& g, const juce::String& text,
                       juce::Rectangle<float> area, juce::Point<float> anchor,
                       juce::Rectangle<float> keepClear = {});

// Where drawHoverReadout puts its box (for the tests and the views alike).
// A box that would cover keepClear (a button over the view) goes below the
// point instead, or beside the button if that is not enough.
juce::Rectangle<float> hoverReadoutBox (float textWidth, juce::Rectangle<float> area, juce::Point<float> anchor,
                                        juce::Rectangle<float> keepClear = {}) noexcept;

// Fonts the views ask for by name; the look-and-feel in force maps them to faces.
juce::Font myriadFont (float height, int styleFlags = juce::Font::plain);
juce::Font sansFont (float height, int styleFlags = juce::Font::plain);
juce::Font monoFont (float height, int styleFlags = juce::Font::plain);

// "1k", "10k" for 1000 and up, else the whole number.
juce::String frequencyLabel (float hz);

// The read-out form of a frequency: "1.00 kHz", "12.5 kHz", "100 Hz".
juce::String frequencyReadout (float hz);

// "−∞" (U+2212 U+221E).
juce::String minusInfinity();
} // namespace kestrum
