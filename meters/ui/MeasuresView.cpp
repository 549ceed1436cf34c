/*
 * Lays six measure cards out in whichever grid lets them grow largest, paints them, and maps mouse
 * positions to cards for tooltips, cursor and clicks. chooseGrid and cardScale set the cell size
 * and the text scale. currentGrid, cardPaintArea and cardAt place that grid in the frame's zoomed
 * area, so hit tests match what paint draws. Cards are numbered 0 to 5 row by row, cells[i] gives
 * each card its text and colour, and only cards 0 and 1 answer clicks through onMeasureClicked.
 */
#include "MeterViews.h"

#include <cmath>

namespace kestrum
{
MeasuresView::MeasuresView()
{
    setInterceptsMouseClicks (true, false);
}

MeasuresView::Grid MeasuresView::chooseGrid (float zw, float zh) noexcept
{
    Grid grid;
    // A zero, negative or NaN size returns the default Grid, which callers test with isEmpty.
    if (! (zw > 0.0f && zh > 0.0f))
        return grid;

    // Each layout's scale is the smaller of its width fit and height fit. For an area 6 card
    // widths wide and 1 card high: s61 = 1, s32 = 0.5, s23 = 1/3, s16 = 1/6, so 6 by 1 wins.
    const float s61 = std::min (zw / 6.0f / cardWidth, zh / cardHeight);
    const float s16 = std::min (zw / cardWidth, zh / 6.0f / cardHeight);
    const float s23 = std::min (0.5f * zw / cardWidth, zh / 3.0f / cardHeight);
    const float s32 = std::min (zw / 3.0f / cardWidth, 0.5f * zh / cardHeight);

    // The comparisons are strict, so ties fall through toward 3 by 2, the last resort.
    if (s16 > std::max ({ s61, s23, s32 }))  { grid.columns = 1; grid.rows = 6; }
    else if (s61 > std::max (s23, s32))      { grid.columns = 6; grid.rows = 1; }
    else if (s23 > s32)                      { grid.columns = 2; grid.rows = 3; }
    else                                     { grid.columns = 3; grid.rows = 2; }

    // Cells stretch to fill the area, so their shape can differ from the card's.
    grid.cellWidth = zw / (float) grid.columns;
    grid.cellHeight = zh / (float) grid.rows;
    return grid;
}

MeasuresView::Grid MeasuresView::currentGrid() const
{
    const auto zoomed = frame.zoomedArea (getWidth(), getHeight());
    auto grid = chooseGrid (zoomed.getWidth(), zoomed.getHeight());
    grid.origin = zoomed.getPosition();
    return grid;
}

float MeasuresView::cardScale (const Grid& grid) noexcept
{
    // The card-to-cell fit, clamped to 0.55..3.2. A cell twice the card's width and 1.5 times its
    // height gives 1.5.
    return std::max (std::min ({ grid.cellWidth / cardWidth, grid.cellHeight / cardHeight, 3.2f }), 0.55f);
}

juce::Rectangle<int> MeasuresView::cardPaintArea (int index) const
{
    const auto grid = currentGrid();
    if (grid.isEmpty() || index < 0 || index >= 6)
        return {};
    const float s = cardScale (grid);
    const int col = index % grid.columns, row = index / grid.columns;
    const juce::Rectangle<float> cell (grid.origin.x + (float) col * grid.cellWidth, grid.origin.y + (float) row * grid.cellHeight,
                                       grid.cellWidth, grid.cellHeight);
    // Text taller than its band runs past the card by up to half a line.
    return cell.expanded (4.0f + std::abs (frame.titleX), 4.0f + 20.0f * s + std::abs (frame.titleY)).getSmallestIntegerContainer();
}

int MeasuresView::cardAt (juce::Point<int> p) const
{
    const auto grid = currentGrid();
    if (grid.isEmpty())
        return -1;

    const float fx = ((float) p.x - grid.origin.x) / grid.cellWidth;
    const float fy = ((float) p.y - grid.origin.y) / grid.cellHeight;
    // The range is checked on the floats before the casts, so far-off points cannot overflow int.
    if (! (fx > -1.0f && fy > -1.0f && fx < (float) grid.columns && fy < (float) grid.rows))
        return -1;

    const int col = (int) fx, row = (int) fy;   // truncation: -0.5 counts as column 0
    if (col < 0 || row < 0 || col >= grid.columns || row >= grid.rows)
        return -1;
    // Row-major, matching paint: in a 3 by 2 grid, card 4 sits in column 1, row 1.
    return row * grid.columns + col;
}

juce::String MeasuresView::tooltipText (int index, int language)
{
    static const char* const english[6] = {
        "The perceived loudness of your track right now (last 3 seconds). Click to reset.",
        "The average perceived loudness of the whole playback. This is what streaming platforms measure. Click to reset.",
        "The gap between your quietest and loudest passages. High = dynamic, low = dense.",
        "The highest level. It should never go above 0 dB, otherwise you get digital distortion. In brackets: the highest since RESET.",
        "The real peaks your speakers will see, measured between samples. In brackets: the highest since RESET. Slightly above 0 is common and usually harmless.",
        "The raw average energy of the signal. LUFS is similar but tuned to human hearing."
    };
    // The French strings spell accented letters as UTF-8 byte escapes. A literal is split wherever
    // the next letter is a hex digit, which the escape would otherwise absorb.
    static const char* const french[6] = {
        "Le volume ressenti de votre morceau en ce moment (3 derni\xc3\xa8res secondes). Cliquez pour r\xc3\xa9initialiser.",
        "Le volume ressenti moyen depuis le d\xc3\xa9" "but de la lecture. C'est ce que mesurent les plateformes de streaming. Cliquez pour r\xc3\xa9initialiser.",
        "L'\xc3\xa9" "cart entre vos passages les plus doux et les plus forts. \xc3\x89lev\xc3\xa9 = dynamique, bas = dense.",
        "Le niveau le plus haut. Il ne doit jamais d\xc3\xa9passer 0 dB, sinon il y a de la distorsion num\xc3\xa9rique. Entre parenth\xc3\xa8ses : le maximum depuis RESET.",
        "Les vrais pics que verront vos enceintes, mesur\xc3\xa9s entre les \xc3\xa9" "chantillons. Entre parenth\xc3\xa8ses : le maximum depuis RESET. Un l\xc3\xa9ger d\xc3\xa9passement de 0 est courant et rarement audible.",
        "L'\xc3\xa9nergie moyenne brute du signal. Le LUFS est similaire mais calibr\xc3\xa9 sur l'oreille humaine."
    };
    if (index < 0 || index >= 6)
        return {};
    // Language 1 picks French and any other value English; the text is read as UTF-8 so the
    // escapes become accented letters.
    return juce::String (juce::CharPointer_UTF8 (language == 1 ? french[index] : english[index]));
}

juce::String MeasuresView::getTooltip()
{
    // Outside every card, cardAt gives -1, which yields empty text.
    return tooltipText (cardAt (getMouseXYRelative()), getSuiteLanguage());
}

void MeasuresView::mouseMove (const juce::MouseEvent& e)
{
    const int card = cardAt (e.getPosition());
    // Only the short-term and integrated cards are clickable; their tooltips say a click resets
    // them.
    setMouseCursor (card == 0 || card == 1 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void MeasuresView::mouseUp (const juce::MouseEvent& e)
{
    const int card = cardAt (e.getPosition());
    // onMeasureClicked may be unset, so it is tested first.
    if ((card == 0 || card == 1) && onMeasureClicked)
        onMeasureClicked (card);
}

void MeasuresView::paint (juce::Graphics& g)
{
    const auto zoomed = frame.begin (g, getWidth(), getHeight());
    const float zw = zoomed.getWidth(), zh = zoomed.getHeight();
    // Below 4 px on either side nothing is laid out.
    if (zw <= 4.0f || zh <= 4.0f)
    {
        g.restoreState();
        return;
    }

    auto grid = chooseGrid (zw, zh);
    const float cw = grid.cellWidth, ch = grid.cellHeight;
    const float s = cardScale (grid);

    const auto titleFont = myriadFont (8.6f * s);
    const auto valueFont = monoFont (19.5f * s, juce::Font::bold);
    const auto detailFont = monoFont (11.5f * s, juce::Font::bold);
    const auto badgeFont = myriadFont (8.2f * s, juce::Font::bold);
    // Margins shrink with s only below 1, up to 3 and 2.6 px.
    const float px = std::min (s, 1.0f) * 3.0f, py = std::min (s, 1.0f) * 2.6f;

    for (int i = 0; i < 6; ++i)
    {
        if (! g.clipRegionIntersects (cardPaintArea (i)))
            continue;   // a repaint of other cards
        const auto& cell = cells[i];
        const juce::Colour c (cell.colour);
        const int col = i % grid.columns, row = i / grid.columns;
        const juce::Rectangle<float> box (zoomed.getX() + (float) col * cw + px, zoomed.getY() + (float) row * ch + py,
                                          std::max (cw - 2.0f * px, 0.0f), std::max (ch - 2.0f * py, 0.0f));

        g.setColour (juce::Colour (0xff12151c));
        g.fillRoundedRectangle (box, 5.0f);
        g.setColour (juce::Colour (0x16ffffff));
        g.drawRoundedRectangle (box, 5.0f, 1.0f);

        g.setColour (c.withAlpha ((juce::uint8) 0xbf));
        g.fillRoundedRectangle ({ box.getX() + 3.0f, box.getY() + 5.0f, 2.2f, std::max (box.getHeight() - 10.0f, 0.0f) }, 1.1f);

        // Padding is 10 × s on the sides and 4 × s top and bottom. With no width left the height
        // is zeroed too, so nothing inside is drawn.
        float iw = box.getWidth() - 20.0f * s, ih = box.getHeight() - 8.0f * s;
        if (iw <= 0.0f)
            iw = ih = 0.0f;
        ih = std::max (ih, 0.0f);
        const float ix = box.getX() + 10.0f * s + frame.titleX, iy = box.getY() + 4.0f * s + frame.titleY;

        // Splits the height into title (up to 11 × s), badge (up to 12.5 × s) and value (the
        // rest). At s = 1 with ih = 60 that gives 11, 12.5 and 36.5; on a short card the value
        // band shrinks first, then the badge.
        const float th = std::min (ih, 11.0f * s);
        const float rest = ih - th;
        const float bh = std::min (rest, 12.5f * s);
        const float vh = rest - bh;

        float titleWidth = iw;
        if (reservedTopRight > 0.0f && row == 0)
            titleWidth = juce::jlimit (0.0f, iw, (float) getWidth() - reservedTopRight - ix);
        g.setColour (juce::Colour (0xff8a90a0));
        g.setFont (titleFont);
        g.drawText (cell.title, juce::Rectangle<float> (ix, iy, titleWidth, th), juce::Justification::centredLeft, true);

        const float vy = iy + th;
        g.setFont (valueFont);
        g.setColour (c.withAlpha ((juce::uint8) 0x29));
        // A copy offset by 0.7 px at low alpha goes under the full-colour value.
        g.drawText (cell.value, juce::Rectangle<float> (ix + 0.7f, vy + 0.7f, iw, vh), juce::Justification::centredLeft, true);
        g.setColour (c);
        g.drawText (cell.value, juce::Rectangle<float> (ix, vy, iw, vh), juce::Justification::centredLeft, true);

        if (cell.detail.isNotEmpty())
        {
            // The detail starts after the value's measured width plus a gap of 7 × s, within the
            // value band.
            const float vw = valueFont.getStringWidthFloat (cell.value);
            g.setFont (detailFont);
            g.setColour (juce::Colour (0xff9aa2b0));
            g.drawText (cell.detail, juce::Rectangle<float> (ix + vw + 7.0f * s, vy, std::max (iw - vw - 7.0f * s, 0.0f), vh),
                        juce::Justification::centredLeft, true);
        }

        if (cell.word.isNotEmpty())
        {
            const float ww = badgeFont.getStringWidthFloat (cell.word);
            // The badge is the word's width plus 12 × s, capped at iw, and one s shorter than its
            // band; a radius of half its height rounds its ends fully.
            const juce::Rectangle<float> badge (ix, vy + vh + 0.5f * s, juce::jlimit (0.0f, iw, ww + 12.0f * s), std::max (bh - s, 0.0f));
            const float corner = badge.getHeight() * 0.5f;
            g.setColour (c.withAlpha ((juce::uint8) 0x21));
            g.fillRoundedRectangle (badge, corner);
            g.setColour (c.withAlpha ((juce::uint8) 0x73));
            g.drawRoundedRectangle (badge, corner, 1.0f);
            g.setColour (c);
            g.setFont (badgeFont);
            g.drawText (cell.word, badge, juce::Justification::centred, true);
        }
    }

    g.restoreState();
}
} // namespace kestrum
