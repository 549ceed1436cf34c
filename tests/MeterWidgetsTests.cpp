// The small meters of Orvelle's window, painted alone at known sizes and read
// back pixel by pixel: the bars' colours and extents, the gradient meters'
// shading, sheen, edge and outline, and the texts the read-outs write, laid
// out in the window's own faces.

#include <gtest/gtest.h>

#include "OrvelleBeta3Processor.h"
#include "editor/OrvelleBeta3Editor.h"
#include "components/EditorWidgets.h"
#include "TempHome.h"

#include <cmath>
#include <vector>

namespace
{
    using namespace orvelle::ui;

    const juce::Colour deep { 0xff0f0f18 }, textGrey { 0xfff0f0f0 };
    const juce::Colour green { 0xff40c878 }, blue { 0xff4088e0 }, red { 0xffdd3030 }, amber { 0xffe5b13a };

    // An open window installs its faces as the default look: texts are laid
    // out as the user sees them.
    struct WindowFaces
    {
        TempHome home;
        OrvelleBeta3Processor processor;
        std::unique_ptr<OrvelleBeta3Editor> editor;

        WindowFaces()
        {
            processor.getSession().stateModified = true;   // no intro
            editor = std::make_unique<OrvelleBeta3Editor> (processor);
        }
    };

    juce::Image paintAt (juce::Component& c, int w, int h)
    {
        c.setSize (w, h);
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        const int d[4] { actual.getAlpha() - expected.getAlpha(), actual.getRed() - expected.getRed(),
                         actual.getGreen() - expected.getGreen(), actual.getBlue() - expected.getBlue() };
        for (int v : d)
            if (std::abs (v) > tolerance)
                return ::testing::AssertionFailure() << actual.toDisplayString (true) << " where " << expected.toDisplayString (true)
                                                     << " was expected";
        return ::testing::AssertionSuccess();
    }

    juce::Colour over (juce::Colour below, juce::Colour above) { return below.overlaidWith (above); }

    // Which pixels a text covers at least half, laid out as given: drawn alone
    // in its colour on an empty image (the framework's rounding of a glyph's
    // edge depends a little on the colour). With `full`, also the pixels it
    // covers whole.
    std::vector<bool> layoutMask (int w, int h, const juce::String& text, const juce::Font& font, juce::Colour colour,
                                  juce::Rectangle<float> area, juce::Justification justification, std::vector<bool>* full = nullptr)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g (image);
            g.setColour (colour);
            g.setFont (font);
            g.drawText (text, area, justification, false);
        }
        const int opaque = colour.getAlpha();
        std::vector<bool> mask ((size_t) (w * h));
        if (full != nullptr)
            full->assign ((size_t) (w * h), false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const int a = image.getPixelAt (x, y).getAlpha();
                mask[(size_t) (y * w + x)] = 2 * a >= opaque;
                if (full != nullptr)
                    (*full)[(size_t) (y * w + x)] = a >= opaque;
            }
        return mask;
    }

    // Which pixels of a snapshot a text of the given colour covers at least
    // half, knowing what lies under the text at each pixel.
    template <typename Under>
    std::vector<bool> inkMask (const juce::Image& image, juce::Colour textColour, Under under, juce::Rectangle<int> region)
    {
        std::vector<bool> mask ((size_t) (image.getWidth() * image.getHeight()));
        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
            {
                const juce::Colour below = under (x, y), full = over (below, textColour), p = image.getPixelAt (x, y);
                float span = 0.0f, moved = 0.0f;
                for (auto [f, b, v] : { std::tuple<int, int, int> { full.getRed(), below.getRed(), p.getRed() },
                                        { full.getGreen(), below.getGreen(), p.getGreen() },
                                        { full.getBlue(), below.getBlue(), p.getBlue() } })
                    if (std::abs (f - b) > std::abs (span))
                    {
                        span = (float) (f - b);
                        moved = (float) (v - b);
                    }
                mask[(size_t) (y * image.getWidth() + x)] = span != 0.0f && moved / span >= 0.5f;
            }
        return mask;
    }

    ::testing::AssertionResult sameText (const std::vector<bool>& drawn, const std::vector<bool>& expected)
    {
        int ink = 0, differ = 0;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            ink += expected[i] ? 1 : 0;
            differ += drawn[i] != expected[i] ? 1 : 0;
        }
        if (ink < 10)
            return ::testing::AssertionFailure() << "the expected text covers only " << ink << " pixels";
        if (differ > std::max (4, ink / 20))
            return ::testing::AssertionFailure() << differ << " of " << ink << " text pixels differ from the expected layout";
        return ::testing::AssertionSuccess();
    }

    juce::Rectangle<int> rows (int w, int top, int bottom) { return { 0, top, w, bottom - top }; }
}

