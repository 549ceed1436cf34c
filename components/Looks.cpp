/*
 * Look-and-feel overrides for the window's widgets. faceFor maps each font request to a face code,
 * and getTypefaceForFont resolves that code to FontLnF's typefaces, falling back to the regular
 * face and then to the system lookup. FontForwardLnF sends its font requests on to the default
 * look-and-feel. The remaining classes draw a combo box, a pill-shaped segment toggle, an image
 * knob, image toggles, an LED and the CRT-styled popup menus, each using a framework font or
 * skipping the draw when its own typeface or image is absent.
 */
#include "Looks.h"
#include "WidgetHelpers.h"

#include <cmath>
#include <limits>

namespace orvelle::ui
{
// Codes are 3 for the default monospaced name, 0 to 2 for the two sans names (style containing
// semi gives 1, bold gives 2, neither gives 0) and -1 for anything else; semi is tested first
// because a semibold style also contains bold.
int FontLnF::faceFor (const juce::String& name, const juce::String& style)
{
    if (name == juce::Font::getDefaultMonospacedFontName())
        return 3;
    if (name == "Myriad Pro" || name == juce::Font::getDefaultSansSerifFontName())
    {
        if (style.containsIgnoreCase ("semi"))
            return 1;
        if (style.containsIgnoreCase ("bold"))
            return 2;
        return 0;
    }
    return -1;
}

juce::Typeface::Ptr FontLnF::getTypefaceForFont (const juce::Font& font)
{
    switch (faceFor (font.getTypefaceName(), font.getTypefaceStyle()))
    {
        case 3: if (crtTypeface != nullptr) return crtTypeface; break;
        // Semibold and bold fall through to the regular typeface when their own is missing, and
        // every case whose typeface is missing ends at the system lookup.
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

juce::Typeface::Ptr FontForwardLnF::getTypefaceForFont (const juce::Font& font)
{
    auto& def = juce::LookAndFeel::getDefaultLookAndFeel();
    // When this object is itself the default look-and-feel, forwarding would call straight back
    // into this method, so the base class answers instead.
    if (&def == this)
        return juce::LookAndFeel_V4::getTypefaceForFont (font);
    return def.getTypefaceForFont (font);
}

void ComboLnF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    juce::Path body;
    // Inset by half a pixel so the 1-pixel strokes fall on whole pixels; the black stroke drawn
    // one pixel lower acts as a shadow under the faint outline drawn last.
    body.addRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0), 4.0f);
    g.setColour (juce::Colour (0xff0e0e10));
    g.fillPath (body);
    g.setColour (juce::Colours::black);
    g.strokePath (body, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (juce::Colour (0x18ffffff));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    juce::Path arrow;
    const float w = (float) width, h = (float) height;
    // A downward triangle 7 pixels wide and 4 tall, its right corner 6 pixels in from the edge.
    arrow.addTriangle (w - 13.0f, h / 2 - 2.0f, w - 6.0f, h / 2 - 2.0f, w - 9.5f, h / 2 + 2.0f);
    g.setColour (juce::Colour (0xd9ffffff));
    g.fillPath (arrow);
}

juce::Font ComboLnF::getComboBoxFont (juce::ComboBox&)
{
    if (comboTypeface != nullptr)
        return juce::Font (comboTypeface).withHeight (11.5f);
    return myriad (11.5f);
}

void ComboLnF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Width minus 22 keeps the label clear of the arrow: at width 100 the label spans 8 to 86 and
    // the arrow starts at 87.
    label.setBounds (8, 0, box.getWidth() - 22, box.getHeight());
    label.setFont (getComboBoxFont (box));
}

juce::Font PillSegLnF::labelFont() const
{
    if (labelTypeface != nullptr)
        return juce::Font (labelTypeface).withHeight (12.5f);
    return myriadSemibold (12.5f);
}

void PillSegLnF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    // The 0.6 inset is half the 1.2 stroke of the on state, so that outline stays inside the
    // bounds.
    const float w = juce::jmax ((float) b.getWidth() - 1.2f, 0.0f), h = juce::jmax ((float) b.getHeight() - 1.2f, 0.0f);
    juce::Path shape;
    shape.addRoundedRectangle (0.6f, 0.6f, w, h, 6.0f);

    const bool on = b.getToggleState();
    juce::Colour textColour (0xffe6e6e6);
    if (! on)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4d4d4d), 0.6f, 0.6f, juce::Colour (0xff333333), 0.6f, h + 0.6f, false));
        g.fillPath (shape);
        g.setColour (juce::Colour (0x40000000));
        g.strokePath (shape, juce::PathStrokeType (1.0f));
    }
    else
    {
        juce::Colour fillColour (0xffc16d2f);
        // The on fill's brightness is multiplied by *brightness, capped at 1.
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
    // Without a brightness pointer the label is drawn large and centred; with one it is drawn
    // smaller and pushed right by up to 8 pixels.
    if (brightness == nullptr)
    {
        g.setFont (big);
        g.drawText (b.getButtonText(), juce::Rectangle<float> (0.6f, 0.6f, w, h), juce::Justification::centred, true);
        return;
    }

    const auto small = smallTypeface != nullptr ? juce::Font (smallTypeface).withHeight (11.0f) : myriad (11.0f);
    const float inset = juce::jmin (w, 8.0f);
    // Centred text sits at top + (h - height) / 2 with its baseline ascent lower; solving for the
    // small font's top so both baselines coincide gives this y.
    const float y = 0.6f + (big.getAscent() - small.getAscent()) - (big.getHeight() - small.getHeight()) / 2;
    g.setFont (small);
    g.drawText (b.getButtonText(), juce::Rectangle<float> (0.6f + inset, y, w - inset, h), juce::Justification::centred, true);
}

