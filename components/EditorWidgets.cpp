/*
 * Draws the editor's custom controls and handles their clicks. It holds look-and-feel overrides
 * that choose typefaces and paint combo boxes, toggle pills, image knobs and LEDs. It also holds
 * self-painted buttons and tiles, meters and read-outs that paint whatever values their owner has
 * put in their fields, and a content view that stacks background images and art. The meters paint
 * only from those fields, so the owner sets a value and then calls repaint. Two controls,
 * EditableKnob and ValueText, lay a TextEditor over themselves for typed entry. On close they
 * detach it, clear its callbacks and delete it later on the message thread, because a close can
 * start inside one of the editor's own callbacks.
 */
#include "EditorWidgets.h"
#include "EditorPalette.h"
#include "meters/SuiteLanguage.h"
#include "platform/UntrustedText.h"

#include <cmath>
#include <limits>

namespace orvelle::ui
{
namespace
{
    // Used only by PillButton's curved-arrow glyph, whose angles follow the framework's convention
    // where 0 points up and angles grow clockwise.
    constexpr float pi = juce::MathConstants<float>::pi;

    // Treats a null pointer and an invalid image the same way, so every image-based paint below
    // simply draws nothing until its image has been set and loaded.
    bool usable (const juce::Image* image) noexcept { return image != nullptr && image->isValid(); }

    // Fonts built here by family name are matched by FontLnF::faceFor, which can swap in a loaded
    // typeface instead of a system lookup.
    juce::Font myriad (float height, int styleFlags = juce::Font::plain)
    {
        return juce::Font ("Myriad Pro", height, styleFlags);
    }

    // The "Semibold" style string matters: faceFor checks for "semi" before "bold", so this font
    // goes to the semibold face and not the bold one.
    juce::Font myriadSemibold (float height)
    {
        juce::Font f ("Myriad Pro", height, juce::Font::plain);
        f.setTypefaceStyle ("Semibold");
        return f;
    }

    // Rounds like the framework's roundToInt on a float: halves go to the even neighbour.
    int nearestEven (float v) noexcept { return (int) std::nearbyint (v); }

    float clamp01 (float v) noexcept { return juce::jlimit (0.0f, 1.0f, v); }

    // The small meters' inner rectangle: one pixel in from every side.
    juce::Rectangle<float> meterInner (const juce::Component& c) noexcept
    {
        // The jmax calls keep the width and height at zero or more when the component is under 2
        // px in either direction.
        return { 1.0f, 1.0f, juce::jmax (0.0f, (float) c.getWidth() - 2), juce::jmax (0.0f, (float) c.getHeight() - 2) };
    }
}

//==============================================================================
int FontLnF::faceFor (const juce::String& name, const juce::String& style)
{
    // A monospaced request maps to face 3, which getTypefaceForFont serves from crtTypeface.
    if (name == juce::Font::getDefaultMonospacedFontName())
        return 3;
    // The named family and the default sans family share faces 0 to 2, chosen by style. "semi" is
    // tested first, so "Semibold" gives 1. "Bold" gives 2. Any other style, including plain, gives
    // 0.
    if (name == "Myriad Pro" || name == juce::Font::getDefaultSansSerifFontName())
    {
        if (style.containsIgnoreCase ("semi"))
            return 1;
        if (style.containsIgnoreCase ("bold"))
            return 2;
        return 0;
    }
    // Any other family gives -1, which getTypefaceForFont sends to the system lookup.
    return -1;
}

// A missing semibold or bold face falls back to the regular face before the system lookup.
// Monospaced and regular requests fall back straight to the system lookup. So a look-and-feel with
// only regularTypeface set still renders every face-0 to face-2 request with it.
juce::Typeface::Ptr FontLnF::getTypefaceForFont (const juce::Font& font)
{
    switch (faceFor (font.getTypefaceName(), font.getTypefaceStyle()))
    {
        case 3: if (crtTypeface != nullptr) return crtTypeface; break;
        case 1: if (semiboldTypeface != nullptr) return semiboldTypeface;
                if (regularTypeface != nullptr) return regularTypeface;
                break;
        case 2: if (boldTypeface != nullptr) return boldTypeface;
                if (regularTypeface != nullptr) return regularTypeface;
                break;
        case 0: if (regularTypeface != nullptr) return regularTypeface; break;
        default: break;
    }
    // The framework's own typeface: a plain system lookup.
    return juce::Font::getDefaultTypefaceForFont (font);
}

// Sends typeface requests to whatever look-and-feel is the global default, so components given
// this class resolve fonts the same way as the rest of the window.
juce::Typeface::Ptr FontForwardLnF::getTypefaceForFont (const juce::Font& font)
{
    auto& def = juce::LookAndFeel::getDefaultLookAndFeel();
    // Without this check, an instance installed as the default would call itself without end. In
    // that case the base class answers instead.
    if (&def == this)
        return juce::LookAndFeel_V4::getTypefaceForFont (font);
    return def.getTypefaceForFont (font);
}

//==============================================================================
void ComboLnF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    // The half-pixel origin and the 1 px shrink put the 1 px strokes on pixel centres inside the
    // bounds. jmax keeps a zero-size box from making a negative rectangle.
    juce::Path body;
    body.addRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0), 4.0f);
    g.setColour (juce::Colour (0xff0e0e10));
    g.fillPath (body);
    g.setColour (juce::Colours::black);
    // The black outline is drawn 1 px lower first, then the faint light outline on top, so only a
    // dark rim shows under the bottom edge as a drop shadow.
    g.strokePath (body, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (juce::Colour (0x18ffffff));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    juce::Path arrow;
    const float w = (float) width, h = (float) height;
    // The down arrow is 7 px wide and 4 px tall and spans from 13 px to 6 px in from the right
    // edge. That falls inside the strip positionComboBoxText leaves free: the label runs from x =
    // 8 to width - 14.
    arrow.addTriangle (w - 13.0f, h / 2 - 2.0f, w - 6.0f, h / 2 - 2.0f, w - 9.5f, h / 2 + 2.0f);
    g.setColour (juce::Colour (0xd9ffffff));
    g.fillPath (arrow);
}

juce::Font ComboLnF::getComboBoxFont (juce::ComboBox&)
{
    // Both branches give 11.5 px text. The loaded typeface wins when set, otherwise the family
    // font goes through FontLnF's mapping.
    if (comboTypeface != nullptr)
        return juce::Font (comboTypeface).withHeight (11.5f);
    return myriad (11.5f);
}

void ComboLnF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The 8 px left inset plus 14 px kept on the right gives the 22 px subtracted from the width,
    // which keeps the label clear of the arrow.
    label.setBounds (8, 0, box.getWidth() - 22, box.getHeight());
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
juce::Font PillSegLnF::labelFont() const
{
    // A loaded label typeface wins over the family lookup; either way the height is 12.5 px.
    if (labelTypeface != nullptr)
        return juce::Font (labelTypeface).withHeight (12.5f);
    return myriadSemibold (12.5f);
}

