/*
 * Lays out and paints the meters window: two hand-drawn buttons, and a panel that owns the six
 * meter views, places them in one of three arrangements and paints a cached background beneath
 * them. resized sets every child's bounds, then drops the cached image. paint rebuilds that image
 * at the physical pixel scale when the size, scale, title typeface, set of visible views or a
 * view's still-layer key has changed; otherwise it only draws the image. The grids and fixed
 * labels of four views are baked into the image, so those views paint only what moves. applyAccent
 * spreads the colour picked by accentId over frames and buttons.
 */
#include "MetersPanel.h"
#include "common/SuiteVersion.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kestrum
{
//==============================================================================
ResetButton::ResetButton()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ResetButton::mouseUp (const juce::MouseEvent& e)
{
    // The click fires only when the release is over the button, so pressing and dragging off
    // cancels it.
    if (onClick && reallyContains (e.getPosition(), false))
        onClick();
}

void ResetButton::paint (juce::Graphics& g)
{
    // Drawing stays 1.5 px inside each edge so the 1 px stroke is not clipped; sizes under 3 px
    // collapse to zero.
    const float w = (float) std::max (getWidth() - 3, 0), h = (float) std::max (getHeight() - 3, 0);
    const juce::Colour c (colour);

    if (textMode)
    {
        const juce::Rectangle<float> box (1.5f, 1.5f, w, h);
        juce::Path path;
        path.addRoundedRectangle (box, 3.5f);
        g.setColour (c.withAlpha ((juce::uint8) 0x24));
        g.fillPath (path);
        g.setColour (c.withAlpha ((juce::uint8) 0xbf));
        g.strokePath (path, juce::PathStrokeType (1.0f));
        // At the 16 px height resized gives the button, 13 * 0.55 = 7.15, so the 8 px floor is
        // used.
        g.setFont (myriadFont (std::max (h * 0.55f, 8.0f), juce::Font::bold));
        g.setColour (c);
        g.drawText ("RESET", box, juce::Justification::centred, false);
        return;
    }

    // Without text the button draws an open circular arc fitted to its shorter side, with a small
    // triangular head on the circle.
    const juce::Point<float> centre (w * 0.5f + 1.5f, h * 0.5f + 1.5f);
    const float r = std::min (w, h) * 0.5f;
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, juce::MathConstants<float>::pi / 4.0f, 5.969026f, true);
    g.setColour (c);
    g.strokePath (arc, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    const juce::Point<float> p (centre.x + r * 0.70710677f, centre.y - r * 0.70710677f);
    juce::Path head;
    head.addTriangle (p.x - 2.2f, p.y - 1.0f, p.x + 2.6f, p.y - 2.2f, p.x + 1.2f, p.y + 2.6f);
    g.fillPath (head);
}

//==============================================================================
MetersMenuBtn::MetersMenuBtn()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void MetersMenuBtn::mouseUp (const juce::MouseEvent& e)
{
    if (onClick && reallyContains (e.getPosition(), false))
        onClick();
}

void MetersMenuBtn::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (colour));
    // Three bars are spaced by half the height left after 14 px of margin. At the 20 px height
    // resized gives, s is 3 and the bars start at y 7, 10 and 13.
    const float s = (float) std::max (getHeight() - 14, 0) * 0.5f;
    for (int k = 0; k < 3; ++k)
        g.fillRoundedRectangle ({ 6.0f, 7.0f + (float) k * s, (float) std::max (getWidth() - 12, 0), 2.2f }, 1.0f);
}

//==============================================================================
MetersPanel::MetersPanel()
{
    tooltipWindow.setLookAndFeel (&tooltipLnF);
    tooltipWindow.setOpaque (false);

    graphResetButton.textMode = true;
    measuresResetButton.textMode = true;
    // The panel covers every pixel with its background image, so it can be marked opaque.
    setOpaque (true);

    for (auto* c : std::initializer_list<juce::Component*> { &barVU, &measuresView, &spectrumView, &lufsGraph, &panScope,
                                                             &goniometer, &graphResetButton, &measuresResetButton, &menuButton })
        addAndMakeVisible (c);

    // onMenuRequested is read at click time, so it may be set after construction.
    menuButton.onClick = [this]
    {
        if (onMenuRequested)
            onMenuRequested();
    };

    applyAccent();
    tooltipWindow.toFront (false);
}

MetersPanel::~MetersPanel()
{
    // Detaching tooltipLnF here keeps the tooltip window from referring to it once the panel's
    // members are destroyed.
    tooltipWindow.setLookAndFeel (nullptr);
}

