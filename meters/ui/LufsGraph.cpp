/*
 * Draws a scrolling history of short-term loudness readings as a filled curve on a -36 to 0 dB
 * scale, with level lines, time ticks and a hover readout. push writes readings into a ring
 * buffer. paint reads that buffer oldest first, eases animatedPos toward the newest entry and
 * places the entries 0.2 s apart so the newest lands on the right edge. paintStillLayer draws the
 * title, the level lines and their labels. paint draws the ticks, the curve and the hover marker.
 * Both take label placement from scaleLabels, so the two layers agree, and timeTicks uses the
 * animatedPos that paint stored last.
 */
#include "MeterViews.h"

#include <algorithm>
#include <cmath>

namespace kestrum
{
LufsGraph::LufsGraph()
    : shortTermHistory ((size_t) historySize, -100.0f)
{
    setInterceptsMouseClicks (true, false);
}

void LufsGraph::push (float lufs)
{
    // The clamp keeps a bad historyPos from indexing outside the buffer.
    const int p = juce::jlimit (0, historySize - 1, historyPos);
    shortTermHistory[(size_t) p] = lufs;
    historyPos = p + 1;
    // After the last slot is written the position returns to 0 and historyWrapped marks the buffer
    // as full, so from then on paint treats historyPos as the oldest entry.
    if (p >= historySize - 1)
    {
        historyPos = 0;
        historyWrapped = true;
    }
}

void LufsGraph::clear()
{
    std::fill (shortTermHistory.begin(), shortTermHistory.end(), -100.0f);
    historyPos = 0;
    historyWrapped = false;
    // animatedPos drops to 0 at once, so the next paint starts the time axis from zero instead of
    // easing down from the old span.
    animatedPos = 0.0f;
}

float LufsGraph::visibleSeconds (float span) noexcept
{
    // Clamps the span to 8..1200 s. A 3 s history still shows an 8 s window, and past 1200 s the
    // oldest part scrolls off the left.
    return span < 8.0f ? 8.0f : std::min (span, 1200.0f);
}

float LufsGraph::tickStepSeconds (float s) noexcept
{
    // The step grows with the window so only a few ticks fit. A 100 s window gets 20 s ticks (0,
    // 20, …, 100), and windows above 600 s get ticks 5 minutes apart.
    if (s <= 20.0f)  return 5.0f;
    if (s <= 60.0f)  return 10.0f;
    if (s <= 120.0f) return 20.0f;
    if (s <= 300.0f) return 60.0f;
    if (s <= 600.0f) return 120.0f;
    return 300.0f;
}

juce::Rectangle<float> LufsGraph::contentArea() const
{
    return reducedContent (frame.zoomedArea (getWidth(), getHeight()), 2.0f);
}

namespace
{
    juce::Font titleFont()      { return myriadFont (9.0f, juce::Font::bold); }
    juce::Font levelFont()      { return sansFont (10.5f, juce::Font::bold); }
    juce::Font timeFont()       { return sansFont (7.6f); }

    // Height of the time-label row at the bottom of the content area; timeTicks and timeRowTop
    // both use it.
    constexpr float timeRowHeight = 10.0f;

    LufsGraph::AxisLabel placeLabel (const juce::String& text, const juce::Font& font,
                                     juce::Rectangle<float> area, juce::Justification justification)
    {
        // Where the text lands in its rectangle: one line of the font's height
        // and the text's width, placed by the justification.
        const juce::Rectangle<float> box (font.getStringWidthFloat (text), font.getHeight());
        // Keeps the requested area and justification for drawText and the computed text bounds for
        // overlap tests.
        return { text, area, justification, justification.appliedToRectangle (box, area) };
    }

    bool coversAny (const juce::Rectangle<float>& bounds, const std::vector<LufsGraph::AxisLabel>& placed)
    {
        // Labels whose text was blanked stay in the list but no longer block others.
        return std::any_of (placed.begin(), placed.end(), [&] (const LufsGraph::AxisLabel& other)
                            { return other.text.isNotEmpty() && other.bounds.intersects (bounds); });
    }