void PillSegLnF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    // Shrinking by 1.2 px and starting at 0.6 px centres the 1.2 px "on" stroke so it is not
    // clipped at the edges. jmax guards against tiny buttons.
    const float w = juce::jmax ((float) b.getWidth() - 1.2f, 0.0f), h = juce::jmax ((float) b.getHeight() - 1.2f, 0.0f);
    juce::Path shape;
    shape.addRoundedRectangle (0.6f, 0.6f, w, h, 6.0f);

    const bool on = b.getToggleState();
    juce::Colour textColour (0xffe6e6e6);
    if (! on)
    {
        // The off state uses a top-to-bottom grey gradient with a faint dark outline, the same
        // look as PillButton's inactive state.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4d4d4d), 0.6f, 0.6f, juce::Colour (0xff333333), 0.6f, h + 0.6f, false));
        g.fillPath (shape);
        g.setColour (juce::Colour (0x40000000));
        g.strokePath (shape, juce::PathStrokeType (1.0f));
    }
    else
    {
        juce::Colour fillColour (0xffc16d2f);
        // The optional brightness factor scales the orange fill's HSB brightness, capped at 1. The
        // base colour's brightness is 193/255, about 0.76, so a factor of 1.5 gives 1.13, which is
        // clamped to full brightness.
        if (brightness != nullptr)
            fillColour = fillColour.withBrightness (juce::jmin (1.0f, fillColour.getBrightness() * *brightness));
        g.setColour (fillColour);
        g.fillPath (shape);
        g.setColour (juce::Colour (0xfff8a51e));
        g.strokePath (shape, juce::PathStrokeType (1.2f));
        textColour = juce::Colours::white;
    }

    g.setColour (textColour);
    const auto big = labelFont();
    // Without a brightness pointer the label uses the full 12.5 px font across the whole pill.
    // With one, the smaller font and shifted box below are used instead.
    if (brightness == nullptr)
    {
        g.setFont (big);
        g.drawText (b.getButtonText(), juce::Rectangle<float> (0.6f, 0.6f, w, h), juce::Justification::centred, true);
        return;
    }

    const auto small = smallTypeface != nullptr ? juce::Font (smallTypeface).withHeight (11.0f) : myriad (11.0f);
    const float inset = juce::jmin (w, 8.0f);
    // Shifts the smaller font so its baseline lands where the 12.5 px label's baseline would be.
    // When text is centred in a box of height h, the baseline is top + (h - fontHeight) / 2 +
    // ascent. Setting the two baselines equal gives this offset.
    const float y = 0.6f + (big.getAscent() - small.getAscent()) - (big.getHeight() - small.getHeight()) / 2;
    g.setFont (small);
    g.drawText (b.getButtonText(), juce::Rectangle<float> (0.6f + inset, y, w - inset, h), juce::Justification::centred, true);
}

//==============================================================================
void ImageKnobLnF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                     float startAngle, float endAngle, juce::Slider&)
{
    // Paints nothing until a usable knob image is set.
    if (! usable (knobImage))
        return;
    const auto& img = *knobImage;
    const float cx = (float) x + (float) width / 2, cy = (float) y + (float) height / 2;
    // Only the width sets the scale, so the image keeps its aspect ratio and may overflow or
    // underfill the height.
    const float s = (float) width / (float) img.getWidth();
    // pos runs 0 to 1 across the rotary range. For example, pos 0.5 lands exactly halfway between
    // startAngle and endAngle.
    const float angle = startAngle + pos * (endAngle - startAngle);
    // The steps run in order: scale the image, centre it on the slider bounds, then rotate it
    // about that centre. Rotating before centring would swing the image around the wrong point.
    const auto t = juce::AffineTransform::scale (s)
                       .translated (cx - (float) img.getWidth() * s / 2, cy - (float) img.getHeight() * s / 2)
                       .rotated (angle, cx, cy);
    // Skips the costly high-quality resampled draw when nothing inside the clip would change.
    if (! g.isClipEmpty())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (img, t);
    }
}

void TriImageLnF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool down)
{
    // While the button is held, the pressed image is shown whatever the toggle state is.
    const juce::Image* img = down ? pressedImage : (b.getToggleState() ? onImage : offImage);
    if (! usable (img))
        return;
    // Stretches the chosen image to fill the button independently in x and y, so its aspect ratio
    // is not kept.
    g.drawImageTransformed (*img, juce::AffineTransform::scale ((float) b.getWidth() / (float) img->getWidth(),
                                                                (float) b.getHeight() / (float) img->getHeight()));
}

void LedLnF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    // The LED appears only when the button is on, not hidden, and has a usable image. In the off
    // state nothing is painted, so whatever lies behind shows through.
    if (hidden || ! usable (ledImage) || ! b.getToggleState())
        return;
    // Scales the image to a ledSize-by-ledSize square and centres it in the button, whatever the
    // button's size.
    g.drawImageTransformed (*ledImage, juce::AffineTransform::scale (ledSize / (float) ledImage->getWidth(), ledSize / (float) ledImage->getHeight())
                                           .translated ((float) b.getWidth() / 2 - ledSize / 2, (float) b.getHeight() / 2 - ledSize / 2));
}

//==============================================================================
void LabeledSwitch::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (paletteDeep);
    // A corner radius of h/2 makes the ends fully round, giving a capsule shape.
    g.fillRoundedRectangle (0, 0, w, h, h / 2);
    g.setColour (paletteFaintWhite);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1, 0.0f), juce::jmax (h - 1, 0.0f), h / 2, 1.0f);
    const bool on = getToggleState();
    g.setColour (paletteAccent.withAlpha ((juce::uint8) 0xe6));
    // The thumb covers the left half when off and the right half when on, inset 2 px on every
    // side.
    g.fillRoundedRectangle (on ? w / 2 + 2 : 2.0f, 2.0f, juce::jmax (w / 2 - 4, 0.0f), juce::jmax (h - 4, 0.0f), (h - 4) / 2);
    g.setFont (juce::Font (10.5f, juce::Font::bold));
    // The text under the thumb is drawn bright and the other side muted: off highlights leftText,
    // on highlights rightText.
    g.setColour (on ? paletteMutedText : paletteText);
    g.drawText (leftText, juce::Rectangle<float> (0, 0, w / 2, h), juce::Justification::centred, true);
    g.setColour (on ? paletteText : paletteMutedText);
    g.drawText (rightText, juce::Rectangle<float> (w / 2, 0, w / 2, h), juce::Justification::centred, true);
}

// The base Button gets an empty name; the shown text comes from the label field instead.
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
    const float w = juce::jmax ((float) getWidth() - 1.2f, 0.0f), h = juce::jmax ((float) getHeight() - 1.2f, 0.0f);
    const float cx = 0.6f + w / 2, cy = 0.6f + h / 2;
    juce::Path shape;
    shape.addRoundedRectangle (0.6f, 0.6f, w, h, 6.0f);

    // Everything up to endTransparencyLayer is composited at 35 % opacity when the button is
    // disabled. The layer must be closed at the end, so no early return may sit between these two
    // calls.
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
    // A held button darkens the pill and a hovered one lightens it. Pressed takes priority when
    // both are true.
    if (down)        { g.setColour (juce::Colour (0x40000000)); g.fillPath (shape); }
    else if (highlighted) { g.setColour (juce::Colour (0x14ffffff)); g.fillPath (shape); }

    const auto fg = active ? juce::Colours::white : juce::Colour (0xffe6e6e6);
    g.setColour (fg);
    g.setFont (labelFont());

    // Glyph 2 draws a clockwise curved arrow; glyph 1 draws the same arrow mirrored into an
    // anticlockwise one.
    if (glyph == 1 || glyph == 2)
    {
        // The arc radius is 27 % of the pill's smaller side, so the icon scales with the button.
        const float r = 0.27f * juce::jmin (w, h);
        const float acx = cx, acy = cy + 0.8f;
        juce::Path arc;
        // The arc runs from -0.56π to 0.56π, about 101 degrees either side of straight up, and is
        // centred 0.8 px below the pill's centre.
        arc.addCentredArc (acx, acy, r, r, 0.0f, -0.56f * pi, 0.56f * pi, true);
        const float endA = 0.56f * pi;
        // Uses the same angle convention as addCentredArc (x from sin, y from minus cos), so this
        // point is exactly where the arc ends.
        const juce::Point<float> e (acx + r * std::sin (endA), acy - r * std::cos (endA));
        const juce::Point<float> d (std::cos (endA), std::sin (endA));   // clockwise tangent
        // n is d turned 90 degrees and is used to spread the arrowhead's base.
        const juce::Point<float> n (-d.y, d.x);
        // The head's tip reaches 0.8 r past the arc's end along the tangent. Its base sits 0.1 r
        // behind the end and is 1.04 r wide, so the stroked arc runs into the head without a gap.
        const auto tip = e + d * (0.8f * r);
        const auto base = e - d * (0.1f * r);
        juce::Path head;
        head.addTriangle (tip, base + n * (0.52f * r), base - n * (0.52f * r));
        if (glyph == 1)
        {
            // Flipping x about the vertical line through cx turns the clockwise arrow into an
            // anticlockwise one that stays centred in the pill.
            const auto mirror = juce::AffineTransform::scale (-1.0f, 1.0f, cx, 0.0f);
            arc.applyTransform (mirror);
            head.applyTransform (mirror);
        }
        g.strokePath (arc, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.fillPath (head);
    }
    else if (glyph == 3)
    {
        // Glyph 3 shows the label's first and second characters in the left and right thirds, with
        // a right-pointing arrow between them.
        const float third = juce::jmax (w / 3, 0.0f);
        g.drawText (label.substring (0, 1), juce::Rectangle<float> (0.6f, 0.6f, third, h), juce::Justification::centred, true);
        g.drawText (label.substring (1, 2), juce::Rectangle<float> (0.6f + w - w / 3, 0.6f, w / 3, h), juce::Justification::centred, true);
        // For example, with w = 90 the arrow is 16.5 px long. The shaft stops 2 px short so the
        // head covers its end, and the tip reaches 1 px past len / 2.
        const float len = 0.55f * w / 3;
        g.fillRect (juce::Rectangle<float> (cx - len / 2, cy - 0.7f, len - 2.0f, 1.4f));
        juce::Path head;
        head.addTriangle (cx + len / 2 - 4, cy - 3.2f, cx + len / 2 - 4, cy + 3.2f, cx + len / 2 + 1, cy);
        g.fillPath (head);
    }
    else
    {
        // Any other glyph value draws the whole label centred and shortened with an ellipsis if it
        // is too long.
        g.drawText (label, juce::Rectangle<float> (0.6f, 0.6f, w, h), juce::Justification::centred, true);
    }
    g.endTransparencyLayer();
}