//==============================================================================
TEST (MeterWidgetPixels, VBarIsSignedHangsOrStandsAndHasAFullScaleOfAtLeastHalfADecibel)
{
    // 10 x 52: the inner rectangle is (1, 1, 8, 50).
    struct Case { float value; bool reduction; float range; int barRows; };   // rows of bar from the top (reduction) or bottom
    const Case cases[] {
        { -3.0f, true, 6.0f, 25 },
        { 3.0f, true, 6.0f, 0 },         // a reduction bar ignores a lift
        { -0.25f, true, 0.2f, 25 },      // full scale 0.5, not 0.2
        { -20.0f, true, 10.0f, 50 },
        { -0.005f, true, 10.0f, 0 },     // 0.025 px: nothing
        { 3.0f, false, 6.0f, 25 },
        { -3.0f, false, 6.0f, 0 },       // a lift bar ignores a reduction
        { 0.1f, false, 0.0f, 10 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + (c.reduction ? " reduction" : " lift") + " range " + juce::String (c.range));
        VBar bar;
        bar.value = c.value;
        bar.isReduction = c.reduction;
        bar.range = c.range;
        const auto image = paintAt (bar, 10, 52);
        EXPECT_EQ (image.getPixelAt (0, 20).getAlpha(), 0);   // one pixel in from every side
        EXPECT_EQ (image.getPixelAt (9, 20).getAlpha(), 0);
        const auto lit = over (deep, (c.reduction ? red : blue).withAlpha ((juce::uint8) 0xe6));
        for (int y = 3; y < 49; ++y)
        {
            const int fromEdge = c.reduction ? y - 1 : 50 - y;   // whole rows between the bar's own edge and this one
            if (fromEdge == c.barRows || fromEdge == c.barRows - 1)
                continue;                                        // the bar's rounded free end
            EXPECT_TRUE (near (image.getPixelAt (5, y), fromEdge < c.barRows ? lit : deep)) << "row " << y;
        }
    }
}

TEST (MeterWidgetPixels, VuMeterBarsStandOnTheBottomInTheirLevelsColour)
{
    // 20 x 62: inner (1, 1, 18, 60); left bar x 2..10, right bar x 11..19; 1 dB a pixel.
    struct Case { float level; juce::Colour colour; };
    const Case cases[] { { 0.5f, red }, { -2.9f, red }, { -3.0f, amber }, { -11.9f, amber }, { -12.0f, green }, { -40.0f, green } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        VuMeter vu;
        vu.levelLeft = c.level;
        vu.levelRight = -60.0f;
        const auto image = paintAt (vu, 20, 62);
        const int top = 1 + 60 - (int) std::floor (std::min (60.0f, c.level + 60.0f));   // first row of the left bar
        const auto lit = over (deep, c.colour.withAlpha ((juce::uint8) 0xd9));
        EXPECT_TRUE (near (image.getPixelAt (6, 58), lit));
        EXPECT_TRUE (near (image.getPixelAt (6, top + 2), lit));
        if (top > 4)
        {
            EXPECT_TRUE (near (image.getPixelAt (6, top - 2), deep));
        }
        EXPECT_TRUE (near (image.getPixelAt (15, 58), deep));   // the right channel at -60 dB draws nothing
        EXPECT_TRUE (near (image.getPixelAt (10, 58), deep));   // the gap between the bars
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    }

    VuMeter vu;
    vu.levelLeft = -59.995f;   // under half a pixel
    vu.levelRight = -1.0f;
    const auto image = paintAt (vu, 20, 62);
    EXPECT_TRUE (near (image.getPixelAt (6, 60), deep));
    EXPECT_TRUE (near (image.getPixelAt (15, 10), over (deep, red.withAlpha ((juce::uint8) 0xd9))));
}

