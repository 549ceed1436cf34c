// The editor's artwork in assets/gui: every one of the 64 files exists, decodes
// the way the editor decodes it (PNG through JUCE's image formats, TrueType
// through JUCE's typeface loader, SVG as a Drawable), has the size the editor
// draws it at, and lines up with the places the editor gives its controls.

#include <gtest/gtest.h>

#include "GuiAssetNames.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if __has_include("GuiAssets.h")
 #include "GuiAssets.h"
 // Defined only when the generated resource header is found; it gates the last test, so a build
 // without embedded resources still runs every check that reads the files from disk.
 #define ORVELLE_HAS_GUI_ASSETS 1
#endif

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#ifndef ORVELLE_ART_DIR
 #error "ORVELLE_ART_DIR must name the assets/gui folder"
#endif

namespace
{
    // The names come from the shared asset list, so a name added there without its file fails the
    // first test, and the last test checks the same list against the embedded copies.
    const juce::StringArray artFiles = testassets::guiFileNames();

    juce::File artFile (const juce::String& name)
    {
        return juce::File (juce::String (ORVELLE_ART_DIR)).getChildFile (name);
    }

    juce::MemoryBlock readArt (const juce::String& name)
    {
        juce::MemoryBlock mb;
        // A file that can't be read leaves the block empty, and the decode assertions in the tests
        // then fail on it.
        artFile (name).loadFileAsData (mb);
        return mb;
    }

    juce::Image loadImage (const juce::String& name)
    {
        auto mb = readArt (name);
        return juce::ImageFileFormat::loadFrom (mb.getData(), mb.getSize());
    }

