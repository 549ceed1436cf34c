/*
 * The geometry and small drawing helpers that meter views share. ViewFrame turns a view's size
 * into three nested rectangles: an area inset on every side, a masked area inside that, and a
 * zoomed area scaled about the masked area's centre and shifted by centreX and centreY. begin
 * clips to the masked area and then returns the zoomed one, so a zoom above 1 draws past the mask
 * and is cut off there. The remaining functions build the still-layer cache key, place and draw
 * the hover read-out bubble, and format fonts and frequency text.
 */
#include "ViewFrame.h"

#include <cmath>
#include <iterator>

namespace kestrum
{
juce::Rectangle<float> ViewFrame::zoomedArea (int width, int height) const
{
    const float w = (float) width, h = (float) height;
    const juce::Rectangle<float> outer (inset, inset, std::max (w - 2.0f * inset, 0.0f), std::max (h - 2.0f * inset, 0.0f));
    // Masked sizes never go below 2 px, even when the masks are larger than the view, so the
    // zoomed area is never empty.
    const juce::Rectangle<float> masked (outer.getX() + maskLeft, outer.getY() + maskTop,
                                         std::max (outer.getWidth() - maskLeft - maskRight, 2.0f),
                                         std::max (outer.getHeight() - maskTop - maskBottom, 2.0f));
    // The scaled area stays centred on the masked area: a masked area 100 wide at x 10 with zoom
    // 1.5 gives a width of 150 and x = 10 + (100 - 150) * 0.5 = -15, plus centreX.
    return { masked.getX() + (masked.getWidth() - zoom * masked.getWidth()) * 0.5f + centreX,
             masked.getY() + (masked.getHeight() - zoom * masked.getHeight()) * 0.5f + centreY,
             zoom * masked.getWidth(), zoom * masked.getHeight() };
}

juce::Rectangle<float> ViewFrame::begin (juce::Graphics& g, int width, int height) const
{
    const float w = (float) width, h = (float) height;
    const juce::Rectangle<float> outer (inset, inset, std::max (w - 2.0f * inset, 0.0f), std::max (h - 2.0f * inset, 0.0f));
    // This repeats the masked-area arithmetic in zoomedArea; the two must stay identical, or the
    // clip and the drawing area drift apart.
    const juce::Rectangle<float> masked (outer.getX() + maskLeft, outer.getY() + maskTop,
                                         std::max (outer.getWidth() - maskLeft - maskRight, 2.0f),
                                         std::max (outer.getHeight() - maskTop - maskBottom, 2.0f));
    g.saveState();
    // Rounding outwards to whole pixels lets the clip cover fractional mask edges rather than
    // cutting them off.
    g.reduceClipRegion (masked.getSmallestIntegerContainer());
    return zoomedArea (width, height);
}

bool ViewFrame::contains (int x, int y, int width, int height) const noexcept
{
    const float fx = (float) x, fy = (float) y;
    // Half-open bounds: a view of width 0, or narrower than twice the inset, contains no point.
    return fx >= inset && fy >= inset
        && fx < inset + std::max ((float) width - 2.0f * inset, 0.0f)
        && fy < inset + std::max ((float) height - 2.0f * inset, 0.0f);
}

bool StillLayerKey::operator== (const StillLayerKey& other) const noexcept
{
    // Keys are compared value by value with exact float equality, so any change in size, frame or
    // an extra value counts as a new key.
    for (size_t i = 0; i < std::size (values); ++i)
        if (values[i] != other.values[i])
            return false;
    return true;
}

StillLayerKey makeStillLayerKey (const juce::Component& view, const ViewFrame& f, float extra1, float extra2) noexcept
{
    // The fourteen slots hold the view's size, ten frame fields and the two extras; accent is not
    // part of the key, so a change of accent alone leaves the key unchanged.
    return { { (float) view.getWidth(), (float) view.getHeight(), f.maskTop, f.maskBottom, f.maskLeft, f.maskRight, f.zoom,
               f.centreX, f.centreY, f.titleX, f.titleY, f.inset, extra1, extra2 } };
}

juce::Rectangle<float> reducedContent (juce::Rectangle<float> zoomed, float margin) noexcept
{
    // For example, a zoomed area 50 wide with a margin of 30 gives a width of 0 rather than -10,
    // with x moved right by 30.
    return { zoomed.getX() + margin, zoomed.getY() + margin,
             std::max (zoomed.getWidth() - 2.0f * margin, 0.0f), std::max (zoomed.getHeight() - 2.0f * margin, 0.0f) };
}

juce::Rectangle<float> hoverReadoutBox (float textWidth, juce::Rectangle<float> area, juce::Point<float> anchor,
                                        juce::Rectangle<float> keepClear) noexcept
{
    // The text gets 8 px of padding on each side; the box is always 18 px tall.
    const float bw = textWidth + 16.0f;
    auto clampX = [&] (float x) { return x < area.getX() + 2.0f ? area.getX() + 2.0f : std::min (x, area.getRight() - bw - 2.0f); };
    // Clamping the top to bottom - 20 keeps the 18 px box 2 px above the area's lower edge.
    auto clampY = [&] (float y) { return y < area.getY() + 2.0f ? area.getY() + 2.0f : std::min (y, area.getBottom() - 20.0f); };

    float x = anchor.x + 12.0f;
    // If the box does not fit to the right of the point it flips to the left: with the area's
    // right edge at 300, bw 60 and the anchor at 250, x = 262, 322 > 298, so x = 250 - 72 = 178.
    if (area.getRight() - 2.0f < x + bw)
        x = anchor.x - bw - 12.0f;
    // Placed 28 px above the anchor, the 18 px box leaves a 10 px gap above the point.
    juce::Rectangle<float> box (clampX (x), clampY (anchor.y - 28.0f), bw, 18.0f);

    if (! keepClear.isEmpty() && box.intersects (keepClear))
    {
        // The first fallback moves the box 10 px below the point; if it still overlaps, the box
        // moves 4 px to the left of keepClear.
        box.setY (clampY (anchor.y + 10.0f));
        if (box.intersects (keepClear))
            box.setX (clampX (keepClear.getX() - bw - 4.0f));
    }
    return box;
}

void drawHoverReadout (juce::Graphics& g, const juce::String& text,
                       juce::Rectangle<float> area, juce::Point<float> anchor, juce::Rectangle<float> keepClear)
{
    const auto font = myriadFont (11.0f, juce::Font::bold);
    const auto box = hoverReadoutBox (font.getStringWidthFloat (text), area, anchor, keepClear);

    juce::Path path;
    path.addRoundedRectangle (box, 5.0f);
    g.setColour (juce::Colour (0x296bffb0));
    // The wide, faint stroke goes down first and the fill covers its inner half, so only an outer
    // glow shows around the thin outline drawn last.
    g.strokePath (path, juce::PathStrokeType (3.2f));
    g.setColour (juce::Colour (0xe6071109));
    g.fillPath (path);
    g.setColour (juce::Colour (0xd96bffb0));
    g.strokePath (path, juce::PathStrokeType (1.0f));

    g.setFont (font);
    g.setColour (juce::Colour (0x4c6bffb0));
    // A faint copy offset by 0.6 px is drawn first as a soft shadow under the main text.
    g.drawText (text, box.translated (0.6f, 0.6f), juce::Justification::centred, true);
    g.setColour (juce::Colour (0xffcfffe6));
    g.drawText (text, box, juce::Justification::centred, true);
}

juce::Font myriadFont (float height, int styleFlags)
{
    return juce::Font ("Myriad Pro", height, styleFlags);
}

juce::Font sansFont (float height, int styleFlags)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, styleFlags);
}

juce::Font monoFont (float height, int styleFlags)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, styleFlags);
}

juce::String frequencyLabel (float hz)
{
    // Rounds to whole kilohertz: 1499 gives "1k" and 1500 gives "2k"; below 1000 the value is
    // truncated, so 999.9 gives "999".
    if (hz >= 1000.0f)
        return juce::String ((int) std::lround (hz / 1000.0f)) + "k";
    return juce::String ((int) hz);
}

juce::String frequencyReadout (float hz)
{
    // Two decimals below 10 kHz and one above: 1234 gives "1.23 kHz" and 12345 gives "12.3 kHz".
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + " kHz";
    return juce::String ((int) hz) + " Hz";
}

juce::String minusInfinity()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92\xe2\x88\x9e"));
}
} // namespace kestrum
