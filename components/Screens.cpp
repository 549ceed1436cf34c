/*
 * Paints the head's latency read-out and the bottom digital screen, which splits its width into
 * equal cells, one per Item. cellAt is the shared mapping from x to a cell. mouseMove and mouseUp
 * use it to give the first two cells a pointing cursor and pass their index to onReset, and
 * getTooltip uses it to pick the text for the suite language. paint lays out each cell as a label
 * on top, an optional word at the bottom, and between them either the value text or a bar anchored
 * at the centre.
 */
#include "Screens.h"
#include "WidgetHelpers.h"

#include <cmath>
#include <limits>

namespace orvelle::ui
{
void LatencyScreen::paint (juce::Graphics& g)
{
    // The box is one pixel smaller and placed at 0.5 so its 1 px outline is crisp; a black stroke
    // shifted down 1 px draws a shadow under it.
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

    // The label and the value share one band, the label aligned left and the value right.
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
    const int n = (int) items.size();
    if (n == 0 || x < 0.0f)
        return -1;
    // The cell width is floored at 1 px, so a zero width cannot divide by zero. Example: width 500
    // and 5 items give 100 px cells, so x 250 is cell 2, and x 500 or beyond gives -1.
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
    // Only cells 0..4 have texts, so the -1 from cellAt yields an empty tooltip. Language 1 picks
    // the second table and any other value the first.
    if (cell < 0 || cell > 4)
        return {};
    // The literals hold UTF-8 byte escapes, so they are read as UTF-8 rather than as plain
    // characters.
    return juce::String (juce::CharPointer_UTF8 (language == 1 ? french[cell] : english[cell]));
}

void DigitalScreen::mouseMove (const juce::MouseEvent& e)
{
    const int cell = cellAt ((float) e.x);
    // Only cells 0 and 1 can be reset, so only they get the pointing cursor.
    setMouseCursor (cell == 0 || cell == 1 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void DigitalScreen::mouseUp (const juce::MouseEvent& e)
{
    const int cell = cellAt ((float) e.x);
    // With onReset unset, a click on those cells does nothing.
    if ((cell == 0 || cell == 1) && onReset)
        onReset (cell);
}

juce::String DigitalScreen::getTooltip()
{
    const auto p = getMouseXYRelative();
    // A pointer above or below the component gives no tooltip.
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
        // Cell i starts at i * W / n, inset 3 px on each side and 2 px from the top. Example: W
        // 500 and n 5 put cell 1 at x 103 with width 94.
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
        // A is the usable text height. The label takes up to 9 px of it at the top, and the rest
        // goes to the middle.
        const float A = juce::jmax (0.0f, bh - 6), labelH = juce::jmin (9.0f, A), rest = A - labelH;
        g.setColour (juce::Colour (0xff80858f));
        g.setFont (labelFont);
        g.drawText (it.label, juce::Rectangle<float> (tx, 5, tw, labelH), juce::Justification::centred, true);

        juce::Rectangle<float> middle (tx, labelH + 5, tw, rest);
        // The word takes up to 9 px at the bottom of the cell and shrinks the middle by that much.
        if (it.word.isNotEmpty())
        {
            const float wordH = juce::jmin (9.0f, rest);
            g.setColour (it.colour);
            g.setFont (wordFont);
            g.drawText (it.word, juce::Rectangle<float> (tx, 5 + A - wordH, tw, wordH), juce::Justification::centred, true);
            middle = { tx, labelH + 5, tw, rest - wordH };
        }

        if (! it.showBar)
        {
            g.setColour (juce::Colour (0xffededed));
            g.setFont (valueFont);
            g.drawText (it.value, middle, juce::Justification::centred, true);
            continue;
        }

        // The bar track is 7 px high, centred vertically in the middle area and inset 1 px on each
        // side.
        const float tw2 = middle.getWidth() - 2, bx = middle.getX() + 1, by = middle.getY() + (middle.getHeight() - 7) / 2;
        const juce::Rectangle<float> track (bx, by, juce::jmax (0.0f, tw2), 7.0f);
        g.setColour (juce::Colour (0xff060608));
        g.fillRoundedRectangle (track, 3.5f);
        // barPosition 0.5 is the centre and fills nothing. The span runs from the centre to the
        // value, so 0.75 fills from the middle to three quarters of the track.
        const float cx = bx + tw2 / 2, vx = bx + juce::jlimit (0.0f, 1.0f, it.barPosition) * tw2;
        const juce::Rectangle<float> span (juce::jmin (cx, vx), by, std::abs (vx - cx), 7.0f);
        if (span.getWidth() > 0.0f)
        {
            juce::Path spanPath;
            // The shadow follows the span rounded to whole pixels, while the fill keeps the exact
            // span.
            spanPath.addRectangle (span.toNearestInt().toFloat());
            juce::DropShadow (it.colour.withAlpha ((juce::uint8) 0x59), 3, {}).drawForPath (g, spanPath);
            g.setColour (it.colour);
            g.fillRoundedRectangle (span, 3.5f);
        }
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        g.fillRect (juce::Rectangle<float> (cx - 0.5f, by - 1.5f, 1.0f, 10.0f));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.drawRoundedRectangle (track, 3.5f, 1.0f);
    }
}
} // namespace orvelle::ui