    // Colour type and bit depth from the PNG header.
    bool isRgba8Png (const juce::MemoryBlock& mb)
    {
        static const unsigned char sig[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        // 33 bytes is the 8-byte signature plus the IHDR chunk's 4-byte length, 4-byte type, 13
        // data bytes and 4-byte CRC; anything shorter can't hold the fields read below.
        if (mb.getSize() < 33 || std::memcmp (mb.getData(), sig, 8) != 0)
            return false;
        auto* b = static_cast<const unsigned char*> (mb.getData());
        // After the signature and the chunk length, the chunk type sits at byte 12, width and
        // height at 16 and 20, bit depth at 24 and colour type at 25; 8 and 6 mean eight bits per
        // channel with red, green, blue and alpha.
        return std::memcmp (b + 12, "IHDR", 4) == 0 && b[24] == 8 && b[25] == 6;
    }

    int alphaAt (const juce::Image& img, float x, float y)
    {
        // Callers pass design units times two as floats; rounding picks the nearest pixel, so
        // 245.2 * 2 = 490.4 reads pixel 490.
        return img.getPixelAt (juce::roundToInt (x), juce::roundToInt (y)).getAlpha();
    }

    //==========================================================================
    // Minimal reader of a TrueType character map (formats 4 and 12), enough to
    // tell whether a font maps a character to a glyph of its own.
    struct CharMap
    {
        // The map keeps a pointer into the caller's block rather than a copy, so the block must
        // outlive the map.
        explicit CharMap (const juce::MemoryBlock& font)
            : data (static_cast<const uint8_t*> (font.getData())), size (font.getSize())
        {
            if (size < 12)
                return;
            // The table count is at offset 4 of the font header; 16-byte table records (tag,
            // checksum, offset, length) start at 12, and the cmap offset is read from the record's
            // third field.
            const auto numTables = u16 (4);
            for (size_t i = 0; i < numTables; ++i)
            {
                const size_t rec = 12 + 16 * i;
                if (rec + 16 > size)
                    return;
                if (std::memcmp (data + rec, "cmap", 4) == 0)
                    cmap = u32 (rec + 8);
            }
        }

        bool maps (uint32_t c) const
        {
            // cmap stays 0 when no "cmap" record was found, and then every character counts as
            // unmapped.
            if (cmap == 0 || cmap + 4 > size)
                return false;
            // The cmap header holds a version, then the count of encoding records at +2; each
            // 8-byte record gives platform, encoding and a 32-bit offset from the start of the
            // cmap table.
            const auto n = u16 (cmap + 2);
            for (size_t i = 0; i < n; ++i)
            {
                const size_t rec = cmap + 4 + 8 * i;
                if (rec + 8 > size)
                    return false;
                const auto platform = u16 (rec), encoding = u16 (rec + 2);
                const size_t sub = cmap + u32 (rec + 4);
                // Only Unicode (0) and Windows (3) platform subtables are read; a subtable of
                // another platform is skipped and the search goes on.
                if (sub + 4 > size || ! (platform == 3 || platform == 0))
                    continue;
                juce::ignoreUnused (encoding);
                const auto format = u16 (sub);
                if (format == 4 && lookup4 (sub, c))
                    return true;
                if (format == 12 && lookup12 (sub, c))
                    return true;
            }
            return false;
        }

    private:
        // Big-endian reads that return 0 past the end of the data, so a truncated font ends the
        // loops and lookups with zero counts instead of reading beyond the block.
        uint16_t u16 (size_t o) const { return o + 2 <= size ? (uint16_t) ((data[o] << 8) | data[o + 1]) : 0; }
        uint32_t u32 (size_t o) const { return o + 4 <= size ? ((uint32_t) u16 (o) << 16) | u16 (o + 2) : 0; }

        bool lookup4 (size_t sub, uint32_t c) const
        {
            // Format 4 only covers 16-bit characters; larger ones can only be found in a format 12
            // subtable.
            if (c > 0xffff)
                return false;
            // segX2 is twice the segment count, so stepping s by 2 walks four parallel arrays of
            // 16-bit values; starts skips the 2-byte pad that follows the end codes.
            const size_t segX2 = u16 (sub + 6);
            const size_t ends = sub + 14, starts = ends + segX2 + 2, deltas = starts + segX2, offsets = deltas + segX2;
            for (size_t s = 0; s < segX2; s += 2)
            {
                const auto end = u16 (ends + s), start = u16 (starts + s);
                if (c < start || c > end)
                    continue;
                const auto delta = u16 (deltas + s), ro = u16 (offsets + s);
                uint16_t glyph = 0;
                // With no range offset the glyph is the character plus delta modulo 65536; for
                // example c = 0x41 with delta 0xFFE3 gives glyph 0x24.
                if (ro == 0)
                    glyph = (uint16_t) (c + delta);
                else
                {
                    // A range offset counts bytes from its own slot in the offsets array, hence
                    // offsets + s + ro, plus two bytes for each character past the segment's
                    // start.
                    const auto g = u16 (offsets + s + ro + 2 * (c - start));
                    glyph = g == 0 ? 0 : (uint16_t) (g + delta);
                }
                // Glyph 0 is the missing-glyph glyph, so a character mapped to it counts as
                // absent; the first segment containing c decides the answer.
                return glyph != 0;
            }
            return false;
        }

        bool lookup12 (size_t sub, uint32_t c) const
        {
            // Format 12 keeps a 32-bit group count at +12 and 12-byte groups from +16: first
            // character, last character, first glyph.
            const auto groups = u32 (sub + 12);
            for (size_t g = 0; g < groups; ++g)
            {
                const size_t o = sub + 16 + 12 * g;
                if (o + 12 > size)
                    return false;
                if (c >= u32 (o) && c <= u32 (o + 4))
                    return u32 (o + 8) + (c - u32 (o)) != 0;
            }
            return false;
        }

        const uint8_t* data;
        size_t size;
        size_t cmap = 0;
    };
}

//==============================================================================
TEST (ArtAssets, EveryEntryExistsAndDecodesAsTheEditorDecodesIt)
{
    int pngs = 0, fonts = 0, svgs = 0;
    juce::int64 totalBytes = 0;

    for (const auto& name : artFiles)
    {
        SCOPED_TRACE (name);
        const auto file = artFile (name);
        // ASSERT ends this test at the first missing file, and SCOPED_TRACE puts its name in the
        // failure message.
        ASSERT_TRUE (file.existsAsFile());
        totalBytes += file.getSize();
        const auto mb = readArt (name);
        const juce::String n (name);

        if (n.endsWith (".png"))
        {
            EXPECT_TRUE (isRgba8Png (mb)) << "expected an 8-bit RGBA PNG";
            const auto img = juce::ImageFileFormat::loadFrom (mb.getData(), mb.getSize());
            ASSERT_TRUE (img.isValid());
            EXPECT_TRUE (img.hasAlphaChannel());
            ++pngs;
        }
        else if (n.endsWith (".ttf"))
        {
            // The glyph for "R" must have a non-empty outline, so a font that loads but draws
            // nothing still fails.
            auto face = juce::Typeface::createSystemTypefaceFor (mb.getData(), mb.getSize());
            ASSERT_NE (face, nullptr);
            juce::Path glyph;
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            face->getGlyphPositions ("R", glyphs, offsets);
            ASSERT_EQ (glyphs.size(), 1);
            face->getOutlineForGlyph (glyphs[0], glyph);
            EXPECT_FALSE (glyph.isEmpty());
            ++fonts;
        }
        else if (n.endsWith (".svg"))
        {
            auto xml = juce::parseXML (mb.toString());
            ASSERT_NE (xml, nullptr);
            auto drawable = juce::Drawable::createFromSVG (*xml);
            ASSERT_NE (drawable, nullptr);
            EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());
            ++svgs;
        }
        else
        {
            ADD_FAILURE() << "unexpected kind of file";
        }
    }

