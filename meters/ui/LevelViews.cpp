#include "MeterViews.h"

#include <cmath>

namespace kestrum
{
//==============================================================================
BarVU::BarVU()
{
    frame.accent = juce::Colour (0xff2bd24a);
    setInterceptsMouseClicks (false, false);
}

float BarVU::fractionOf (float db) noexcept
{
    return std::isnan (db) ? 0.0f : juce::jlimit (0.0f, 1.0f, (db + 40.0f) / 43.0f);
}

juce::Colour BarVU::colourAt (float f) const noexcept
{
    const juce::Colour yellow (0xfff2da32), red (0xffff3b2f);
    if (f < 0.62f)
        return frame.accent;
    if (f < 0.93f)
        return frame.accent.interpolatedWith (yellow, (f - 0.62f) / 0.31f);
    return yellow.interpolatedWith (red, juce::jmin (1.0f, (f - 0.93f) / 0.07f));
}

void BarVU::paint (juce::Graphics& g)
{
    const auto zoomed = frame.begin (g, getWidth(), getHeight());
    const float x = zoomed.getX() + 2.5f, y = zoomed.getY() + 2.0f;
    const float w = std::max (zoomed.getWidth() - 5.0f, 0.0f), h = std::max (zoomed.getHeight() - 4.0f, 0.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    g.fillRect (juce::Rectangle<float> (x + w * 40.0f / 43.0f - 0.5f, zoomed.getY() + 1.0f, 1.0f, std::max (zoomed.getHeight() - 2.0f, 0.0f)));

    const float bh = (h - 1.0f) * 0.5f;
    if (bh <= 0.0f)
    {
        g.restoreState();
        return;
    }

    for (int k = 0; k < 2; ++k)
    {
        const float barY = y + (float) k * (bh + 1.0f);
        const float level = levelDb[k], hold = holdDb[k];

        if (level > -40.0f)
        {
            const float end = x + w * fractionOf (level);
            for (float s = x; s < end; s += 8.2f)
            {
                const float seg = std::min (end - s, 6.0f);
                const auto c = colourAt (juce::jlimit (0.0f, 1.0f, (s - x) / std::max (w, 1.0f)));
                g.setColour (c.withAlpha ((juce::uint8) 0x47));
                g.fillRoundedRectangle ({ s - 1.8f, barY - 1.6f, seg + 3.6f, bh + 3.2f }, 2.2f);
                g.setColour (c);
                g.fillRoundedRectangle ({ s, barY, seg, bh }, 1.2f);
                g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x38));
                g.fillRoundedRectangle ({ s + 0.6f, barY + 0.8f, std::max (seg - 1.2f, 0.6f), bh * 0.38f }, 1.0f);
            }
        }

        if (hold > -40.0f)
        {
            const float t = fractionOf (hold);
            const float hx = x + w * t;
            const auto c = colourAt (t).brighter (0.5f);
            g.setColour (c.withAlpha ((juce::uint8) 0x4c));
            g.fillRoundedRectangle ({ hx - 4.4f, barY - 1.6f, 8.8f, bh + 3.2f }, 2.5f);
            g.setColour (c);
            g.fillRoundedRectangle ({ hx - 2.4f, barY, 4.8f, bh }, 1.2f);
        }
    }

    g.restoreState();
}

//==============================================================================
Goniometer::Goniometer()
{
    setInterceptsMouseClicks (true, false);
}

juce::String Goniometer::correlationText (float correlation)
{
    const float c = std::isnan (correlation) ? 0.0f : juce::jlimit (-1.0f, 1.0f, correlation);
    // Two decimals, and never "-0.00".
    const double rounded = std::round ((double) c * 100.0) / 100.0;
    return juce::String ("CORR ") + (rounded >= 0.0 ? "+" : "") + juce::String (rounded == 0.0 ? 0.0 : rounded, 2);
}

juce::String Goniometer::tooltipText (int language)
{
    if (language == 1)
        return juce::String (juce::CharPointer_UTF8 ("Comment votre st\xc3\xa9r\xc3\xa9o se replie en mono. +1 = parfait, proche de 0 = tr\xc3\xa8s large, sous 0 = v\xc3\xa9rifiez votre phase."));
    return "How well your stereo folds down to mono. +1 = perfect, near 0 = very wide, below 0 = check your phase.";
}

juce::String Goniometer::getTooltip()
{
    return tooltipText (getSuiteLanguage());
}