ImgRadio::ImgRadio() { setMouseCursor (juce::MouseCursor::PointingHandCursor); }

void ImgRadio::mouseUp (const juce::MouseEvent& e)
{
    // A click fires only when the release is over this component and this component is enabled,
    // and, after the loop below, every ancestor is enabled as well. This stops clicks through a
    // disabled panel from firing.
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
    // Selection picks one of the two images, which is stretched to the full bounds.
    const auto* img = selected ? selectedImage : unselectedImage;
    if (usable (img))
        g.drawImage (*img, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    if (label.isNotEmpty())
    {
        g.setFont (font);
        g.setColour (selected ? selectedTextColour : unselectedTextColour);
        // The label is drawn over the image and is not shortened with an ellipsis.
        g.drawText (label, getLocalBounds().toFloat(), juce::Justification::centred, false);
    }
}

TriangleButton::TriangleButton() { setMouseCursor (juce::MouseCursor::PointingHandCursor); }

void TriangleButton::mouseUp (const juce::MouseEvent& e)
{
    // The click fires only when the release point is not covered by another component, so a button
    // lying under something else does not fire.
    if (onClick && reallyContains (e.getPosition(), true))
        onClick();
}

void TriangleButton::paint (juce::Graphics& g)
{
    // The triangle fills the bounds minus a 1 px margin on each side, with its apex centred.
    // pointsUp decides whether the apex is at the top or the bottom.
    const float W = juce::jmax ((float) getWidth() - 2, 0.0f), H = juce::jmax ((float) getHeight() - 2, 0.0f);
    juce::Path p;
    if (pointsUp)
        p.addTriangle (1, H + 1, W + 1, H + 1, W / 2 + 1, 1);
    else
        p.addTriangle (1, 1, W + 1, 1, W / 2 + 1, H + 1);
    g.setColour (juce::Colour (0xd9ffffff));
    g.fillPath (p);
}

// hover only chooses colours in paint, so each change repaints right away.
void TileButton::mouseEnter (const juce::MouseEvent&) { hover = true; repaint(); }
void TileButton::mouseExit (const juce::MouseEvent&)  { hover = false; repaint(); }

void TileButton::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Releasing outside the tile cancels the click. The bounds test is done by hand and does not
    // care what lies on top.
    if (onClick && p.x >= 0 && p.y >= 0 && p.x < getWidth() && p.y < getHeight())
        onClick();
}

void TileButton::paint (juce::Graphics& g)
{
    // The tile is inset 3 px on the sides and 2 px at top and bottom, the same shape CellTile
    // paints.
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
    if (paintContent)
    {
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (shape);
        // With content, the callback gets a band along the bottom that is clipped to the rounded
        // tile. For example, with H = 60: C = 52 and k = 27.6, so the band spans y = 30.4 to 58,
        // and the text is centred in the top 32.4 px.
        const float C = juce::jmax (H - 8, 0.0f), k = juce::jmin (C, 0.46f * H);
        paintContent (g, { 9.0f, 6.0f + C - k, juce::jmax (W - 12, 0.0f), k });
        textH = juce::jmax (H - 0.46f * H, 0.0f);
    }
    // The text is drawn twice: a faint copy offset by 0.6 px, then the bright copy, which gives a
    // soft shadow.
    g.setFont (myriad (12.5f, juce::Font::bold));
    g.setColour (juce::Colour (0x476bffb0));
    g.drawText (text, juce::Rectangle<float> (3.6f, 2.6f, W, textH), juce::Justification::centred, true);
    g.setColour (juce::Colour (0xffcfffe6));
    g.drawText (text, juce::Rectangle<float> (3.0f, 2.0f, W, textH), juce::Justification::centred, true);
}

// Uses the high-resolution millisecond counter so tapAt can measure the gaps between taps.
void LogoTap::mouseDown (const juce::MouseEvent&) { tapAt (juce::Time::getMillisecondCounterHiRes()); }

// Each tap within 600 ms of the one before moves the count along; a longer gap restarts it at 1.
// From 1, two quick taps reach the trigger, which then resets the count to 0. After a trigger,
// three more quick taps are needed to fire again, because the count restarts from 0 and not 1.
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

void ImageHoverButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (usable (image))
    {
        const float w = (float) getWidth(), h = (float) getHeight();
        // Scales the image down to fit but never up, and keeps its aspect ratio. For example, a 40
        // x 40 image in a 30 x 20 button gives s = 0.5, so a 20 x 20 image is drawn at x = 5.
        const float s = juce::jmin (1.0f, w / (float) image->getWidth(), h / (float) image->getHeight());
        const float iw = (float) image->getWidth() * s, ih = (float) image->getHeight() * s;
        g.drawImage (*image, { (w - iw) / 2, (h - ih) / 2, iw, ih });
    }
    if (down || highlighted)
    {
        // Pressing shows a stronger white wash than hovering; both cover the whole button with
        // rounded corners.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (down ? 0x38 : 0x1f)));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }
}

void RoundHoverButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Draws nothing at rest. On hover or press it shows a centred circle whose diameter is the
    // smaller side.
    if (! highlighted && ! down)
        return;
    const float d = (float) juce::jmin (getWidth(), getHeight());
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (down ? 0x38 : 0x1f)));
    g.fillEllipse (getLocalBounds().toFloat().withSizeKeepingCentre (d, d));
}

//==============================================================================
EditableKnob::~EditableKnob() { inlineEditor.reset(); }

// A double-click anywhere on the knob opens typed entry.
void EditableKnob::mouseDoubleClick (const juce::MouseEvent&) { openEditor(); }

void EditableKnob::openEditor()
{
    if (inlineEditor != nullptr)
    {
        // Replaced while one of its own callbacks may be running: delete later.
        auto* old = inlineEditor.release();
        // Clearing the callbacks first matters here. When the new editor grabs focus, the old one
        // loses focus, and its onFocusLost would call closeEditor and close the new editor
        // instead.
        old->onReturnKey = old->onFocusLost = old->onEscapeKey = nullptr;
        old->setVisible (false);
        juce::MessageManager::callAsync ([old] { delete old; });
    }
    inlineEditor = std::make_unique<juce::TextEditor>();
    auto& ed = *inlineEditor;
    addAndMakeVisible (ed);
    ed.setBounds (getLocalBounds());
    ed.setJustification (juce::Justification::centred);
    ed.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xee14141c));
    ed.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    ed.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xfff8a51e));
    ed.setFont (juce::Font (11.0f, juce::Font::bold));
    // Allows at most 8 characters, limited to digits, the decimal point and signs.
    ed.setInputRestrictions (8, "0123456789.+-");
    // Starts with the current value at the slider's display precision. The false argument keeps
    // this setText from counting as a user edit.
    ed.setText (juce::String (getValue(), getNumDecimalPlacesToDisplay()), false);
    // The starting text is selected, so typing replaces it.
    ed.selectAll();
    // Return and losing focus both commit the entry; only Escape throws it away.
    ed.onReturnKey = [this] { closeEditor (true); };
    ed.onFocusLost = [this] { closeEditor (true); };
    ed.onEscapeKey = [this] { closeEditor (false); };
    ed.grabKeyboardFocus();
}

