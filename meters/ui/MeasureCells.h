#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One card of the measures grid: caption, main value, detail, verdict word and
// the verdict's colour. Both plug-ins build their cards with these rules.
struct MeasureCell
{
    juce::String title;
    juce::String value;
    juce::String detail;
    juce::String word;
    juce::uint32 colour = 0xff4fc4ff;
};

// Fills a cell for a loudness value; colours points to four ARGB values:
// silent, very loud, loud, normal. The caller sets the title.
void makeLoudnessCell (MeasureCell& out, const juce::uint32* const colours[4], float lufs);

namespace kestrum
{
namespace verdictColours
{
    inline constexpr juce::uint32 greyBlue = 0xff8fb8d8;   // silent, no dynamic range yet
    inline constexpr juce::uint32 red = 0xffff5a3a;        // very loud, over
    inline constexpr juce::uint32 amber = 0xffe8c84a;      // loud, hot peak or RMS, flat
    inline constexpr juce::uint32 blue = 0xff4fc4ff;       // good, quiet, ok, dynamic, punchy, dense
    inline constexpr juce::uint32 lightGrey = 0xffd9dde4;  // hot true peak
}

// A level in dB with one decimal, or "−∞" at or below -99.
juce::String formatLevel (float db);

// The six cards, each from its reading.
MeasureCell makeShortTermCell (float lufs);
MeasureCell makeIntegratedCell (float lufs);
MeasureCell makeDynamicRangeCell (float rangeLu);          // below 0: not computed yet
MeasureCell makeSamplePeakCell (float heldDb, float maxDb);
MeasureCell makeTruePeakCell (float heldDb, float maxDb);
MeasureCell makeRmsCell (float leftDb, float rightDb);

// Loudness range of the gated short-term values (relative gate 20 LU below
// their power mean, 95th minus 10th percentile, interpolated); -1 with fewer
// than 15 values or fewer than 8 above the gate.
float computeDynamicRange (const std::vector<float>& shortTermValues);
} // namespace kestrum
