/*
 * The tooltip look for the meters: getTooltipBounds and drawTooltip both lay out the text through
 * layoutTooltipText with the same typeface, so the box sized for placement is the one the text is
 * drawn into. The 26 and 18 px added to the layout's size in getTooltipBounds match the 13 and 9
 * px text offsets and the 26 and 18 px taken off again in drawTooltip.
 */
#include "TooltipLnF.h"
#include "EmbeddedFonts.h"

#include <cmath>

namespace kestrum
{
TooltipLnF::TooltipLnF()
    : typeface (embeddedTypeface (EmbeddedFont::regular))
{
}

juce::TextLayout layoutTooltipText (const juce::String& text, juce::Typeface::Ptr typeface)
{
    // With no typeface (a null pointer), a plain default font of the same height is used, so
    // sizing and drawing still agree.
    const juce::Font font = typeface != nullptr ? juce::Font (typeface).withHeight (13.5f)
                                                : juce::Font (13.5f, juce::Font::plain);
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (0.0f);
    s.append (text, font, juce::Colour (0xffe9edf3));

    juce::TextLayout layout;
    // Wrapping at 256 px caps the tooltip's width at 282 px once padding is added.
    layout.createLayout (s, 256.0f);
    return layout;
}

juce::Rectangle<int> TooltipLnF::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                   juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText, typeface);
    const int w = (int) std::ceil (layout.getWidth()) + 26;
    const int h = (int) std::ceil (layout.getHeight()) + 18;

    // The tooltip opens towards the middle of the area: with an area from x 0 to 1000 and the
    // mouse at 700, the mouse is in the right half, so x = 700 - w - 12 and the box sits to the
    // left of the cursor.
    int x = parentArea.getX() + parentArea.getWidth() / 2 < screenPos.x ? screenPos.x - w - 12 : screenPos.x + 24;
    int y = parentArea.getY() + parentArea.getHeight() / 2 < screenPos.y ? screenPos.y - h - 6 : screenPos.y + 6;

    // When w exceeds the area's width, the max keeps the clamp range valid, x becomes the area's
    // left edge and the return statement trims the width.
    x = juce::jlimit (parentArea.getX(), parentArea.getX() + std::max (parentArea.getWidth() - w, 0), x);
    y = juce::jlimit (parentArea.getY(), parentArea.getY() + std::max (parentArea.getHeight() - h, 0), y);
    return { x, y, std::min (w, parentArea.getWidth()), std::min (h, parentArea.getHeight()) };
}

void TooltipLnF::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The half-pixel origin puts the 1 px outline on pixel centres; the max keeps a zero-sized
    // tooltip from giving a negative box.
    const float bottom = (float) std::max (height - 1, 0);
    const juce::Rectangle<float> box (0.5f, 0.5f, (float) std::max (width - 1, 0), bottom);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b2029), 0.0f, 0.5f,
                                             juce::Colour (0xff12151c), 0.0f, bottom + 0.5f, false));
    g.fillRoundedRectangle (box, 7.0f);
    g.setColour (juce::Colour (0x2effffff));
    g.drawRoundedRectangle (box, 7.0f, 1.0f);

    layoutTooltipText (text, typeface)
        .draw (g, { 13.0f, 9.0f, (float) std::max (width - 26, 0), (float) std::max (height - 18, 0) });
}
} // namespace kestrum