void EditableKnob::closeEditor (bool apply)
{
    if (inlineEditor == nullptr)
        return;
    // Releasing the editor first means a re-entrant call from its callbacks finds no editor and
    // returns. The text is read before the editor is detached and its deletion is posted.
    auto* ed = inlineEditor.release();
    const auto text = ed->getText();
    ed->onReturnKey = ed->onFocusLost = ed->onEscapeKey = nullptr;
    removeChildComponent (ed);
    // The delete is posted to a later message because this may be running inside the editor's own
    // key or focus callback.
    juce::MessageManager::callAsync ([ed] { delete ed; });
    if (apply)
        setValue (getValueFromText (text), juce::sendNotificationSync);
}

//==============================================================================
ValueText::ValueText() : font (myriadSemibold (11.5f))
{
    // The I-beam cursor shows that clicking starts text entry.
    setMouseCursor (juce::MouseCursor::IBeamCursor);
}

ValueText::~ValueText()
{
    // The mouse listener added to the top-level window in openEditor is removed only if that
    // window still exists.
    if (auto* top = topLevelRef.get())
        top->removeMouseListener (this);
    if (inlineEditor != nullptr)
    {
        // The callbacks are cleared before the direct delete so that the focus loss during
        // deletion cannot call applyEditor on an object being destroyed.
        inlineEditor->onReturnKey = inlineEditor->onFocusLost = inlineEditor->onEscapeKey = nullptr;
        delete inlineEditor;
    }
}

// Scales the value, shifts it by the number of decimals, then rounds to an integer. For example,
// value 0.125 with scale 100 gives 12.5. That rounds to 12 with 0 decimals; with 1 decimal it
// gives 125 exactly.
int ValueText::keyFor (double value, float scale, int decimals)
{
    const float f = decimals > 0 ? std::pow (10.0f, (float) decimals) : 1.0f;
    return nearestEven (f * (float) value * scale);
}

// Builds the text from the same integer key that openEditor uses, so what is shown and what
// appears in the editor agree. For example, 0.333 with scale 100, 0 decimals, showPlus and "%"
// gives n = 33 and "+33%".
juce::String ValueText::formatValue (double value, float scale, bool showPlus, int decimals, const juce::String& suffix)
{
    const int n = keyFor (value, scale, decimals);
    juce::String s;
    double shown = (double) n;
    if (decimals <= 0)
        s = juce::String (n);
    else
    {
        shown = (double) n / std::pow (10.0, decimals);
        s = juce::String (shown, decimals);
    }
    // The plus sign depends on the rounded value, so anything that rounds to 0 is shown unsigned.
    if (showPlus && shown > 0)
        s = "+" + s;
    return s + suffix;
}

std::optional<double> ValueText::parseEntry (const juce::String& typed, float scale)
{
    // Commas count as decimal points. An empty or blank entry returns no value, which leaves the
    // slider as it was.
    const auto text = typed.replaceCharacter (',', '.').trim();
    if (text.isEmpty())
        return std::nullopt;
    // A leading sign, then the number up to the first character that is not
    // part of it. Text that does not start with a number, or a number no float
    // can hold, changes nothing (rather than setting the control to 0).
    const auto number = parseLeadingFiniteNumber (text);
    // The number is converted to float next, so anything beyond float range is refused rather than
    // becoming infinity.
    if (! number || std::abs (*number) > (double) std::numeric_limits<float>::max())
        return std::nullopt;
    const float v = (float) *number;
    // Undoes the display scale. For example, typing "50" with scale 100 gives 0.5. A scale of 0 is
    // treated as 1 so the division cannot fail.
    return (double) (v / (scale == 0.0f ? 1.0f : scale));
}

void ValueText::paint (juce::Graphics& g)
{
    // While the editor is open the read-out paints nothing, so its text does not show behind the
    // editor.
    if (slider == nullptr || inlineEditor != nullptr)
        return;
    g.setFont (font);
    g.setColour (colour);
    // "100%" and "+33%" are a little wider than the box at this size: squeeze
    // the figure slightly rather than cut it to an ellipsis.
    g.drawFittedText (formatValue (slider->getValue(), scale, showPlus, decimals, suffix), getLocalBounds(),
                      juce::Justification::centred, 1, 0.7f);
}

// This also receives clicks from anywhere in the top-level window while editing, through the
// listener openEditor adds. A click on this component opens the editor, clicks on itself or inside
// the editor are ignored, and any other click commits the entry.
void ValueText::mouseDown (const juce::MouseEvent& e)
{
    if (inlineEditor == nullptr)
    {
        if (e.eventComponent == this)
            openEditor();
        return;
    }
    if (e.eventComponent == this)
        return;
    if (e.eventComponent == inlineEditor || inlineEditor->isParentOf (e.eventComponent))
        return;
    applyEditor (true);
}

void ValueText::openEditor()
{
    if (slider == nullptr || inlineEditor != nullptr)
        return;
    auto* ed = new juce::TextEditor();
    inlineEditor = ed;
    // The editor overhangs the read-out by 4 px on each side and 1 px top and bottom, giving the
    // typed text room beyond the squeezed display.
    ed->setBounds (-4, -1, getWidth() + 8, getHeight() + 2);
    ed->setFont (font);
    ed->setJustification (juce::Justification::centred);
    ed->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xee14161c));
    ed->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    ed->setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff2b6df0));
    ed->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff2b6df0));
    ed->setInputRestrictions (8, "0123456789.,-+");
    ed->setSelectAllWhenFocused (true);
    const int n = keyFor (slider->getValue(), scale, decimals);
    // Shows the same rounded figure as the display but without the plus sign or suffix. "+33%"
    // opens as "33".
    ed->setText (decimals <= 0 ? juce::String (n) : juce::String ((double) n / std::pow (10.0, decimals), decimals), false);
    ed->onReturnKey = [this] { applyEditor (true); };
    ed->onEscapeKey = [this] { applyEditor (false); };
    ed->onFocusLost = [this] { applyEditor (true); };
    addAndMakeVisible (ed);
    ed->grabKeyboardFocus();

    // Listening on the whole top-level window, children included, lets a click anywhere else
    // commit the entry. topLevelRef records the window so the listener can be removed later, even
    // if this component has moved.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
    {
        top->addMouseListener (this, true);
        topLevelRef = top;
    }
    // Hides the painted value under the new editor.
    repaint();
}

void ValueText::applyEditor (bool apply)
{
    if (inlineEditor == nullptr)
        return;
    // The window-wide listener goes first, so later clicks no longer reach mouseDown.
    if (auto* top = topLevelRef.get())
        top->removeMouseListener (this);
    topLevelRef = nullptr;

    auto* ed = inlineEditor;
    // Clearing the field before anything can re-enter makes a second call return at the null
    // check.
    inlineEditor = nullptr;
    const auto text = ed->getText().replaceCharacter (',', '.');
    // The posted deletion owns the editor; its callbacks must not reach this read-out again.
    ed->onReturnKey = ed->onFocusLost = ed->onEscapeKey = nullptr;
    ed->setVisible (false);
    removeChildComponent (ed);
    juce::MessageManager::callAsync ([ed] { delete ed; });

    // The slider changes only when committing and when parseEntry accepts the text. Unparsable
    // text leaves the value unchanged.
    if (apply && slider != nullptr)
        if (const auto v = parseEntry (text, scale))
            slider->setValue (*v, juce::sendNotificationSync);
    repaint();
}

//==============================================================================
ValueRing::ValueRing() { setInterceptsMouseClicks (false, false); }

