/*
 * Paints and handles clicks for the window's small custom controls: a two-label capsule switch, a
 * rounded button showing text, a curved arrow or a split pair, an image radio, a triangle, a tile
 * that can host custom drawing, a quick-tap counter and two wash-only buttons. The plain
 * components fire onClick from mouseUp only when the release lies inside them, and palette, font
 * and image checks come from the shared widget helpers.
 */
#include "Buttons.h"
#include "WidgetHelpers.h"

#include <cmath>
#include <limits>

namespace orvelle::ui
{
// The thumb covers the left half when off and the right half when on, inset 2 on every side, and
// the label over the thumb takes the full text colour while the other is muted. For w 80, h 20 and
// on, the thumb sits at x 42, y 2 and is 36 x 16 with radius 8.
void LabeledSwitch::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (paletteDeep);
    g.fillRoundedRectangle (0, 0, w, h, h / 2);
    g.setColour (paletteFaintWhite);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1, 0.0f), juce::jmax (h - 1, 0.0f), h / 2, 1.0f);
    const bool on = getToggleState();
    g.setColour (paletteAccent.withAlpha ((juce::uint8) 0xe6));
    g.fillRoundedRectangle (on ? w / 2 + 2 : 2.0f, 2.0f, juce::jmax (w / 2 - 4, 0.0f), juce::jmax (h - 4, 0.0f), (h - 4) / 2);
    g.setFont (juce::Font (10.5f, juce::Font::bold));
    g.setColour (on ? paletteMutedText : paletteText);
    g.drawText (leftText, juce::Rectangle<float> (0, 0, w / 2, h), juce::Justification::centred, true);
    g.setColour (on ? paletteText : paletteMutedText);
    g.drawText (rightText, juce::Rectangle<float> (w / 2, 0, w / 2, h), juce::Justification::centred, true);
}

PillButton::PillButton() : juce::Button ({})
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Font PillButton::labelFont() const
{
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (fontSize);
    return myriadSemibold (fontSize);
}

void PillButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The shape is inset 0.6 per side so the 1.2-wide outline, which is centred on the path, stays
    // inside the component; cx, cy is the shape's centre.
    const float w = juce::jmax ((float) getWidth() - 1.2f, 0.0f), h = juce::jmax ((float) getHeight() - 1.2f, 0.0f);
    const float cx = 0.6f + w / 2, cy = 0.6f + h / 2;
    juce::Path shape;
    shape.addRoundedRectangle (0.6f, 0.6f, w, h, 6.0f);

    // One layer fades a disabled button as a whole to 0.35 opacity; the layer must close at
    // endTransparencyLayer, so no return may come between the two calls.
    g.beginTransparencyLayer (isEnabled() ? 1.0f : 0.35f);
    if (active)
    {
        g.setColour (juce::Colour (0xffc16d2f));
        g.fillPath (shape);
        g.setColour (juce::Colour (0xfff8a51e));
        g.strokePath (shape, juce::PathStrokeType (1.2f));
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4d4d4d), 0.6f, 0.6f, juce::Colour (0xff333333), 0.6f, h + 0.6f, false));
        g.fillPath (shape);
        g.setColour (juce::Colour (0x40000000));
        g.strokePath (shape, juce::PathStrokeType (1.0f));
    }
    if (down)        { g.setColour (juce::Colour (0x40000000)); g.fillPath (shape); }
    else if (highlighted) { g.setColour (juce::Colour (0x14ffffff)); g.fillPath (shape); }

    const auto fg = active ? juce::Colours::white : juce::Colour (0xffe6e6e6);
    g.setColour (fg);
    g.setFont (labelFont());

    // The arc spans ±0.56π about a point 0.8 below the centre, with a radius of 27% of the shorter
    // side (w 40, h 24 gives 6.48). With angles running clockwise from 12 o'clock, the arc ends at
    // (sin, -cos) and heads along (cos, sin). The head's tip lies 0.8 r ahead along that line and
    // its base 0.1 r behind, reaching 0.52 r to either side.
    if (glyph == 1 || glyph == 2)
    {
        const float r = 0.27f * juce::jmin (w, h);
        const float acx = cx, acy = cy + 0.8f;
        juce::Path arc;
        arc.addCentredArc (acx, acy, r, r, 0.0f, -0.56f * pi, 0.56f * pi, true);
        const float endA = 0.56f * pi;
        const juce::Point<float> e (acx + r * std::sin (endA), acy - r * std::cos (endA));
        const juce::Point<float> d (std::cos (endA), std::sin (endA));   // clockwise tangent
        const juce::Point<float> n (-d.y, d.x);
        const auto tip = e + d * (0.8f * r);
        const auto base = e - d * (0.1f * r);
        juce::Path head;
        head.addTriangle (tip, base + n * (0.52f * r), base - n * (0.52f * r));
        // Mirroring across the vertical line through cx turns the clockwise arrow
        // counter-clockwise.
        if (glyph == 1)
        {
            const auto mirror = juce::AffineTransform::scale (-1.0f, 1.0f, cx, 0.0f);
            arc.applyTransform (mirror);
            head.applyTransform (mirror);
        }
        g.strokePath (arc, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.fillPath (head);
    }
    else if (glyph == 3)
    {
        // The label's first character is centred in the left third and its second in the right
        // third, with an arrow pointing right between them. For w 60, len is 11: the shaft runs
        // from cx - 5.5 to cx + 3.5, and the head runs from cx + 1.5 to its tip at cx + 6.5.
        const float third = juce::jmax (w / 3, 0.0f);
        g.drawText (label.substring (0, 1), juce::Rectangle<float> (0.6f, 0.6f, third, h), juce::Justification::centred, true);
        g.drawText (label.substring (1, 2), juce::Rectangle<float> (0.6f + w - w / 3, 0.6f, w / 3, h), juce::Justification::centred, true);
        const float len = 0.55f * w / 3;
        g.fillRect (juce::Rectangle<float> (cx - len / 2, cy - 0.7f, len - 2.0f, 1.4f));
        juce::Path head;
        head.addTriangle (cx + len / 2 - 4, cy - 3.2f, cx + len / 2 - 4, cy + 3.2f, cx + len / 2 + 1, cy);
        g.fillPath (head);
    }
    else
    {
        g.drawText (label, juce::Rectangle<float> (0.6f, 0.6f, w, h), juce::Justification::centred, true);
    }
    g.endTransparencyLayer();
}

ImgRadio::ImgRadio() { setMouseCursor (juce::MouseCursor::PointingHandCursor); }

// A click needs a handler, an enabled component, an event addressed to this component and a
// release inside it; the loop then drops the click if any ancestor is disabled.
void ImgRadio::mouseUp (const juce::MouseEvent& e)
{
    if (onClick && isEnabled() && e.eventComponent == this && reallyContains (e.getPosition(), true))
    {
        for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
            if (! p->isEnabled())
                return;
        onClick();
    }
}

void ImgRadio::paint (juce::Graphics& g)
{
    // The image follows selected and is stretched over the full bounds, and usable decides whether
    // it is drawn at all; the label is drawn on top with ellipsis turned off.
    const auto* img = selected ? selectedImage : unselectedImage;
    if (usable (img))
        g.drawImage (*img, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    if (label.isNotEmpty())
    {
        g.setFont (font);
        g.setColour (selected ? selectedTextColour : unselectedTextColour);
        g.drawText (label, getLocalBounds().toFloat(), juce::Justification::centred, false);
    }
}

TriangleButton::TriangleButton() { setMouseCursor (juce::MouseCursor::PointingHandCursor); }

void TriangleButton::mouseUp (const juce::MouseEvent& e)
{
    if (onClick && reallyContains (e.getPosition(), true))
        onClick();
}

void TriangleButton::paint (juce::Graphics& g)
{
    const float W = juce::jmax ((float) getWidth() - 2, 0.0f), H = juce::jmax ((float) getHeight() - 2, 0.0f);
    juce::Path p;
    if (pointsUp)
        p.addTriangle (1, H + 1, W + 1, H + 1, W / 2 + 1, 1);
    else
        p.addTriangle (1, 1, W + 1, 1, W / 2 + 1, H + 1);
    g.setColour (juce::Colour (0xd9ffffff));
    g.fillPath (p);
}

void TileButton::mouseEnter (const juce::MouseEvent&) { hover = true; repaint(); }
void TileButton::mouseExit (const juce::MouseEvent&)  { hover = false; repaint(); }

void TileButton::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Inside means 0 <= x < width and 0 <= y < height, so a drag released off the tile does
    // nothing.
    if (onClick && p.x >= 0 && p.y >= 0 && p.x < getWidth() && p.y < getHeight())
        onClick();
}