    // These counts add up to 64, the distinct-name count checked below, so a repeated name or a
    // file of another kind shows up as a mismatch.
    EXPECT_EQ (pngs, 56);
    EXPECT_EQ (fonts, 6);
    EXPECT_EQ (svgs, 2);
    auto distinct = artFiles;
    // Passing false makes the comparison case-sensitive, so names differing only in case count as
    // distinct.
    distinct.removeDuplicates (false);
    EXPECT_EQ (distinct.size(), 64);
    // the whole set stays light enough to embed in every plug-in format
    EXPECT_LT (totalBytes, 24 * 1024 * 1024);
}

TEST (ArtAssets, ImagesHaveTheSizesTheEditorDrawsThemAt)
{
    // When exact is true width and height must match; when false they are only lower bounds.
    struct Size { const char* name; int w, h; bool exact; };
    // exact sizes are fixed by the layout; the others are at least twice the
    // size they are drawn at in the 736 x 899 design space
    const Size sizes[] = {
        { "background_v3.png", 1472, 1798, true },    { "background_fixe.png", 1472, 1798, true },
        { "background_mobile.png", 1472, 1798, true }, { "eyes_base.png", 1472, 1798, true },
        { "eyes_pupil_l.png", 1472, 1798, true },      { "eyes_pupil_r.png", 1472, 1798, true },
        { "eyes_brow_l.png", 1472, 1798, true },       { "eyes_brow_r.png", 1472, 1798, true },
        { "eyes_sclera.png", 1472, 1798, true },       { "eyes_flame_mask.png", 1472, 1798, true },
        { "eyes_anim.png", 7280, 1380, true },         { "eyes_flame.png", 1280, 320, true },
        { "rack_automaster.png", 1057, 662, true },
        { "tp_on.png", 86, 70, true }, { "lm_on.png", 86, 70, true }, { "cl_on.png", 86, 70, true },
        { "tp_off.png", 85, 69, true }, { "lm_off.png", 85, 69, true }, { "cl_off.png", 85, 69, true },
        { "tp_pressed.png", 85, 69, true }, { "lm_pressed.png", 85, 69, true }, { "cl_pressed.png", 85, 69, true },
        { "knob_up.png", 100, 100, false },   { "output_vis.png", 36, 36, false },
        { "petit_knob.png", 42, 42, false },  { "filter_knob.png", 44, 44, false },
        { "led_on.png", 28, 28, false },      { "rond_stereo.png", 30, 30, false },
        { "lampe_on_soft.png", 126, 142, false }, { "lampe_on_hard.png", 126, 142, false },
        { "spectral_seg_on.png", 108, 31, false }, { "spectral_seg_off.png", 108, 31, false },
        { "minus_10.png", 30, 16, false },    { "auto_button.png", 130, 130, false },
        { "auto_input.png", 68, 52, false },  { "save.png", 32, 32, false }, { "menu.png", 38, 32, false },
        { "hands.png", 1202, 359, false },    { "rack_intro.png", 1364, 332, false },
        { "spectral_off.png", 222, 64, false }, { "comp_off.png", 170, 72, false },
        { "analog_off.png", 195, 66, false },   { "eq_off.png", 110, 68, false },
        { "clip_off.png", 141, 65, false },     { "limiter_off.png", 193, 85, false },
        { "stereo_off.png", 193, 99, false },
    };

    for (const auto& s : sizes)
    {
        SCOPED_TRACE (s.name);
        const auto img = loadImage (s.name);
        ASSERT_TRUE (img.isValid());
        if (s.exact)
        {
            EXPECT_EQ (img.getWidth(), s.w);
            EXPECT_EQ (img.getHeight(), s.h);
        }
        else
        {
            EXPECT_GE (img.getWidth(), s.w);
            EXPECT_GE (img.getHeight(), s.h);
        }
    }

    // knob faces are rotated whole about their centre: square, pointer at 12 o'clock
    for (auto* knob : { "knob_up.png", "output_vis.png", "petit_knob.png", "filter_knob.png" })
    {
        SCOPED_TRACE (knob);
        const auto img = loadImage (knob);
        ASSERT_EQ (img.getWidth(), img.getHeight());
        // For a 100-pixel face c is 50: the pointer sample lands at (50, 27), above the centre,
        // and the opposite sample at (50, 72), mirrored below it.
        const float c = (float) img.getWidth() * 0.5f;
        const auto pointer = img.getPixelAt ((int) c, (int) (c * 0.55f));
        const auto opposite = img.getPixelAt ((int) c, (int) (c * 1.45f));
        EXPECT_GT (pointer.getPerceivedBrightness(), opposite.getPerceivedBrightness() + 0.25f);
    }

    // the three-state switches keep their proportions
    EXPECT_EQ (loadImage ("tp_on.png").getBounds().withZeroOrigin(), juce::Rectangle<int> (86, 70));
}

