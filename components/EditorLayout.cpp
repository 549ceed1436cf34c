/*
 * Holds the built-in placement block, the table of tunable rows that names its entries and bounds
 * each one's range, and the reader that lays a placement file over a block. The bounds functions
 * turn a block into rectangles for the radios, section switches, glue labels and off overlays. The
 * hot spots and the screen reset box come from fixed numbers instead.
 */
#include "EditorLayout.h"
#include "platform/UntrustedText.h"
#include "platform/UserFolders.h"

#include <cmath>
#include <string>

namespace orvelle::ui
{
// Block order: 0-3 low latency radio, 4-7 high quality radio, 8-21 lamp X, Y pairs, 22-25 glue
// label dX, dY, spacing and width, then from 26 seven groups of X, Y, W, H, SX, SY, making 68
// values in all.
const PlacementValues& builtInPlacement()
{
    static const PlacementValues values {
        641.98f, 295.32f, 54.41f, 15.97f,           // low latency radio
        641.55f, 315.85f, 54.41f, 15.97f,           // high quality radio
        31.2f, 343.43f, 30.54f, 456.87f, 30.58f, 576.74f, 392.83f, 576.74f,
        30.88f, 688.11f, 31.08f, 808.67f, 393.03f, 809.44f,   // section lamps
        0.0f, 0.0f, 20.75f, 21.75f,                 // glue band labels
        30.82f, 273.28f, 107.2f, 31.8f, 1.04f, 1.02f,     // off overlays: Spectral
        28.23f, 382.44f, 81.06f, 33.88f, 1.05f, 1.07f,    // Comp
        27.97f, 497.75f, 94.05f, 31.2f, 1.04f, 1.07f,     // Analog
        27.74f, 617.41f, 52.34f, 32.5f, 1.06f, 1.06f,     // EQ
        28.91f, 733.89f, 68.67f, 31.44f, 1.03f, 1.04f,    // Clip
        379.88f, 728.27f, 94.76f, 39.52f, 1.02f, 1.08f,   // Limiter
        382.51f, 493.58f, 91.35f, 41.25f, 1.06f, 1.21f,   // Stereo
    };
    return values;
}

const std::vector<PlacementRow>& placementRows()
{
    // The table is built once, on the first call.
    static const std::vector<PlacementRow> rows = []
    {
        std::vector<PlacementRow> r {
            { "llX", "LowLat X", 0, 30 }, { "llY", "LowLat Y", 1, 30 }, { "llW", "LowLat W", 2, 25 }, { "llH", "LowLat H", 3, 15 },
            { "hqX", "HiQual X", 4, 30 }, { "hqY", "HiQual Y", 5, 30 }, { "hqW", "HiQual W", 6, 25 }, { "hqH", "HiQual H", 7, 15 },
            { "ledSpecX", "LED Spectral X", 8, 40 }, { "ledSpecY", "LED Spectral Y", 9, 40 },
            { "ledCompX", "LED Comp X", 10, 40 }, { "ledCompY", "LED Comp Y", 11, 40 },
            { "ledAnaX", "LED Analog X", 12, 40 }, { "ledAnaY", "LED Analog Y", 13, 40 },
            { "ledStX", "LED Stereo X", 14, 40 }, { "ledStY", "LED Stereo Y", 15, 40 },
            { "ledEqX", "LED EQ X", 16, 40 }, { "ledEqY", "LED EQ Y", 17, 40 },
            { "ledClipX", "LED Clip X", 18, 40 }, { "ledClipY", "LED Clip Y", 19, 40 },
            { "ledLimX", "LED Limiter X", 20, 40 }, { "ledLimY", "LED Limiter Y", 21, 40 },
            { "glueLblDX", "Glue LMH dX", 22, 40 }, { "glueLblDY", "Glue LMH dY", 23, 40 },
            { "glueLblStep", "Glue LMH spacing", 24, 30 }, { "glueLblW", "Glue LMH width", 25, 30 },
        };
        static const char* const keys[7] { "Spec", "Comp", "Ana", "Eq", "Clip", "Lim", "St" };
        static const char* const names[7] { "Spectral", "Comp", "Analog", "EQ", "Clip", "Limiter", "Stereo" };
        // The labels live as long as the process: static storage for each.
        static std::vector<std::string> texts;
        // Exactly 56 strings are pushed, so this reserve keeps the vector from reallocating. A
        // reallocation would relocate the characters of short strings and leave the key and label
        // pointers held by the rows dangling.
        texts.reserve (7 * 8);
        for (int o = 0; o < 7; ++o)
        {
            // Only X, Y and the two scales are tunable, not W and H. For Analog (o = 2), first is
            // 38, which gives rows at indices 38, 39, 42 and 43.
            const int first = 26 + 6 * o;
            const struct { const char* suffix; const char* labelSuffix; int offset; float half; } parts[4] {
                { "X", " X", 0, 40.0f }, { "Y", " Y", 1, 40.0f }, { "SX", " scaleX", 4, 0.5f }, { "SY", " scaleY", 5, 0.5f } };
            for (const auto& p : parts)
            {
                texts.push_back (std::string ("off") + keys[o] + p.suffix);
                const char* key = texts.back().c_str();
                texts.push_back (std::string ("Off ") + names[o] + p.labelSuffix);
                r.push_back ({ key, texts.back().c_str(), first + p.offset, p.half });
            }
        }
        return r;
    }();
    return rows;
}

juce::File placementFile()
{
    return UserFolders::desktop().getChildFile ("orvelle_beta7_place.json");
}

// Only keys named in placementRows are read, and every other value stays as it was. Each range is
// centred on the built-in value, not the current one: llX, built in at 641.98 with halfRange 30,
// read as 700 stores 671.98.
void applyPlacementJson (const juce::var& parsed, PlacementValues& values)
{
    auto* object = parsed.getDynamicObject();
    if (object == nullptr || parsed.isArray())
        return;
    const auto& builtIn = builtInPlacement();
    for (const auto& row : placementRows())
    {
        const juce::Identifier key (row.key);
        if (! object->hasProperty (key))
            continue;
        const auto& v = object->getProperty (key);
        if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isString()))
            continue;
        const auto d = numberFromJsonValue (v);
        if (! d)
            continue;
        const float lo = builtIn[(size_t) row.index] - row.halfRange;
        const float hi = builtIn[(size_t) row.index] + row.halfRange;
        // Held to the range as a double: a number beyond a float's range has no float.
        values[(size_t) row.index] = (float) juce::jlimit ((double) lo, (double) hi, *d);
    }
}