void TileButton::paint (juce::Graphics& g)
{
    const float W = juce::jmax ((float) getWidth() - 6, 0.0f), H = juce::jmax ((float) getHeight() - 4, 0.0f);
    juce::Path shape;
    shape.addRoundedRectangle (3.0f, 2.0f, W, H, 4.0f);
    g.setColour (juce::Colour (hover ? 0xff15171c : 0xff0e0e10));
    g.fillPath (shape);
    g.setColour (juce::Colours::black);
    g.strokePath (shape, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0, 1));
    g.setColour (juce::Colour (hover ? 0x8c6bffb0 : 0x4c6bffb0));
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    float textH = H;
    // Content is clipped to the tile's shape and sits low: with C = H - 8 and k = min(C, 0.46 H),
    // it gets the rectangle at x 9, y 6 + C - k, k high, and the text keeps the top part. For H
    // 100, the content sits at y 52 and is 46 high, leaving the text 54 high; ScopedSaveState
    // restores the clip before the text is drawn.
    if (paintContent)
    {
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (shape);
        const float C = juce::jmax (H - 8, 0.0f), k = juce::jmin (C, 0.46f * H);
        paintContent (g, { 9.0f, 6.0f + C - k, juce::jmax (W - 12, 0.0f), k });
        textH = juce::jmax (H - 0.46f * H, 0.0f);
    }
    g.setFont (myriad (12.5f, juce::Font::bold));
    g.setColour (juce::Colour (0x476bffb0));
    g.drawText (text, juce::Rectangle<float> (3.6f, 2.6f, W, textH), juce::Justification::centred, true);
    g.setColour (juce::Colour (0xffcfffe6));
    g.drawText (text, juce::Rectangle<float> (3.0f, 2.0f, W, textH), juce::Justification::centred, true);
}

void LogoTap::mouseDown (const juce::MouseEvent&) { tapAt (juce::Time::getMillisecondCounterHiRes()); }

// Each gap is measured from the previous tap: a gap over 600 ms restarts the run at 1, and
// otherwise the post-increment tests the count before this tap. Taps at 1000, 1200 and 1400 ms
// give 1, then 2, then 2 >= 2, which fires and resets the count to 0, so the next fire takes three
// more quick taps.
void LogoTap::tapAt (double now)
{
    if (now - lastTapMs > 600.0)
        tapCount = 1;
    else if (tapCount++ >= 2)
    {
        tapCount = 0;
        if (onTripleTap)
            onTripleTap();
    }
    lastTapMs = now;
}

// The image is fitted and centred but never enlarged, since s is at most 1: a 100 x 40 image in a
// 50 x 50 button gets s = 0.5 and is drawn 50 x 20 at y 15.
void ImageHoverButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (usable (image))
    {
        const float w = (float) getWidth(), h = (float) getHeight();
        const float s = juce::jmin (1.0f, w / (float) image->getWidth(), h / (float) image->getHeight());
        const float iw = (float) image->getWidth() * s, ih = (float) image->getHeight() * s;
        g.drawImage (*image, { (w - iw) / 2, (h - ih) / 2, iw, ih });
    }
    if (down || highlighted)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (down ? 0x38 : 0x1f)));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }
}

void RoundHoverButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // At rest nothing is drawn; otherwise the button paints a centred circle as wide as its
    // shorter side.
    if (! highlighted && ! down)
        return;
    const float d = (float) juce::jmin (getWidth(), getHeight());
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (down ? 0x38 : 0x1f)));
    g.fillEllipse (getLocalBounds().toFloat().withSizeKeepingCentre (d, d));
}
} // namespace orvelle::ui
