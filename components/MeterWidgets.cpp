/*
 * Paints the face's meters from public fields that the owner sets before asking for a repaint; no
 * paint method here keeps state from one paint to the next. The input meter maps decibels linearly
 * between minDb and maxDb onto its inner width and draws two rows of segments with an RMS tick on
 * each. The VU bars, the signed bar, the correlation bar and the loudness read-out draw inside the
 * rectangle meterInner gives and use the shared palette colours. The gradient meter fills from the
 * top or the bottom by a 0..1 value, with a shadowed, sheened look when styled is set.
 */
#include "MeterWidgets.h"
#include "WidgetHelpers.h"

#include <cmath>
#include <limits>

namespace orvelle::ui
{
void InputMeter::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    g.setColour (background);
    g.fillRoundedRectangle (0, 0, W, H, corner);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x55000000), 0, 0, juce::Colour (0x10ffffff), 0, H, false));
    g.fillRoundedRectangle (0, 0, W, H, corner);
    // The inner area is inset 2 px on each side and clamped at zero, so a component smaller than 4
    // px gets an empty area instead of a negative size.
    const float iw = juce::jmax (0.0f, W - 4), ih = juce::jmax (0.0f, H - 4);
    // Maps decibels to x inside the inner area. With the defaults -42..6, 0 dB gives 42/48 = 0.875
    // of iw, plus the 2 px inset; levels outside the range stick to the edges.
    auto xOf = [&] (float db) { return juce::jlimit (0.0f, 1.0f, (db - minDb) / (maxDb - minDb)) * iw + 2; };
    g.setColour (juce::Colour (0x2bd24a).withAlpha ((juce::uint8) 0x14));
    // Tints the band from -10 to 0 dB behind the segments, then draws the 0 dB line over the full
    // height.
    g.fillRect (juce::Rectangle<float> (xOf (-10), 2, xOf (0) - xOf (-10), ih));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x6b));
    g.fillRect (juce::Rectangle<float> (xOf (0) - 0.5f, 1.5f, 1, H - 3));

    // The two rows share the inner height with a 1 px gap, so the second row starts at 2 + rh + 1.
    const float rh = (ih - 1) / 2;
    for (int row = 0; row < 2; ++row)
    {
        const float ry = row == 0 ? 2.0f : rh + 3;
        // Skips rows too narrow for even one 3.4 px segment; segments repeat every 4.7 px and stop
        // before one would cross the inner right edge.
        if (iw + 2.5f >= 5.4f)
            for (float x = 2.0f; x + 3.4f <= iw + 2.5f; x += 4.7f)
            {
                // The decibel level at the segment's centre, x + 1.7; it picks the colour by the
                // thresholds 3, 0 and -10 dB.
                const float lvl = minDb + juce::jlimit (0.0f, 1.0f, (x + 1.7f - 2) / iw) * (maxDb - minDb);
                const juce::uint32 col = lvl >= 3 ? 0xffff3b2f : lvl >= 0 ? 0xfff2da32 : lvl >= -10 ? 0xff2bd24a : 0xff2a9df4;
                // peak is read as a 0..1 fraction of the width, not as decibels. A segment lights
                // when its centre lies at or left of the peak; unlit segments keep a faint alpha
                // so the scale stays visible.
                const bool litSeg = x + 1.7f <= juce::jlimit (0.0f, 1.0f, peak[row]) * iw + 2;
                g.setColour (juce::Colour (col).withAlpha ((juce::uint8) (litSeg ? 247 : 33)));
                g.fillRect (juce::Rectangle<float> (x, ry, 3.4f, rh));
            }
        // rms is also a 0..1 fraction; at 0.01 or below no tick is drawn. The tick is 1.2 px wide
        // and centred on its x.
        if (rms[row] > 0.01f)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
            g.fillRect (juce::Rectangle<float> (juce::jlimit (0.0f, 1.0f, rms[row]) * iw + 2 - 0.6f, ry, 1.2f, rh));
        }
    }
    // Draws the text twice: a dark copy offset 0.7 px right and down, then white on top, which
    // gives it a shadow.
    if (text.isNotEmpty())
    {
        g.setFont (font);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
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
        // Levels are in decibels over a 60 dB span: -60 or below is empty, 0 or above is full, and
        // -30 fills half the height. Bars under half a pixel are skipped.
        const float h = clamp01 ((levels[i] + 60.0f) / 60.0f) * ih;
        if (h < 0.5f)
            continue;
        const auto colour = levels[i] > -3.0f ? paletteRed : levels[i] > -12.0f ? paletteAmber : paletteGreen;
        g.setColour (colour.withAlpha ((juce::uint8) 0xd9));
        // Each channel takes half the inner width, left from x 2 and right from iw / 2 + 2, and
        // grows up from the bottom.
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
    const float h = clamp01 (isReduction ? value / -fullScale : value / fullScale) * ih;
    if (h <= 0.5f)
        return;
    g.setColour ((isReduction ? paletteRed : paletteBlue).withAlpha ((juce::uint8) 0xe6));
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

    // Values are clamped to 0..1, and a level under 0.001 draws no bar.
    const float v = clamp01 (value);
    if (v > 0.001f)
    {
        const float h = v * H;
        const juce::Rectangle<float> bar (0.0f, fromTop ? 0.0f : H - h, W, h);
        // The colours run over the whole height, so a higher level reveals more of them.
        const juce::ColourGradient fill (colourA, 0.0f, 0.0f, colourB, 0.0f, H, false);
        // c colours the edge line: colourA in the plain style, and in the styled one colourA
        // blended toward colourB by the level, so a level of 0.5 gives their midpoint.
        auto c = colourA;
        if (styled)
        {
            c = colourA.interpolatedWith (colourB, v);
            juce::Path shape;
            shape.addRoundedRectangle (bar, corner);
            // The shadow is drawn before the fill so it sits beneath the bar.
            juce::DropShadow (c.withAlpha ((juce::uint8) 0x8c), 8, {}).drawForPath (g, shape);
            g.setGradientFill (fill);
            g.fillPath (shape);
            // The saved state ends with this block, so the clip that keeps the white sheen inside
            // the bar shape does not reach the edge line or the outline drawn later.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (shape);
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x1a), bar.getX(), 0.0f,
                                                     juce::Colours::transparentWhite, bar.getX() + 0.28f * W, 0.0f, false));
            g.fillRect (bar);
        }
        else
        {
            juce::Graphics::ScopedSaveState state (g);
            // Clipping to the bar while filling the whole body keeps the gradient tied to the full
            // height instead of being squeezed into the bar.
            g.reduceClipRegion (bar.toNearestInt());
            g.setGradientFill (fill);
            g.fillRect (body);
        }
        // The edge is the moving end of the bar, and a 2 px bright line is centred on it.
        const float edge = fromTop ? bar.getBottom() : bar.getY();
        g.setColour (c.withMultipliedBrightness (1.35f).withMultipliedSaturation (1.05f).withAlpha ((juce::uint8) 0xe6));
        g.fillRoundedRectangle ({ 1.0f, edge - 1.2f, W - 2, 2.0f }, 1.0f);
    }

    if (styled)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x17));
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
    // The value is clamped to -1..1, and the bar runs from the centre toward it. Example: iw 100
    // and v -0.5 give cx 51 and x 26, so a 25 px bar spans 26..51. Negative values, values below
    // 0.4 and higher values each get their own colour.
    const float v = juce::jlimit (-1.0f, 1.0f, value);
    const float half = iw / 2, cx = half + 1, x = cx + half * v;
    g.setColour ((v < 0.0f ? paletteRed : v < 0.4f ? paletteAmber : paletteGreen).withAlpha ((juce::uint8) 0xd9));
    g.fillRoundedRectangle ({ juce::jmin (cx, x), 1.0f, std::abs (x - cx), ih }, 1.5f);
    if (ih > 0.0f)
    {
        g.setColour (paletteText.withAlpha ((juce::uint8) 0x66));
        // The centre line is snapped to a whole pixel so it stays one crisp pixel wide.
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
    // Colour thresholds are -7 and -10 LUFS; a value of -90 or below shows as "-inf" instead of a
    // number.
    g.setColour (value > -7.0f ? paletteRed : value > -10.0f ? paletteAmber : paletteGreen);
    g.drawText (value > -90.0f ? juce::String (value, 1) : juce::String ("-inf"), inner, juce::Justification::centred, false);
}

juce::Font GrBubble::textFont()
{
    return myriad (12.0f);
}

void GrBubble::paint (juce::Graphics& g)
{
    // A half-pixel inset puts the 1 px outline on pixel centres.
    const juce::Rectangle<float> body (0.5f, 0.5f, juce::jmax (0.0f, (float) getWidth() - 1), juce::jmax (0.0f, (float) getHeight() - 1));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b2029), 0.0f, body.getY(), juce::Colour (0xff12151c), 0.0f, body.getBottom(), false));
    g.fillRoundedRectangle (body, 5.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x2e));
    g.drawRoundedRectangle (body, 5.0f, 1.0f);
    g.setColour (juce::Colour (0xffe9edf3));
    g.setFont (textFont());
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}
} // namespace orvelle::ui
