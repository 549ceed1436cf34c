/*
 * Runs the first-open welcome as a timeline read from nowMs(): a 16 ms timer calls tick, which
 * moves the state from greeting to modeChoice (or straight to hidden when no choice is pending),
 * then from closing to hidden, switches opacity and prepares the darkened snapshot and the CRT
 * panel ahead of need. paint rebuilds each frame from the timeline time t alone: hands from 0.05
 * s, the eyes' sprite frames from 0.8 s, the logo and its echoes around 1.7 to 2.05 s, then the
 * rack, the choice boxes and the CRT panel from 2.3 s. Pictures that stay still go through
 * LayerCache entries keyed by their pixel buffer or by panelVersion. Presses and hovers are tested
 * in design pixels (overlay pixels divided by scale) against zones that paint keeps current.
 */
#include "IntroOverlay.h"
#include "platform/AnimationClock.h"
#include "meters/SuiteLanguage.h"

#include <cmath>

namespace orvelle::ui
{
namespace
{
    float clamp01 (double x) { return (float) juce::jlimit (0.0, 1.0, x); }
    // Smoothstep of the clamped input: 0.25 gives 0.0625 * 2.5 = 0.15625, 0.5 gives 0.5, and
    // anything past 1 stays at 1.
    float ease (double x)
    {
        const float s = clamp01 (x);
        return s * s * (3.0f - 2.0f * s);
    }
    // 0.5 gives roundToInt (127.5) = 128; values outside 0 to 1 are clamped first.
    juce::uint8 alphaByte (float a) { return (juce::uint8) juce::roundToInt (255.0f * clamp01 (a)); }

    const juce::Colour crtInk (0xffc08cff);

    // Half-open containment, as every zone test here.
    bool inZone (const juce::Rectangle<float>& r, juce::Point<float> p)
    {
        // A point on the right or bottom edge is outside, so two zones that share an edge never
        // both claim a point.
        return p.x >= r.getX() && p.x < r.getRight() && p.y >= r.getY() && p.y < r.getBottom();
    }