TEST (ArtAssets, LogoIsFilledWithPureWhiteOnly)
{
    const auto svg = readArt ("logo_orvelle.svg").toString();
    auto xml = juce::parseXML (svg);
    ASSERT_NE (xml, nullptr);

    int paths = 0;
    // Wrapping the lambda in std::function lets it call itself for the recursive walk over the XML
    // tree.
    std::function<void (const juce::XmlElement&)> visit = [&] (const juce::XmlElement& e)
    {
        if (e.hasTagName ("path"))
            ++paths;
        // Any of these attributes could change the painted colour or alpha, and then swapping the
        // white fill alone would not give the intended colour.
        for (auto* attr : { "stroke", "style", "opacity", "fill-opacity" })
            EXPECT_FALSE (e.hasAttribute (attr)) << attr;
        if (e.hasAttribute ("fill"))
            EXPECT_EQ (e.getStringAttribute ("fill").toLowerCase(), "#ffffff");
        else if (e.hasTagName ("path"))
            ADD_FAILURE() << "a path without an explicit white fill";
        for (auto* child : e.getChildIterator())
            visit (*child);
    };
    visit (*xml);
    EXPECT_GT (paths, 0);

    // the intro makes its green echo by replacing exactly that white
    auto logo = juce::Drawable::createFromSVG (*xml);
    ASSERT_NE (logo, nullptr);
    // replaceColour reports whether it found the colour; the second call returning false shows the
    // first one replaced every white fill.
    EXPECT_TRUE (logo->replaceColour (juce::Colours::white, juce::Colour (0xff6bffb0)));
    EXPECT_FALSE (logo->replaceColour (juce::Colours::white, juce::Colour (0xff6bffb0)));

    // and it reads as a wide word mark in its 297.95 x 23.95 place
    auto fresh = juce::Drawable::createFromSVG (*xml);
    const auto bounds = fresh->getDrawableBounds();
    // The place is 297.95 / 23.95, about 12.4 to 1, so any ratio above 8 reads as a wide word
    // mark; a fresh drawable is used because the first one's colours were changed.
    EXPECT_GT (bounds.getWidth() / bounds.getHeight(), 8.0f);
}

