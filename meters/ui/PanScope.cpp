/*
 * Shows where each frequency band sits between left and right, with pan running across and
 * frequency running up on a log scale. update blends each PanBandSnapshot into bandData and
 * derives per-band upper and lower pan edges, along with hold envelopes that relax slowly. paint
 * draws the held envelope as a filled shape and the current edges as glowing lines.
 * paintStillLayer draws the static grid and labels for the panel's background, and both paint
 * paths build geometry from Plot and plotClip so the two layers line up. Mouse movement only
 * drives a hover line with a frequency readout.
 */
#include "MeterViews.h"

#include <cmath>

namespace kestrum
{
namespace
{
    // The plot inside the view's zoomed area: pan across (-1 left to +1
    // right), frequency up (20 Hz to 20 kHz on a log scale).
    struct Plot
    {
        float x0, y0, pw, ph, bottom, cx, hw;

        // Worked example: for z = 200x100 at the origin, x0 = 6, y0 = 8, pw = 188, ph = 76, bottom
        // = 84, cx = 100 and hw = 92. Below bottom, 16 px of z is left for the L and R labels.
        static Plot inside (juce::Rectangle<float> z) noexcept
        {
            const float x0 = z.getX() + 6.0f, y0 = z.getY() + 8.0f;
            const float pw = std::max (z.getWidth() - 12.0f, 0.0f);
            const float ph = std::max (std::max (z.getHeight() - 16.0f, 0.0f) - 8.0f, 0.0f);
            // hw is half the width minus 2, so pan ±1 lands 2 px inside the plot edges.
            return { x0, y0, pw, ph, y0 + ph, x0 + pw * 0.5f, pw * 0.5f - 2.0f };
        }

        // A non-finite pan draws at the centre, and every result is clamped to the plot's width.
        float xOf (float pan) const noexcept { return juce::jlimit (x0, std::max (x0, x0 + pw), cx + (std::isfinite (pan) ? pan : 0.0f) * hw); }
        // 20 Hz maps to bottom and 20 kHz to y0, since log10(1000) / 3 = 1. Likewise 200 Hz gives
        // log10(10) / 3, which is one third of the way up.
        float yOf (float f) const noexcept   { return bottom - ph * std::log10 (juce::jlimit (20.0f, 20000.0f, f) / 20.0f) / 3.0f; }
    };