    // Without a typeface the default font is used, bold only when the caller asks for it.
    juce::Font faceAt (const juce::Typeface::Ptr& face, float height, bool boldWithoutFace = false)
    {
        if (face != nullptr)
            return juce::Font (face).withHeight (height);
        return juce::Font (height, boldWithoutFace ? juce::Font::bold : juce::Font::plain);
    }
}

namespace
{
    // Names a picture (and a cell of it) for a layer cache.
    juce::int64 artKey (const juce::Image& image, int cell = 0)
    {
        // Cells of one picture get distinct keys while the cell is below 64 (the eyes use up to
        // frameCount - 1 = 47); copies of an Image that share pixel data share a key.
        return (juce::int64) reinterpret_cast<juce::pointer_sized_int> (image.getPixelData()) * 64 + cell;
    }
}

void IntroOverlay::drawStretched (juce::Graphics& g, LayerCache& layer, const juce::Image& image, juce::Rectangle<float> area, float opacity)
{
    // The panel is keyed by panelVersion, which renderPanel bumps on each render, so a re-rendered
    // panel redraws its layer even if its new buffer reuses the old address.
    const auto key = &image == &panelCache ? panelVersion : artKey (image);
    layer.draw (g, scale, area, key, opacity, [&image, area] (juce::Graphics& lg, float o)
    {
        lg.setOpacity (o);
        lg.drawImage (image, area);
        lg.setOpacity (1.0f);
    });
}

void IntroOverlay::drawLogo (juce::Graphics& g, LayerCache& layer, const juce::Drawable& drawable, juce::Rectangle<float> area, float opacity)
{
    // At full opacity a drawable paints straight onto the frame, below it
    // through a layer of its own: the cache stands for that layer.
    if (opacity >= 1.0f)
    {
        drawable.drawWithin (g, area, juce::RectanglePlacement::centred, opacity);
        return;
    }
    // Keyed by the drawable's address, so the logo and the echo drawable each keep their own
    // cached picture.
    layer.draw (g, scale, area.expanded (2.0f), (juce::int64) reinterpret_cast<juce::pointer_sized_int> (&drawable), opacity,
                [&drawable, area] (juce::Graphics& lg, float o)
    {
        drawable.drawWithin (lg, area, juce::RectanglePlacement::centred, o);
    });
}

IntroOverlay::IntroOverlay()
{
    // The overlay starts see-through; tick decides from then on when it may be opaque.
    setOpaque (false);
}

IntroOverlay::~IntroOverlay()
{
    // The timer and every callback are dropped so that nothing fires into the owner while this
    // component is destroyed.
    stopTimer();
    onFinished = nullptr;
    onModeChosen = nullptr;
    onClosed = nullptr;
    onLanguageChosen = nullptr;
}

double IntroOverlay::nowSeconds() const
{
    return nowMs() * 0.001;
}

double IntroOverlay::timeline() const
{
    return running ? nowSeconds() - startSeconds : 0.0;
}

void IntroOverlay::begin (bool withChoice)
{
    choicePending = withChoice;
    // The panel cache and hover amounts are not reset here; the panel only rebuilds after
    // dropPanel or a new render.
    startSeconds = nowSeconds();
    running = true;
    state = greeting;
    setVisible (true);
    toFront (false);
    startTimer (16);
    repaint();
}

float IntroOverlay::closingProgress (double now) const
{
    // 0.35 s into the close gives ease (0.5) = 0.5; outside the closing state it stays 0.
    return state == closing ? ease ((now - closeStartSeconds) / 0.7) : 0.0f;
}

float IntroOverlay::closingSlide() const
{
    return closingProgress (nowSeconds()) * slideDistance;
}

int IntroOverlay::eyesFrameAt (double t) const
{
    if (t < 0.8)
        return -1;
    // The frames spread over 0.8 to 1.9 s: with frameCount 48, t = 1.35 gives p = 0.5 and frame
    // (int) 23.5 = 23; from 1.9 s the last frame stays.
    const float p = clamp01 ((t - 0.8) / 1.1);
    return juce::jlimit (0, frameCount - 1, (int) ((float) (frameCount - 1) * p));
}

juce::Rectangle<float> IntroOverlay::pillZone (bool french) const
{
    if (panelBounds.isEmpty())
        return {};
    // Matches the pills renderPanel draws at width - 100 or width - 54 and y 347 of the 380-tall
    // panel, since bottom - 33 = 347.
    return { panelBounds.getRight() - (french ? 100.0f : 54.0f), panelBounds.getBottom() - 33.0f, 42.0f, 24.0f };
}

void IntroOverlay::endPreview()
{
    preview = false;
    forceHover = false;
    choicePending = false;
    state = greeting;
    hideOverlay();
}

void IntroOverlay::hideOverlay()
{
    stopTimer();
    running = false;
    setOpaque (false);
    // The snapshot and all layers are dropped, so the next begin takes a fresh picture and redraws
    // every layer.
    snapshot = {};
    for (auto& layer : layers)
        layer.clear();
    setVisible (false);
}

void IntroOverlay::takeSnapshot()
{
    // Hidden during the capture so the snapshot shows the window without the overlay.
    setVisible (false);
    float displayScale = 1.0f;
    const auto area = snapshotSource->getScreenBounds();
    int best = -1;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
    {
        const int overlap = d.totalArea.getIntersection (area).getWidth() * d.totalArea.getIntersection (area).getHeight();
        // With >= a later display wins a tie, even at zero overlap, so some display's scale is
        // always taken.
        if (overlap >= best)
        {
            best = overlap;
            displayScale = (float) d.scale;
        }
    }
    // The capture is made at 1x to 2x pixel density whatever the display reports.
    displayScale = juce::jlimit (1.0f, 2.0f, displayScale);
    snapshot = snapshotSource->createComponentSnapshot (snapshotSource->getLocalBounds(), true, displayScale);
    setVisible (true);
    juce::Graphics g (snapshot);
    // The snapshot is darkened once here rather than on every paint.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x9e));
}

void IntroOverlay::tick()
{
    // Taken lazily once the choice is reached and the source has a real width.
    if (state == modeChoice && ! snapshot.isValid() && snapshotSource != nullptr && snapshotSource->getWidth() >= 1)
        takeSnapshot();

    const double t = timeline();
    bool opaque = false;
    // Opaque only while something covers every pixel: the snapshot in the choice, or the full
    // black of the greeting before it starts fading at 1.9 s.
    if (state == modeChoice && snapshot.isValid())
        opaque = true;
    else if (state == greeting && running)
        opaque = t < 1.9;
    if (isOpaque() != opaque)
        setOpaque (opaque);

    // The CRT panel is drawn ahead, on a calm frame of the greeting, rather
    // than on the first frame of the choice rising into view.
    if (state == greeting && choicePending && ! panelCache.isValid() && rackImage.isValid() && t < 2.0)
        renderPanel (rackBounds.getWidth());

    repaint();
    // A preview keeps repainting but never changes state or hides itself.
    if (preview)
        return;

    // 2.4 s is when the greeting's 0.5 s fade from 1.9 s reaches zero.
    if (state == greeting && ! choicePending && t >= 2.4)
    {
        hideOverlay();
        if (onFinished)
            onFinished();
    }
    else if (state == greeting && choicePending && t >= 2.75)
    {
        state = modeChoice;
    }
    else if (state == closing && nowSeconds() - closeStartSeconds >= 0.7)
    {
        hideOverlay();
        state = greeting;
        if (onClosed)
            onClosed (automaticChosen);
        if (onFinished)
            onFinished();
    }
}

//==============================================================================
void IntroOverlay::mouseMove (const juce::MouseEvent& e)
{
    if (state != modeChoice)
        return;
    const auto p = e.position / scale;
    // The pills only count while paint has the panel shown.
    const bool overZone = inZone (manualZone, p) || inZone (automaticZone, p)
                          || (! panelBounds.isEmpty() && (inZone (pillZone (true), p) || inZone (pillZone (false), p)));
    setMouseCursor (overZone ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void IntroOverlay::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void IntroOverlay::mouseDown (const juce::MouseEvent& e)
{
    pressAt (e.position);
}

void IntroOverlay::pressAt (juce::Point<float> position)
{
    // A preview never accepts a press.
    if (preview || state != modeChoice)
        return;
    const auto p = position / scale;
    // The pills are tested before the mode zones and only switch language; the overlay stays open.
    if (onLanguageChosen && ! panelBounds.isEmpty())
    {
        if (inZone (pillZone (true), p))
        {
            onLanguageChosen (true);
            return;
        }
        if (inZone (pillZone (false), p))
        {
            onLanguageChosen (false);
            return;
        }
    }
    const bool automatic = inZone (automaticZone, p);
    if (! automatic && ! inZone (manualZone, p))
        return;
    automaticChosen = automatic;
    // onModeChosen fires at once; onClosed follows only when the slide ends in tick.
    state = closing;
    closeStartSeconds = nowSeconds();
    setMouseCursor (juce::MouseCursor::NormalCursor);
    if (onModeChosen)
        onModeChosen (automaticChosen);
}

//==============================================================================
void IntroOverlay::renderPanel (float width)
{
    // Drawn at twice the design size: the 380-pixel-tall panel becomes 760 rows.
    const int W2 = juce::jmax (1, juce::roundToInt (width * 2.0f));
    panelCache = juce::Image (juce::Image::ARGB, W2, 760, true);
    ++panelVersion;
    juce::Graphics g (panelCache);
    g.addTransform (juce::AffineTransform::scale (2.0f));

    // Inset by 0.6 so the 1-pixel outline lies inside the image.
    const juce::Rectangle<float> box (0.6f, 0.6f, juce::jmax (0.0f, width - 1.2f), 378.8f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff120a1c), width * 0.5f, 190.0f, juce::Colour (0xff090510), 0.0f, 0.0f, true));
    g.fillRoundedRectangle (box, 8.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x0f));
    // Faint scanlines every 3 design pixels.
    for (int y = 0; y <= 378; y += 3)
        g.fillRect (0.0f, (float) y, width, 1.0f);
    g.setColour (crtInk.withAlpha ((juce::uint8) 0x4c));
    g.drawRoundedRectangle (box, 8.0f, 1.0f);

