/*
 * Turns meter readings into MeasureCell cards. Each builder sets a title, a formatted value,
 * sometimes a detail, and a verdict word and colour chosen by thresholds on the reading.
 * formatLevel produces the value text for the builders. computeDynamicRange reduces a list of
 * short-term loudness values to the range that makeDynamicRangeCell then shows.
 */
#include "MeasureCells.h"
#include "ViewFrame.h"

#include <algorithm>
#include <cmath>

void makeLoudnessCell (MeasureCell& out, const juce::uint32* const colours[4], float lufs)
{
    // Resets every field, so a reused cell keeps no old title or detail.
    out = MeasureCell();
    out.value = kestrum::formatLevel (lufs);

    // The negated test sends NaN to SILENT. The thresholds run from loud to quiet: -7 reads LOUD,
    // -12 reads GOOD and -20 reads QUIET; GOOD and QUIET share the normal colour.
    if (! (lufs > -90.0f))      { out.word = "SILENT";    out.colour = *colours[0]; }
    else if (lufs > -6.0f)      { out.word = "VERY LOUD"; out.colour = *colours[1]; }
    else if (lufs > -8.0f)      { out.word = "LOUD";      out.colour = *colours[2]; }
    else if (lufs > -16.0f)     { out.word = "GOOD";      out.colour = *colours[3]; }
    else                        { out.word = "QUIET";     out.colour = *colours[3]; }
}

namespace kestrum
{
juce::String formatLevel (float db)
{
    // Written negated so NaN also yields minus infinity.
    if (! (db > -99.0f))
        return minusInfinity();

    // Never "-0.0": a value that rounds to zero reads 0.0.
    const double rounded = std::round ((double) db * 10.0) / 10.0;
    // -3.46 becomes -3.5. -0.04 rounds to -0.0, which compares equal to 0.0 and is replaced by
    // positive zero.
    return juce::String (rounded == 0.0 ? 0.0 : rounded, 1);
}

namespace
{
    MeasureCell loudnessCell (float lufs, const char* title)
    {
        static constexpr juce::uint32 silent = verdictColours::greyBlue, veryLoud = verdictColours::red,
                                      loud = verdictColours::amber, normal = verdictColours::blue;
        // In the order makeLoudnessCell indexes them: silent, very loud, loud, normal.
        const juce::uint32* const colours[4] = { &silent, &veryLoud, &loud, &normal };
        MeasureCell cell;
        makeLoudnessCell (cell, colours, lufs);
        cell.title = title;
        return cell;
    }

    void verdict (MeasureCell& cell, const char* word, juce::uint32 colour)
    {
        cell.word = word;
        cell.colour = colour;
    }
}

MeasureCell makeShortTermCell (float lufs)  { return loudnessCell (lufs, "LUFS SHORT TERM"); }
MeasureCell makeIntegratedCell (float lufs) { return loudnessCell (lufs, "LUFS INTEGRATED"); }

MeasureCell makeDynamicRangeCell (float rangeLu)
{
    MeasureCell cell;
    cell.title = "DYNAMIC RANGE";
    // A negative input, such as the -1 from computeDynamicRange, shows a placeholder.
    if (rangeLu >= 0.0f)
    {
        cell.value = juce::String (rangeLu, 1) + " LU";
        if (rangeLu >= 10.0f)      verdict (cell, "DYNAMIC", verdictColours::blue);
        else if (rangeLu >= 6.0f)  verdict (cell, "PUNCHY", verdictColours::blue);
        else if (rangeLu >= 4.0f)  verdict (cell, "DENSE", verdictColours::blue);
        else                       verdict (cell, "FLAT", verdictColours::amber);
    }
    else
    {
        cell.value = "-- LU";
        verdict (cell, "...", verdictColours::greyBlue);
    }
    return cell;
}

MeasureCell makeSamplePeakCell (float heldDb, float maxDb)
{
    MeasureCell cell;
    cell.title = "PEAK (MAX)";
    cell.value = formatLevel (heldDb);
    cell.detail = "(" + formatLevel (maxDb) + ")";
    // A maxDb of exactly 0 counts as OVER here, while the true-peak card calls only values above 0
    // HOT.
    if (maxDb <= -90.0f)      verdict (cell, "SILENT", verdictColours::greyBlue);
    else if (maxDb >= 0.0f)   verdict (cell, "OVER", verdictColours::red);
    else if (maxDb > -0.3f)   verdict (cell, "HOT", verdictColours::amber);
    else                      verdict (cell, "OK", verdictColours::blue);
    return cell;
}

MeasureCell makeTruePeakCell (float heldDb, float maxDb)
{
    MeasureCell cell;
    cell.title = "TRUE PEAK (MAX)";
    cell.value = formatLevel (heldDb);
    cell.detail = "(" + formatLevel (maxDb) + ")";
    if (maxDb <= -90.0f)      verdict (cell, "SILENT", verdictColours::greyBlue);
    else if (maxDb > 0.0f)    verdict (cell, "HOT", verdictColours::lightGrey);
    else                      verdict (cell, "OK", verdictColours::blue);
    return cell;
}

MeasureCell makeRmsCell (float leftDb, float rightDb)
{
    // The mean of the two dB values, not of their powers: -10 and -20 give -15.
    const float r = (leftDb + rightDb) * 0.5f;
    MeasureCell cell;
    cell.title = "RMS";
    cell.value = formatLevel (r);
    if (r <= -90.0f)          verdict (cell, "SILENT", verdictColours::greyBlue);
    else if (r > -4.5f)       verdict (cell, "HOT", verdictColours::amber);
    else if (r > -22.0f)      verdict (cell, "GOOD", verdictColours::blue);
    else                      verdict (cell, "QUIET", verdictColours::blue);
    return cell;
}

float computeDynamicRange (const std::vector<float>& values)
{
    const size_t n = values.size();
    if (n < 15)
        return -1.0f;

    double sum = 0.0;
    for (float v : values)
        sum += std::pow (10.0, ((double) v + 0.691) / 10.0);
    const double gate = 10.0 * std::log10 (sum / (double) n) - 0.691 - 20.0;

    std::vector<double> kept;
    kept.reserve (n);
    for (float v : values)
        if ((double) v >= gate)
            kept.push_back ((double) v);

    if (kept.size() < 8)
        return -1.0f;

    std::sort (kept.begin(), kept.end());
    const size_t last = kept.size() - 1;
    auto percentile = [&] (double q)
    {
        const double pos = (double) last * q;
        const auto i = (size_t) std::floor (pos);
        const double f = pos - (double) i;
        // With 8 kept values, last is 7. For q = 0.95, pos is 6.65, giving 0.35×kept[6] +
        // 0.65×kept[7]. The min keeps i + 1 in range at q = 1.
        return kept[i] * (1.0 - f) + kept[std::min (i + 1, last)] * f;
    };
    return (float) std::max (percentile (0.95) - percentile (0.10), 0.0);
}
} // namespace kestrum