TEST (ArtAssets, FontsCoverFrenchAndTheSymbolsTheTextsUse)
{
    // The text is UTF-8 and the loop below walks it by code point, so each multi-byte character is
    // looked up as one character.
    const juce::String needed = juce::CharPointer_UTF8 (
        "AZaz09 \xc3\xa9\xc3\xa8\xc3\xaa\xc3\xab\xc3\xa0\xc3\xa2\xc3\xae\xc3\xaf\xc3\xb4\xc3\xb9\xc3\xbb\xc3\xbc"
        "\xc3\xa7\xc3\x89\xc3\x88\xc3\x80\xc3\x87\xc5\x93\xc5\x92"
        "\xe2\x82\xac\xe2\x86\x92\xe2\x86\x94\xc3\x97\xe2\x80\xa6\xc2\xb7\xe2\x80\x94\xe2\x88\x92$%+-");

    for (auto* font : { "myriadpro_regular.ttf", "myriadpro_semibold.ttf", "myriadpro_bold.ttf", "crt_mono.ttf",
                        "vipnagorgialla_bdit.ttf", "vipnagorgialla_rgit.ttf" })
    {
        SCOPED_TRACE (font);
        const auto bytes = readArt (font); // the map reads these bytes in place
        const CharMap cmap (bytes);
        for (auto p = needed.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            EXPECT_TRUE (cmap.maps ((uint32_t) c)) << "missing U+" << juce::String::toHexString ((int) c);
        }
        // Checking a character the fonts are not expected to carry shows the reader can answer
        // false, not only true.
        EXPECT_FALSE (cmap.maps (0x10fff0)) << "the reader must not find what is not there";
    }

    // the three "Myriad Pro" faces are three real weights
    auto weight = [] (const char* name)
    {
        const auto mb = readArt (name);
        auto face = juce::Typeface::createSystemTypefaceFor (mb.getData(), mb.getSize());
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face->getGlyphPositions ("l", glyphs, offsets);
        juce::Path p;
        face->getOutlineForGlyph (glyphs[0], p);
        // The stem of "l" widens with weight, so strictly rising outline widths show the three
        // files are three different weights.
        return p.getBounds().getWidth();
    };
    EXPECT_LT (weight ("myriadpro_regular.ttf"), weight ("myriadpro_semibold.ttf"));
    EXPECT_LT (weight ("myriadpro_semibold.ttf"), weight ("myriadpro_bold.ttf"));
}

TEST (ArtAssets, LayeredEyesLineUpOnTheEyeCentresAndPivots)
{
    // design units x 2 = pixels of the full-window layers
    const juce::Point<float> centres[] = { { 245.2f * 2, 158.5f * 2 }, { 490.2f * 2, 158.5f * 2 } };
    const char* pupils[] = { "eyes_pupil_l.png", "eyes_pupil_r.png" };
    const auto sclera = loadImage ("eyes_sclera.png");
    const auto base = loadImage ("eyes_base.png");
    const auto mask = loadImage ("eyes_flame_mask.png");

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (pupils[i]);
        const auto pupil = loadImage (pupils[i]);
        // An alpha-weighted centroid over the full height and a band 240 pixels wide around the
        // eye; the other pupil, 490 pixels away, falls outside the band.
        double sx = 0, sy = 0, sa = 0;
        for (int y = 0; y < pupil.getHeight(); y += 1)
            for (int x = (int) centres[i].x - 120; x < (int) centres[i].x + 120; ++x)
            {
                const auto a = pupil.getPixelAt (x, y).getAlpha();
                // Adding 0.5 uses each pixel's centre, so the centroid is in the same continuous
                // coordinates as the eye centre.
                sx += a * (x + 0.5);
                sy += a * (y + 0.5);
                sa += a;
            }
        ASSERT_GT (sa, 0.0);
        // the pupil is scaled about the eye centre, so it must be centred there
        EXPECT_NEAR (sx / sa, centres[i].x, 1.5);
        EXPECT_NEAR (sy / sa, centres[i].y, 1.5);
        EXPECT_EQ (alphaAt (sclera, centres[i].x, centres[i].y), 255);
        EXPECT_EQ (alphaAt (base, centres[i].x, centres[i].y), 255);
        // the pupil can travel 35 units sideways and still show inside the white
        EXPECT_EQ (alphaAt (sclera, centres[i].x - 70, centres[i].y), 255);
        EXPECT_EQ (alphaAt (sclera, centres[i].x + 70, centres[i].y), 255);
        // flames stand on y = 188.5 inside the eye
        EXPECT_GT (alphaAt (mask, centres[i].x, 186.0f * 2), 200);
        // blinks squeeze towards y = 145: the eye spans that line
        EXPECT_EQ (alphaAt (sclera, centres[i].x, 145.0f * 2), 255);
        // nothing of the other eye's pupil layer lies here
        EXPECT_EQ (alphaAt (loadImage (pupils[1 - i]), centres[i].x, centres[i].y), 0);
    }

    // brows grow about their inner ends: each brow touches its pivot
    const juce::Point<float> pivots[] = { { 330.0f * 2, 84.2f * 2 }, { 400.2f * 2, 84.2f * 2 } };
    const char* brows[] = { "eyes_brow_l.png", "eyes_brow_r.png" };
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (brows[i]);
        const auto brow = loadImage (brows[i]);
        // The strongest alpha in the 13 x 13 pixel square around the pivot; the brow has to come
        // within 6 pixels of it.
        int near = 0;
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx)
                near = juce::jmax (near, alphaAt (brow, pivots[i].x + dx, pivots[i].y + dy));
        EXPECT_GT (near, 200);
        // and it arches over its own eye, not the other one
        EXPECT_GT (alphaAt (brow, centres[i].x, 74.0f * 2), 200);
        EXPECT_EQ (alphaAt (brow, centres[1 - i].x, 74.0f * 2), 0);
    }
}