void readPlacementFile (const juce::File& file, PlacementValues& values)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;
    // A placement file holds 54 numbers; anything far larger is not one.
    if (file.getSize() > 64 * 1024)
        return;
    // Through the guarded reader: bounded nesting, and a number beyond the
    // range of a double reads as missing rather than as 0.
    const auto text = readUntrustedTextFile (file, 64 * 1024);
    juce::var parsed;
    if (! text || parseUntrustedJson (*text, parsed).failed())
        return;
    applyPlacementJson (parsed, values);
}

// For the built-in Spectral overlay, W 107.2 scaled by 1.04 becomes 111.488; centring it on x
// 84.42 gives x 28.676. The resulting box is x 29, y 273, 111 x 32.
juce::Rectangle<int> offOverlayBounds (const PlacementValues& v, int first)
{
    const float X = v[(size_t) first], Y = v[(size_t) first + 1], W = v[(size_t) first + 2], H = v[(size_t) first + 3];
    auto confine = [] (float s) { return s < 0.5f ? 0.5f : juce::jmin (1.5f, s); };
    const float w = confine (v[(size_t) first + 4]) * W, h = confine (v[(size_t) first + 5]) * H;
    return { juce::roundToInt (X + W * 0.5f - w * 0.5f), juce::roundToInt (Y + H * 0.5f - h * 0.5f),
             juce::roundToInt (w), juce::roundToInt (h) };
}

juce::Rectangle<int> sectionSwitchBounds (const PlacementValues& v, int section)
{
    const float x = v[(size_t) (8 + 2 * section)], y = v[(size_t) (9 + 2 * section)];
    return { juce::roundToInt (x + 7.02f - 13.0f), juce::roundToInt (y + 7.02f - 13.0f), 26, 26 };
}

// The width is rounded first, then the first label is centred on 284.365 plus dX. With the
// built-in values, the width is 22, y is 460 and x0 is 273.365, so band 1 lands at x 294.
juce::Rectangle<int> glueLabelBounds (const PlacementValues& v, int band)
{
    const int w = juce::roundToInt (v[25]);
    const int y = juce::roundToInt (v[23] + 459.92f);
    const float x0 = 284.365f - (float) w * 0.5f + v[22];
    return { juce::roundToInt (x0 + (float) band * v[24]), y, w, 11 };
}

juce::Rectangle<int> qualityRadioBounds (const PlacementValues& v, int radio)
{
    // Any radio other than 0 reads the high quality values.
    const size_t i = radio == 0 ? 0 : 4;
    return { juce::roundToInt (v[i]), juce::roundToInt (v[i + 1]), juce::roundToInt (v[i + 2]), juce::roundToInt (v[i + 3]) };
}

juce::Rectangle<float> hotSpotRect (int index)
{
    static const float rows[14][4] {
        { 48.67f, 343.69f, 13, 11 }, { 30.27f, 273.72f, 107.25f, 31.80f },
        { 48.67f, 457.13f, 13, 11 }, { 28.24f, 382.82f, 81.06f, 33.88f },
        { 48.67f, 577.00f, 13, 11 }, { 27.74f, 498.75f, 94.05f, 31.20f },
        { 410.84f, 577.00f, 13, 11 }, { 380.69f, 490.12f, 91.35f, 41.25f },
        { 48.67f, 688.68f, 13, 11 }, { 27.74f, 617.41f, 52.34f, 32.50f },
        { 48.67f, 808.92f, 13, 11 }, { 28.91f, 734.54f, 68.67f, 31.44f },
        { 410.84f, 808.92f, 13, 11 }, { 379.88f, 728.27f, 94.76f, 39.52f },
    };
    // An out-of-range index takes the nearest end: -1 reads row 0 and 20 reads row 13.
    const auto& r = rows[juce::jlimit (0, 13, index)];
    return { r[0], r[1], r[2], r[3] };
}

juce::Rectangle<int> hotSpotBounds (int index)
{
    const auto r = hotSpotRect (index);
    return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()) };
}

juce::Rectangle<int> screenResetBounds (juce::Rectangle<int> screen)
{
    const float sx = (float) screen.getX(), sy = (float) screen.getY(), sw = (float) screen.getWidth();
    // x sits two fifths of the way across the screen, less 14, and y sits 7 below its top; a
    // screen at x 100 that is 300 wide gives x 206.
    return { juce::roundToInt (sw / 5 + sw / 5 + sx - 14), juce::roundToInt (sy + 7), 8, 8 };
}
} // namespace orvelle::ui