    auto glowText = [&g] (const juce::String& text, juce::Rectangle<float> band, const juce::Font& font, float alpha)
    {
        g.setFont (font);
        g.setColour (crtInk.withAlpha (alphaByte (0.25f * alpha)));
        // The halo copy at a quarter of the alpha starts 0.6 px up and left and is 1.2 px wider
        // and taller than the band.
        g.drawText (text, band.expanded (0.6f).withWidth (juce::jmax (0.0f, band.getWidth() + 1.2f)).withHeight (juce::jmax (0.0f, band.getHeight() + 1.2f)),
                    juce::Justification::centred, true);
        g.setColour (crtInk.withAlpha (alphaByte (alpha)));
        g.drawText (text, band, juce::Justification::centred, true);
    };

    const float maxW = juce::jmax (0.0f, width - 32.0f);
    const auto tipFont = faceAt (crtTypeface, 21.75f);
    juce::StringArray tipLines;
    {
        juce::String line;
        for (const auto& word : juce::StringArray::fromTokens (tipPhrase, " ", ""))
        {
            if (word.isEmpty())
                continue;
            const auto candidate = line.isEmpty() ? word : line + " " + word;
            // Greedy wrapping; the first word of a line is always taken, so a word wider than maxW
            // gets a line of its own.
            if (line.isEmpty() || tipFont.getStringWidthFloat (candidate) <= maxW)
                line = candidate;
            else
            {
                tipLines.add (line);
                line = word;
            }
        }
        if (line.isNotEmpty())
            tipLines.add (line);
    }