TEST (ArtAssets, SpriteSheetStartsAndEndsAtTheRestPoseOfTheLayers)
{
    const auto sheet = loadImage ("eyes_anim.png");
    // 7280 / 8 = 910 and 1380 / 6 = 230: eight columns and six rows of 910 x 230 frames, 48 in
    // all, numbered row by row.
    ASSERT_EQ (sheet.getWidth() / 8, 910);
    ASSERT_EQ (sheet.getHeight() / 6, 230);

    // a frame's pupil centre: the frame is drawn 1:1 into the eyes box at (-86.17, 20.83)
    auto frameCentre = [&] (int frame, juce::Point<float> eye)
    {
        // Frame 36 sits at column 4, row 4, so its top-left corner is (3640, 920); frame 47, the
        // last one, starts at (6370, 1150).
        const int cx = (frame % 8) * 910, cy = (frame / 8) * 230;
        // Moves the eye centre from window units into frame pixels: for the left eye 245.2 + 86.17
        // = 331.37 and 158.5 - 20.83 = 137.67.
        const float ex = eye.x + 86.17f, ey = eye.y - 20.83f;
        double sx = 0, sy = 0, n = 0;
        for (int y = (int) ey - 30; y < (int) ey + 30; ++y)
            for (int x = (int) ex - 45; x < (int) ex + 45; ++x)
            {
                const auto p = sheet.getPixelAt (cx + x, cy + y);
                // Pupil pixels are the nearly opaque, dark ones in a 90 x 60 pixel box around the
                // expected centre.
                if (p.getAlpha() > 200 && p.getPerceivedBrightness() < 0.2f)
                {
                    sx += x;
                    sy += y;
                    ++n;
                }
            }
        // When no pupil pixel is found, the (99, 99) sentinel fails both 2-pixel checks below.
        return n > 0 ? juce::Point<float> ((float) (sx / n - ex), (float) (sy / n - ey)) : juce::Point<float> (99, 99);
    };

    // The first frame, frame 36 and the last frame must each put both pupils within 2 pixels of
    // the layered eyes' centres.
    for (int frame : { 0, 36, 47 })
        for (auto eye : { juce::Point<float> (245.2f, 158.5f), juce::Point<float> (490.2f, 158.5f) })
        {
            SCOPED_TRACE (frame);
            const auto offset = frameCentre (frame, eye);
            EXPECT_LT (std::abs (offset.x), 2.0f);
            EXPECT_LT (std::abs (offset.y), 2.0f);
        }

    // somewhere in the played part the eyes blink shut: one frame shows far
    // less of the whites than the open eyes do
    int least = 1 << 30, most = 0;
    for (int frame = 0; frame <= 36; ++frame)
    {
        int white = 0;
        const int cx = (frame % 8) * 910, cy = (frame / 8) * 230;
        // Sampling every second pixel over x 200..718 and the whole frame height gives 260 x 115 =
        // 29,900 samples per frame.
        for (int y = 0; y < 230; y += 2)
            for (int x = 200; x < 720; x += 2)
                if (sheet.getPixelAt (cx + x, cy + y).getPerceivedBrightness() > 0.85f)
                    ++white;
        least = juce::jmin (least, white);
        most = juce::jmax (most, white);
    }
    EXPECT_GT (most, 2000);
    // The darkest frame must show less than a quarter of the whites of the most open one.
    EXPECT_LT (least * 4, most);
}