TEST (MeterWidgetPixels, InputMeterSegmentsLitUpToThePeakAndAnOutline)
{
    // The window's 229 x 14: segments 3.4 wide every 4.7 px from x = 2 over -42 .. +6 dB
    // (225 px); the left row at y = 2, the right row at y = 7.5, each 4.5 high.
    InputMeter meter;
    meter.peak[0] = 1.0f;
    meter.peak[1] = (-20.0f + 42.0f) / 48.0f;
    const auto image = paintAt (meter, 229, 14);
    struct Case { float db; juce::Colour colour; };
    for (const auto& c : { Case { -40.0f, juce::Colour (0xff2a9df4) }, Case { -9.0f, juce::Colour (0xff2bd24a) },
                           Case { 1.0f, juce::Colour (0xfff2da32) }, Case { 4.0f, juce::Colour (0xffff3b2f) } })
    {
        SCOPED_TRACE (c.db);
        // The first segment whose level is at or above c.db, and a column inside it.
        const int k = (int) std::ceil (((c.db + 42.0f) / 48.0f * 225.0f - 1.7f) / 4.7f);
        const int x = (int) std::ceil (2.0f + 4.7f * (float) k) + 1;
        const auto left = image.getPixelAt (x, 4), right = image.getPixelAt (x, 10);
        // Lit at alpha 247 on the left row; on the right row only below its -20 dB peak, else dim at alpha 33.
        EXPECT_TRUE (near (left, c.colour, 9));
        if (c.db < -20.0f)
            EXPECT_TRUE (near (right, c.colour, 9));
        else
            EXPECT_LT (right.getBrightness(), 0.3f);
    }
    // The outline, white at 0x30, half inside the first and last columns.
    for (int y : { 5, 9 })
    {
        EXPECT_GT (image.getPixelAt (0, y).getBrightness(), image.getPixelAt (1, y).getBrightness() + 0.04f) << y;
        EXPECT_GT (image.getPixelAt (228, y).getBrightness(), image.getPixelAt (227, y).getBrightness() + 0.04f) << y;
    }
}

//==============================================================================
namespace
{
    // The styled meters of the window: 14 x 66, corner 3, on 0xff060608.
    void styleLikeTheWindow (GradientMeter& m, float value, bool fromTop, juce::Colour a, juce::Colour b)
    {
        m.value = value;
        m.fromTop = fromTop;
        m.styled = true;
        m.corner = 3.0f;
        m.colourA = a;
        m.colourB = b;
        m.background = juce::Colour (0xff060608);
    }

    const juce::Colour glueA { 0xffff3a2a }, glueB { 0xffb81616 }, detailA { 0xff5fb0ff }, detailB { 0xff1d5bed };

    // The shaded background at a pixel row of a 66-pixel styled meter.
    juce::Colour shaded (int y)
    {
        const auto shade = juce::Colour (0x88000000).interpolatedWith (juce::Colour (0x33000000), ((float) y + 0.5f) / 66.0f);
        return over (juce::Colour (0xff060608), shade);
    }

    juce::Colour edgeColour (juce::Colour c)
    {
        return c.withMultipliedBrightness (1.35f).withMultipliedSaturation (1.05f).withAlpha ((juce::uint8) 0xe6);
    }
}