void ValueRing::paint (juce::Graphics& g)
{
    const float r = diameter / 2;
    // Paints nothing until a positive diameter is set.
    if (r <= 0)
        return;
    const auto c = getLocalBounds().toFloat().getCentre();
    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    // The lit state uses its own track and gradient colours; the unlit state uses a faint white
    // track and the dim colours.
    const auto track = lit ? litTrack : juce::Colours::white.withAlpha ((juce::uint8) 0x22);
    const auto ca = lit ? litStart : dimStart, cb = lit ? litEnd : dimEnd;

    juce::Path p;
    p.addCentredArc (c.x, c.y, r, r, 0.0f, startAngle, endAngle, true);
    g.setColour (track);
    g.strokePath (p, stroke);

    const float a = startAngle + juce::jlimit (0.0f, 1.0f, value) * (endAngle - startAngle);
    // A bipolar ring fills from the middle of the arc toward the value; otherwise it fills from
    // the start.
    const float origin = bipolar ? (startAngle + endAngle) / 2 : startAngle;
    const float lo = juce::jmin (a, origin), hi = juce::jmax (a, origin);
    const float len = hi - lo;
    if (len <= 0.0001f)
        return;
    // Splits the fill into pieces about 0.045 rad long, so the colour can vary along the arc. For
    // example, a bipolar arc from -2.4 to 2.4 with value 0.75 fills 0 to 1.2 rad in 26 pieces.
    const int n = juce::jmax (1, (int) (len / 0.045f));
    for (int i = 0; i < n; ++i)
    {
        const float a0 = lo + len * (float) i / (float) n, a1 = lo + len * (float) (i + 1) / (float) n;
        const float mid = (a0 + a1) / 2;
        // Each piece's colour comes from its position along the whole arc, not along the filled
        // part, so a given angle keeps its colour whatever the value.
        const float t = juce::jlimit (0.0f, 1.0f, (mid - startAngle) / (endAngle - startAngle));
        juce::Path piece;
        piece.addCentredArc (c.x, c.y, r, r, 0.0f, a0, a1, true);
        g.setColour (ca.interpolatedWith (cb, t));
        g.strokePath (piece, stroke);
    }
}

void InputMeter::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    g.setColour (background);
    g.fillRoundedRectangle (0, 0, W, H, corner);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x55000000), 0, 0, juce::Colour (0x10ffffff), 0, H, false));
    g.fillRoundedRectangle (0, 0, W, H, corner);
    const float iw = juce::jmax (0.0f, W - 4), ih = juce::jmax (0.0f, H - 4);
    // Maps a dB value to x within the 2 px inset, clamping values outside the meter's range. For
    // example, with minDb -60, maxDb 6 and iw 132, 0 dB maps to x = 122.
    auto xOf = [&] (float db) { return juce::jlimit (0.0f, 1.0f, (db - minDb) / (maxDb - minDb)) * iw + 2; };
    g.setColour (juce::Colour (0x2bd24a).withAlpha ((juce::uint8) 0x14));
    // A faint green zone marks -10 to 0 dB, with a brighter 1 px tick at 0 dB.
    g.fillRect (juce::Rectangle<float> (xOf (-10), 2, xOf (0) - xOf (-10), ih));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x6b));
    g.fillRect (juce::Rectangle<float> (xOf (0) - 0.5f, 1.5f, 1, H - 3));

    // The two channel rows split the inner height, with a 1 px gap between them.
    const float rh = (ih - 1) / 2;
    for (int row = 0; row < 2; ++row)
    {
        const float ry = row == 0 ? 2.0f : rh + 3;
        if (iw + 2.5f >= 5.4f)
            for (float x = 2.0f; x + 3.4f <= iw + 2.5f; x += 4.7f)
            {
                // Each segment, 3.4 px wide every 4.7 px, is coloured by the dB value at its
                // centre: 3 dB and above red, 0 dB and above yellow, -10 dB and above green,
                // otherwise blue.
                const float lvl = minDb + juce::jlimit (0.0f, 1.0f, (x + 1.7f - 2) / iw) * (maxDb - minDb);
                const juce::uint32 col = lvl >= 3 ? 0xffff3b2f : lvl >= 0 ? 0xfff2da32 : lvl >= -10 ? 0xff2bd24a : 0xff2a9df4;
                // peak is a 0 to 1 position, not dB. A segment is lit when its centre is at or
                // left of that position; unlit segments keep a faint tint.
                const bool litSeg = x + 1.7f <= juce::jlimit (0.0f, 1.0f, peak[row]) * iw + 2;
                g.setColour (juce::Colour (col).withAlpha ((juce::uint8) (litSeg ? 247 : 33)));
                g.fillRect (juce::Rectangle<float> (x, ry, 3.4f, rh));
            }
        // The RMS marker is a thin white line, shown only above 1 % so silence leaves no stray
        // tick.
        if (rms[row] > 0.01f)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
            g.fillRect (juce::Rectangle<float> (juce::jlimit (0.0f, 1.0f, rms[row]) * iw + 2 - 0.6f, ry, 1.2f, rh));
        }
    }
    if (text.isNotEmpty())
    {
        g.setFont (font);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
        // The label gets a dark copy offset 0.7 px, then the white text, within a fixed 50 px
        // width.
        g.drawText (text, juce::Rectangle<float> (5.7f, 2.7f, 50, H), juce::Justification::centredLeft, false);
        g.setColour (juce::Colours::white);
        g.drawText (text, juce::Rectangle<float> (5, 2, 50, H), juce::Justification::centredLeft, false);
    }
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x30));
    g.drawRoundedRectangle (0, 0, W, H, corner, 1.0f);
}

void VuMeter::paint (juce::Graphics& g)
{
    const auto inner = meterInner (*this);
    const float iw = inner.getWidth(), ih = inner.getHeight();
    g.setColour (paletteDeep);
    g.fillRoundedRectangle (inner, 2.0f);
    const float levels[2] { levelLeft, levelRight };
    for (int i = 0; i < 2; ++i)
    {
        // Levels are in dB, with -60 at the bottom and 0 at the top. For example, -30 dB fills
        // half the height. Bars under half a pixel are skipped.
        const float h = clamp01 ((levels[i] + 60.0f) / 60.0f) * ih;
        if (h < 0.5f)
            continue;
        // Above -3 dB is red, above -12 dB is amber, anything lower is green.
        const auto colour = levels[i] > -3.0f ? paletteRed : levels[i] > -12.0f ? paletteAmber : paletteGreen;
        g.setColour (colour.withAlpha ((juce::uint8) 0xd9));
        // Left and right each take half the inner width and grow up from the bottom.
        g.fillRoundedRectangle ({ i == 0 ? 2.0f : iw / 2 + 2, 1 + ih - h, iw / 2 - 1, h }, 1.5f);
    }
}

void VBar::paint (juce::Graphics& g)
{
    const auto inner = meterInner (*this);
    const float ih = inner.getHeight();
    g.setColour (paletteDeep);
    g.fillRoundedRectangle (inner, 2.0f);
    // Signed: a reduction bar shows only negative values, a lift bar only positive ones.
    const float fullScale = juce::jmax (0.5f, range);
    // The 0.5 floor keeps a zero range from dividing by zero. For example, with range 12, a
    // reduction value of -6 fills half the height, while a positive value on a reduction bar
    // clamps to nothing.
    const float h = clamp01 (isReduction ? value / -fullScale : value / fullScale) * ih;
    if (h <= 0.5f)
        return;
    g.setColour ((isReduction ? paletteRed : paletteBlue).withAlpha ((juce::uint8) 0xe6));
    // Reduction bars hang from the top in red; lift bars grow from the bottom in blue.
    g.fillRoundedRectangle (isReduction ? inner.withHeight (h) : inner.withTrimmedTop (ih - h), 2.0f);
}