juce::uint32 MetersPanel::accentColourFor (int id) noexcept
{
    static constexpr juce::uint32 table[4] = { 0xff4ec3ff, 0xfff2b33a, 0xffff7ad9, 0xffe8ecf0 };
    // Ids below 1 get a colour of their own; ids above 4 clamp to the last entry, so id 7 gives
    // table[3].
    if (id < 1)
        return 0xff6bffb0;
    return table[std::min (id, 4) - 1];
}

void MetersPanel::applyAccent()
{
    accentColour = accentColourFor (accentId);
    const juce::Colour colour (accentColour);
    for (auto* frame : { &lufsGraph.frame, &spectrumView.frame, &goniometer.frame, &panScope.frame, &barVU.frame })
        frame->accent = colour;

    // The reset buttons take a slightly darkened accent and the menu button a partly transparent
    // one.
    const auto resetColour = colour.withMultipliedBrightness (0.92f).getARGB();
    graphResetButton.colour = resetColour;
    measuresResetButton.colour = resetColour;
    menuButton.colour = colour.withAlpha ((juce::uint8) 0xe6).getARGB();

    repaint();
    for (auto* c : std::initializer_list<juce::Component*> { &lufsGraph, &spectrumView, &goniometer, &panScope, &barVU,
                                                             &graphResetButton, &measuresResetButton, &menuButton })
        c->repaint();
}

MetersPanel::Arrangement MetersPanel::arrangementFor (int width, int height) noexcept
{
    // max(height, 1) avoids dividing by zero. A 1200 x 400 window (ratio 3.0) is wide, 500 x 700
    // is stacked and 900 x 700 is grid.
    if ((float) width / (float) std::max (height, 1) > 2.3f)
        return Arrangement::wide;
    return width < 520 ? Arrangement::stacked : Arrangement::grid;
}

void MetersPanel::paint (juce::Graphics& g)
{
    // The cache is rendered at the display's pixel scale, limited to 1..4, so it stays sharp on
    // dense screens.
    const float scale = juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int views = visibleViewsMask();
    StillLayerKey stillKeys[4];
    stillLayerKeys (stillKeys);
    bool stillLayersMoved = false;
    for (int i = 0; i < 4; ++i)
        stillLayersMoved = stillLayersMoved || stillKeys[i] != backgroundStillKeys[i];
    // resized sets background to null, so a new size always leads to a rebuild here.
    if (background.isNull() || backgroundTitleFace != titleTypeface.get() || backgroundScale != scale || backgroundViews != views
        || stillLayersMoved)
    {
        backgroundViews = views;
        std::copy (std::begin (stillKeys), std::end (stillKeys), std::begin (backgroundStillKeys));
        const int w = std::max (1, juce::roundToInt ((float) getWidth() * scale));
        const int h = std::max (1, juce::roundToInt ((float) getHeight() * scale));
        // An RGB image without alpha is enough because drawBackground fills every pixel first.
        background = juce::Image (juce::Image::RGB, w, h, false);
        juce::Graphics bg (background);
        bg.addTransform (juce::AffineTransform::scale (scale));
        drawBackground (bg);
        backgroundTitleFace = titleTypeface.get();
        backgroundScale = scale;
    }

    g.setOpacity (1.0f);                    // whatever colour the caller left set
    // At scale 1 the image is copied as is; otherwise it is shrunk by 1/scale back to logical
    // coordinates.
    if (scale == 1.0f)
        g.drawImageAt (background, 0, 0);
    else
        g.drawImageTransformed (background, juce::AffineTransform::scale (1.0f / scale));
}

int MetersPanel::visibleViewsMask() const noexcept
{
    // One bit per view in list order, barVU 1 up to goniometer 32; with only those two visible the
    // mask is 33.
    int mask = 0, bit = 1;
    for (auto* view : std::initializer_list<const juce::Component*> { &barVU, &measuresView, &lufsGraph, &spectrumView, &panScope, &goniometer })
    {
        if (view->isVisible())
            mask |= bit;
        bit <<= 1;
    }
    return mask;
}

void MetersPanel::stillLayerKeys (StillLayerKey (&keys)[4]) const noexcept
{
    // paint compares these slot by slot with backgroundStillKeys, so the order must not change
    // between calls.
    keys[0] = spectrumView.stillLayerKey();
    keys[1] = lufsGraph.stillLayerKey();
    keys[2] = panScope.stillLayerKey();
    keys[3] = goniometer.stillLayerKey();
}

