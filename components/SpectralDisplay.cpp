/*
 * Draws a gain curve on a log-frequency plot. curve holds one decibel value per bin, with the bins
 * spread evenly from 0 Hz to Nyquist. curvePoints keeps the bins within 20 Hz..20 kHz and places
 * them with frequencyOf, xFor and yFor. paint strokes that line five times, from wide and faint to
 * narrow and bright, scaled by fade and brightness. When no curve is drawn and the section is off,
 * it shows a label instead.
 */
#include "SpectralDisplay.h"
#include "WidgetHelpers.h"

#include <cmath>
#include <limits>

namespace orvelle::ui
{
float SpectralVis::frequencyOf (int k, int n, double sampleRate) noexcept
{
    // A sample rate under 1 falls back to a Nyquist of 22050 Hz. Example: at 48 kHz with n 1025,
    // bin 512 is 512 * 24000 / 1024 = 12000 Hz.
    const float nyquist = sampleRate < 1.0 ? 22050.0f : (float) sampleRate * 0.5f;
    return n > 1 ? (float) k * nyquist / (float) (n - 1) : 0.0f;
}

float SpectralVis::xFor (float frequencyHz, float plotW) noexcept
{
    // Three decades from 20 Hz span the plot width after a 3 px inset: 20 Hz maps to 3, 200 Hz to
    // plotW / 3 + 3, and 20 kHz to plotW + 3.
    return (std::log10 (frequencyHz) - std::log10 (20.0f)) / 3.0f * plotW + 3.0f;
}

float SpectralVis::yFor (float gainDb, float plotH) noexcept
{
    // Gains are clamped to ±6 dB and square-root compressed, so small gains move visibly. Example:
    // 1.5 dB gives sqrt(0.25) * 6 = 3, which sits a quarter of the height above the middle; 0 dB
    // is the middle.
    const float m = juce::jmin (std::abs (gainDb), 6.0f);
    const float s = (gainDb < 0.0f ? -1.0f : 1.0f) * std::sqrt (m / 6.0f) * 6.0f;
    return (0.5f - s / 12.0f) * plotH + 3.0f;
}

juce::Array<juce::Point<float>> SpectralVis::curvePoints() const
{
    juce::Array<juce::Point<float>> pts;
    const float plotW = juce::jmax (0.0f, (float) getWidth() - 2) - 4, plotH = juce::jmax (0.0f, (float) getHeight() - 2) - 4;
    const int n = (int) curve.size();
    if (plotW <= 0.0f || plotH <= 0.0f || processor == nullptr || n < 2 || fade < 0.01f)
        return pts;
    // Starting at k 1 skips the 0 Hz bin, whose log10 would be undefined. Frequencies rise with k,
    // so the loop stops at the first bin above 20 kHz.
    for (int k = 1; k < n; ++k)
    {
        const float f = frequencyOf (k, n, sampleRate);
        if (f > 20000.0f)
            break;
        if (f < 20.0f)
            continue;
        pts.add ({ xFor (f, plotW), yFor (curve[(size_t) k], plotH) });
    }
    if (pts.isEmpty())
        return pts;
    // Flat extensions carry the line out to both plot edges when the first or last kept bin falls
    // short of them.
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
        // The three wide strokes scale with fade only, and the two narrow ones also with
        // brightness; they are drawn in order, so the narrow bright lines sit on top.
        const Stroke strokes[] { { 9.0f, 0x2bb5ff, 0.07f * fade }, { 6.0f, 0x2bb5ff, 0.13f * fade }, { 3.4f, 0x2bb5ff, 0.26f * fade },
                                 { 2.1f, 0x55c3ff, 0.6f * fade * brightness }, { 1.2f, 0xddf6ff, 0.95f * fade * brightness } };
        for (const auto& s : strokes)
        {
            g.setColour (juce::Colour (0xff000000 | s.rgb).withAlpha (juce::jlimit (0.0f, 1.0f, s.opacity)));
            g.strokePath (path, juce::PathStrokeType (s.width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        return;
    }

    if (! sectionOn)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x70));
        g.setFont (juce::Font (11.0f));
        g.drawText ("SPECTRAL OFF", area, juce::Justification::centred, true);
    }
}
} // namespace orvelle::ui