TEST (ArtAssets, ControlsLandOnOpaqueArtAndTheHeadShowsThroughTheMovingLayer)
{
    const auto moving = loadImage ("background_mobile.png");
    const auto fixed = loadImage ("background_fixe.png");

    // above the panel's top edge the moving layer is clear, so the head's
    // buttons take the clicks
    for (auto p : { juce::Point<float> (20, 20), juce::Point<float> (676, 95), juce::Point<float> (373, 241),
                    juce::Point<float> (245, 158), juce::Point<float> (700, 250) })
        EXPECT_LT (alphaAt (moving, p.x * 2, p.y * 2), 9) << p.toString();

    // every control of the moving layer sits on art that takes the click
    const juce::Rectangle<float> controls[] = {
        { 168, 514, 50, 50 }, { 168, 398, 50, 50 }, { 518, 398, 50, 50 }, { 168, 287, 50, 50 },
        { 517, 513, 50, 50 }, { 517, 629, 50, 50 }, { 517, 746, 50, 50 }, { 168, 747, 50, 50 },
        { 168, 628, 50, 50 }, { 690, 422, 18, 18 }, { 642, 295, 54, 16 }, { 642, 316, 54, 16 },
        { 602, 793, 42, 35 }, { 448, 793, 43, 35 }, { 448, 560, 43, 35 }, { 25, 337, 26, 26 },
        { 25, 451, 26, 26 },  { 25, 571, 26, 26 },  { 387, 571, 26, 26 }, { 25, 682, 26, 26 },
        { 25, 803, 26, 26 },  { 387, 803, 26, 26 }, { 30, 274, 107, 32 }, { 380, 728, 95, 40 },
        { 23, 843, 99, 45 },  { 121, 843, 99, 45 }, { 220, 843, 494, 45 }, { 276, 273, 344, 81 },
    };
    for (auto r : controls)
    {
        const auto c = r.getCentre();
        // An alpha of 9 is the line between clear and opaque art here: below it above the panel,
        // at or above it under each control.
        EXPECT_GE (alphaAt (moving, c.x * 2, c.y * 2), 9) << r.toString();
        // The extra pixel keeps the corner sample inside the rectangle after doubling.
        EXPECT_GE (alphaAt (moving, r.getX() * 2 + 1, r.getY() * 2 + 1), 9) << r.toString();
    }

    // the fixed layer is opaque everywhere: it takes what the moving layer lets through
    for (int y = 0; y < fixed.getHeight(); y += 37)
        for (int x = 0; x < fixed.getWidth(); x += 41)
            ASSERT_EQ (fixed.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;

    // knob wells are dark and centred on the knobs: the middle of each knob's
    // place is darker than the panel between sections
    for (auto knob : { juce::Point<float> (193, 539), juce::Point<float> (543, 423), juce::Point<float> (542, 771) })
    {
        const auto well = moving.getPixelAt (juce::roundToInt (knob.x * 2), juce::roundToInt (knob.y * 2));
        // The panel sample is 45 design units above the knob's centre, and the 0.02 margin below
        // lets a well match the panel's brightness.
        const auto panel = moving.getPixelAt (juce::roundToInt (knob.x * 2), juce::roundToInt ((knob.y - 45) * 2));
        EXPECT_LT (well.getPerceivedBrightness(), panel.getPerceivedBrightness() + 0.02f) << knob.toString();
    }
}

#if ORVELLE_HAS_GUI_ASSETS
TEST (ArtAssets, TheEmbeddedIndexCarriesTheseFiles)
{
    for (const auto& name : artFiles)
    {
        SCOPED_TRACE (name);
        // Resource names are the file names with dots turned into underscores, so "save.png" is
        // looked up as "save_png".
        const auto resource = name.replace (".", "_");
        int size = 0;
        const char* data = GuiAssets::getNamedResource (resource.toRawUTF8(), size);
        ASSERT_NE (data, nullptr);
        const auto onDisk = readArt (name);
        // The sizes are compared first, and the ASSERT stops the test on a mismatch, so memcmp
        // reads no more bytes than both blocks hold.
        ASSERT_EQ ((size_t) size, onDisk.getSize());
        EXPECT_EQ (std::memcmp (data, onDisk.getData(), (size_t) size), 0);
    }
}
#endif