    // The top of the time axis's labels: the level labels stay 1 px above it.
    float timeRowTop (juce::Rectangle<float> c)
    {
        // Truncates the row top to a whole pixel, as timeTicks does, then lowers it by half the
        // space the font leaves in the row, which is where the glyphs begin.
        return (float) (int) (c.getBottom() - timeRowHeight) + (timeRowHeight - timeFont().getHeight()) * 0.5f;
    }
}

std::vector<LufsGraph::AxisLabel> LufsGraph::scaleLabels() const
{
    const auto c = contentArea();
    std::vector<AxisLabel> labels;
    // The title is always pushed first. paintStillLayer relies on labels.front() being the title
    // and on the level labels following in line order.
    labels.push_back (placeLabel ("LUFS HISTORY", titleFont(),
                                  juce::Rectangle<int> ((int) (c.getX() + 5.0f + frame.titleX), (int) (c.getY() + 2.0f + frame.titleY), 140, 12).toFloat(),
                                  juce::Justification::centredLeft));

    // The plot band starts 14 px below the top for the title and leaves 11 px at the bottom for
    // the time row; ph stays at 0 or above on tiny sizes.
    const float pt = c.getY() + 14.0f, ph = std::max (c.getHeight() - 25.0f, 0.0f);
    const float lowest = timeRowTop (c) - 1.0f;
    const auto font = levelFont();
    for (int j = 1; j <= 4; ++j)
    {
        const float y = pt + ph * (float) j / 4.0f;
        auto label = placeLabel (juce::String (-9 * j), font,
                                 juce::Rectangle<int> ((int) (c.getX() + 4.0f), (int) (y - 6.0f), 26, 12).toFloat(),
                                 juce::Justification::centredLeft);
        // Centred on its line the lowest label would run into the time axis's
        // labels: it sits on its line instead.
        if (label.bounds.getBottom() > lowest)
        {
            // Ceil lifts by whole pixels: a bottom 3.2 px below lowest is raised 4 px.
            const float lift = std::ceil (label.bounds.getBottom() - lowest);
            label.area.translate (0.0f, -lift);
            label.bounds.translate (0.0f, -lift);
        }
        // A label that would rise above the content or overlap the title or an earlier label is
        // dropped, and its line is then drawn bare.
        if (label.bounds.getY() < c.getY() || coversAny (label.bounds, labels))
            continue;
        labels.push_back (std::move (label));
    }
    return labels;
}

std::vector<LufsGraph::TimeTick> LufsGraph::timeTicks() const
{
    const auto c = contentArea();
    // Each history entry stands for 0.2 s, so span is the number of seconds up to the newest
    // entry.
    const float span = animatedPos * 0.2f;
    const float visible = visibleSeconds (span);
    // Truncates the width to whole pixels, as paint's xOf does, so tick lines and curve share one
    // scale.
    const float pps = (float) (int) c.getWidth() / visible;
    const float step = tickStepSeconds (visible);
    const auto font = timeFont();
    const float rowY = (float) (int) (c.getBottom() - timeRowHeight);

    auto placed = scaleLabels();
    std::vector<TimeTick> ticks;
    // Starts at the first multiple of step inside the window. With span 1500, visible is 1200 and
    // step is 300, so t runs 300, 600, …, 1500; the +0.5 keeps the tick at span despite float
    // error.
    for (float t = std::ceil (std::max (span - visible, 0.0f) / step) * step; t <= span + 0.5f; t += step)
    {
        // Time t lies span − t seconds left of the right edge.
        const float x = c.getRight() - (span - t) * pps;
        if (x < c.getX() - 0.5f)
            continue;
        // Steps under a minute read in seconds ("40s"), longer ones in whole minutes ("5m"), and
        // the first tick reads "0".
        const auto text = t < 0.5f ? juce::String ("0")
                        : step < 60.0f ? juce::String ((int) t) + "s" : juce::String ((int) (t / 60.0f)) + "m";
        // Centred under its tick, but kept whole inside the plot at either end.
        const float w = std::ceil (font.getStringWidthFloat (text)) + 2.0f;
        const float lx = std::max (c.getX() + 2.0f, std::min (x - 0.5f * w, c.getRight() - 2.0f - w));
        TimeTick tick { x, placeLabel (text, font, { lx, rowY, w, timeRowHeight }, juce::Justification::centred) };
        // A colliding tick keeps its line but loses its text. Kept labels block later ones, so the
        // tick further left wins.
        if (coversAny (tick.label.bounds, placed))
            tick.label.text = {};
        else
            placed.push_back (tick.label);
        ticks.push_back (std::move (tick));
    }
    return ticks;
}

StillLayerKey LufsGraph::stillLayerKey() const noexcept
{
    return makeStillLayerKey (*this, frame);
}

void LufsGraph::paintStillLayer (juce::Graphics& g) const
{
    frame.begin (g, getWidth(), getHeight());
    // The same rectangle as contentArea(). The rounded clip keeps lines inside the panel's
    // corners.
    const auto c = reducedContent (frame.zoomedArea (getWidth(), getHeight()), 2.0f);
    {
        juce::Path clip;
        clip.addRoundedRectangle (c, 5.0f);
        g.reduceClipRegion (clip);
    }

    const auto labels = scaleLabels();
    g.setFont (titleFont());
    g.setColour (juce::Colour (0xccffffff));
    g.drawText (labels.front().text, labels.front().area, labels.front().justification, false);

    // Each level line, then its label when it has one.
    const float pt = c.getY() + 14.0f, ph = std::max (c.getHeight() - 25.0f, 0.0f);
    g.setFont (levelFont());
    // next walks the level labels in scaleLabels' order. A label dropped there fails the text
    // match, so its line is drawn without text.
    size_t next = 1;
    for (int j = 0; j <= 4; ++j)
    {
        g.setColour (juce::Colour (0x10ffffff));
        if (c.getWidth() > 0.0f)
            g.fillRect (c.getX(), (float) (int) (pt + ph * (float) j / 4.0f), c.getWidth(), 1.0f);
        if (next < labels.size() && labels[next].text == juce::String (-9 * j))
        {
            g.setColour (juce::Colour (0x99c9d6e2));
            g.drawText (labels[next].text, labels[next].area, labels[next].justification, false);
            ++next;
        }
    }

    g.restoreState();
}

void LufsGraph::paint (juce::Graphics& g)
{
    frame.begin (g, getWidth(), getHeight());
    const auto c = reducedContent (frame.zoomedArea (getWidth(), getHeight()), 2.0f);
    {
        juce::Path clip;
        clip.addRoundedRectangle (c, 5.0f);
        g.reduceClipRegion (clip);
    }
    const auto accent = frame.accent;

    // The title and the level lines lie in the panel's background (paintStillLayer).
    const float pt = c.getY() + 14.0f, ph = std::max (c.getHeight() - 25.0f, 0.0f), pb = pt + ph;
    // Maps dB to y with clamping: 0 at pt, -36 at pb. For example, -18 gives pt + ph/2, and -50
    // lies on the bottom.
    auto yOf = [&] (float v) { return pt + ph * juce::jlimit (-36.0f, 0.0f, v) / -36.0f; };

    // Before wrapping only historyPos entries exist. After wrapping the whole buffer is read,
    // starting at historyPos, so k = 0 is always the oldest entry.
    const int n = historyWrapped ? historySize : juce::jlimit (0, historySize, historyPos);
    auto entry = [&] (int k) { return shortTermHistory[(size_t) (historyWrapped ? (historyPos + k) % historySize : k)]; };

    const float target = (float) std::max (n - 1, 0);
    // Each paint moves 22% of the remaining distance, and the value snaps once within 0.01. With a
    // target of 10 from 9 it goes 9.22, 9.39, and so on, so the curve slides left as readings
    // arrive.
    animatedPos += (target - animatedPos) * 0.22f;
    if (std::abs (target - animatedPos) < 0.01f)
        animatedPos = target;
    const float span = animatedPos * 0.2f;

    const float visible = visibleSeconds (span);
    const float pps = (float) (int) c.getWidth() / visible;
    // Entry k sits (animatedPos − k) × 0.2 s left of the right edge. While easing, the newest
    // entry can fall just past the edge, where the clip hides it.
    auto xOf = [&] (int k) { return c.getRight() - (animatedPos - (float) k) * 0.2f * pps; };

    g.setFont (timeFont());
    // Tick lines are drawn even when their text was blanked.
    for (const auto& tick : timeTicks())
    {
        g.setColour (juce::Colour (0x0cffffff));
        if (ph > 0.0f)
            g.fillRect ((float) (int) tick.x, pt, 1.0f, ph);
        if (tick.label.text.isEmpty())
            continue;
        g.setColour (juce::Colour (0x66aeb6c2));
        g.drawText (tick.label.text, tick.label.area, tick.label.justification, false);
    }

    // The curve: runs of entries with a value, each filled and stroked.
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded;
    const juce::ColourGradient fill (accent.withAlpha ((juce::uint8) 0x54), 0.0f, pt, accent.withAlpha ((juce::uint8) 0x05), 0.0f, pb, false);
    // Closes the area down to the plot bottom under the run, fills it with the gradient, then
    // strokes the same line three times from widest to narrowest.
    auto drawRun = [&] (juce::Path& line, juce::Path& area, float firstX, float lastX)
    {
        area.lineTo (lastX, pb);
        area.lineTo (firstX, pb);
        area.closeSubPath();
        g.setGradientFill (fill);
        g.fillPath (area);
        // The two faint glows join their corners bevelled: rounding them costs
        // as much as the rest of the paint over a long history and cannot be
        // seen at their alpha; the bright line keeps round joints.
        g.setColour (accent.withAlpha ((juce::uint8) 0x1a));
        g.strokePath (line, juce::PathStrokeType (5.5f, juce::PathStrokeType::beveled, cap));
        g.setColour (accent.withAlpha ((juce::uint8) 0x33));
        g.strokePath (line, juce::PathStrokeType (3.0f, juce::PathStrokeType::beveled, cap));
        g.setColour (accent.brighter (0.35f));
        g.strokePath (line, juce::PathStrokeType (1.6f, joint, cap));
    };

    // Entries that fall within one device pixel across (a long history packs
    // several into each) are drawn as the first, highest, lowest and last of
    // them, in their order: the curve covers the same pixels at a fraction of
    // the segments.
    const float columnsPerUnit = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    struct Column
    {
        // index is the device column. count counts the entries gathered so far. topAt and bottomAt
        // give the offsets in the column of its highest and lowest points.
        int index = 0, count = 0, topAt = 0, bottomAt = 0;
        juce::Point<float> first, top, bottom, last;
    } column;

    juce::Path line, area;
    bool inRun = false;
    float firstX = 0.0f, lastX = 0.0f;
    // The first point of a run starts a new line and an area that rises from the bottom edge to
    // it; later points extend both.
    auto emit = [&] (juce::Point<float> p)
    {
        if (! inRun)
        {
            line.clear();
            area.clear();
            line.startNewSubPath (p);
            area.startNewSubPath (p.x, pb);
            area.lineTo (p);
            firstX = p.x;
            inRun = true;
        }
        else
        {
            line.lineTo (p);
            area.lineTo (p);
        }
        lastX = p.x;
    };
    auto flush = [&]
    {
        if (column.count == 0)
            return;
        emit (column.first);
        if (column.count > 1)
        {
            // Top and bottom go out in the order they occurred. One that is the column's first or
            // last entry was emitted already, and a repeat is skipped. With 5 entries, bottom at 0
            // and top at 3, the output is first, top, last.
            const bool topFirst = column.topAt <= column.bottomAt;
            const int at[2] = { topFirst ? column.topAt : column.bottomAt, topFirst ? column.bottomAt : column.topAt };
            const juce::Point<float> points[2] = { topFirst ? column.top : column.bottom, topFirst ? column.bottom : column.top };
            for (int i = 0; i < 2; ++i)
                if (at[i] != 0 && at[i] != column.count - 1 && (i == 0 || at[1] != at[0]))
                    emit (points[i]);
            emit (column.last);
        }
        column.count = 0;
    };

    for (int k = 0; k < n; ++k)
    {
        const float v = entry (k);
        const float x = xOf (k);
        // A value at or below -99, or NaN, is a gap. It flushes the pending column and draws the
        // run so far, which breaks the curve there.
        if (! (v > -99.0f))
        {
            flush();
            if (inRun)
                drawRun (line, area, firstX, lastX);
            inRun = false;
            continue;
        }
        // Entries scrolled off the left are skipped without ending the run.
        if (x < c.getX() - 1.0f)
            continue;

        const juce::Point<float> p (x, yOf (v));
        // At a scale of 2, x = 100.3 falls in column 200 and x = 100.6 in column 201.
        const int index = (int) std::floor (x * columnsPerUnit);
        if (column.count > 0 && index != column.index)
            flush();
        if (column.count == 0)
        {
            column.index = index;
            column.first = column.top = column.bottom = p;
            column.topAt = column.bottomAt = 0;
        }
        else
        {
            // y grows downward, so a smaller y is the louder top. Strict comparisons keep the
            // first of equal points.
            if (p.y < column.top.y)
            {
                column.top = p;
                column.topAt = column.count;
            }
            if (p.y > column.bottom.y)
            {
                column.bottom = p;
                column.bottomAt = column.count;
            }
        }
        column.last = p;
        ++column.count;
    }
    // The last column and run have no gap after them, so they are flushed and drawn here.
    flush();
    if (inRun)
        drawRun (line, area, firstX, lastX);

    if (hovering && hoverPos.x >= c.getX() && hoverPos.x <= c.getRight())
    {
        // Picks the nearest valid entry by horizontal distance only; on a tie the older entry is
        // kept, and gaps are never picked.
        int best = -1;
        float bestDistance = 0.0f;
        for (int k = 0; k < n; ++k)
        {
            if (! (entry (k) > -99.0f))
                continue;
            const float d = std::abs (xOf (k) - hoverPos.x);
            if (best < 0 || d < bestDistance)
            {
                best = k;
                bestDistance = d;
            }
        }

        if (best >= 0)
        {
            const float x = xOf (best), v = entry (best);
            const juce::Point<float> dot (x, yOf (v));
            g.setColour (juce::Colour (0x18ffffff));
            if (ph > 0.0f)
                g.fillRect ((float) (int) x, pt, 1.0f, ph);
            g.setColour (accent.withAlpha ((juce::uint8) 0x38));
            g.fillEllipse (dot.x - 5.0f, dot.y - 5.0f, 10.0f, 10.0f);
            g.setColour (accent.brighter (0.35f));
            g.fillEllipse (dot.x - 2.6f, dot.y - 2.6f, 5.2f, 5.2f);
            drawHoverReadout (g, juce::String (v, 1) + " LUFS", c, dot, buttonOver.expanded (2.0f));
        }
    }

    g.restoreState();
}

void LufsGraph::mouseMove (const juce::MouseEvent& e)
{
    hovering = true;
    hoverPos = e.position;
    // Hover state is read only in paint, so every move repaints.
    repaint();
}

void LufsGraph::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}
} // namespace kestrum
