/*
 * Paints passive pieces of the face: an image label faded by opacity, a rounded tile, the filter
 * panel that reads two sliders for its labels, a lamp image overlay and a pair of image dots. The
 * label, tile, lamp and dots let mouse clicks pass through to what lies beneath. The label, lamp
 * and dots draw nothing without an image, and the label starts hidden, so its owner must show it.
 */
#include "PanelsAndTiles.h"
#include "WidgetHelpers.h"

#include <cmath>
#include <limits>

namespace orvelle::ui
{
SectionOffLabel::SectionOffLabel()
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

void SectionOffLabel::paint (juce::Graphics& g)
{
    // A near-zero opacity skips drawing altogether.
    if (! image.isValid() || opacity < 0.004f)
        return;
    g.setOpacity (opacity);
    g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

CellTile::CellTile() { setInterceptsMouseClicks (false, false); }

void CellTile::paint (juce::Graphics& g)
{
    juce::Path p;
    p.addRoundedRectangle (3.0f, 2.0f, juce::jmax (0.0f, (float) getWidth() - 6), juce::jmax (0.0f, (float) getHeight() - 4), 4.0f);
    g.setColour (fillColour);
    g.fillPath (p);
    g.setColour (juce::Colours::black);
    // A black stroke shifted 1 px down, drawn before the border stroke, leaves a shadow line under
    // the tile's edge.
    g.strokePath (p, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0, 1));
    g.setColour (borderColour);
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

juce::String FilterPanel::lowCutLabel (int index)
{
    static const char* const labels[] { "OFF", "12 Hz", "18 Hz", "24 Hz", "30 Hz", "36 Hz", "43 Hz", "54 Hz" };
    // The index is clamped, so out-of-range values show the end labels; for example, 9 shows "54
    // Hz".
    return labels[juce::jlimit (0, 7, index)];
}

juce::String FilterPanel::highCutLabel (int index)
{
    static const char* const labels[] { "7.5 kHz", "9 kHz", "11 kHz", "12.5 kHz", "18 kHz", "28 kHz", "OFF" };
    return labels[juce::jlimit (0, 6, index)];
}

void FilterPanel::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    juce::Path p;
    // Only the bottom two corners are rounded.
    p.addRoundedRectangle (0.0f, 0.0f, w, h, 8.0f, 8.0f, false, false, true, true);
    juce::ColourGradient grad (juce::Colour (0xff232326), 0, 0, juce::Colour (0xff1e2126), 0, h, false);
    grad.addColour (0.42, juce::Colour (0xff31353c));
    g.setGradientFill (grad);
    g.fillPath (p);
    {
        juce::Graphics::ScopedSaveState s (g);
        // The clip drops the top 2 px, so the outline is not drawn along the panel's top edge.
        g.reduceClipRegion (juce::Rectangle<float> (0, 2, w, h - 2).toNearestInt());
        g.setColour (juce::Colour (0x30ffffff));
        g.strokePath (p, juce::PathStrokeType (1.0f));
    }
    // The centre divider is drawn only when the height is more than 16 px.
    if (h - 8 > 8)
    {
        g.setColour (juce::Colour (0x14ffffff));
        g.fillRect (juce::Rectangle<float> (std::floor (w / 2), 8, 1, h - 16));
    }
    // Slider values are rounded to the nearest index. Without sliders, both halves fall back to
    // their OFF entry: 0 for low cut, 6 for high cut.
    const int lo = lowCutSlider != nullptr ? (int) std::lround (lowCutSlider->getValue()) : 0;
    const int hi = highCutSlider != nullptr ? (int) std::lround (highCutSlider->getValue()) : 6;
    auto half = [&] (float x, const char* title, const juce::String& label, bool activeHalf)
    {
        g.setColour (juce::Colour (0xff9aa3ad));
        g.setFont (myriad (10.0f, juce::Font::bold));
        g.drawText (title, juce::Rectangle<float> (x, 4, w / 2, 12), juce::Justification::centred, false);
        g.setColour (juce::Colour (activeHalf ? 0xff4fc4ff : 0xff6e7680));
        g.setFont (myriad (11.0f, juce::Font::bold));
        g.drawText (label, juce::Rectangle<float> (x, h - 19, w / 2, 16), juce::Justification::centred, false);
    };
    // A half's label is highlighted when its filter is not at its OFF index.
    half (0, "LOW CUT", lowCutLabel (lo), juce::jlimit (0, 7, lo) != 0);
    half (w / 2, "HIGH CUT", highCutLabel (hi), juce::jlimit (0, 6, hi) != 6);
}

LampOverlay::LampOverlay() { setInterceptsMouseClicks (false, false); }

void LampOverlay::paint (juce::Graphics& g)
{
    if (! usable (image) || opacity <= 0.001f)
        return;
    // The opacity is clamped to 0..1 before drawing.
    g.setOpacity (juce::jlimit (0.0f, 1.0f, opacity));
    g.drawImage (*image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

StereoDots::StereoDots() { setInterceptsMouseClicks (false, false); }

void StereoDots::paint (juce::Graphics& g)
{
    if (! usable (image))
        return;
    const auto c = getLocalBounds().toFloat().getCentre();
    const float s = dotSize, d = separation;
    // The two dots sit on the vertical centre, their centres half the separation on either side of
    // the middle; with the defaults (size 15.2, separation 11.46) they overlap.
    g.drawImage (*image, { c.x - d / 2 - s / 2, c.y - s / 2, s, s });
    g.drawImage (*image, { c.x + d / 2 - s / 2, c.y - s / 2, s, s });
}
} // namespace orvelle::ui