    float greetingHeight = 0.0f;
    for (int i = 0; i < greetingLines.size(); ++i)
        greetingHeight += i == 0 ? 45.0f : 36.0f;
    const float tipHeight = tipLines.isEmpty() ? 0.0f : 20.0f + 33.0f * (float) tipLines.size();
    // The whole block is centred on 190, the middle of the panel: two greeting lines (81) and two
    // tip lines (20 + 66 = 86) start at 190 - 83.5 = 106.5.
    float y = 190.0f - (greetingHeight + tipHeight) * 0.5f;

    for (int i = 0; i < greetingLines.size(); ++i)
    {
        const float h = i == 0 ? 45.0f : 36.0f;
        // An empty greeting line still takes its height.
        if (greetingLines[i].isNotEmpty())
            glowText (greetingLines[i], { 16.0f, y, maxW, h }, faceAt (crtTypeface, i == 0 ? 31.5f : 24.0f, i == 0), i == 0 ? 1.0f : 0.85f);
        y += h;
    }
    if (! tipLines.isEmpty())
    {
        y += 20.0f;
        for (const auto& line : tipLines)
        {
            glowText (line, { 16.0f, y, maxW, 33.0f }, tipFont, 0.7f);
            y += 33.0f;
        }
    }

    const bool french = getSuiteLanguage() == suiteLanguageFrench;
    for (bool pillFrench : { true, false })
    {
        const juce::Rectangle<float> pill (width - (pillFrench ? 100.0f : 54.0f), 347.0f, 42.0f, 24.0f);
        const bool current = pillFrench == french;
        // The pill of the current language gets a filled box and a bold label.
        if (current)
        {
            g.setColour (crtInk.withAlpha ((juce::uint8) 0x29));
            g.fillRoundedRectangle (pill, 3.0f);
            g.setColour (crtInk.withAlpha ((juce::uint8) 0x8c));
            g.drawRoundedRectangle (pill, 3.0f, 1.0f);
        }
        glowText (pillFrench ? "FR" : "EN", pill, faceAt (crtTypeface, 18.0f, current), current ? 0.95f : 0.4f);
    }
}