TEST (MeterWidgetPixels, GradientMeterShadingSheenEdgeHighlightAndOutline)
{
    // Empty: only the shaded background, the highlight line and the outline.
    for (float v : { 0.0f, 0.001f })
    {
        SCOPED_TRACE (v);
        GradientMeter m;
        styleLikeTheWindow (m, v, true, glueA, glueB);
        const auto image = paintAt (m, 14, 66);
        for (int y : { 5, 30, 60 })
            EXPECT_TRUE (near (image.getPixelAt (7, y), shaded (y), 1)) << y;
        // The highlight line (3, 1.4, 8, 1) in white at 0x17: rows 1 and 2 lit, not x = 1.
        EXPECT_TRUE (near (image.getPixelAt (7, 1), over (shaded (1), juce::Colours::white.withAlpha (0.6f * 0x17 / 255.0f)), 2));
        EXPECT_TRUE (near (image.getPixelAt (7, 2), over (shaded (2), juce::Colours::white.withAlpha (0.4f * 0x17 / 255.0f)), 2));
        EXPECT_TRUE (near (image.getPixelAt (1, 30), shaded (30), 1));
        // The outline: half of the 1-pixel line in white at 0x30 lies inside.
        EXPECT_TRUE (near (image.getPixelAt (0, 30), over (shaded (30), juce::Colours::white.withAlpha ((juce::uint8) 0x18)), 3));
        EXPECT_TRUE (near (image.getPixelAt (13, 30), over (shaded (30), juce::Colours::white.withAlpha ((juce::uint8) 0x18)), 3));
    }

    // Half full, hanging and standing: the colours run over the whole height, not over the bar.
    struct Case { float value; bool fromTop; juce::Colour a, b; };
    for (const auto& c : { Case { 0.5f, true, glueA, glueB }, Case { 0.5f, false, detailA, detailB } })
    {
        SCOPED_TRACE (c.fromTop ? "hanging" : "standing");
        GradientMeter m;
        styleLikeTheWindow (m, c.value, c.fromTop, c.a, c.b);
        const auto image = paintAt (m, 14, 66);
        const auto along = [&] (int y) { return c.a.interpolatedWith (c.b, ((float) y + 0.5f) / 66.0f); };
        const int inside = c.fromTop ? 16 : 50, edgeRow = 32, shadowRow = c.fromTop ? 36 : 29, far = c.fromTop ? 60 : 10;

        EXPECT_TRUE (near (image.getPixelAt (7, inside), along (inside), 3));
        // The sheen: white at 0x1a at the left edge, gone at 28 % of the width (x = 3.92).
        EXPECT_TRUE (near (image.getPixelAt (1, inside), over (along (inside), juce::Colours::white.withAlpha ((1.0f - 1.5f / 3.92f) * 0x1a / 255.0f)), 3));
        EXPECT_TRUE (near (image.getPixelAt (5, inside), along (inside), 3));
        // The edge (1, e - 1.2, 12, 2) at e = 33 covers row 32 whole, in the level's colour brightened:
        // over the bar's end when hanging, over the background (and a little shadow) when standing.
        const auto c50 = c.a.interpolatedWith (c.b, 0.5f);
        EXPECT_TRUE (near (image.getPixelAt (7, edgeRow), over (c.fromTop ? along (edgeRow) : shaded (edgeRow), edgeColour (c50)), c.fromTop ? 4 : 12));
        // The soft shadow of the level's colour spills a few pixels past the bar's end, not far.
        const auto shadow = image.getPixelAt (7, shadowRow), plain = shaded (shadowRow);
        const int lift = c.fromTop ? shadow.getRed() - plain.getRed() : shadow.getBlue() - plain.getBlue();
        EXPECT_GT (lift, 12);
        EXPECT_TRUE (near (image.getPixelAt (7, far), shaded (far), 1));
    }

    // Full: the bar reaches the far end in colour B; the edge line sits on the bottom.
    GradientMeter full;
    styleLikeTheWindow (full, 1.0f, true, glueA, glueB);
    const auto image = paintAt (full, 14, 66);
    EXPECT_TRUE (near (image.getPixelAt (7, 60), glueA.interpolatedWith (glueB, 60.5f / 66.0f), 3));
}