void GradientMeter::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const juce::Rectangle<float> body (0.0f, 0.0f, W, H);
    g.setColour (background);
    g.fillRoundedRectangle (body, corner);
    if (styled)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x88000000), 0.0f, 0.0f, juce::Colour (0x33000000), 0.0f, H, false));
        g.fillRoundedRectangle (body, corner);
    }

    // value is a 0 to 1 fraction; the bar grows from the bottom, or from the top when fromTop is
    // set.
    const float v = clamp01 (value);
    if (v > 0.001f)
    {
        const float h = v * H;
        const juce::Rectangle<float> bar (0.0f, fromTop ? 0.0f : H - h, W, h);
        // The colours run over the whole height, so a higher level reveals more of them.
        const juce::ColourGradient fill (colourA, 0.0f, 0.0f, colourB, 0.0f, H, false);
        auto c = colourA;
        if (styled)
        {
            // In the styled look, the glow and edge colour follow the level, moving from colourA
            // toward colourB as the bar fills.
            c = colourA.interpolatedWith (colourB, v);
            juce::Path shape;
            shape.addRoundedRectangle (bar, corner);
            juce::DropShadow (c.withAlpha ((juce::uint8) 0x8c), 8, {}).drawForPath (g, shape);
            g.setGradientFill (fill);
            g.fillPath (shape);
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (shape);
            // A light band on the left 28 % of the bar, clipped to its rounded shape, adds gloss.
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x1a), bar.getX(), 0.0f,
                                                     juce::Colours::transparentWhite, bar.getX() + 0.28f * W, 0.0f, false));
            g.fillRect (bar);
        }
        else
        {
            juce::Graphics::ScopedSaveState state (g);
            // The unstyled bar clips the full-height gradient to the bar's pixel-rounded rectangle
            // rather than filling the bar's own rectangle.
            g.reduceClipRegion (bar.toNearestInt());
            g.setGradientFill (fill);
            g.fillRect (body);
        }
        const float edge = fromTop ? bar.getBottom() : bar.getY();
        // A brighter 2 px line marks the bar's leading edge: its top when it grows up, its bottom
        // when it hangs down.
        g.setColour (c.withMultipliedBrightness (1.35f).withMultipliedSaturation (1.05f).withAlpha ((juce::uint8) 0xe6));
        g.fillRoundedRectangle ({ 1.0f, edge - 1.2f, W - 2, 2.0f }, 1.0f);
    }

    if (styled)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x17));
        // The styled look adds a faint highlight line just under the top edge, between the
        // corners.
        g.fillRect (juce::Rectangle<float> (corner, 1.4f, W - 2 * corner, 1.0f));
    }
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x30));
    g.drawRoundedRectangle (body, corner, 1.0f);
}

void CorrelationBar::paint (juce::Graphics& g)
{
    const auto inner = meterInner (*this);
    const float iw = inner.getWidth(), ih = inner.getHeight();
    g.setColour (paletteDeep);
    g.fillRoundedRectangle (inner, 2.0f);
    // value runs from -1 to 1 and the bar grows from the centre. For example, with iw 100 and
    // value 0.5, the bar spans x = 51 to 76.
    const float v = juce::jlimit (-1.0f, 1.0f, value);
    const float half = iw / 2, cx = half + 1, x = cx + half * v;
    // Negative values are red, values under 0.4 amber, and the rest green.
    g.setColour ((v < 0.0f ? paletteRed : v < 0.4f ? paletteAmber : paletteGreen).withAlpha ((juce::uint8) 0xd9));
    g.fillRoundedRectangle ({ juce::jmin (cx, x), 1.0f, std::abs (x - cx), ih }, 1.5f);
    if (ih > 0.0f)
    {
        g.setColour (paletteText.withAlpha ((juce::uint8) 0x66));
        // The centre line is snapped to a whole pixel so it stays sharp.
        g.fillRect (juce::Rectangle<float> ((float) (int) cx, 1.0f, 1.0f, ih));
    }
    g.setColour (paletteText.withAlpha ((juce::uint8) 0xb2));
    g.setFont (juce::Font (9.0f));
    g.drawText (juce::String (v, 2), juce::Rectangle<float> (2.0f, 0.0f, juce::jmax (0.0f, (float) getWidth() - 4), (float) getHeight()),
                juce::Justification::centredRight, false);
}

void LufsDisplay::paint (juce::Graphics& g)
{
    const auto inner = meterInner (*this);
    const float iw = inner.getWidth(), ih = inner.getHeight();
    g.setColour (paletteDeep);
    g.fillRoundedRectangle (inner, 4.0f);
    g.setColour (paletteText.withAlpha ((juce::uint8) 0x99));
    g.setFont (juce::Font (10.0f));
    g.drawText ("LUFS S", juce::Rectangle<int> (7, 5, juce::jmax (0, juce::roundToInt (iw - 12)), juce::jmax (0, juce::roundToInt (ih - 8))),
                juce::Justification::topLeft, false);
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    // Above -7 is red, above -10 amber, lower green. Values at or below -90 are shown as "-inf"
    // rather than a number.
    g.setColour (value > -7.0f ? paletteRed : value > -10.0f ? paletteAmber : paletteGreen);
    g.drawText (value > -90.0f ? juce::String (value, 1) : juce::String ("-inf"), inner, juce::Justification::centred, false);
}

juce::Font GrBubble::textFont()
{
    return myriad (12.0f);
}

void GrBubble::paint (juce::Graphics& g)
{
    // The half-pixel inset keeps the 1 px outline sharp and inside the bounds.
    const juce::Rectangle<float> body (0.5f, 0.5f, juce::jmax (0.0f, (float) getWidth() - 1), juce::jmax (0.0f, (float) getHeight() - 1));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b2029), 0.0f, body.getY(), juce::Colour (0xff12151c), 0.0f, body.getBottom(), false));
    g.fillRoundedRectangle (body, 5.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x2e));
    g.drawRoundedRectangle (body, 5.0f, 1.0f);
    g.setColour (juce::Colour (0xffe9edf3));
    g.setFont (textFont());
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
SectionOffLabel::SectionOffLabel()
{
    // Starts hidden and lets clicks pass through; the owner shows it and sets its opacity.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

void SectionOffLabel::paint (juce::Graphics& g)
{
    // Skips painting below an opacity of about 1/255, where nothing would be visible.
    if (! image.isValid() || opacity < 0.004f)
        return;
    g.setOpacity (opacity);
    g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

CellTile::CellTile() { setInterceptsMouseClicks (false, false); }

void CellTile::paint (juce::Graphics& g)
{
    juce::Path p;
    // The same inset rounded shape and shadow rim as TileButton, with colours set by the owner and
    // no hover state.
    p.addRoundedRectangle (3.0f, 2.0f, juce::jmax (0.0f, (float) getWidth() - 6), juce::jmax (0.0f, (float) getHeight() - 4), 4.0f);
    g.setColour (fillColour);
    g.fillPath (p);
    g.setColour (juce::Colours::black);
    g.strokePath (p, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0, 1));
    g.setColour (borderColour);
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

juce::String FilterPanel::lowCutLabel (int index)
{
    static const char* const labels[] { "OFF", "12 Hz", "18 Hz", "24 Hz", "30 Hz", "36 Hz", "43 Hz", "54 Hz" };
    // Index 0 means off. Indices outside 0 to 7 are clamped, so any larger index shows the highest
    // cutoff.
    return labels[juce::jlimit (0, 7, index)];
}

juce::String FilterPanel::highCutLabel (int index)
{
    static const char* const labels[] { "7.5 kHz", "9 kHz", "11 kHz", "12.5 kHz", "18 kHz", "28 kHz", "OFF" };
    // Here the last index, 6, means off, so the order is reversed compared with the low cut.
    return labels[juce::jlimit (0, 6, index)];
}

void FilterPanel::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    juce::Path p;
    // The four flags keep the top corners square and round only the bottom ones.
    p.addRoundedRectangle (0.0f, 0.0f, w, h, 8.0f, 8.0f, false, false, true, true);
    juce::ColourGradient grad (juce::Colour (0xff232326), 0, 0, juce::Colour (0xff1e2126), 0, h, false);
    grad.addColour (0.42, juce::Colour (0xff31353c));
    g.setGradientFill (grad);
    g.fillPath (p);
    {
        juce::Graphics::ScopedSaveState s (g);
        // Clipping out the top 2 px drops the outline's top edge, so the panel looks joined to
        // whatever sits above it.
        g.reduceClipRegion (juce::Rectangle<float> (0, 2, w, h - 2).toNearestInt());
        g.setColour (juce::Colour (0x30ffffff));
        g.strokePath (p, juce::PathStrokeType (1.0f));
    }
    // The centre divider is drawn only when the panel is over 16 px tall, leaving 8 px clear above
    // and below it.
    if (h - 8 > 8)
    {
        g.setColour (juce::Colour (0x14ffffff));
        g.fillRect (juce::Rectangle<float> (std::floor (w / 2), 8, 1, h - 16));
    }
    // Slider values are rounded to label indices. Without sliders, both halves show off (0 for
    // low, 6 for high).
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
    // A half is highlighted when its filter is not off, using the same clamp as its label
    // function.
    half (0, "LOW CUT", lowCutLabel (lo), juce::jlimit (0, 7, lo) != 0);
    half (w / 2, "HIGH CUT", highCutLabel (hi), juce::jlimit (0, 6, hi) != 6);
}

LampOverlay::LampOverlay() { setInterceptsMouseClicks (false, false); }

void LampOverlay::paint (juce::Graphics& g)
{
    if (! usable (image) || opacity <= 0.001f)
        return;
    // Opacity is clamped, since values above 1 or below 0 are not valid for setOpacity.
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
    // Draws two dots of dotSize, centred vertically, whose centres are separation apart and placed
    // evenly about the middle.
    g.drawImage (*image, { c.x - d / 2 - s / 2, c.y - s / 2, s, s });
    g.drawImage (*image, { c.x + d / 2 - s / 2, c.y - s / 2, s, s });
}

void LatencyScreen::paint (juce::Graphics& g)
{
    const float bw = juce::jmax (0.0f, (float) getWidth() - 1), bh = juce::jmax (0.0f, (float) getHeight() - 1);
    juce::Path box;
    box.addRoundedRectangle (0.5f, 0.5f, bw, bh, 3.5f);
    g.setColour (juce::Colour (0xff0e0e10));
    g.fillPath (box);
    g.setColour (juce::Colours::black);
    g.strokePath (box, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0, 1));
    g.setColour (juce::Colour (0xff41454d));
    g.strokePath (box, juce::PathStrokeType (1.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
    g.fillRect (juce::Rectangle<float> (4.0f, 1.7f, juce::jmax (0.0f, bw - 7), 1.0f));

    // The title and the value share one band: the title left-aligned, the value right-aligned.
    const juce::Rectangle<float> band (7.5f, 2.5f, juce::jmax (0.0f, bw - 14), juce::jmax (0.0f, bh - 4));
    g.setColour (juce::Colour (0xff70747e));
    g.setFont (myriad (7.8f));
    g.drawText ("LATENCY :", band, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xffd9dadd));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 10.0f, juce::Font::bold));
    g.drawText (valueText, band, juce::Justification::centredRight, true);
}