void Goniometer::paint (juce::Graphics& g)
{
    const auto z = frame.begin (g, getWidth(), getHeight());
    {
        juce::Path clip;
        clip.addRoundedRectangle (z.getX() + 2.0f, z.getY() + 2.0f, std::max (z.getWidth() - 4.0f, 0.0f), std::max (z.getHeight() - 4.0f, 0.0f), 6.0f);
        g.reduceClipRegion (clip);
    }

    const float ph = std::max (z.getHeight() - 18.0f, 0.0f);
    const float side = std::min (z.getWidth(), ph);
    const float radius = 0.4f * side;
    const juce::Point<float> centre (z.getX() + z.getWidth() * 0.5f, z.getY() + ph * 0.5f);
    const auto accent = frame.accent;

    const int iw = std::max (getWidth(), 1), ih = std::max (getHeight(), 1);
    const juce::Rectangle<float> key (centre.x, centre.y, (float) iw, (float) ih);
    if (backgroundCache.isNull() || backgroundCache.getWidth() != iw || backgroundCache.getHeight() != ih
        || std::abs (radius - cacheRadius) > 0.01f || key != cacheKey)
    {
        backgroundCache = juce::Image (juce::Image::ARGB, iw, ih, true);
        juce::Graphics cg (backgroundCache);
        cg.setColour (juce::Colour (0x1affffff));
        cg.drawLine (centre.x - radius, centre.y, centre.x + radius, centre.y, 1.0f);
        cg.drawLine (centre.x, centre.y - radius, centre.x, centre.y + radius, 1.0f);
        juce::Path diamond;
        diamond.startNewSubPath (centre.x, centre.y - radius);
        diamond.lineTo (centre.x + radius, centre.y);
        diamond.lineTo (centre.x, centre.y + radius);
        diamond.lineTo (centre.x - radius, centre.y);
        diamond.closeSubPath();
        cg.setColour (juce::Colour (0x12ffffff));
        cg.strokePath (diamond, juce::PathStrokeType (1.0f));
        cacheRadius = radius;
        cacheKey = key;
    }
    g.drawImageAt (backgroundCache, 0, 0);

    if (sourceLeft != nullptr && sourceRight != nullptr && sourceWritePos != nullptr && sourceSize >= 1)
    {
        const int size = sourceSize;
        const int n = std::min (size, 600);
        const int p = sourceWritePos->load (std::memory_order_relaxed);
        const float k = 0.92f * radius;
        juce::Path glow[8], core[8];

        for (int i = 0; i < n; ++i)
        {
            const int index = ((p - 1 - i) % size + size) % size;
            float l = sourceLeft[index], r = sourceRight[index];
            if (! (std::isfinite (l) && std::isfinite (r)))
                continue;
            l = juce::jlimit (-4.0f, 4.0f, l);
            r = juce::jlimit (-4.0f, 4.0f, r);
            const int group = juce::jlimit (0, 7, (int) ((1.0f - (float) i / (float) n) * 8.0f));
            const juce::Point<float> pt (centre.x + (r - l) * 0.5f * k, centre.y - (r + l) * 0.5f * k);
            glow[group].addEllipse (pt.x - 2.2f, pt.y - 2.2f, 4.4f, 4.4f);
            core[group].addEllipse (pt.x - 1.1f, pt.y - 1.1f, 2.2f, 2.2f);
        }

        static constexpr juce::uint8 glowAlpha[8] = { 3, 9, 14, 20, 26, 32, 37, 43 };
        static constexpr juce::uint8 coreAlpha[8] = { 14, 41, 68, 95, 122, 149, 176, 203 };
        for (int group = 0; group < 8; ++group)
        {
            g.setColour (accent.withAlpha (glowAlpha[group]));
            g.fillPath (glow[group]);
            g.setColour (accent.withAlpha (coreAlpha[group]));
            g.fillPath (core[group]);
        }
    }

    const float c = std::isnan (correlation) ? 0.0f : juce::jlimit (-1.0f, 1.0f, correlation);
    const juce::Colour textColour = c < -0.15f ? juce::Colour (0xffff5a3a) : accent;
    const juce::Rectangle<float> textArea (z.getX() + 4.0f + frame.titleX, z.getBottom() - 17.0f + frame.titleY,
                                           std::max (z.getWidth() - 8.0f, 0.0f), 17.0f);
    const auto text = correlationText (c);
    g.setFont (sansFont (9.5f, juce::Font::bold));
    g.setColour (textColour.withAlpha ((juce::uint8) 0x47));
    g.drawText (text, textArea.translated (0.6f, 0.6f), juce::Justification::centred, true);
    g.setColour (textColour.withAlpha ((juce::uint8) 0xeb));
    g.drawText (text, textArea, juce::Justification::centred, true);

    g.restoreState();
}
} // namespace kestrum