TEST (MeterWidgetPixels, PlainGradientMeterHasNoShadingNoSheenAndAnEdgeInColourA)
{
    GradientMeter m;
    m.value = 0.5f;
    m.colourA = glueA;
    m.colourB = glueB;
    m.background = juce::Colour (0xff060608);
    const auto image = paintAt (m, 14, 66);
    const auto along = [] (int y) { return glueA.interpolatedWith (glueB, ((float) y + 0.5f) / 66.0f); };
    EXPECT_TRUE (near (image.getPixelAt (7, 16), along (16), 3));
    EXPECT_TRUE (near (image.getPixelAt (1, 16), along (16), 3));        // no sheen
    EXPECT_TRUE (near (image.getPixelAt (7, 1), along (1), 3));          // no highlight line
    EXPECT_TRUE (near (image.getPixelAt (7, 50), juce::Colour (0xff060608), 1));   // no shading
    EXPECT_TRUE (near (image.getPixelAt (7, 32), over (along (32), edgeColour (glueA)), 4));
}

//==============================================================================
TEST (MeterWidgetPixels, CorrelationBarColoursExtentAndRightAlignedNumber)
{
    WindowFaces faces;
    // 420 x 20: inner (1, 1, 418, 18); half 209; centre x 210.
    constexpr int W = 420, H = 20;
    struct Case { float value; juce::Colour colour; const char* text; int from, to; };   // columns fully inside the bar
    const Case cases[] {
        { 0.4f, green, "0.40", 211, 292 },  { 0.39f, amber, "0.39", 211, 290 }, { -0.01f, red, "-0.01", 208, 209 },
        { 1.7f, green, "1.00", 211, 417 },  { -1.0f, red, "-1.00", 2, 209 },    { 0.0f, green, "0.00", 0, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        CorrelationBar bar;
        bar.value = c.value;
        const auto image = paintAt (bar, W, H);
        const auto lit = over (deep, c.colour.withAlpha ((juce::uint8) 0xd9));
        for (int x = c.from; x <= c.to; ++x)
            ASSERT_TRUE (near (image.getPixelAt (x, 3), lit)) << "column " << x;
        for (int x : { c.from - 3, c.to + 3 })
            if (c.to >= c.from && x > 1 && x < W - 2 && x != 210)
            {
                EXPECT_TRUE (near (image.getPixelAt (x, 3), deep)) << "column " << x;
            }
        // The centre line in the text colour at 0x66.
        EXPECT_TRUE (near (image.getPixelAt (210, 3), over (c.value > 0.0f ? lit : deep, textGrey.withAlpha ((juce::uint8) 0x66)), 3));
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);

        // The number: two decimals of the limited value, height 9, right-aligned in (2, 0, W - 4, H).
        const auto expected = layoutMask (W, H, c.text, juce::Font (9.0f), textGrey.withAlpha ((juce::uint8) 0xb2), { 2.0f, 0.0f, (float) W - 4, (float) H },
                                          juce::Justification::centredRight);
        const auto drawn = inkMask (image, textGrey.withAlpha ((juce::uint8) 0xb2), [&] (int x, int) { return image.getPixelAt (x, 3); },
                                    rows (W, 4, H - 2));
        EXPECT_TRUE (sameText (drawn, expected));
    }
}

