/*
 * Draws a 31-band third-octave spectrum on a log frequency axis between a top and a bottom dB,
 * with an optional target zone. paintStillLayer draws the grid and title for the panel's
 * background. stillLayerKey includes the effective dB range, so the key changes whenever that
 * range changes. paint draws the live curve or bars from snapshot, and on each fresh paint it also
 * advances the smoothing, the target offset and displayPoints; these therefore move per repaint,
 * not per snapshot. Pressing or dragging auditions the band nearest the pointer through
 * onAuditionStart, and releasing calls onAuditionStop.
 */
#include "MeterViews.h"

#include <cmath>

namespace kestrum
{
namespace
{
    constexpr float axisLowHz = 17.817974f;     // 20 Hz a sixth of an octave down
    constexpr float axisHighHz = 22449.24f;     // 20 kHz a sixth of an octave up
    // Equal to log10(axisHighHz / axisLowHz), about log10(1259.9), so frequencyToX maps axisLowHz
    // to the left edge and axisHighHz to the right edge.
    constexpr float axisDecades = 3.1003432f;

    float bandEdge (int i) noexcept   // between bands i and i + 1
    {
        // The geometric mean of two neighbouring centres; centres of 1000 and 1250 Hz would give
        // about 1118 Hz. Valid for i from 0 to 29.
        return std::sqrt (thirdOctaveCentresHz[i] * thirdOctaveCentresHz[i + 1]);
    }
}

SpectrumView::SpectrumView()
{
    // The component takes clicks itself so it can hover and audition.
    setInterceptsMouseClicks (true, false);
}

float SpectrumView::effectiveTop() const noexcept
{
    // Keeps at least 6 dB of span. With top -80 and bottom -78, top becomes -72 and bottom stays
    // -78.
    return std::max (bottomDb + 6.0f, topDb);
}

float SpectrumView::effectiveBottom() const noexcept
{
    // This guarantees that bottom - top is at most -6, so levelToY never divides by zero.
    return std::min (bottomDb, effectiveTop() - 6.0f);
}

std::vector<int> SpectrumView::gridLinesDb (float top, float bottom)
{
    std::vector<int> lines;
    if (! (std::isfinite (top) && std::isfinite (bottom)))
        return lines;

    // The settings reader keeps the range within a few hundred dB; this bound
    // only guards a view driven from elsewhere.
    const double first = std::floor ((double) top / 12.0) * 12.0;
    const double last = std::ceil ((double) bottom / 12.0) * 12.0;
    // Multiples of 12 from the top down. With top 3 and bottom -78 this runs from 0 to -72, giving
    // 7 lines, and it never gives more than 64.
    for (double d = first; d >= last && lines.size() < 64; d -= 12.0)
        lines.push_back ((int) d);
    return lines;
}

juce::Rectangle<float> SpectrumView::contentArea() const
{
    return reducedContent (frame.zoomedArea (getWidth(), getHeight()), 2.0f);
}

float SpectrumView::frequencyToX (float hz, juce::Rectangle<float> c) noexcept
{
    // 1 kHz gives log10(1000 / 17.818) ≈ 1.749, and 1.749 / 3.1003 ≈ 0.564, so it lands at about
    // 56% of the width.
    return c.getX() + c.getWidth() * std::log10 (juce::jlimit (axisLowHz, axisHighHz, hz) / axisLowHz) / axisDecades;
}

float SpectrumView::levelToY (float db, juce::Rectangle<float> c) const noexcept
{
    const float top = effectiveTop(), bottom = effectiveBottom();
    // NaN is drawn at the bottom, and the top maps to c.getY().
    const float v = std::isnan (db) ? bottom : juce::jlimit (bottom, top, db);
    return c.getY() + c.getHeight() * (v - top) / (bottom - top);
}

float SpectrumView::tilt (float hz) const noexcept
{
    // slope is in dB per octave around 1 kHz. With slope 3, 4 kHz gains 6 dB and 250 Hz loses 6
    // dB.
    return slope * std::log2 (juce::jlimit (20.0f, 20000.0f, hz) / 1000.0f);
}

bool SpectrumView::measuredTargetOffset (const SpectrumSnapshot& s, float& offsetDb) noexcept
{
    double sum = 0.0;
    int count = 0;
    for (int i = targetOffsetFirstBand; i <= targetOffsetLastBand; ++i)
    {
        const float level = s.thirdOctaveLevelsDb[i], centre = s.targetCentreDb[i];
        // Bands at or below -119 dB count as silence and are left out of the average, as are
        // non-finite values.
        if (level > -119.0f && std::isfinite (level) && std::isfinite (centre))
        {
            sum += (double) level - (double) centre;
            ++count;
        }
    }
    if (count == 0)
        return false;
    // The mean difference between the measured level and the target centre; on a false return
    // offsetDb is not touched.
    offsetDb = (float) (sum / count);
    return true;
}

void SpectrumView::followTargetOffset() noexcept
{
    float measured = 0.0f;
    if (! measuredTargetOffset (snapshot, measured))
        return;                              // silence: the zone stays where the music was

    if (targetOffsetValid)
        targetOffsetDb = targetOffsetFollow * targetOffsetDb + (1.0f - targetOffsetFollow) * measured;
    else
        targetOffsetDb = measured;           // the first measurement places the zone at once
    targetOffsetValid = true;
}

SpectrumView::TargetBand SpectrumView::targetBand (int band) const noexcept
{
    // The band is clamped to 0..30.
    const int i = juce::jlimit (0, 30, band);
    const float f = thirdOctaveCentresHz[i];
    const float c = snapshot.targetCentreDb[i];
    const float shift = tilt (f) + targetOffsetDb;
    // Example: centre -20, low -26, high -14, targetZone 0.5 and shift 2 give lower -21, centre
    // -18 and upper -15.
    return { c - (c - snapshot.targetLowDb[i]) * targetZone + shift,
             c + shift,
             c + (snapshot.targetHighDb[i] - c) * targetZone + shift };
}

void SpectrumView::drawGrid (juce::Graphics& g, juce::Rectangle<float> c, float top, float bottom) const
{
    g.setFont (myriadFont (9.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xccffffff));
    g.drawText ("SPECTRUM", juce::Rectangle<int> ((int) (c.getX() + 5.0f + frame.titleX), (int) (c.getY() + 2.0f + frame.titleY), 120, 12),
                juce::Justification::centredLeft, false);

    g.setFont (sansFont (8.5f));
    for (float f : { 20.0f, 30.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        const float x = frequencyToX (f, c);
        g.setColour (juce::Colour (0x12ffffff));
        if (c.getHeight() > 0.0f)
            g.fillRect ((float) (int) x, c.getY(), 1.0f, c.getHeight());
        if (f == 100.0f || f == 1000.0f || f == 10000.0f)
        {
            g.setColour (juce::Colour (0x66aeb6c2));
            g.drawText (frequencyLabel (f), juce::Rectangle<int> ((int) (x - 12.0f), (int) (c.getY() + c.getHeight() - 11.0f), 24, 10),
                        juce::Justification::centred, false);
        }
    }

    g.setColour (juce::Colour (0x10ffffff));
    for (int d : gridLinesDb (top, bottom))
        if (c.getWidth() > 0.0f)
            g.fillRect (c.getX(), (float) (int) levelToY ((float) d, c), c.getWidth(), 1.0f);
}

StillLayerKey SpectrumView::stillLayerKey() const noexcept
{
    // The key carries the effective dB range because the horizontal grid lines are drawn from it.
    return makeStillLayerKey (*this, frame, effectiveTop(), effectiveBottom());
}

void SpectrumView::paintStillLayer (juce::Graphics& g) const
{
    frame.begin (g, getWidth(), getHeight());
    const auto c = contentArea();
    juce::Path clip;
    clip.addRoundedRectangle (c, 5.0f);
    g.reduceClipRegion (clip);
    drawGrid (g, c, effectiveTop(), effectiveBottom());
    g.restoreState();
}

void SpectrumView::paint (juce::Graphics& g)
{
    frame.begin (g, getWidth(), getHeight());
    const auto c = contentArea();
    juce::Path clip;
    clip.addRoundedRectangle (c, 5.0f);

    // The grid lies in the panel's background (paintStillLayer).
    g.reduceClipRegion (clip);

    // Until a fresh snapshot arrives only a message is drawn, and neither the smoothing, the
    // target offset nor displayPoints is advanced.
    if (! snapshotFresh)
    {
        g.setColour (juce::Colour (0x66ffffff));
        g.setFont (sansFont (12.0f));
        g.drawText (juce::String (juce::CharPointer_UTF8 ("waiting for audio\xe2\x80\xa6")), c, juce::Justification::centred, true);
        g.restoreState();
        return;
    }

    const auto accent = frame.accent;
    const float bottomY = c.getBottom();

    // Called once per fresh paint, so the zone's speed of follow depends on how often the view
    // repaints.
    followTargetOffset();

    // The zone is drawn only after at least one offset has been measured.
    if (showTarget && targetOffsetValid)
    {
        juce::Path zone, centre;
        for (int i = 0; i < 31; ++i)
        {
            const auto b = targetBand (i);
            const float x = frequencyToX (thirdOctaveCentresHz[i], c);
            const juce::Point<float> p (x, levelToY (b.upperDb, c)), q (x, levelToY (b.centreDb, c));
            if (i == 0) zone.startNewSubPath (p); else zone.lineTo (p);
            if (i == 0) centre.startNewSubPath (q); else centre.lineTo (q);
        }
        // The upper edge runs left to right and the lower edge runs back right to left, closing
        // the zone into one shape.
        for (int i = 30; i >= 0; --i)
            zone.lineTo (frequencyToX (thirdOctaveCentresHz[i], c), levelToY (targetBand (i).lowerDb, c));
        zone.closeSubPath();
        g.setColour (juce::Colour (0x1e66d17a));
        g.fillPath (zone);

        juce::Path dashed;
        const float dashes[] = { 5.0f, 3.0f };
        juce::PathStrokeType stroke (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        stroke.createDashedStroke (dashed, centre, dashes, 2);
        g.setColour (juce::Colour (0x886bd17a));
        g.fillPath (dashed);
    }

    for (int i = 0; i < 31; ++i)
    {
        const float level = snapshot.thirdOctaveLevelsDb[i];
        // A non-finite level is treated as -120 dB, and the tilt is applied before smoothing.
        float v = (std::isfinite (level) ? level : -120.0f) + tilt (thirdOctaveCentresHz[i]);
        if (smoothedValid)
            v = v * (1.0f - smoothing) + smoothing * smoothedLevels[i];
        smoothedLevels[i] = v;
    }
    smoothedValid = true;

    // Rebuilt from the current layout on every fresh paint, so auditionNearest hit-tests against
    // the last layout that was painted.
    displayPoints.clear();
    for (int i = 0; i < 31; ++i)
        displayPoints.push_back ({ frequencyToX (thirdOctaveCentresHz[i], c), thirdOctaveCentresHz[i] });

    // The outer bands stretch out to the edges of the content area.
    auto edgeLow = [&] (int i) { return i == 0 ? c.getX() : frequencyToX (bandEdge (i - 1), c); };
    auto edgeHigh = [&] (int i) { return i == 30 ? c.getRight() : frequencyToX (bandEdge (i), c); };

    if (style == 2)
    {
        const auto dark = accent.darker (0.35f), bright = accent.brighter (0.25f);
        // A single gradient spans the whole content height, so the body of every bar shares it.
        const juce::ColourGradient body (bright.withAlpha ((juce::uint8) 0xf2), 0.0f, c.getY(),
                                         dark.withAlpha ((juce::uint8) 0x59), 0.0f, bottomY, false);
        for (int i = 0; i < 31; ++i)
        {
            const float lo = edgeLow (i), hi = edgeHigh (i);
            const float left = lo + 0.6f, width = std::max (hi - lo - 1.2f, 1.0f);
            const float barTop = levelToY (smoothedLevels[i], c), height = bottomY - barTop;
            // The colour moves from dark to bright with the bar's height as a fraction of the
            // content height.
            const float t = juce::jlimit (0.0f, 1.0f, height / std::max (c.getHeight(), 1.0f));
            const auto col = dark.interpolatedWith (bright, t);

            g.setColour (col.withAlpha ((juce::uint8) 0x38));
            // The glow is capped at 14 px high, so it sits only at the bar's top.
            g.fillRoundedRectangle ({ left - 1.6f, barTop - 3.0f, width + 3.2f, std::min (height + 3.0f, 14.0f) }, 3.0f);
            g.setGradientFill (body);
            g.fillRoundedRectangle ({ left, barTop, width, height }, 1.5f);
            g.setColour (col.brighter (0.4f));
            g.fillRect (juce::Rectangle<float> (left, barTop, width, 1.8f));
        }
    }
    else
    {
        juce::Path curve;
        for (int i = 0; i < 31; ++i)
        {
            const juce::Point<float> p (displayPoints[(size_t) i].x, levelToY (smoothedLevels[i], c));
            if (i == 0) curve.startNewSubPath (p); else curve.lineTo (p);
        }

        if (style == 1)
        {
            juce::Path area;
            // The fill starts and ends at the bottom edge at 20 Hz and at 20 kHz.
            area.startNewSubPath (frequencyToX (20.0f, c), bottomY);
            for (int i = 0; i < 31; ++i)
                area.lineTo (displayPoints[(size_t) i].x, levelToY (smoothedLevels[i], c));
            area.lineTo (frequencyToX (20000.0f, c), bottomY);
            area.closeSubPath();
            g.setGradientFill (juce::ColourGradient (accent.withAlpha ((juce::uint8) 0x66), 0.0f, c.getY(),
                                                     accent.withAlpha ((juce::uint8) 0x05), 0.0f, bottomY, false));
            g.fillPath (area);
        }

        const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
        const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded;
        // Three strokes from wide and faint to narrow and bright make up the glow.
        g.setColour (accent.withAlpha ((juce::uint8) 0x1a));
        g.strokePath (curve, juce::PathStrokeType (6.0f, joint, cap));
        g.setColour (accent.withAlpha ((juce::uint8) 0x33));
        g.strokePath (curve, juce::PathStrokeType (3.2f, joint, cap));
        g.setColour (accent.brighter (0.35f));
        g.strokePath (curve, juce::PathStrokeType (1.8f, joint, cap));
    }

    if (hovering && hoverPos.x >= c.getX() && hoverPos.x <= c.getRight())
    {
        int band = 0;
        // The band whose centre x lies nearest the pointer; on a tie the lower band wins.
        for (int i = 1; i < 31; ++i)
            if (std::abs (displayPoints[(size_t) i].x - hoverPos.x) < std::abs (displayPoints[(size_t) band].x - hoverPos.x))
                band = i;

        const float lo = edgeLow (band), hi = edgeHigh (band);
        g.setColour (accent.withAlpha ((juce::uint8) 0x1f));
        g.fillRect (juce::Rectangle<float> (lo, c.getY(), std::max (hi - lo, 1.0f), c.getHeight()));
        const float x = displayPoints[(size_t) band].x;
        g.setColour (juce::Colour (0x33ffffff));
        if (c.getHeight() > 0.0f)
            g.fillRect ((float) (int) x, c.getY(), 1.0f, c.getHeight());

        const juce::Point<float> dot (x, levelToY (smoothedLevels[band], c));
        g.setColour (accent.withAlpha ((juce::uint8) 0x38));
        g.fillEllipse (dot.x - 5.0f, dot.y - 5.0f, 10.0f, 10.0f);
        g.setColour (accent.brighter (0.45f));
        g.fillEllipse (dot.x - 2.6f, dot.y - 2.6f, 5.2f, 5.2f);

        const float level = snapshot.thirdOctaveLevelsDb[band];
        // The readout shows the raw snapshot level, without tilt or smoothing.
        const auto levelText = level <= -119.0f || ! std::isfinite (level) ? minusInfinity() : juce::String (level, 1) + " dB";
        drawHoverReadout (g, frequencyReadout (thirdOctaveCentresHz[band]) + "   " + levelText, c, { hoverPos.x, dot.y });
    }

    g.restoreState();
}

void SpectrumView::auditionNearest (float x)
{
    // The list is empty before the first fresh paint, and then nothing is auditioned.
    if (displayPoints.empty())
        return;

    size_t best = 0;
    for (size_t i = 1; i < displayPoints.size(); ++i)
        if (std::abs (displayPoints[i].x - x) < std::abs (displayPoints[best].x - x))
            best = i;

    const float f = displayPoints[best].frequency;
    // Nothing is called when the frequency is not positive or no callback is set.
    if (f > 0.0f && onAuditionStart)
        onAuditionStart (f);
}

void SpectrumView::mouseMove (const juce::MouseEvent& e)
{
    hovering = true;
    hoverPos = e.position;
    repaint();
}

void SpectrumView::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

void SpectrumView::mouseDown (const juce::MouseEvent& e)
{
    auditionNearest (e.position.x);
}

void SpectrumView::mouseDrag (const juce::MouseEvent& e)
{
    hoverPos = e.position;
    // Each drag event calls onAuditionStart again, for whichever band is nearest at that moment.
    auditionNearest (e.position.x);
    repaint();
}

void SpectrumView::mouseUp (const juce::MouseEvent&)
{
    // The stop call is sent on every release, even when no start call was made.
    if (onAuditionStop)
        onAuditionStop();
}
} // namespace kestrum