void MetersPanel::drawBackground (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff16181e), 0.0f, 0.0f, juce::Colour (0xff0b0d12), 0.0f, (float) H, false));
    g.fillRect (0, 0, W, H);
    g.setColour (juce::Colour (0x14ffffff));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) std::max (W - 1, 0), (float) std::max (H - 1, 0), 6.0f, 1.0f);

    for (auto* view : std::initializer_list<juce::Component*> { &barVU, &measuresView, &lufsGraph, &spectrumView, &panScope, &goniometer })
    {
        // Each visible view at least 4 px wide gets a dark rounded card 1 px inside its bounds.
        if (! view->isVisible() || view->getWidth() < 4)
            continue;
        const auto b = view->getBounds().toFloat();
        const juce::Rectangle<float> card (b.getX() + 1.0f, b.getY() + 1.0f, std::max (b.getWidth() - 2.0f, 0.0f), std::max (b.getHeight() - 2.0f, 0.0f));
        g.setColour (juce::Colour (0xff0e1014));
        g.fillRoundedRectangle (card, 6.0f);
        g.setColour (juce::Colour (0x12ffffff));
        g.drawRoundedRectangle (card, 6.0f, 1.0f);
    }

    // The grids, axes and fixed labels of the views that draw over them.
    auto still = [&g] (const auto& view)
    {
        // Moving the origin to the view and clipping to it lets paintStillLayer draw in the view's
        // own coordinates.
        if (! view.isVisible())
            return;
        g.saveState();
        g.setOrigin (view.getPosition());
        g.reduceClipRegion (view.getLocalBounds());
        view.paintStillLayer (g);
        g.restoreState();
    };
    still (spectrumView);
    still (lufsGraph);
    still (panScope);
    still (goniometer);

    // When no title typeface is loaded, a bold built-in font is used instead; paint's cache check
    // also watches the typeface.
    const juce::Font titleFont = titleTypeface != nullptr ? juce::Font (titleTypeface).withHeight (48.0f)
                                                          : myriadFont (44.0f, juce::Font::bold);
    g.setFont (titleFont);
    g.setColour (juce::Colour (0xe6ffffff));
    g.drawText ("Kestrum", juce::Rectangle<int> (12, 0, 560, 50), juce::Justification::centredLeft, true);
    // The version text starts 22 px past the measured title width, so it follows the title in
    // either font.
    const float titleWidth = titleFont.getStringWidthFloat ("Kestrum");

    g.setFont (myriadFont (11.5f));
    g.setColour (juce::Colour (0x66ffffff));
    g.drawText (juce::String ("v ") + suite::versionDisplay, juce::Rectangle<float> (titleWidth + 22.0f, 0.0f, 140.0f, 44.0f), juce::Justification::bottomLeft, false);
}