void IntroOverlay::paint (juce::Graphics& g)
{
    const double now = nowSeconds();
    const double t = timeline();
    const float c = closingProgress (now);
    // 0 until 1.9 s, 1 from 2.4 s.
    const float gFade = ease ((t - 1.9) / 0.5);
    // With a choice pending, content only fades with the closing; otherwise it fades with the
    // greeting.
    const float fade = choicePending ? 1.0f - c : 1.0f - gFade;
    const float slide = c * slideDistance;

    if (! isOpaque())
    {
        // With a choice the black drops to 62 % by 2.4 s and then fades with the close: c = 0.5
        // gives 0.31.
        const float a = choicePending ? (1.0f - 0.38f * gFade) * (1.0f - c) : 1.0f - gFade;
        g.fillAll (juce::Colours::black.withAlpha (alphaByte (a)));
    }
    else if (state == modeChoice && snapshot.isValid())
    {
        g.drawImage (snapshot, getLocalBounds().toFloat());
    }
    else
    {
        g.fillAll (juce::Colours::black);
    }

    g.addTransform (juce::AffineTransform::scale (scale));

    if (t >= 0.8 && eyesSheet.isValid())
    {
        const int frame = eyesFrameAt (t);
        const int cols = juce::jmax (1, sheetColumns);
        // With 8 columns, frame 23 is column 7, row 2.
        const int cellW = eyesSheet.getWidth() / cols, cellH = eyesSheet.getHeight() / juce::jmax (1, sheetRows);
        const juce::Rectangle<int> box ((int) eyesBounds.getX(), (int) eyesBounds.getY(), (int) eyesBounds.getWidth(), (int) eyesBounds.getHeight());
        // The eyes fade in over 0.22 s from 0.8 s, under the general fade.
        layers[eyesLayer].draw (g, scale, box.toFloat(), artKey (eyesSheet, frame), clamp01 (ease ((t - 0.8) / 0.22) * fade),
                                [&] (juce::Graphics& lg, float opacity)
        {
            lg.setOpacity (opacity);
            lg.drawImage (eyesSheet, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                          (frame % cols) * cellW, (frame / cols) * cellH, cellW, cellH);
            lg.setOpacity (1.0f);
        });
    }

    if (logoDrawable != nullptr)
    {
        const float a = ease ((t - 1.7) / 0.35);
        if (a > 0.001f)
        {
            // A Gaussian flash peaking at 1 at t = 1.9: at t = 2.0 it is exp (-0.5) ≈ 0.61.
            const float flash = (float) std::exp (-(t - 1.9) * (t - 1.9) / 0.02);
            if (logoEchoDrawable != nullptr)
            {
                const float e = (0.75f * flash + 0.22f) * a * fade;
                // Each row is extra width, extra height and opacity weight: the outer echoes are
                // larger and fainter.
                const float grow[3][3] { { 5.0f, 2.75f, 0.5f }, { 13.0f, 7.15f, 0.37f }, { 21.0f, 11.55f, 0.24f } };
                for (int i = 0; i < 3; ++i)
                {
                    const auto& gr = grow[i];
                    const auto r = juce::Rectangle<float> (logoBounds.getX() - gr[0] * 0.5f, logoBounds.getY() - gr[1] * 0.5f,
                                                           juce::jmax (0.0f, logoBounds.getWidth() + gr[0]),
                                                           juce::jmax (0.0f, logoBounds.getHeight() + gr[1]));
                    drawLogo (g, layers[echoLayer + i], *logoEchoDrawable, r, clamp01 (gr[2] * e));
                }
            }
            // The flash adds up to 0.4 on top of the fade-in; the sum is clamped to 1.
            drawLogo (g, layers[logoLayer], *logoDrawable, logoBounds, clamp01 (a * fade + 0.4f * flash * fade));
        }
    }

    bool panelShown = false;
    if (choicePending && t >= 2.3 && rackImage.isValid())
    {
        // The rack rises 14 px into place while fading in from 2.3 s.
        const float r = ease ((t - 2.3) / 0.45);
        const float yOff = (1.0f - r) * 14.0f + slide;
        drawStretched (g, layers[rackLayer], rackImage, rackBounds.translated (0.0f, yOff), r);

        juce::Point<float> mouse;
        if (mouseOverride)
            mouse = *mouseOverride;
        else
            mouse = getMouseXYRelative().toFloat();
        // Rounded to whole overlay pixels, then turned into design pixels.
        mouse = mouse.roundToInt().toFloat() / scale;
        float targets[2] { 0.0f, 0.0f };
        if (forceHover)
            targets[0] = targets[1] = 1.0f;
        else if (state == modeChoice)
        {
            targets[0] = inZone (manualZone, mouse) ? 1.0f : 0.0f;
            targets[1] = inZone (automaticZone, mouse) ? 1.0f : 0.0f;
        }
        for (int i = 0; i < 2; ++i)
            hoverAmount[i] += (targets[i] - hoverAmount[i]) * 0.18f;

        g.setFont (faceAt (textTypeface, 16.0f));
        g.setColour (juce::Colour (0xff8f8f9c).withAlpha (alphaByte (0.95f * r)));
        g.drawText ("choose your mastering mode", juce::Rectangle<float> (rackBounds.getX(), rackBounds.getY() + 10.0f + yOff, rackBounds.getWidth(), 22.0f),
                    juce::Justification::centred, true);

        struct Box { const char* title; const char* subtitle; juce::Rectangle<float> zone, hover; float amount; };
        const Box boxes[2] { { "Manual", "Tweak your own settings", manualZone, manualHoverBox, hoverAmount[0] },
                             { "Automatic", "Let Orvelle decide for you", automaticZone, automaticHoverBox, hoverAmount[1] } };
        for (const auto& b : boxes)
        {
            const float h = b.amount;
            if (h > 0.004f)
            {
                g.setColour (juce::Colours::white.withAlpha (alphaByte (hoverOpacity * h * r)));
                g.fillRoundedRectangle (b.hover.translated (0.0f, yOff), hoverRadius);
            }
            g.setFont (faceAt (titleTypeface, 30.0f));
            g.setColour (juce::Colours::white.withAlpha (alphaByte ((0.92f + 0.08f * h) * r)));
            // The title lifts 9 px at full hover to make room for the subtitle.
            g.drawText (b.title, juce::Rectangle<float> (b.zone.getX(), b.zone.getY() + 8.0f - 9.0f * h + yOff, b.zone.getWidth(),
                                                         juce::jmax (0.0f, 0.72f * b.zone.getHeight())),
                        juce::Justification::centred, true);
            if (h > 0.004f)
            {
                g.setFont (faceAt (textTypeface, 14.0f));
                g.setColour (juce::Colour (0xffa9a9b6).withAlpha (alphaByte (h * r)));
                g.drawText (b.subtitle, juce::Rectangle<float> (b.zone.getX(), b.zone.getY() + b.zone.getHeight() * 0.5f + 12.0f + yOff, b.zone.getWidth(), 18.0f),
                            juce::Justification::centred, true);
            }
        }

        const float P = (1.0f - c) * r;
        if (P > 0.004f)
        {
            const float W = rackBounds.getWidth();
            if (! panelCache.isValid())
                renderPanel (W);
            const juce::Rectangle<float> area (rackBounds.getX(), rackBounds.getBottom() + 16.0f + yOff, W, 380.0f);
            // The two sines make a flicker of 0.81 to 1.03 times P, clamped to 1.
            drawStretched (g, layers[panelLayer], panelCache, area, clamp01 ((0.92 + 0.08 * std::sin (6.1 * t) + 0.03 * std::sin (23.7 * t)) * P));
            // Set during paint, so pillZone, mouseMove and pressAt only see the pills after a
            // frame showed the panel.
            panelBounds = area;
            panelShown = true;
        }
    }
    if (! panelShown)
        panelBounds = {};

    if (handsImage.isValid())
    {
        const float h = ease ((t - 0.05) / 0.8);
        if (h > 0.001f)
        {
            // The hands rise 16 px over 0.8 s from 0.05 s; with a choice pending they stay until
            // the slide.
            drawStretched (g, layers[handsLayer], handsImage, handsBounds.translated (0.0f, -16.0f * (1.0f - h) + slide),
                           clamp01 (h * (choicePending ? 1.0f : 1.0f - gFade)));
        }
    }
}
}