int DigitalScreen::cellAt (float x) const noexcept
{
    // Cells are equal slices of the width, one per item. For example, with width 500 and 5 items,
    // x = 250 falls in cell 2. Negative x, x past the last cell, or no items give -1.
    const int n = (int) items.size();
    if (n == 0 || x < 0.0f)
        return -1;
    // The 1 px floor prevents division by zero when the component has no width.
    const float cellWidth = juce::jmax (1.0f, (float) getWidth() / (float) n);
    const int cell = (int) (x / cellWidth);
    return cell < n ? cell : -1;
}

juce::String DigitalScreen::tooltipFor (int cell, int language)
{
    static const char* const english[5] {
        "The perceived loudness of your track right now (last 3 seconds). Click to reset.",
        "The average perceived loudness of the whole playback. This is what streaming platforms measure. Click to reset.",
        "The highest output level. It should never go above 0 dB, otherwise you get digital distortion.",
        "The gap between the peaks and the average level. High = punchy, low = dense.",
        "Mono compatibility. +1 = perfect, near 0 = very wide, below 0 = check your phase.",
    };
    static const char* const french[5] {
        "Le volume ressenti de votre morceau en ce moment (3 derni\xc3\xa8res secondes). Cliquez pour r\xc3\xa9initialiser.",
        "Le volume ressenti moyen depuis le d\xc3\xa9" "but de la lecture. C'est ce que mesurent les plateformes de streaming. Cliquez pour r\xc3\xa9initialiser.",
        "Le niveau le plus haut en sortie. Il ne doit jamais d\xc3\xa9passer 0 dB, sinon il y a de la distorsion num\xc3\xa9rique.",
        "L'\xc3\xa9" "cart entre les pics et le niveau moyen. \xc3\x89lev\xc3\xa9 = punchy, bas = dense.",
        "Compatibilit\xc3\xa9 mono. +1 = parfait, proche de 0 = tr\xc3\xa8s large, sous 0 = v\xc3\xa9rifiez votre phase.",
    };
    // Only cells 0 to 4 have text. Language 1 picks the second table and any other value the
    // first; the strings are UTF-8 bytes decoded by CharPointer_UTF8.
    if (cell < 0 || cell > 4)
        return {};
    return juce::String (juce::CharPointer_UTF8 (language == 1 ? french[cell] : english[cell]));
}

void DigitalScreen::mouseMove (const juce::MouseEvent& e)
{
    const int cell = cellAt ((float) e.x);
    // Only the first two cells can be clicked to reset, so only they show the pointing hand.
    setMouseCursor (cell == 0 || cell == 1 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void DigitalScreen::mouseUp (const juce::MouseEvent& e)
{
    const int cell = cellAt ((float) e.x);
    // onReset receives the cell index, 0 or 1, so one callback can tell the two apart.
    if ((cell == 0 || cell == 1) && onReset)
        onReset (cell);
}

juce::String DigitalScreen::getTooltip()
{
    const auto p = getMouseXYRelative();
    // Above or below the component there is no tooltip; cellAt deals with x outside the cells.
    if (p.y < 0 || p.y >= getHeight())
        return {};
    return tooltipFor (cellAt ((float) p.x), getSuiteLanguage());
}

void DigitalScreen::paint (juce::Graphics& g)
{
    const int n = (int) items.size();
    if (n == 0)
        return;
    const float W = (float) getWidth(), H = (float) getHeight();
    const auto labelFont = myriad (8.2f), wordFont = myriad (8.2f, juce::Font::bold);
    const juce::Font valueFont (juce::Font::getDefaultSansSerifFontName(), 16.0f, juce::Font::bold);
    for (int i = 0; i < n; ++i)
    {
        const auto& it = items[(size_t) i];
        // Each cell is inset 3 px from its slice on both sides and 2 px from the top and bottom.
        const float x0 = (float) i * (W / (float) n) + 3, bw = juce::jmax (0.0f, W / (float) n - 6), bh = juce::jmax (0.0f, H - 4);
        juce::Path cell;
        cell.addRoundedRectangle (x0, 2.0f, bw, bh, 4.0f);
        g.setColour (juce::Colour (0xff0e0e10));
        g.fillPath (cell);
        g.setColour (juce::Colours::black);
        g.strokePath (cell, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0, 1));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x16));
        g.strokePath (cell, juce::PathStrokeType (1.0f));

        const float tx = x0 + 5, tw = juce::jmax (0.0f, bw - 10);
        // The label takes at most 9 px at the top. The optional coloured word takes up to 9 px at
        // the bottom, and the middle gets whatever height is left.
        const float A = juce::jmax (0.0f, bh - 6), labelH = juce::jmin (9.0f, A), rest = A - labelH;
        g.setColour (juce::Colour (0xff80858f));
        g.setFont (labelFont);
        g.drawText (it.label, juce::Rectangle<float> (tx, 5, tw, labelH), juce::Justification::centred, true);

        juce::Rectangle<float> middle (tx, labelH + 5, tw, rest);
        if (it.word.isNotEmpty())
        {
            const float wordH = juce::jmin (9.0f, rest);
            g.setColour (it.colour);
            g.setFont (wordFont);
            g.drawText (it.word, juce::Rectangle<float> (tx, 5 + A - wordH, tw, wordH), juce::Justification::centred, true);
            middle = { tx, labelH + 5, tw, rest - wordH };
        }

        // Without a bar, the middle shows the value text in a large font.
        if (! it.showBar)
        {
            g.setColour (juce::Colour (0xffededed));
            g.setFont (valueFont);
            g.drawText (it.value, middle, juce::Justification::centred, true);
            continue;
        }

        const float tw2 = middle.getWidth() - 2, bx = middle.getX() + 1, by = middle.getY() + (middle.getHeight() - 7) / 2;
        const juce::Rectangle<float> track (bx, by, juce::jmax (0.0f, tw2), 7.0f);
        g.setColour (juce::Colour (0xff060608));
        g.fillRoundedRectangle (track, 3.5f);
        // The bar fills from the track's centre to barPosition. For example, 0.75 on a 100 px
        // track fills the right quarter, and 0.5 draws no fill at all.
        const float cx = bx + tw2 / 2, vx = bx + juce::jlimit (0.0f, 1.0f, it.barPosition) * tw2;
        const juce::Rectangle<float> span (juce::jmin (cx, vx), by, std::abs (vx - cx), 7.0f);
        if (span.getWidth() > 0.0f)
        {
            juce::Path spanPath;
            // The shadow is cast from the pixel-rounded span, and the rounded fill is drawn on top
            // of it.
            spanPath.addRectangle (span.toNearestInt().toFloat());
            juce::DropShadow (it.colour.withAlpha ((juce::uint8) 0x59), 3, {}).drawForPath (g, spanPath);
            g.setColour (it.colour);
            g.fillRoundedRectangle (span, 3.5f);
        }
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        // A tick at the centre marks the bar's zero point.
        g.fillRect (juce::Rectangle<float> (cx - 0.5f, by - 1.5f, 1.0f, 10.0f));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.drawRoundedRectangle (track, 3.5f, 1.0f);
    }
}