void MetersPanel::resized()
{
    for (auto* frame : { &barVU.frame, &measuresView.frame, &spectrumView.frame, &lufsGraph.frame, &panScope.frame, &goniometer.frame })
        frame->inset = 0.0f;

    const int W = getWidth(), H = getHeight();
    // Margins are 10 px at the sides and 8 px at top and bottom. Later sizes are clamped to what
    // is left, so a tiny window gives zero sizes rather than negative ones.
    const int w = std::max (W - 20, 0);
    int h = std::max (H - 16, 0);

    const int header = std::min (h, 46);
    h -= header;
    const int m = std::min (w, 28);
    // With at least 28 px of width, the button sits against the right margin, its 20 px height
    // centred in the header.
    menuButton.setBounds (10 + w - m - (28 - m) / 2, (header - 20) / 2 + 8, 28, 20);

    const int gap = std::min (h, 4);
    h -= gap;
    const int y = header + gap + 8;

    switch (arrangementFor (W, H))
    {
        case Arrangement::wide:
        {
            const int barH = std::min (h, std::max (h / 14, 14));
            h -= barH;
            barVU.setBounds (10, y, w, barH);
            const int g = std::min (h, 8);
            h -= g;
            const int rowY = y + barH + g;

            auto nearest = [w] (double share) { return (int) std::nearbyint (share * w); };
            // Each column takes a rounded share of w, limited to what earlier columns left, and
            // the goniometer takes the rest, so the widths add up to w. At w 1000 they are 220,
            // 240, 240, 140 and 160.
            const int a = std::min (nearest (0.22), w);
            const int b = std::min (nearest (0.24), w - a);
            const int c = std::min (nearest (0.24), w - a - b);
            const int d = std::min (nearest (0.14), w - a - b - c);
            const int e = w - a - b - c - d;
            // inner takes 8 px from each column as the gap to the next; a share of 8 px or less
            // leaves zero width.
            auto inner = [] (int share) { return std::max (share, 8) - 8; };

            measuresView.setBounds (10, rowY, inner (a), h);
            // Each reset button is 48 x 16 px, placed near the top right of the view it resets.
            measuresResetButton.setBounds (std::max (a, 8) - 50, rowY + 4, 48, 16);
            lufsGraph.setBounds (a + 10, rowY, inner (b), h);
            graphResetButton.setBounds (a + std::max (b, 8) - 50, rowY + 4, 48, 16);
            spectrumView.setBounds (a + b + 10, rowY, inner (c), h);
            panScope.setBounds (a + b + c + 10, rowY, inner (d), h);
            goniometer.setBounds (a + b + c + d + 10, rowY, e, h);
            break;
        }

        case Arrangement::stacked:
        {
            const int barH = std::min (h, std::max (h / 22, 16));
            barVU.setBounds (10, y, w, barH);
            h -= barH;
            int g = std::min (h, 8);
            h -= g;
            const int measH = std::min (h, std::max (h / 6, 72));
            const int measY = y + barH + g;
            measuresView.setBounds (10, measY, w, measH);
            measuresResetButton.setBounds (w - 42, measY + 4, 48, 16);
            h -= measH;
            g = std::min (h, 8);
            h -= g;
            // The 24 px are the three 8 px gaps between the four remaining views; the goniometer
            // takes whatever height is left.
            const int share = (h - 24) / 4;
            int top = measY + measH + g;

            auto place = [&] (juce::Component& view, int height)
            {
                view.setBounds (10, top, w, height);
                top += height;
                h -= height;
            };
            auto skipGap = [&]
            {
                const int gg = std::min (h, 8);
                top += gg;
                h -= gg;
            };

            place (lufsGraph, std::min (h, share));
            graphResetButton.setBounds (w - 42, lufsGraph.getY() + 4, 48, 16);
            skipGap();
            place (spectrumView, std::min (h, share));
            skipGap();
            place (panScope, std::min (h, share));
            skipGap();
            place (goniometer, std::max (h, 0));
            break;
        }

        case Arrangement::grid:
        {
            // Grid puts lufsGraph over spectrumView at the left, and panScope over goniometer in a
            // right column at least 140 px wide.
            const int barH = std::min (h, std::max (h / 18, 18));
            barVU.setBounds (10, y, w, barH);
            h -= barH;
            int g = std::min (h, 8);
            h -= g;
            const int measH = std::min (h, std::max (h / 5, 80));
            const int measY = y + barH + g;
            measuresView.setBounds (10, measY, w, measH);
            measuresResetButton.setBounds (w - 42, measY + 4, 48, 16);
            h -= measH;
            g = std::min (h, 8);
            h -= g;
            const int rowY = measuresView.getBottom() + g;

            const int rw = std::min (w, std::max (w / 3, 140));
            // The right column is split at half its height less 4 px. The left column is split
            // into halves of the height less one 8 px gap.
            const int ph = std::min (h, h / 2 - 4);
            panScope.setBounds (w + 10 - rw, rowY, rw, ph);
            const int pg = std::min (h - ph, 8);
            goniometer.setBounds (w + 10 - rw, rowY + ph + pg, rw, h - ph - pg);

            const int lw = (w - rw) - std::min (w - rw, 8);
            const int gh = std::min (h, (h - 8) / 2);
            lufsGraph.setBounds (10, rowY, lw, gh);
            graphResetButton.setBounds (lw - 42, rowY + 4, 48, 16);
            const int sg = std::min (h - gh, 8);
            spectrumView.setBounds (10, rowY + gh + sg, lw, h - gh - sg);
            break;
        }
    }

    // Card titles under the measures reset button stop 4 px before its left edge.
    measuresView.reservedTopRight = (float) (measuresView.getRight() - measuresResetButton.getX()) + 4.0f;
    // The button's bounds are moved into the graph's own coordinates, where the graph places its
    // hover read-out.
    lufsGraph.buttonOver = graphResetButton.getBounds().translated (-lufsGraph.getX(), -lufsGraph.getY()).toFloat();
    background = {};

    // The buttons overlap the views, so they are raised to stay drawn above them and to take the
    // clicks.
    graphResetButton.toFront (false);
    measuresResetButton.toFront (false);
    menuButton.toFront (false);
}
} // namespace kestrum