void ImageKnobLnF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                     float startAngle, float endAngle, juce::Slider&)
{
    if (! usable (knobImage))
        return;
    const auto& img = *knobImage;
    const float cx = (float) x + (float) width / 2, cy = (float) y + (float) height / 2;
    // Scaled to the slider's width, centred on its bounds and rotated about that centre; pos 0.5
    // between angles -2.5 and 2.5 gives no rotation.
    const float s = (float) width / (float) img.getWidth();
    const float angle = startAngle + pos * (endAngle - startAngle);
    const auto t = juce::AffineTransform::scale (s)
                       .translated (cx - (float) img.getWidth() * s / 2, cy - (float) img.getHeight() * s / 2)
                       .rotated (angle, cx, cy);
    if (! g.isClipEmpty())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (img, t);
    }
}

void TriImageLnF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool down)
{
    // The pressed image wins over the toggle state, and the chosen image is stretched separately
    // in x and y to fill the button.
    const juce::Image* img = down ? pressedImage : (b.getToggleState() ? onImage : offImage);
    if (! usable (img))
        return;
    g.drawImageTransformed (*img, juce::AffineTransform::scale ((float) b.getWidth() / (float) img->getWidth(),
                                                                (float) b.getHeight() / (float) img->getHeight()));
}

void LedLnF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    // Nothing is drawn while hidden or off; when on, the image is scaled to an ledSize square
    // centred in the button.
    if (hidden || ! usable (ledImage) || ! b.getToggleState())
        return;
    g.drawImageTransformed (*ledImage, juce::AffineTransform::scale (ledSize / (float) ledImage->getWidth(), ledSize / (float) ledImage->getHeight())
                                           .translated ((float) b.getWidth() / 2 - ledSize / 2, (float) b.getHeight() / 2 - ledSize / 2));
}

// The CRT look of the screen's popup menus.

void CrtMenuLnF::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (juce::Colour (0xff03140b));
    g.setColour (juce::Colour (0x8c64ffa0));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

void CrtMenuLnF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                                    bool isTicked, bool hasSubMenu, const juce::String& itemText, const juce::String&, const juce::Drawable*,
                                    const juce::Colour*)
{
    if (isSeparator)
    {
        g.setColour (juce::Colour (0x3864ffa0));
        g.fillRect (area.getX() + 8, area.getY() + area.getHeight() / 2, area.getWidth() - 16, 1);
        return;
    }
    // Highlighting shows only on enabled items; the text alpha is 0.35 when disabled, 1 when
    // highlighted and 0.78 otherwise.
    if (isActive && isHighlighted)
    {
        g.setColour (juce::Colour (0x2164ffa0));
        g.fillRect (area);
    }
    const float alpha = ! isActive ? 0.35f : (isHighlighted ? 1.0f : 0.78f);
    g.setColour (juce::Colour (0xff64ffa0).withAlpha (alpha));
    g.setFont (getPopupMenuFont());
    const juce::Rectangle<int> r (area.getX() + 12, area.getY(), std::max (0, area.getWidth() - 24), std::max (0, area.getHeight()));
    // Two spaces stand in for the tick marker, so ticked and unticked labels start at the same
    // column.
    g.drawText ((isTicked ? "> " : "  ") + itemText, r, juce::Justification::centredLeft, true);
    if (hasSubMenu)
        g.drawText (">", r, juce::Justification::centredRight, false);
}

juce::Font CrtMenuLnF::getPopupMenuFont()
{
    if (crtTypeface != nullptr)
        return juce::Font (crtTypeface).withHeight (13.0f);
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::plain);
}

void CrtMenuLnF::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    // Separators keep the framework's size; items get a fixed height of 24 and 18 extra pixels of
    // width.
    if (! isSeparator)
    {
        idealHeight = 24;
        idealWidth += 18;
    }
}
} // namespace orvelle::ui