    // The rounded clip both the still layer and each frame draw in.
    juce::Path plotClip (juce::Rectangle<float> z)
    {
        juce::Path clip;
        clip.addRoundedRectangle (z.getX() + 2.0f, z.getY() + 2.0f, std::max (z.getWidth() - 4.0f, 0.0f),
                                  std::max (z.getHeight() - 4.0f, 0.0f), 5.0f);
        return clip;
    }
}

PanScope::PanScope()
{
    // Every band starts at -120 dB, so the first updates blend up from there.
    std::fill (std::begin (bandData.level), std::end (bandData.level), -120.0f);
    // The component takes clicks itself but not for its children, which is what lets mouseMove and
    // mouseExit arrive here.
    setInterceptsMouseClicks (true, false);
}

float PanScope::bandFrequency (int band) noexcept
{
    // Band 0 is 20 Hz and band 71 is 20 kHz; the bands in between are evenly spaced in log
    // frequency.
    return 20.0f * std::pow (1000.0f, (float) band / 71.0f);
}

void PanScope::update (const PanBandSnapshot& bands)
{
    // Amount a hold edge moves back per update. With cloud = 10 it is 2/600, about 0.0033 pan
    // units; with cloud at or below 0.05 it is 1, which makes the holds follow almost at once.
    const float relax = cloud > 0.05f ? 2.0f / (cloud * 60.0f) : 1.0f;
    const float range = levelCeilDb - levelFloorDb;
    auto& d = bandData;

    for (int i = 0; i < numBands; ++i)
    {
        // A band that arrives as NaN or infinity keeps its previous values.
        if (std::isfinite (bands.width[i]))   d.width[i] = 0.5f * d.width[i] + 0.5f * bands.width[i];
        if (std::isfinite (bands.pan[i]))     d.pan[i] = 0.5f * d.pan[i] + 0.5f * bands.pan[i];
        if (std::isfinite (bands.levelDb[i])) d.level[i] = 0.5f * d.level[i] + 0.5f * bands.levelDb[i];

        // Each finite input moves its band halfway toward the new value. n is the level scaled to
        // 0..1 between the floor and the ceiling, and a zero range gives 0.
        const float n = range != 0.0f ? juce::jlimit (0.0f, 1.0f, (d.level[i] - levelFloorDb) / range) : 0.0f;
        // Quiet bands shrink toward the centre. For example, pan 0.5, width 0.4, n = 1 and spread
        // 1 give centre 0.45 and half 0.4, so upper = 0.85 and lower = 0.05.
        const float centre = d.pan[i] * 0.9f * n;
        const float half = juce::jlimit (0.0f, 1.0f, d.width[i]) * spread * n;
        d.upper[i] = centre + half;
        d.lower[i] = centre - half;
        // upperHold steps down by relax per call but never below upper; lowerHold mirrors this
        // from below.
        d.upperHold[i] = std::max (d.upperHold[i] - relax, d.upper[i]);
        d.lowerHold[i] = std::min (d.lowerHold[i] + relax, d.lower[i]);
    }
}

StillLayerKey PanScope::stillLayerKey() const noexcept
{
    return makeStillLayerKey (*this, frame);
}

void PanScope::paintStillLayer (juce::Graphics& g) const
{
    const auto z = frame.begin (g, getWidth(), getHeight());
    const auto plot = Plot::inside (z);
    const auto [x0, y0, pw, ph, bottom, cx, hw] = plot;
    auto Y = [&plot] (float f) { return plot.yOf (f); };

    g.reduceClipRegion (plotClip (z));
    g.setFont (sansFont (7.6f));
    for (float f : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        g.setColour (juce::Colour (0x10ffffff));
        if (pw > 0.0f)
            g.fillRect (x0, (float) (int) Y (f), pw, 1.0f);
        if (f == 100.0f || f == 1000.0f || f == 10000.0f)
        {
            g.setColour (juce::Colour (0x66aeb6c2));
            // The labels shift by the title offset, so they move together with the title.
            g.drawText (frequencyLabel (f), juce::Rectangle<int> ((int) (x0 + pw - 22.0f + frame.titleX), (int) (Y (f) - 5.0f + frame.titleY), 22, 10),
                        juce::Justification::centredRight, false);
        }
    }
    if (ph > 0.0f)
    {
        g.setColour (juce::Colour (0x22ffffff));
        // The centre line is drawn brighter, with fainter lines at half and full pan on each side.
        g.fillRect ((float) (int) cx, y0, 1.0f, ph);
        g.setColour (juce::Colour (0x0cffffff));
        for (float gx : { cx - hw * 0.5f, cx + hw * 0.5f, cx - hw, cx + hw })
            g.fillRect ((float) (int) gx, y0, 1.0f, ph);
    }
    g.setColour (juce::Colour (0x88aeb6c2));
    g.setFont (sansFont (8.0f, juce::Font::bold));
    // The letters sit in the strip that Plot::inside leaves below bottom.
    g.drawText ("L", juce::Rectangle<int> ((int) (x0 + 1.0f), (int) bottom, 16, 9), juce::Justification::centredLeft, false);
    g.drawText ("R", juce::Rectangle<int> ((int) (x0 + pw - 17.0f), (int) bottom, 16, 9), juce::Justification::centredRight, false);
    g.restoreState();
}

void PanScope::paint (juce::Graphics& g)
{
    const auto z = frame.begin (g, getWidth(), getHeight());
    const auto plot = Plot::inside (z);
    const auto [x0, y0, pw, ph, bottom, cx, hw] = plot;
    auto X = [&plot] (float v) { return plot.xOf (v); };
    auto Y = [&plot] (float f) { return plot.yOf (f); };
    const auto accent = frame.accent;

    // The grid and its labels lie in the panel's background (paintStillLayer).
    g.reduceClipRegion (plotClip (z));

    const auto& d = bandData;
    // Band heights are computed once here and shared by the envelope and both edge paths.
    float bandY[numBands];
    for (int k = 0; k < numBands; ++k)
        bandY[k] = Y (bandFrequency (k));

    juce::Path envelope;
    // The envelope runs down upperHold from the top band to band 0, then back up lowerHold, so it
    // closes into one outline without crossing itself.
    envelope.startNewSubPath (X (d.upperHold[numBands - 1]), bandY[numBands - 1]);
    for (int k = numBands - 2; k >= 0; --k)
        envelope.lineTo (X (d.upperHold[k]), bandY[k]);
    for (int k = 0; k < numBands; ++k)
        envelope.lineTo (X (d.lowerHold[k]), bandY[k]);
    envelope.closeSubPath();
    g.setColour (accent.withAlpha ((juce::uint8) 0x33));
    g.fillPath (envelope);

    juce::Path upperEdge, lowerEdge;
    upperEdge.startNewSubPath (X (d.upper[numBands - 1]), bandY[numBands - 1]);
    lowerEdge.startNewSubPath (X (d.lower[numBands - 1]), bandY[numBands - 1]);
    for (int k = numBands - 2; k >= 0; --k)
    {
        upperEdge.lineTo (X (d.upper[k]), bandY[k]);
        lowerEdge.lineTo (X (d.lower[k]), bandY[k]);
    }
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::butt;
    // Both edges in one stroke of each width. The two faint glows join their
    // 144 corners bevelled: rounding them costs twice the whole paint and
    // cannot be seen at their alpha; the bright line keeps round joints.
    upperEdge.addPath (lowerEdge);
    g.setColour (accent.withAlpha ((juce::uint8) 0x1a));
    g.strokePath (upperEdge, juce::PathStrokeType (5.0f, juce::PathStrokeType::beveled, cap));
    g.setColour (accent.withAlpha ((juce::uint8) 0x33));
    g.strokePath (upperEdge, juce::PathStrokeType (2.8f, juce::PathStrokeType::beveled, cap));
    g.setColour (accent.brighter (0.35f));
    g.strokePath (upperEdge, juce::PathStrokeType (1.4f, joint, cap));

    if (hovering && hoverPos.y >= y0 && hoverPos.y <= bottom && ph > 0.0f)
    {
        // Inverts yOf: at mid-height t = 0.5, which gives 20 * 1000^0.5 ≈ 632 Hz. The ph > 0 check
        // above keeps this from dividing by zero.
        const float t = juce::jlimit (0.0f, 1.0f, (bottom - hoverPos.y) / ph);
        const float f = 20.0f * std::pow (1000.0f, t);
        g.setColour (accent.withAlpha ((juce::uint8) 0x2e));
        if (pw > 0.0f)
            g.fillRect (x0, (float) (int) hoverPos.y, pw, 1.0f);
        drawHoverReadout (g, frequencyReadout (f), z, hoverPos);
    }

    g.restoreState();
}

void PanScope::mouseMove (const juce::MouseEvent& e)
{
    // Each move repaints so the hover line follows the pointer; mouseExit repaints once more to
    // clear it.
    hovering = true;
    hoverPos = e.position;
    repaint();
}

void PanScope::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}
} // namespace kestrum