float SpectralVis::xFor (float frequencyHz, float plotW) noexcept
{
    // Log frequency over three decades, 20 Hz to 20 kHz, offset 3 px. For example, 200 Hz lands a
    // third of the way across and 2 kHz two thirds.
    return (std::log10 (frequencyHz) - std::log10 (20.0f)) / 3.0f * plotW + 3.0f;
}

float SpectralVis::yFor (float gainDb, float plotH) noexcept
{
    // Gain is clamped to ±6 dB and passed through a square root, which spreads out small changes.
    // For example, +1.5 dB gives s = 3, so y = 0.25 × plotH + 3. 0 dB sits at mid-height.
    const float m = juce::jmin (std::abs (gainDb), 6.0f);
    const float s = (gainDb < 0.0f ? -1.0f : 1.0f) * std::sqrt (m / 6.0f) * 6.0f;
    return (0.5f - s / 12.0f) * plotH + 3.0f;
}

juce::Array<juce::Point<float>> SpectralVis::curvePoints() const
{
    juce::Array<juce::Point<float>> pts;
    // The plot is inset 1 px for the frame and a further 2 px on each side, matching the 3 px
    // offsets in xFor and yFor.
    const float plotW = juce::jmax (0.0f, (float) getWidth() - 2) - 4, plotH = juce::jmax (0.0f, (float) getHeight() - 2) - 4;
    const int n = (int) curve.size();
    if (plotW <= 0.0f || plotH <= 0.0f || processor == nullptr || n < 2 || fade < 0.01f)
        return pts;
    // A sample rate under 1 Hz is treated as unknown and falls back to a 22050 Hz Nyquist
    // frequency.
    const float nyquist = sampleRate < 1.0 ? 22050.0f : (float) sampleRate * 0.5f;
    // Bin k stands for k × nyquist / n Hz. Bin 0 is skipped, bins under 20 Hz are skipped, and the
    // loop stops past 20 kHz.
    for (int k = 1; k < n; ++k)
    {
        const float f = (float) k * nyquist / (float) n;
        if (f > 20000.0f)
            break;
        if (f < 20.0f)
            continue;
        pts.add ({ xFor (f, plotW), yFor (curve[(size_t) k], plotH) });
    }
    if (pts.isEmpty())
        return pts;
    // Flat ends are added so the line reaches both edges of the plot when the first or last bin
    // falls short of them.
    if (pts.getFirst().x > 4.0f)
        pts.insert (0, { 3.0f, pts.getFirst().y });
    if (pts.getLast().x < plotW + 2.0f)
        pts.add ({ plotW + 3.0f, pts.getLast().y });
    return pts;
}

void SpectralVis::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> area (1.0f, 1.0f, juce::jmax (0.0f, (float) getWidth() - 2), juce::jmax (0.0f, (float) getHeight() - 2));
    if (area.getWidth() - 4 <= 0.0f || area.getHeight() - 4 <= 0.0f)
        return;

    if (processor != nullptr && ! curve.empty() && fade >= 0.01f)
    {
        const auto pts = curvePoints();
        if (pts.size() < 2)
            return;
        juce::Path path;
        path.startNewSubPath (pts.getFirst());
        for (int i = 1; i < pts.size(); ++i)
            path.lineTo (pts[i]);
        struct Stroke { float width; juce::uint32 rgb; float opacity; };
        // Draws the same path five times, from wide and faint to narrow and bright, to build a
        // glow. fade scales all five; brightness affects only the two innermost.
        const Stroke strokes[] { { 9.0f, 0x2bb5ff, 0.07f * fade }, { 6.0f, 0x2bb5ff, 0.13f * fade }, { 3.4f, 0x2bb5ff, 0.26f * fade },
                                 { 2.1f, 0x55c3ff, 0.6f * fade * brightness }, { 1.2f, 0xddf6ff, 0.95f * fade * brightness } };
        for (const auto& s : strokes)
        {
            g.setColour (juce::Colour (0xff000000 | s.rgb).withAlpha (juce::jlimit (0.0f, 1.0f, s.opacity)));
            g.strokePath (path, juce::PathStrokeType (s.width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        return;
    }

    // "SPECTRAL OFF" is shown only when no curve is drawn and the section is off. An existing
    // curve with fewer than two points inside 20 Hz to 20 kHz paints nothing at all.
    if (! sectionOn)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x70));
        g.setFont (juce::Font (11.0f));
        g.drawText ("SPECTRAL OFF", area, juce::Justification::centred, true);
    }
}

//==============================================================================
bool ContentView::hitTest (int x, int y)
{
    // Without a background image, the whole bounds take clicks.
    if (backgroundImage == nullptr || ! backgroundImage->isValid())
        return true;
    const int iw = backgroundImage->getWidth(), ih = backgroundImage->getHeight();
    // Maps the component point to an image pixel and clamps it inside the image. For example, a
    // 400 px wide view over an 800 px image maps x = 100 to pixel 200.
    int px = (int) ((float) x * (float) iw / (float) juce::jmax (1, getWidth()));
    int py = (int) ((float) y * (float) ih / (float) juce::jmax (1, getHeight()));
    px = px < 0 ? 0 : juce::jmin (px, iw - 1);
    py = py < 0 ? 0 : juce::jmin (py, ih - 1);
    // Nearly transparent pixels (alpha under 9) let clicks pass through to whatever lies behind
    // the view.
    return backgroundImage->getPixelAt (px, py).getAlpha() >= 9;
}

void ContentView::paintLayers (juce::Graphics& g)
{
    const bool clipEmpty = g.isClipEmpty();
    auto drawStretched = [&] (const juce::Image& img, juce::Rectangle<float> r)
    {
        if (clipEmpty || img.getWidth() == 0 || img.getHeight() == 0)
            return;
        g.drawImage (img, r, juce::RectanglePlacement::stretchToFit);
    };

    // The paint order matters. Base and items come first, then the dim wash covers them. The
    // overlay and the art are drawn after it, so they stay undimmed.
    if (whiteBackground)
        g.fillAll (juce::Colours::white);
    else if (usable (backgroundImage))
        drawStretched (*backgroundImage, getLocalBounds().toFloat());

    for (const auto& item : items)
        if (usable (item.image))
            drawStretched (*item.image, item.bounds);

    if (dimAmount > 0.004f)
        g.fillAll (juce::Colours::black.withAlpha (juce::jmin (1.0f, dimAmount)));

    // overlayOffsetY moves the overlay vertically without changing overlayBounds.
    if (! overlayHidden && usable (overlayImage) && overlayOpacity > 0.004f)
    {
        g.setOpacity (overlayOpacity);
        drawStretched (*overlayImage, overlayBounds.translated (0, overlayOffsetY));
        // Restores full opacity so the art drawn after this is not faded.
        g.setOpacity (1.0f);
    }

    // Either hide flag on its own is enough to hide the eyes art; a flag pointer left null counts
    // as not hiding.
    const bool eyesHidden = (eyesArtHideFlags[0] != nullptr && *eyesArtHideFlags[0])
                         || (eyesArtHideFlags[1] != nullptr && *eyesArtHideFlags[1]);
    if (eyesArt != nullptr && ! eyesHidden)
        eyesArt->drawWithin (g, eyesArtBounds, juce::RectanglePlacement::stretchToFit, 1.0f);
    if (logoArt != nullptr)
        logoArt->drawWithin (g, logoArtBounds, juce::RectanglePlacement::stretchToFit, 1.0f);
}
} // namespace orvelle::ui
