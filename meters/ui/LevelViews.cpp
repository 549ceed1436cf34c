#include "MeterViews.h"

#include <cmath>
#include <cstring>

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

void BarVU::setLevels (const float (&levels)[2], const float (&holds)[2])
{
    bool moved = false;
    for (int k = 0; k < 2; ++k)
    {
        moved = moved || levels[k] != levelDb[k] || holds[k] != holdDb[k];
        levelDb[k] = levels[k];
        holdDb[k] = holds[k];
    }
    if (moved)
        repaint();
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

    // One segment starting at s, seg px wide: its glow, its body and the
    // highlight along its top, coloured by its place on the scale.
    auto drawSegment = [x, w, bh, this] (juce::Graphics& to, float s, float barY, float seg)
    {
        const auto c = colourAt (juce::jlimit (0.0f, 1.0f, (s - x) / std::max (w, 1.0f)));
        to.setColour (c.withAlpha ((juce::uint8) 0x47));
        to.fillRoundedRectangle ({ s - 1.8f, barY - 1.6f, seg + 3.6f, bh + 3.2f }, 2.2f);
        to.setColour (c);
        to.fillRoundedRectangle ({ s, barY, seg, bh }, 1.2f);
        to.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x38));
        to.fillRoundedRectangle ({ s + 0.6f, barY + 0.8f, std::max (seg - 1.2f, 0.6f), bh * 0.38f }, 1.0f);
    };

    // Each bar fully lit, segments every 8.2 px, in an image of its own. A lit
    // bar shows its image up to where its last segment's glow begins and
    // draws its last two segments (the one before reaches under that glow)
    // itself, the last one cut at the level: the same picture as drawing
    // every segment, at the cost of two.
    const juce::Rectangle<float> key (x, y, w, h);
    const int imageWidth = std::max (getWidth(), 1), imageHeight = std::max (getHeight(), 1);
    if (litBars[0].isNull() || key != litKey || litAccent != frame.accent
        || litBars[0].getWidth() != imageWidth || litBars[0].getHeight() != imageHeight)
    {
        const float end = x + w;
        for (int k = 0; k < 2; ++k)
        {
            litBars[k] = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);
            juce::Graphics lg (litBars[k]);
            for (float s = x; s < end; s += 8.2f)
                drawSegment (lg, s, y + (float) k * (bh + 1.0f), std::min (end - s, 6.0f));
        }
        litKey = key;
        litAccent = frame.accent;
    }

    for (int k = 0; k < 2; ++k)
    {
        const float barY = y + (float) k * (bh + 1.0f);
        const float level = levelDb[k], hold = holdDb[k];
        const float end = x + w * fractionOf (level);

        if (level > -40.0f && end > x)
        {
            // Segments start every 8.2 px while they start below the level.
            float last = x, beforeLast = x;
            bool several = false;
            for (float s = x + 8.2f; s < end; s += 8.2f)
            {
                beforeLast = last;
                last = s;
                several = true;
            }

            const int split = (int) std::floor (last - 1.8f);
            const float top = barY - 2.0f, rows = bh + 4.0f;
            if (several)
            {
                g.saveState();
                g.reduceClipRegion (juce::Rectangle<float> (x - 2.0f, top, (float) split - (x - 2.0f), rows).getSmallestIntegerContainer());
                g.setOpacity (1.0f);            // an image takes the opacity of the colour set last
                g.drawImageAt (litBars[k], 0, 0);
                g.restoreState();
            }

            g.saveState();
            g.reduceClipRegion (juce::Rectangle<float> ((float) split, top, end + 2.0f - (float) split, rows).getSmallestIntegerContainer());
            if (several)
                drawSegment (g, beforeLast, barY, std::min (end - beforeLast, 6.0f));
            drawSegment (g, last, barY, std::min (end - last, 6.0f));
            g.restoreState();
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

Goniometer::Geometry Goniometer::geometry() const
{
    Geometry gm;
    const auto z = frame.zoomedArea (getWidth(), getHeight());
    const float ph = std::max (z.getHeight() - 18.0f, 0.0f);
    const float side = std::min (z.getWidth(), ph);
    gm.zoomed = z;
    gm.radius = 0.4f * side;
    gm.centre = { z.getX() + z.getWidth() * 0.5f, z.getY() + ph * 0.5f };
    gm.plot = juce::Rectangle<float> (gm.centre.x - gm.radius, gm.centre.y - gm.radius, 2.0f * gm.radius, 2.0f * gm.radius)
                  .getSmallestIntegerContainer().expanded (4);
    gm.textArea = { z.getX() + 4.0f + frame.titleX, z.getBottom() - 17.0f + frame.titleY, std::max (z.getWidth() - 8.0f, 0.0f), 17.0f };
    return gm;
}

StillLayerKey Goniometer::stillLayerKey() const noexcept
{
    return makeStillLayerKey (*this, frame);
}

void Goniometer::paintStillLayer (juce::Graphics& g) const
{
    const auto gm = geometry();
    const auto z = frame.begin (g, getWidth(), getHeight());
    juce::Path clip;
    clip.addRoundedRectangle (z.getX() + 2.0f, z.getY() + 2.0f, std::max (z.getWidth() - 4.0f, 0.0f), std::max (z.getHeight() - 4.0f, 0.0f), 6.0f);
    g.reduceClipRegion (clip);
    // The axes and the diamond, kept to the points' layer as they always were.
    g.reduceClipRegion (gm.plot);
    const auto centre = gm.centre;
    const float radius = gm.radius;
    if (radius > 0.0f)
    {
        g.setColour (juce::Colour (0x1affffff));
        g.drawLine (centre.x - radius, centre.y, centre.x + radius, centre.y, 1.0f);
        g.drawLine (centre.x, centre.y - radius, centre.x, centre.y + radius, 1.0f);
        juce::Path diamond;
        diamond.startNewSubPath (centre.x, centre.y - radius);
        diamond.lineTo (centre.x + radius, centre.y);
        diamond.lineTo (centre.x, centre.y + radius);
        diamond.lineTo (centre.x - radius, centre.y);
        diamond.closeSubPath();
        g.setColour (juce::Colour (0x12ffffff));
        g.strokePath (diamond, juce::PathStrokeType (1.0f));
    }
    g.restoreState();
}

namespace
{
    // How much of each of the 6 x 6 pixels around a point its glow (a disc of
    // 4.4 px) and its core (2.2 px) cover, for each place of the point within
    // its pixel in sixteenths.
    struct PointKernels
    {
        static constexpr int steps = 16, span = 6;     // steps: a power of two (see the paint)
        juce::uint8 glow[steps][steps][span][span] {};
        juce::uint8 core[steps][steps][span][span] {};

        PointKernels()
        {
            for (int qy = 0; qy < steps; ++qy)
                for (int qx = 0; qx < steps; ++qx)
                    for (int row = 0; row < span; ++row)
                        for (int column = 0; column < span; ++column)
                        {
                            const float dx = (float) (column - 2) + 0.5f - (float) qx / (float) steps;
                            const float dy = (float) (row - 2) + 0.5f - (float) qy / (float) steps;
                            const float d = std::sqrt (dx * dx + dy * dy);
                            glow[qy][qx][row][column] = (juce::uint8) (juce::jlimit (0.0f, 1.0f, 2.7f - d) * 255.0f + 0.5f);
                            core[qy][qx][row][column] = (juce::uint8) (juce::jlimit (0.0f, 1.0f, 1.6f - d) * 255.0f + 0.5f);
                        }
        }
    };

    const PointKernels& pointKernels()
    {
        static const PointKernels kernels;
        return kernels;
    }

    // x / 255, rounded, for x in 0 .. 255 * 255.
    inline juce::uint8 div255 (int x) noexcept
    {
        x += 128;
        return (juce::uint8) ((x + (x >> 8)) >> 8);
    }

    // Lays colour at alpha a (0 .. 255) over a premultiplied pixel.
    inline void blendOver (juce::PixelARGB& pixel, int red, int green, int blue, int a) noexcept
    {
        const int keep = 255 - a;
        pixel.setARGB (div255 (255 * a + pixel.getAlpha() * keep), div255 (red * a + pixel.getRed() * keep),
                       div255 (green * a + pixel.getGreen() * keep), div255 (blue * a + pixel.getBlue() * keep));
    }

    juce::String correlationKey (float correlation)
    {
        const float c = std::isnan (correlation) ? 0.0f : juce::jlimit (-1.0f, 1.0f, correlation);
        return Goniometer::correlationText (c) + (c < -0.15f ? "!" : "");
    }
}

void Goniometer::refresh()
{
    const auto gm = geometry();
    const int writePos = sourceWritePos != nullptr ? sourceWritePos->load (std::memory_order_relaxed) : -1;
    if (writePos != refreshedWritePos || writePos < 0)
    {
        refreshedWritePos = writePos;
        repaint (gm.plot);
    }
    auto key = correlationKey (correlation);
    if (key != shownText)
    {
        shownText = std::move (key);
        repaint (gm.textArea.getSmallestIntegerContainer().expanded (2));
    }
}

void Goniometer::paint (juce::Graphics& g)
{
    const auto gm = geometry();
    const auto z = frame.begin (g, getWidth(), getHeight());
    juce::Path clip;
    clip.addRoundedRectangle (z.getX() + 2.0f, z.getY() + 2.0f, std::max (z.getWidth() - 4.0f, 0.0f), std::max (z.getHeight() - 4.0f, 0.0f), 6.0f);

    const auto centre = gm.centre;
    const float radius = gm.radius;
    const auto accent = frame.accent;
    const auto plot = gm.plot;

    // The axes and diamond lie in the panel's background (paintStillLayer).
    // Each point covers a disc of 4.4 px with its age group's glow and one of
    // 2.2 px with its core. A group's glow is one shape, the union of its
    // points' discs, filled once (and its core likewise), the oldest group
    // first, so points of one group that overlap light a pixel no more than
    // one of them does. The shapes are laid straight into the pixels of a
    // plot-sized layer, each pixel covered as much as the group's nearest disc
    // covers it, and the layer is drawn once: 16 outlines of up to 600 discs
    // each cost several times more to fill at every refresh.
    g.reduceClipRegion (clip);
    if (radius > 0.0f && g.clipRegionIntersects (plot))
    {
        if (pointLayer.isNull() || pointLayer.getWidth() != plot.getWidth() || pointLayer.getHeight() != plot.getHeight())
        {
            pointLayer = juce::Image (juce::Image::ARGB, plot.getWidth(), plot.getHeight(), true);
            const auto pixels = (size_t) plot.getWidth() * (size_t) plot.getHeight();
            glowCover.assign (pixels, 0);
            coreCover.assign (pixels, 0);
            covered.clear();
            covered.reserve (pixels);
        }
        else
        {
            juce::Image::BitmapData to (pointLayer, juce::Image::BitmapData::writeOnly);
            for (int row = 0; row < to.height; ++row)
                std::memset (to.getLinePointer (row), 0, (size_t) (to.width * to.pixelStride));
        }

        const bool connected = sourceLeft != nullptr && sourceRight != nullptr && sourceWritePos != nullptr && sourceSize >= 1;
        if (connected)
        {
            static constexpr int glowAlpha[ageGroups] = { 3, 9, 14, 20, 26, 32, 37, 43 };
            static constexpr int coreAlpha[ageGroups] = { 14, 41, 68, 95, 122, 149, 176, 203 };

            const int size = sourceSize;
            const int n = std::min (size, 600);
            const int p = sourceWritePos->load (std::memory_order_relaxed);
            const float k = 0.92f * radius;
            const auto& kernels = pointKernels();
            const int red = accent.getRed(), green = accent.getGreen(), blue = accent.getBlue();
            const float originX = (float) plot.getX(), originY = (float) plot.getY();

            juce::Image::BitmapData pixels (pointLayer, juce::Image::BitmapData::readWrite);
            const int width = pixels.width, height = pixels.height;

            // Fills the glow and then the core of one group over the layer and
            // leaves the cover empty for the next.
            auto fillGroup = [&] (int group)
            {
                for (const int at : covered)
                {
                    auto& pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (at / width))[at % width];
                    blendOver (pixel, red, green, blue, div255 (glowAlpha[group] * glowCover[(size_t) at]));
                    if (coreCover[(size_t) at] != 0)
                        blendOver (pixel, red, green, blue, div255 (coreAlpha[group] * coreCover[(size_t) at]));
                    glowCover[(size_t) at] = coreCover[(size_t) at] = 0;
                }
                covered.clear();
            };

            // Oldest first: the groups come in order, 0 to 7.
            int group = 0;
            for (int i = n - 1; i >= 0; --i)
            {
                const int index = ((p - 1 - i) % size + size) % size;
                const float l = sourceLeft[index], r = sourceRight[index];
                if (! (std::isfinite (l) && std::isfinite (r)))
                    continue;
                const int pointGroup = juce::jlimit (0, ageGroups - 1, (int) ((1.0f - (float) i / (float) n) * (float) ageGroups));
                if (pointGroup != group)
                {
                    fillGroup (group);
                    group = pointGroup;
                }

                // Far beyond full scale a point only needs to stay off the plot.
                const float lc = juce::jlimit (-4.0f, 4.0f, l), rc = juce::jlimit (-4.0f, 4.0f, r);
                const float px = centre.x + (rc - lc) * 0.5f * k - originX;
                const float py = centre.y - (rc + lc) * 0.5f * k - originY;
                // The point's place to the nearest sixteenth of a pixel.
                const int sx = (int) std::floor (px * (float) PointKernels::steps + 0.5f);
                const int sy = (int) std::floor (py * (float) PointKernels::steps + 0.5f);
                const int ix = sx >> 4, iy = sy >> 4, qx = sx & 15, qy = sy & 15;
                const auto& glowKernel = kernels.glow[qy][qx];
                const auto& coreKernel = kernels.core[qy][qx];

                for (int row = 0; row < PointKernels::span; ++row)
                {
                    const int yy = iy - 2 + row;
                    if (yy < 0 || yy >= height)
                        continue;
                    for (int column = 0; column < PointKernels::span; ++column)
                    {
                        const int xx = ix - 2 + column;
                        const auto glow = glowKernel[row][column];    // the core lies within the glow
                        if (glow == 0 || xx < 0 || xx >= width)
                            continue;
                        const auto at = (size_t) (yy * width + xx);
                        if (glowCover[at] == 0)
                            covered.push_back ((int) at);
                        glowCover[at] = std::max (glowCover[at], glow);
                        coreCover[at] = std::max (coreCover[at], coreKernel[row][column]);
                    }
                }
            }
            fillGroup (group);
        }

        g.setOpacity (1.0f);                // whatever colour the caller left set
        g.drawImageAt (pointLayer, plot.getX(), plot.getY());
    }

    const auto textArea = gm.textArea;
    if (g.clipRegionIntersects (textArea.getSmallestIntegerContainer().expanded (2)))
    {
        const float c = std::isnan (correlation) ? 0.0f : juce::jlimit (-1.0f, 1.0f, correlation);
        const juce::Colour textColour = c < -0.15f ? juce::Colour (0xffff5a3a) : accent;
        const auto text = correlationText (c);
        g.setFont (sansFont (9.5f, juce::Font::bold));
        g.setColour (textColour.withAlpha ((juce::uint8) 0x47));
        g.drawText (text, textArea.translated (0.6f, 0.6f), juce::Justification::centred, true);
        g.setColour (textColour.withAlpha ((juce::uint8) 0xeb));
        g.drawText (text, textArea, juce::Justification::centred, true);
    }

    g.restoreState();
}
} // namespace kestrum