TEST (MeterWidgetPixels, LufsDisplayCaptionNumberAndColours)
{
    WindowFaces faces;
    // 120 x 60: inner (1, 1, 118, 58).
    constexpr int W = 120, H = 60;
    struct Case { float value; const char* text; juce::Colour colour; };
    const Case cases[] {
        { -6.9f, "-6.9", red },     { -7.0f, "-7.0", amber },   { -9.9f, "-9.9", amber },  { -10.0f, "-10.0", green },
        { -23.44f, "-23.4", green }, { -89.96f, "-90.0", green }, { -90.0f, "-inf", green }, { -100.0f, "-inf", green },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        LufsDisplay display;
        display.value = c.value;
        const auto image = paintAt (display, W, H);
        EXPECT_EQ (image.getPixelAt (0, 30).getAlpha(), 0);
        EXPECT_TRUE (near (image.getPixelAt (3, 30), deep));
        const auto onDeep = [] (int, int) { return deep; };

        // "LUFS S", height 10, left and top in (7, 5, 106, 50), in the text colour at 0x99.
        const auto caption = layoutMask (W, H, "LUFS S", juce::Font (10.0f), textGrey.withAlpha ((juce::uint8) 0x99), { 7.0f, 5.0f, 106.0f, 50.0f }, juce::Justification::topLeft);
        std::vector<bool> captionRows (caption);
        for (size_t i = (size_t) (17 * W); i < captionRows.size(); ++i)
            captionRows[i] = false;
        EXPECT_TRUE (sameText (inkMask (image, textGrey.withAlpha ((juce::uint8) 0x99), onDeep, rows (W, 2, 17)), captionRows));

        // The number, bold 22, centred in the inner rectangle, in its colour.
        std::vector<bool> solid;
        const auto number = layoutMask (W, H, c.text, juce::Font (22.0f, juce::Font::bold), c.colour, { 1.0f, 1.0f, 118.0f, 58.0f },
                                        juce::Justification::centred, &solid);
        for (size_t i = 0; i < (size_t) (17 * W); ++i)
            ASSERT_FALSE (number[i]);   // the two texts lie apart
        EXPECT_TRUE (sameText (inkMask (image, c.colour, onDeep, rows (W, 17, H - 2)), number));
        int checked = 0;
        for (int y = 17; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (solid[(size_t) (y * W + x)])
                {
                    ++checked;
                    EXPECT_TRUE (near (image.getPixelAt (x, y), c.colour, 2)) << x << ", " << y;
                }
        EXPECT_GT (checked, 10);
    }
}

TEST (MeterWidgetPixels, GainReductionBubbleGradientOutlineAndTextInTheWindowFace)
{
    WindowFaces faces;
    for (const juce::String text : { "-3.0 dB", "-12.4 dB  (max -17.9)" })
    {
        SCOPED_TRACE (text);
        GrBubble bubble;
        bubble.text = text;
        const juce::Font face ("Myriad Pro", 12.0f, juce::Font::plain);
        const int W = (int) std::ceil (face.getStringWidthFloat (text)) + 16, H = 19;
        const auto image = paintAt (bubble, W, H);

        // The vertical gradient over the body (0.5, 0.5, W - 1, 18).
        const auto body = [] (int y) { return juce::Colour (0xff1b2029).interpolatedWith (juce::Colour (0xff12151c), (float) y / 18.0f); };
        for (int y : { 1, 2, 16, 17 })
            EXPECT_TRUE (near (image.getPixelAt (W / 2, y), body (y), 1)) << y;
        EXPECT_TRUE (near (image.getPixelAt (3, 9), body (9), 1));
        // The outline, white at 0x2e, lies on the outer pixels.
        EXPECT_GT ((int) image.getPixelAt (0, 9).getPixelARGB().getRed(), (int) body (9).getRed() + 15);
        EXPECT_LT ((int) image.getPixelAt (0, 0).getAlpha(), 0x40);   // corner 5: the very corner stays out

        // The text: "Myriad Pro" 12 in 0xffe9edf3, centred, whole (no ellipsis).
        std::vector<bool> solid;
        const auto expected = layoutMask (W, H, text, face, juce::Colour (0xffe9edf3), { 0.0f, 0.0f, (float) W, (float) H }, juce::Justification::centred, &solid);
        EXPECT_TRUE (sameText (inkMask (image, juce::Colour (0xffe9edf3), [&] (int, int y) { return body (y); }, { 2, 2, W - 4, H - 4 }), expected));
        int checked = 0;
        for (int i = 0; i < W * H; ++i)
            if (solid[(size_t) i])
            {
                ++checked;
                EXPECT_TRUE (near (image.getPixelAt (i % W, i / W), juce::Colour (0xffe9edf3), 2));
            }
        EXPECT_GT (checked, 5);
    }
}
