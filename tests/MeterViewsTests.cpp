// The meter views' rules with numbers: verdict words and colours, holds and
// falls tick by tick, the dynamic range, the layouts, the spectrum grid and
// the read-out placement.

#include <gtest/gtest.h>

#include "BareDisplay.h"
#include "meters/ui/MeterRefresh.h"
#include "meters/ui/MetersPanel.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <numeric>

using namespace kestrum;

namespace
{
// Before JUCE opens its own connection to the display and looks the atoms up.
const bool displayPrepared = prepareBareDisplay();

// The text cells show in place of a number for readings at or below -99; it is built from UTF-8 so
// it compares equal to the cell text.
const juce::String minusInf = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92\xe2\x88\x9e"));


// A steady signal whose every block peaks at db.
MeterTickInput withPeak (float db)
{
    // Only the sample-peak fields are set; every other field keeps MeterTickInput's default.
    MeterTickInput in;
    in.samplePeakLeftDb = in.samplePeakRightDb = db;
    in.samplePeakMaxDb = db;
    return in;
}
} // namespace

TEST (MeasureCells, LoudnessWordsAndColoursAtTheirThresholds)
{
    // A null value means the cell is expected to show minusInf.
    struct Case { float lufs; const char* value; const char* word; juce::uint32 colour; };
    // Each threshold value belongs to the quieter word: -16.0 is QUIET, -15.9 GOOD, -8.0 GOOD,
    // -7.9 LOUD, -6.0 LOUD, -5.9 VERY LOUD. -98.96 rounds to "-99.0" yet still shows a number, so
    // the minusInf cut is made on the raw value and not on the rounded text.
    const Case cases[] = {
        { -100.0f, nullptr, "SILENT", verdictColours::greyBlue },
        { -99.0f, nullptr, "SILENT", verdictColours::greyBlue },
        { -98.96f, "-99.0", "SILENT", verdictColours::greyBlue },
        { -90.0f, "-90.0", "SILENT", verdictColours::greyBlue },
        { -89.9f, "-89.9", "QUIET", verdictColours::blue },
        { -16.0f, "-16.0", "QUIET", verdictColours::blue },
        { -15.9f, "-15.9", "GOOD", verdictColours::blue },
        { -8.0f, "-8.0", "GOOD", verdictColours::blue },
        { -7.9f, "-7.9", "LOUD", verdictColours::amber },
        { -6.0f, "-6.0", "LOUD", verdictColours::amber },
        { -5.9f, "-5.9", "VERY LOUD", verdictColours::red },
        { 0.02f, "0.0", "VERY LOUD", verdictColours::red },
        { -0.04f, "0.0", "VERY LOUD", verdictColours::red },     // never "-0.0"
    };

    for (const auto& c : cases)
    {
        // The short-term and integrated cells follow identical rules; only their titles differ.
        for (const auto& cell : { makeShortTermCell (c.lufs), makeIntegratedCell (c.lufs) })
        {
            EXPECT_EQ (cell.value, c.value != nullptr ? juce::String (c.value) : minusInf) << c.lufs;
            EXPECT_EQ (cell.word, juce::String (c.word)) << c.lufs;
            EXPECT_EQ (cell.colour, c.colour) << c.lufs;
            EXPECT_TRUE (cell.detail.isEmpty());
        }
    }
    EXPECT_EQ (makeShortTermCell (-9.0f).title, "LUFS SHORT TERM");
    EXPECT_EQ (makeIntegratedCell (-9.0f).title, "LUFS INTEGRATED");

    // The formatter takes its four colours from the caller.
    const juce::uint32 a = 1, b = 2, c = 3, d = 4;
    // Judging by the cases below, the four colours are used as silent (-95), very loud (-1), loud
    // (-7), and one shared colour for both good (-10) and quiet (-30).
    const juce::uint32* const colours[4] = { &a, &b, &c, &d };
    MeasureCell cell;
    // The title is filled in beforehand so the test shows makeLoudnessCell clears it.
    cell.title = "kept?";
    for (auto [lufs, expected] : { std::pair { -95.0f, a }, { -1.0f, b }, { -7.0f, c }, { -10.0f, d }, { -30.0f, d } })
    {
        makeLoudnessCell (cell, colours, lufs);
        EXPECT_EQ (cell.colour, expected) << lufs;
        EXPECT_TRUE (cell.title.isEmpty());
    }
}

TEST (MeasureCells, PeakTruePeakAndRmsVerdicts)
{
    struct Case { int kind; float a, b; const char* word; juce::uint32 colour; };   // 0 peak, 1 true peak, 2 RMS
    // For peak and true peak, a is the current reading and b the maximum, and the verdict follows
    // b: with a at -3 and b at -90 the word is SILENT. Sample peak is OVER from 0 dB, HOT at -0.2
    // and OK at -0.3. True peak is OK at 0.0 and HOT above it. RMS judges the mean of a and b:
    // -4.5 GOOD, -4.4 HOT, -22.0 QUIET.
    const Case cases[] = {
        { 0, -100.0f, -100.0f, "SILENT", verdictColours::greyBlue },
        { 0, -3.0f, -90.0f, "SILENT", verdictColours::greyBlue },
        { 0, -3.0f, 0.0f, "OVER", verdictColours::red },
        { 0, -3.0f, 1.5f, "OVER", verdictColours::red },
        { 0, -3.0f, -0.2f, "HOT", verdictColours::amber },
        { 0, -3.0f, -0.3f, "OK", verdictColours::blue },
        { 1, -3.0f, 0.0f, "OK", verdictColours::blue },
        { 1, -3.0f, 0.1f, "HOT", verdictColours::lightGrey },
        { 1, -3.0f, -95.0f, "SILENT", verdictColours::greyBlue },
        { 2, -4.5f, -4.5f, "GOOD", verdictColours::blue },
        { 2, -4.4f, -4.4f, "HOT", verdictColours::amber },
        { 2, -21.9f, -21.9f, "GOOD", verdictColours::blue },
        { 2, -22.0f, -22.0f, "QUIET", verdictColours::blue },
        { 2, -100.0f, -80.0f, "SILENT", verdictColours::greyBlue },      // mean -90
    };

    for (const auto& c : cases)
    {
        const auto cell = c.kind == 0 ? makeSamplePeakCell (c.a, c.b) : c.kind == 1 ? makeTruePeakCell (c.a, c.b) : makeRmsCell (c.a, c.b);
        EXPECT_EQ (cell.word, juce::String (c.word)) << c.kind << " " << c.a << " " << c.b;
        EXPECT_EQ (cell.colour, c.colour) << c.kind << " " << c.a << " " << c.b;
    }

    const auto silentPeak = makeSamplePeakCell (-100.0f, -100.0f);
    EXPECT_EQ (silentPeak.title, "PEAK (MAX)");
    EXPECT_EQ (silentPeak.value, minusInf);
    // The maximum goes in brackets in the detail, so a silent maximum shows minusInf there too.
    EXPECT_EQ (silentPeak.detail, "(" + minusInf + ")");
    const auto tp = makeTruePeakCell (-1.26f, 0.31f);
    EXPECT_EQ (tp.title, "TRUE PEAK (MAX)");
    // Value from the current reading (-1.26 gives "-1.3"), detail from the maximum (0.31 gives
    // "(0.3)").
    EXPECT_EQ (tp.value, "-1.3");
    EXPECT_EQ (tp.detail, "(0.3)");
    // The RMS value is the mean of the two arguments: (-12 + -14) / 2 = -13.0.
    EXPECT_EQ (makeRmsCell (-12.0f, -14.0f).value, "-13.0");
    EXPECT_TRUE (makeRmsCell (-12.0f, -14.0f).detail.isEmpty());
}

TEST (MeasureCells, DynamicRangeCases)
{
    // Inclusive ramp in steps of 1; the 0.001 slack keeps the last value despite float steps, so
    // ramp (-30, -10) holds 21 values.
    auto ramp = [] (float from, float to)
    {
        std::vector<float> v;
        for (float x = from; x <= to + 0.001f; x += 1.0f)
            v.push_back (x);
        return v;
    };

    // Fewer than fifteen values give -1, meaning not enough data; fifteen equal values give a
    // range of 0.
    EXPECT_EQ (computeDynamicRange (std::vector<float> (14, -20.0f)), -1.0f);
    EXPECT_FLOAT_EQ (computeDynamicRange (std::vector<float> (15, -20.0f)), 0.0f);
    // The range is P95 minus P10: -11 - (-28) = 17.
    EXPECT_NEAR (computeDynamicRange (ramp (-30.0f, -10.0f)), 17.0f, 1.0e-4f);   // P95 = -11, P10 = -28

    // Fifteen values of which only seven pass the relative gate.
    std::vector<float> gated (7, -10.0f);
    gated.insert (gated.end(), 8, -69.0f);
    // The fifteen-value minimum applies after gating, so seven surviving values still give -1.
    EXPECT_EQ (computeDynamicRange (gated), -1.0f);

    struct Case { float dr; const char* value; const char* word; juce::uint32 colour; };
    // The verdict uses the raw value, not the rounded text: 3.96 shows "4.0 LU" but stays FLAT,
    // while 4.0 is DENSE. PUNCHY starts at 6 and DYNAMIC at 10.
    const Case cases[] = {
        { -1.0f, "-- LU", "...", verdictColours::greyBlue },
        { 0.0f, "0.0 LU", "FLAT", verdictColours::amber },
        { 3.96f, "4.0 LU", "FLAT", verdictColours::amber },
        { 4.0f, "4.0 LU", "DENSE", verdictColours::blue },
        { 6.0f, "6.0 LU", "PUNCHY", verdictColours::blue },
        { 9.9f, "9.9 LU", "PUNCHY", verdictColours::blue },
        { 10.0f, "10.0 LU", "DYNAMIC", verdictColours::blue },
        { 17.0f, "17.0 LU", "DYNAMIC", verdictColours::blue },
    };
    for (const auto& c : cases)
    {
        const auto cell = makeDynamicRangeCell (c.dr);
        EXPECT_EQ (cell.title, "DYNAMIC RANGE");
        EXPECT_EQ (cell.value, c.value) << c.dr;
        EXPECT_EQ (cell.word, c.word) << c.dr;
        EXPECT_EQ (cell.colour, c.colour) << c.dr;
        EXPECT_TRUE (cell.detail.isEmpty());
    }
}

// The hold keeps its value for 90 ticks after the last higher peak, then falls 0.04 dB per tick
// until it meets the current peak.
TEST (MeterRefresh, PeakHoldsNinetyTicksThenFallsFourHundredthsPerTick)
{
    MetersPanel panel;
    MeterRefresh r;
    // The two null pointers pass no stereo-band snapshot and nothing for the last argument.
    r.tick (withPeak (-1.0f), panel, nullptr, nullptr);
    EXPECT_FLOAT_EQ (r.peakHoldDb, -1.0f);

    for (int t = 0; t < 90; ++t)
    {
        r.tick (withPeak (-30.0f), panel, nullptr, nullptr);
        ASSERT_FLOAT_EQ (r.peakHoldDb, -1.0f) << "tick " << t;
    }
    r.tick (withPeak (-30.0f), panel, nullptr, nullptr);
    EXPECT_NEAR (r.peakHoldDb, -1.04f, 1.0e-5f);
    for (int t = 0; t < 62; ++t)                       // one second of falling: 2.5 dB
        r.tick (withPeak (-30.0f), panel, nullptr, nullptr);
    // Sixty-three falls in all (one at the 91st tick plus 62 more): -1 - 2.52 = -3.52.
    EXPECT_NEAR (r.peakHoldDb, -1.0f - 63 * 0.04f, 1.0e-3f);
    // Card 3 is the sample-peak card. Its value shows the falling hold and not the current -30,
    // and its detail keeps the maximum of -1.0.
    EXPECT_EQ (panel.measuresView.cells[3].value, "-3.5");
    EXPECT_EQ (panel.measuresView.cells[3].detail, "(-1.0)");

    // The true-peak hold follows the same rule.
    MeterRefresh t;
    MeterTickInput in;
    in.truePeakDb = in.truePeakMaxDb = 0.5f;
    t.tick (in, panel, nullptr, nullptr);
    in.truePeakDb = in.truePeakMaxDb = -20.0f;
    for (int i = 0; i < 90; ++i)
        t.tick (in, panel, nullptr, nullptr);
    EXPECT_FLOAT_EQ (t.truePeakHoldDb, 0.5f);
    t.tick (in, panel, nullptr, nullptr);
    // The same 90-tick wait, then the first fall: 0.5 - 0.04 = 0.46.
    EXPECT_NEAR (t.truePeakHoldDb, 0.46f, 1.0e-5f);
    // Card 4 is the true-peak card, and it stays HOT because its maximum of 0.5 is above 0 dB.
    EXPECT_EQ (panel.measuresView.cells[4].word, "HOT");
}

// The bar level falls 0.28 dB per tick at once, while its hold mark waits 90 ticks and then falls
// 0.6 dB per tick.
TEST (MeterRefresh, BarLevelFallsAndItsHoldMarkWaits)
{
    MetersPanel panel;
    MeterRefresh r;
    r.tick (withPeak (-6.0f), panel, nullptr, nullptr);
    EXPECT_FLOAT_EQ (panel.barVU.levelDb[0], -6.0f);
    EXPECT_FLOAT_EQ (panel.barVU.holdDb[1], -6.0f);

    for (int t = 1; t <= 90; ++t)
    {
        r.tick (withPeak (-60.0f), panel, nullptr, nullptr);
        // After t falling ticks the level is -6 - 0.28t, so at t = 90 it is -31.2 and still above
        // the -60 input.
        ASSERT_NEAR (panel.barVU.levelDb[0], -6.0f - 0.28f * (float) t, 1.0e-3f) << t;
        ASSERT_FLOAT_EQ (panel.barVU.holdDb[0], -6.0f) << t;
    }
    r.tick (withPeak (-60.0f), panel, nullptr, nullptr);
    // The first fall of the hold mark: -6 - 0.6 = -6.6.
    EXPECT_NEAR (panel.barVU.holdDb[0], -6.6f, 1.0e-4f);

    // Neither falls below the current peak.
    for (int t = 0; t < 400; ++t)
        r.tick (withPeak (-20.0f), panel, nullptr, nullptr);
    EXPECT_FLOAT_EQ (panel.barVU.levelDb[0], -20.0f);
    EXPECT_FLOAT_EQ (panel.barVU.holdDb[1], -20.0f);
}

TEST (MeterRefresh, AuditionFreezesTheMaximaForFortyFiveTicksAfterIt)
{
    MetersPanel panel;
    MeterRefresh r;
    r.tick (withPeak (-10.0f), panel, nullptr, nullptr);
    EXPECT_FLOAT_EQ (r.peakMaxDb, -10.0f);

    auto audition = withPeak (-2.0f);
    audition.auditionActive = true;
    r.tick (audition, panel, nullptr, nullptr);
    // A peak that arrives during an audition does not raise the maximum.
    EXPECT_FLOAT_EQ (r.peakMaxDb, -10.0f);
    EXPECT_FLOAT_EQ (r.peakHoldDb, -2.0f);              // the held value still follows

    // Forty-four ticks after the audition the maximum is still frozen; the -3 peaks are ignored as
    // well.
    for (int t = 0; t < 44; ++t)
    {
        r.tick (withPeak (-3.0f), panel, nullptr, nullptr);
        ASSERT_FLOAT_EQ (r.peakMaxDb, -10.0f) << t;
    }
    r.tick (withPeak (-3.0f), panel, nullptr, nullptr);  // counts 1 -> 0 and updates
    // The maximum picks up -3 and never the -2 from the audition tick.
    EXPECT_FLOAT_EQ (r.peakMaxDb, -3.0f);
}

// One history point is written every twelve ticks. Only values above the -70 gate join the gated
// collection used for the dynamic range.
TEST (MeterRefresh, HistoryEveryTwelveTicksGatedAtMinusSeventyAndReset)
{
    MetersPanel panel;
    MeterRefresh r;
    MeterTickInput in;
    in.shortTermLufs = -12.0f;
    for (int t = 0; t < 11; ++t)
        r.tick (in, panel, nullptr, nullptr);
    EXPECT_EQ (panel.lufsGraph.historyPos, 0);
    r.tick (in, panel, nullptr, nullptr);
    EXPECT_EQ (panel.lufsGraph.historyPos, 1);
    EXPECT_FLOAT_EQ (panel.lufsGraph.shortTermHistory[0], -12.0f);
    EXPECT_EQ (r.gatedShortTermValues.size(), 1u);

    // Exactly -70 is excluded from the gated collection but still goes into the graph.
    in.shortTermLufs = -70.0f;                         // written to the history, not gated
    for (int t = 0; t < 12; ++t)
        r.tick (in, panel, nullptr, nullptr);
    EXPECT_EQ (panel.lufsGraph.historyPos, 2);
    EXPECT_EQ (r.gatedShortTermValues.size(), 1u);

    in.shortTermLufs = -14.0f;
    // Twenty more entries at -14 follow, and with them the range card reads 0.0 LU, FLAT.
    for (int t = 0; t < 12 * 20; ++t)
        r.tick (in, panel, nullptr, nullptr);
    EXPECT_EQ (panel.measuresView.cells[2].value, "0.0 LU");
    EXPECT_EQ (panel.measuresView.cells[2].word, "FLAT");

    // A non-default maximum is set so the test shows resetMeasurements restores it to -100.
    r.truePeakMaxDb = 1.0f;
    r.resetMeasurements (panel);
    EXPECT_TRUE (r.gatedShortTermValues.empty());
    EXPECT_EQ (panel.lufsGraph.historyPos, 0);
    EXPECT_FALSE (panel.lufsGraph.historyWrapped);
    EXPECT_FLOAT_EQ (panel.lufsGraph.animatedPos, 0.0f);
    EXPECT_FLOAT_EQ (r.truePeakMaxDb, -100.0f);
    r.tick (in, panel, nullptr, nullptr);
    // Right after a reset the gated collection is empty, so the range card falls back to "-- LU".
    EXPECT_EQ (panel.measuresView.cells[2].value, "-- LU");
}

TEST (MeterRefresh, HistoryWrapsAfterSixThousandEntriesAndTheCollectionStopsAtEightThousand)
{
    LufsGraph graph;
    // 5999 pushes leave the write position at 5999; the 6000th wraps it to 0 and marks the history
    // wrapped.
    for (int i = 0; i < 5999; ++i)
        graph.push (-10.0f);
    EXPECT_EQ (graph.historyPos, 5999);
    EXPECT_FALSE (graph.historyWrapped);
    graph.push (-11.0f);
    EXPECT_EQ (graph.historyPos, 0);
    EXPECT_TRUE (graph.historyWrapped);

    MetersPanel panel;
    MeterRefresh r;
    MeterTickInput in;
    // 8010 entries cycling from -20 to -14, all above the gate. The collection keeps only the
    // newest 8000, so the oldest left is entry 10: -20 + 10 % 7 = -17.
    for (int i = 0; i < 8010; ++i)
    {
        in.shortTermLufs = -20.0f + (float) (i % 7);
        for (int t = 0; t < 12; ++t)
            r.tick (in, panel, nullptr, nullptr);
    }
    EXPECT_EQ (r.gatedShortTermValues.size(), 8000u);
    EXPECT_FLOAT_EQ (r.gatedShortTermValues.front(), -20.0f + (float) (10 % 7));   // the ten oldest went
    EXPECT_TRUE (panel.lufsGraph.historyWrapped);
}

TEST (MeterRefresh, StaggeredRepaintsAndNonFiniteReadings)
{
    MetersPanel panel;
    MeterRefresh r;
    MeterTickInput in;
    // NaN loudness, a peak of minus infinity and a NaN correlation, held for 200 ticks.
    in.shortTermLufs = std::nanf ("");
    in.samplePeakLeftDb = std::numeric_limits<float>::infinity() * -1.0f;
    in.correlation = std::nanf ("");
    for (int t = 0; t < 200; ++t)
        r.tick (in, panel, nullptr, nullptr);
    // The smoothed correlation must stay finite, the short-term card must read SILENT, and every
    // tick is still counted.
    EXPECT_TRUE (std::isfinite (r.smoothedCorrelation));
    EXPECT_EQ (panel.measuresView.cells[0].word, "SILENT");
    EXPECT_EQ (r.tickCount, 200);
}

TEST (MeterRefresh, CorrelationSmoothsAndStereoBandsEnvelope)
{
    MetersPanel panel;
    MeterRefresh r;
    MeterTickInput in;
    in.correlation = 0.0f;
    r.tick (in, panel, nullptr, nullptr);
    // One tick with a correlation of 0 gives 0.92, and the goniometer receives the same smoothed
    // value.
    EXPECT_NEAR (r.smoothedCorrelation, 0.92f, 1.0e-6f);
    EXPECT_NEAR (panel.goniometer.correlation, 0.92f, 1.0e-6f);

    // 72 bands of width 0.5 at -40 dB; only band 10 is panned, fully to one side.
    PanBandSnapshot bands;
    for (int i = 0; i < 72; ++i)
    {
        bands.width[i] = 0.5f;
        bands.pan[i] = i == 10 ? 1.0f : 0.0f;
        bands.levelDb[i] = -40.0f;
    }
    // Smoothing halves towards the new values: after n ticks level = -40 - 80 / 2^n.
    for (int t = 0; t < 10; ++t)
        r.tick (in, panel, &bands, nullptr);
    const auto& d = panel.panScope.bandData;
    EXPECT_NEAR (d.level[3], -40.0f - 80.0f / 1024.0f, 1.0e-3f);
    // Band edges ease towards the width at the same halving rate: 0.5 * (1 - 1/1024) after ten
    // ticks, with the lower edge the mirror image.
    EXPECT_NEAR (d.upper[3], 0.5f * (1.0f - 1.0f / 1024.0f), 1.0e-3f);
    EXPECT_NEAR (d.lower[3], -d.upper[3], 1.0e-6f);
    // The fully panned band's upper edge reaches about 0.9 + 0.5.
    EXPECT_NEAR (d.upper[10], 0.9f + 0.5f, 2.0e-3f);

    // Silence: the edges return to the centre, the holds relax 2 / (cloud x 60) per tick.
    for (int i = 0; i < 72; ++i)
        bands.levelDb[i] = -120.0f;
    const float holdBefore = d.upperHold[3];
    for (int t = 0; t < 8; ++t)
        r.tick (in, panel, &bands, nullptr);
    EXPECT_NEAR (d.upper[3], 0.0f, 1.0e-6f);
    // Eight ticks at 2/600 per tick lower the hold by about 0.0267.
    EXPECT_NEAR (d.upperHold[3], holdBefore - 8 * 2.0f / 600.0f, 1.0e-4f);
}

TEST (MetersPanel, ArrangementsAndTheWideColumns)
{
    // 1000 x 400 gives the wide arrangement, 1000 x 600 the grid, and 500 x 600 the stacked one.
    EXPECT_EQ (MetersPanel::arrangementFor (1000, 400), MetersPanel::Arrangement::wide);
    EXPECT_EQ (MetersPanel::arrangementFor (1000, 600), MetersPanel::Arrangement::grid);
    EXPECT_EQ (MetersPanel::arrangementFor (500, 600), MetersPanel::Arrangement::stacked);

    MetersPanel panel;
    panel.setSize (1000, 400);
    // Integer division: (400 - 16 - 46 - 4) / 14 = 334 / 14 = 23.
    EXPECT_EQ (panel.barVU.getHeight(), (400 - 16 - 46 - 4) / 14);
    // The measures start 8 px under the bar, and the goniometer's top lines up with the measures.
    EXPECT_EQ (panel.measuresView.getY(), panel.barVU.getBottom() + 8);
    EXPECT_EQ (panel.goniometer.getY(), panel.measuresView.getY());
    EXPECT_EQ (panel.menuButton.getX(), 1000 - 38);

    // At 520 x 200 the views sit side by side: measures 102 wide, graph from 120, spectrum from
    // 240, pan scope from 360, and a goniometer 80 wide from 430.
    panel.setSize (520, 200);
    EXPECT_EQ (panel.measuresView.getWidth(), 102);
    EXPECT_EQ (panel.goniometer.getWidth(), 80);
    EXPECT_EQ (panel.lufsGraph.getX(), 120);
    EXPECT_EQ (panel.spectrumView.getX(), 240);
    EXPECT_EQ (panel.panScope.getX(), 360);
    EXPECT_EQ (panel.goniometer.getX(), 430);

    // Every view stays inside the panel at every size, however small.
    for (auto [w, h] : { std::pair { 720, 480 }, { 1920, 1080 }, { 360, 320 }, { 6144, 3456 }, { 19, 500 }, { 600, 40 }, { 0, 0 } })
    {
        panel.setSize (w, h);
        for (auto* c : panel.getChildren())
        {
            if (c == &panel.tooltipWindow)
                continue;
            EXPECT_GE (c->getWidth(), 0);
            EXPECT_LE (c->getBottom(), std::max (h, 62)) << w << "x" << h;
        }
    }
    panel.setSize (19, 500);
    // At a 19 px width the spectrum view collapses to zero width.
    EXPECT_EQ (panel.spectrumView.getWidth(), 0);
}

TEST (MetersPanel, AccentColoursAndTheButtonsTheyTint)
{
    struct Case { int id; juce::uint32 colour; };
    // Ids 0 to 3 each have their own colour. Any id from 4 up, INT_MAX included, gets the id-4
    // colour, and any negative id, INT_MIN included, gets the id-0 colour.
    for (const auto& c : { Case { 0, 0xff6bffb0 }, Case { 1, 0xff4ec3ff }, Case { 2, 0xfff2b33a }, Case { 3, 0xffff7ad9 },
                           Case { 4, 0xffe8ecf0 }, Case { 7, 0xffe8ecf0 }, Case { -3, 0xff6bffb0 }, Case { INT_MIN, 0xff6bffb0 }, Case { INT_MAX, 0xffe8ecf0 } })
        EXPECT_EQ (MetersPanel::accentColourFor (c.id), c.colour) << c.id;

    MetersPanel panel;
    // A new panel starts with accent 1.
    EXPECT_EQ (panel.accentId, 1);
    EXPECT_EQ (panel.accentColour, 0xff4ec3ff);
    panel.accentId = 2;
    // Changing accentId alone does not recolour anything; applyAccent pushes the colour to the
    // view frames and the buttons.
    panel.applyAccent();
    EXPECT_EQ (panel.spectrumView.frame.accent.getARGB(), 0xfff2b33a);
    EXPECT_EQ (panel.barVU.frame.accent.getARGB(), 0xfff2b33a);
    // The menu button takes the accent with its alpha lowered to 0xe6.
    EXPECT_EQ (panel.menuButton.colour, 0xe6f2b33a);
    const juce::Colour reset (panel.graphResetButton.colour);
    // Both reset buttons get the accent darkened to about 0.92 of its brightness.
    EXPECT_NEAR (reset.getBrightness(), juce::Colour (0xfff2b33a).getBrightness() * 0.92f, 0.01f);
    EXPECT_EQ (panel.measuresResetButton.colour, panel.graphResetButton.colour);
}

TEST (MetersPanel, ButtonsClickOnlyWhenReleasedOverThemselves)
{
    // A release only counts over the button as shown on screen, so the test needs a real desktop
    // window.
    if (! displayPrepared)
        GTEST_SKIP() << "needs a display: a release counts only over the button as shown on screen";

    MetersPanel panel;
    panel.setSize (720, 480);
    panel.addToDesktop (0);
    panel.setVisible (true);
    int clicks = 0;
    panel.graphResetButton.onClick = [&] { ++clicks; };

    // release builds a mouse-up at a point local to c and calls mouseUp directly, with no press
    // before it.
    auto release = [&] (juce::Component& c, juce::Point<float> at)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &c, &c, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
        c.mouseUp (e);
    };
    release (panel.graphResetButton, { 10.0f, 8.0f });
    // (10, 8) lies on the reset button and (100, 8) past it, so only the first release clicks.
    release (panel.graphResetButton, { 100.0f, 8.0f });
    EXPECT_EQ (clicks, 1);
    // A button without an onClick handler must simply do nothing on release.
    release (panel.measuresResetButton, { 10.0f, 8.0f });   // no onClick: nothing
    EXPECT_EQ (clicks, 1);

    int menus = 0;
    panel.onMenuRequested = [&] { ++menus; };
    release (panel.menuButton, { 5.0f, 5.0f });
    EXPECT_EQ (menus, 1);
    panel.removeFromDesktop();
}

TEST (MeasuresView, GridChoiceAndCardsUnderTheMouse)
{
    struct Case { float w, h; int columns, rows; };
    // The first four sizes all give cells of 125 x 52, in six, two, three and one columns; 300 x
    // 300 splits into 2 x 3 cells of 150 x 100.
    for (const auto& c : { Case { 750, 52, 6, 1 }, Case { 250, 156, 2, 3 }, Case { 375, 104, 3, 2 }, Case { 125, 312, 1, 6 }, Case { 300, 300, 2, 3 } })
    {
        const auto grid = MeasuresView::chooseGrid (c.w, c.h);
        EXPECT_EQ (grid.columns, c.columns) << c.w << "x" << c.h;
        EXPECT_EQ (grid.rows, c.rows) << c.w << "x" << c.h;
    }
    const auto g300 = MeasuresView::chooseGrid (300, 300);
    EXPECT_FLOAT_EQ (g300.cellWidth, 150.0f);
    EXPECT_FLOAT_EQ (g300.cellHeight, 100.0f);
    // A zero-width area yields an empty grid.
    EXPECT_TRUE (MeasuresView::chooseGrid (0, 100).isEmpty());

    MeasuresView view;
    view.setSize (300, 300);
    // With 150 x 100 cells, cards are numbered row by row: (160, 10) is column 1, row 0, card 1;
    // (299, 299) is column 1, row 2, card 5. Points outside the view give -1.
    EXPECT_EQ (view.cardAt ({ 10, 10 }), 0);
    EXPECT_EQ (view.cardAt ({ 160, 10 }), 1);
    EXPECT_EQ (view.cardAt ({ 10, 110 }), 2);
    EXPECT_EQ (view.cardAt ({ 299, 299 }), 5);
    EXPECT_EQ (view.cardAt ({ 300, 10 }), -1);
    EXPECT_EQ (view.cardAt ({ 10, -120 }), -1);

    std::vector<int> clicked;
    view.onMeasureClicked = [&] (int i) { clicked.push_back (i); };
    // The releases land on cards 0, 1, 2 and 5, but only cards 0 and 1 report a click.
    for (juce::Point<float> at : { juce::Point<float> { 10, 10 }, { 160, 10 }, { 10, 110 }, { 160, 250 } })
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        view.mouseUp (juce::MouseEvent (source, at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view,
                                        juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false));
    }
    EXPECT_EQ (clicked, (std::vector<int> { 0, 1 }));
}

TEST (MeasuresView, ACardDrawsOnlyInItsAreaSoAChangedCardAloneIsRepainted)
{
    auto paint = [] (MeasuresView& view, juce::Rectangle<int> clip)
    {
        // Each paint starts from the same opaque background, so pixels differ only where the view
        // draws differently.
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff0e1014));
        g.reduceClipRegion (clip);
        view.paintEntireComponent (g, false);
        return image;
    };
    auto largestDifference = [] (const juce::Image& a, const juce::Image& b)
    {
        int largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            }
        return largest;
    };
    // Collects every differing pixel as a 1 x 1 rectangle, so the bounds of the list cover all
    // changes.
    auto differences = [] (const juce::Image& a, const juce::Image& b)
    {
        juce::RectangleList<int> where;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    where.addWithoutMerging ({ x, y, 1, 1 });
        return where;
    };

    // Narrow and tall views, with values far longer than a card holds.
    for (auto [w, h] : { std::pair { 720, 96 }, { 300, 300 }, { 140, 420 }, { 900, 40 } })
    {
        MeasuresView view;
        view.setSize (w, h);
        const MeasureCell readings[6] = { makeShortTermCell (-9.3f), makeIntegratedCell (-10.1f), makeDynamicRangeCell (6.2f),
                                          makeSamplePeakCell (-0.4f, -0.1f), makeTruePeakCell (0.3f, 0.6f), makeRmsCell (-12.0f, -13.5f) };
        for (int i = 0; i < 6; ++i)
            view.cells[i] = readings[i];
        const auto before = paint (view, view.getLocalBounds());

        for (int i = 0; i < 6; ++i)
        {
            const auto area = view.cardPaintArea (i);
            ASSERT_FALSE (area.isEmpty()) << w << "x" << h << " card " << i;
            auto changed = readings[i];
            // A value far too long for any card, so drawing that spills past the card's area would
            // show up outside it.
            changed.value = "-88.8 LUFS WWWWWWWWWWWW";
            changed.word = "VERY LOUD";
            changed.colour = 0xffff5a3a;
            view.cells[i] = changed;

            // All the card's change lies in its area...
            const auto after = paint (view, view.getLocalBounds());
            const auto where = differences (before, after);
            EXPECT_FALSE (where.isEmpty()) << w << "x" << h << " card " << i;
            // Every changed pixel must fall inside cardPaintArea, which is what lets a changed
            // card alone be repainted.
            EXPECT_TRUE (area.contains (where.getBounds())) << w << "x" << h << " card " << i;

            // ...and a paint of that area alone gives the whole picture.
            auto partial = before.createCopy();
            {
                juce::Graphics g (partial);
                g.reduceClipRegion (area);
                g.fillAll (juce::Colour (0xff0e1014));
                view.paintEntireComponent (g, false);
            }
            // (The renderer may shade the last column of a clip a level or two
            // differently from an unclipped paint: that is true of any repaint.)
            EXPECT_LE (largestDifference (partial, after), 2) << w << "x" << h << " card " << i;
            // Restores the card so the next card is compared against the original picture.
            view.cells[i] = readings[i];
        }
    }
}

TEST (MeasuresView, TooltipsInBothLanguages)
{
    // The second argument picks the language (0 or 1). Indices outside 0 to 5 give empty text, and
    // each card's text differs between the two languages.
    EXPECT_EQ (MeasuresView::tooltipText (5, 1),
               juce::String (juce::CharPointer_UTF8 ("L'\xc3\xa9nergie moyenne brute du signal. Le LUFS est similaire mais calibr\xc3\xa9 sur l'oreille humaine.")));
    EXPECT_EQ (MeasuresView::tooltipText (0, 0), "The perceived loudness of your track right now (last 3 seconds). Click to reset.");
    EXPECT_TRUE (MeasuresView::tooltipText (6, 0).isEmpty());
    EXPECT_TRUE (MeasuresView::tooltipText (-1, 1).isEmpty());
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_TRUE (MeasuresView::tooltipText (i, 0).isNotEmpty());
        EXPECT_NE (MeasuresView::tooltipText (i, 0), MeasuresView::tooltipText (i, 1));
    }
    // The goniometer's tooltip takes only the language.
    EXPECT_TRUE (Goniometer::tooltipText (0).startsWith ("How well your stereo folds down to mono."));
    EXPECT_TRUE (Goniometer::tooltipText (1).startsWith (juce::String (juce::CharPointer_UTF8 ("Comment votre st\xc3\xa9r\xc3\xa9o"))));
}

TEST (SpectrumView, RangeGridLinesAndMappings)
{
    SpectrumView v;
    // The default range gives a line every 12 dB from 0 down to -72.
    EXPECT_EQ (SpectrumView::gridLinesDb (v.effectiveTop(), v.effectiveBottom()), (std::vector<int> { 0, -12, -24, -36, -48, -60, -72 }));

    struct Case { float top, bottom, expectedTop, expectedBottom; };
    // The range is widened to at least 6 dB by raising the top: a bottom of -12 gives a top of -6,
    // a bottom of 0 a top of 6. A wide range is kept as it is.
    for (const auto& c : { Case { -10, -12, -6, -12 }, Case { 3, 0, 6, 0 }, Case { 36, -120, 36, -120 } })
    {
        v.topDb = c.top;
        v.bottomDb = c.bottom;
        EXPECT_FLOAT_EQ (v.effectiveTop(), c.expectedTop);
        EXPECT_FLOAT_EQ (v.effectiveBottom(), c.expectedBottom);
    }
    // The ends of the range appear among the lines, and a 6 dB range gets only its bottom line.
    EXPECT_EQ (SpectrumView::gridLinesDb (36, -120).front(), 36);
    EXPECT_EQ (SpectrumView::gridLinesDb (36, -120).back(), -120);
    EXPECT_EQ (SpectrumView::gridLinesDb (-6, -12), (std::vector<int> { -12 }));

    const juce::Rectangle<float> c (10, 0, 1000, 100);
    // 20 Hz and 20 kHz sit equally far inside the two edges. Frequencies beyond them clamp to the
    // edges: 1 Hz maps to x 10 and 1 GHz to x 1010.
    EXPECT_NEAR (SpectrumView::frequencyToX (20.0f, c), 10.0f + 1000.0f * 0.016182614f, 1.0e-3f);
    EXPECT_NEAR (SpectrumView::frequencyToX (20000.0f, c), 10.0f + 1000.0f * 0.9838174f, 1.0e-2f);
    EXPECT_FLOAT_EQ (SpectrumView::frequencyToX (1.0f, c), 10.0f);
    EXPECT_FLOAT_EQ (SpectrumView::frequencyToX (1.0e9f, c), 1010.0f);

    // From 1 kHz up the readout shows three significant digits in kHz; below that it shows whole
    // Hz. 31.5 shows as 31, so the half is not rounded up.
    EXPECT_EQ (frequencyReadout (1000.0f), "1.00 kHz");
    EXPECT_EQ (frequencyReadout (12500.0f), "12.5 kHz");
    EXPECT_EQ (frequencyReadout (20000.0f), "20.0 kHz");
    EXPECT_EQ (frequencyReadout (100.0f), "100 Hz");
    EXPECT_EQ (frequencyReadout (31.5f), "31 Hz");
    EXPECT_EQ (frequencyReadout (632.46f), "632 Hz");
    EXPECT_EQ (frequencyLabel (10000.0f), "10k");
}

TEST (SpectrumView, HoldingTheMouseAuditionsBandCentresOnly)
{
    SpectrumView v;
    v.setSize (400, 200);
    std::vector<float> started;
    int stopped = 0;
    v.onAuditionStart = [&] (float f) { started.push_back (f); };
    v.onAuditionStop = [&] { ++stopped; };

    auto event = [&] (float x)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent (source, { x, 50.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &v, &v,
                                 juce::Time::getCurrentTime(), { x, 50.0f }, juce::Time::getCurrentTime(), 1, false);
    };

    // A press before any spectrum data has been painted starts nothing.
    v.mouseDown (event (0.0f));        // before any data: nothing to audition
    EXPECT_TRUE (started.empty());

    // Once the snapshot is marked fresh and painted once, presses take effect; x 0 maps to 20 Hz.
    v.snapshotFresh = true;
    juce::Image image (juce::Image::ARGB, 400, 200, true);
    {
        juce::Graphics g (image);
        v.paint (g);
    }
    v.mouseDown (event (0.0f));
    ASSERT_EQ (started.size(), 1u);
    EXPECT_FLOAT_EQ (started[0], 20.0f);

    // Dragging across the width starts auditions only at third-octave centres and ends on 20000
    // Hz; the single release stops once.
    for (float x = 0.0f; x <= 400.0f; x += 3.0f)
        v.mouseDrag (event (x));
    for (float f : started)
        EXPECT_NE (std::find (std::begin (thirdOctaveCentresHz), std::end (thirdOctaveCentresHz), f), std::end (thirdOctaveCentresHz)) << f;
    EXPECT_FLOAT_EQ (started.back(), 20000.0f);
    v.mouseUp (event (200.0f));
    EXPECT_EQ (stopped, 1);
}

TEST (LufsGraph, VisibleSpanAndTickSteps)
{
    struct Case { int entries; float visible; float step; };
    // The visible span is at least 8 s and otherwise the whole history (1199.8 s for 6000
    // entries). Tick steps grow with it: 5, 10, 20, 120 and 300 s.
    for (const auto& c : { Case { 1, 8.0f, 5.0f }, Case { 41, 8.0f, 5.0f }, Case { 301, 60.0f, 10.0f }, Case { 601, 120.0f, 20.0f },
                           Case { 3001, 600.0f, 120.0f }, Case { 6000, 1199.8f, 300.0f } })
    {
        // Entries are 0.2 s apart, so n entries span (n - 1) * 0.2 s.
        const float span = (float) (c.entries - 1) * 0.2f;
        EXPECT_NEAR (LufsGraph::visibleSeconds (span), c.visible, 1.0e-3f) << c.entries;
        EXPECT_FLOAT_EQ (LufsGraph::tickStepSeconds (LufsGraph::visibleSeconds (span)), c.step) << c.entries;
    }
}

TEST (ViewFrame, ZoomClipHitTestAndReadoutPlacement)
{
    ViewFrame f;
    EXPECT_EQ (f.zoomedArea (200, 100), juce::Rectangle<float> (0, 0, 200, 100));
    f.zoom = 0.5f;
    // Zoom 0.5 halves the area about the centre; centreX 10 then moves it 10 px right, from x 50
    // to x 60.
    EXPECT_EQ (f.zoomedArea (200, 100), juce::Rectangle<float> (50, 25, 100, 50));
    f.centreX = 10.0f;
    EXPECT_EQ (f.zoomedArea (200, 100), juce::Rectangle<float> (60, 25, 100, 50));
    f.inset = 5.0f;
    // With an inset of 5, x 5 is inside, while x 4 and x 195 on a 200 px width are outside.
    EXPECT_TRUE (f.contains (5, 5, 200, 100));
    EXPECT_FALSE (f.contains (4, 50, 200, 100));
    EXPECT_FALSE (f.contains (195, 50, 200, 100));

    const juce::Rectangle<float> area (0, 0, 300, 200);
    const auto right = hoverReadoutBox (60.0f, area, { 290.0f, 100.0f });
    // Near the right edge the box flips to the left of the point.
    EXPECT_LT (right.getRight(), 290.0f);                // flips to the left of the point
    const auto top = hoverReadoutBox (60.0f, area, { 100.0f, 5.0f });
    EXPECT_FLOAT_EQ (top.getY(), 2.0f);
    EXPECT_FLOAT_EQ (top.getHeight(), 18.0f);
    // Near the top the box is clamped to y 2, 18 px high and 16 px wider than the 60 passed in.
    EXPECT_FLOAT_EQ (top.getWidth(), 76.0f);

    // A button over the top right corner: the box goes below the point, or
    // beside the button when the point is too low for that.
    const juce::Rectangle<float> button (250, 4, 48, 16);
    struct Case { juce::Rectangle<float> area; juce::Point<float> anchor; };
    const juce::Rectangle<float> low (0, 0, 300, 30);
    for (const auto& [caseArea, anchor] : { Case { area, { 200.0f, 20.0f } }, Case { area, { 180.0f, 30.0f } },
                                            Case { low, { 200.0f, 20.0f } },
                                            Case { low, { 290.0f, 25.0f } } })
    {
        EXPECT_TRUE (hoverReadoutBox (60.0f, caseArea, anchor).intersects (button)) << anchor.toString();
        const auto box = hoverReadoutBox (60.0f, caseArea, anchor, button);
        EXPECT_FALSE (box.intersects (button)) << anchor.toString();
        EXPECT_TRUE (caseArea.contains (box)) << anchor.toString();
    }
    // A point far from the button gets the same box with or without the button.
    EXPECT_EQ (hoverReadoutBox (60.0f, area, { 100.0f, 100.0f }, button), hoverReadoutBox (60.0f, area, { 100.0f, 100.0f }));
}

TEST (TooltipLnF, BoxBesideTheMouseInsideTheParent)
{
    TooltipLnF lnf;
    const juce::Rectangle<int> parent (0, 0, 800, 600);
    const auto layout = layoutTooltipText ("+1", lnf.typeface);
    const auto small = lnf.getTooltipBounds ("+1", { 100, 100 }, parent);
    // The box is the text layout plus 26 px in width and 18 px in height, and it sits 24 px right
    // of and 6 px below the mouse.
    EXPECT_EQ (small.getWidth(), (int) std::ceil (layout.getWidth()) + 26);
    EXPECT_EQ (small.getHeight(), (int) std::ceil (layout.getHeight()) + 18);
    EXPECT_EQ (small.getX(), 124);
    EXPECT_EQ (small.getY(), 106);

    const auto longTip = MeasuresView::tooltipText (4, 0);
    // Near the bottom right corner the box flips to end 12 px left of and 6 px above the mouse,
    // and a long text is kept to at most 282 px wide.
    const auto opposite = lnf.getTooltipBounds (longTip, { 700, 500 }, parent);
    EXPECT_LE (opposite.getWidth(), 282);
    EXPECT_EQ (opposite.getRight(), 700 - 12);
    EXPECT_EQ (opposite.getBottom(), 500 - 6);

    const auto cramped = lnf.getTooltipBounds (longTip, { 50, 20 }, { 0, 0, 100, 30 });
    // When the parent is too small, the box takes the whole parent.
    EXPECT_EQ (cramped, juce::Rectangle<int> (0, 0, 100, 30));
}

TEST (BarVU, ScaleAndColours)
{
    BarVU bar;
    // Linear scale from -40 dB (0) to +3 dB (1), so 0 dB sits at 40/43; NaN maps to 0.
    EXPECT_FLOAT_EQ (BarVU::fractionOf (-40.0f), 0.0f);
    EXPECT_FLOAT_EQ (BarVU::fractionOf (3.0f), 1.0f);
    EXPECT_FLOAT_EQ (BarVU::fractionOf (0.0f), 40.0f / 43.0f);
    EXPECT_FLOAT_EQ (BarVU::fractionOf (std::nanf ("")), 0.0f);
    // The low part of the scale uses the frame's accent, 0.93 a fixed colour, and 1.0 a red.
    EXPECT_EQ (bar.colourAt (0.5f), bar.frame.accent);
    EXPECT_EQ (bar.colourAt (0.93f).getARGB(), 0xfff2da32);
    const auto red = bar.colourAt (1.0f);
    EXPECT_GE (red.getRed(), 0xfe);
    EXPECT_EQ (red.getGreen(), 0x3b);
    EXPECT_EQ (red.getBlue(), 0x2f);

    // Two decimals and a sign; -0.001 shows as "+0.00", and 7 is clamped to +1.00.
    EXPECT_EQ (Goniometer::correlationText (0.874f), "CORR +0.87");
    EXPECT_EQ (Goniometer::correlationText (-0.2f), "CORR -0.20");
    EXPECT_EQ (Goniometer::correlationText (0.0f), "CORR +0.00");
    EXPECT_EQ (Goniometer::correlationText (-0.001f), "CORR +0.00");
    EXPECT_EQ (Goniometer::correlationText (7.0f), "CORR +1.00");
}

namespace
{
// a laid over b, as alphas of 0 .. 255.
float over (float a, float b)
{
    // Alpha compositing: over (203, 43) = 203 + 43 * 52 / 255, about 211.8.
    return a + b * (255.0f - a) / 255.0f;
}
} // namespace

TEST (Goniometer, PointsOfOneAgeGroupLightAPixelNoMoreThanOneOfThemDoes)
{
    // A view of 201 x 219: a plot 201 px high, radius 80.4 about (100.5, 100.5).
    // Sixteen samples: i = 0 (the newest) .. 2 are age group 7, i = 3 and 4
    // group 6, i = 15 group 0. Mono samples lie on the vertical axis.
    const float k = 0.92f * 0.4f * 201.0f;
    auto monoAt = [k] (float y) { return (100.5f - y) / k; };
    const int probeX = 100, probeY = 60;         // the pixel centred at (100.5, 60.5)

    struct Case { const char* what; int second; float secondY; };   // second < 0: one point only
    const Case cases[] = {
        { "one point", -1, 0.0f },
        { "two points of group 7 on one spot", 1, 60.5f },
        { "two points of group 7 a third of a pixel apart", 2, 60.8f },
        { "a point of group 6 under one of group 7", 3, 60.5f },
    };

    const auto accent = juce::Colour (0xff6bffb0);
    float left[16], right[16];
    std::atomic<int> writePos { 0 };             // the newest sample is index 15, i = n sits at index 15 - n
    auto alphaAt = [&] (const Case& c)
    {
        for (int index = 0; index < 16; ++index)
            left[index] = right[index] = -0.9f;  // far below the probe
        // The newest sample is placed exactly on the probe pixel's centre.
        left[15] = right[15] = monoAt (60.5f);
        if (c.second >= 0)
            left[15 - c.second] = right[15 - c.second] = monoAt (c.secondY);

        Goniometer gonio;
        gonio.sourceLeft = left;
        gonio.sourceRight = right;
        gonio.sourceWritePos = &writePos;
        gonio.sourceSize = 16;
        gonio.setSize (201, 219);
        juce::Image image (juce::Image::ARGB, 201, 219, true);
        juce::Graphics g (image);
        gonio.paintEntireComponent (g, false);
        const auto pixel = image.getPixelAt (probeX, probeY);
        // Whatever the stacking, the probe pixel keeps the accent's colour; only its alpha
        // changes.
        EXPECT_NEAR (pixel.getRed(), accent.getRed(), 2) << c.what;
        EXPECT_NEAR (pixel.getGreen(), accent.getGreen(), 2) << c.what;
        EXPECT_NEAR (pixel.getBlue(), accent.getBlue(), 2) << c.what;
        return (float) pixel.getAlpha();
    };

    // Group 7's glow (alpha 43) then its core (203), both covering the pixel whole.
    const float one = over (203.0f, over (43.0f, 0.0f));
    // Group 6 (37, 176) first, then group 7 over it.
    const float stacked = over (203.0f, over (43.0f, over (176.0f, over (37.0f, 0.0f))));
    // Two points of the same age group, on one spot or a third of a pixel apart, light the pixel
    // no more than one; a point of an older group underneath does stack.
    const float expected[] = { one, one, one, stacked };
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_NEAR (alphaAt (cases[i]), expected[i], 2.0f) << cases[i].what;
}

TEST (BarVU, TheSegmentAtTheLevelIsCutWithItsGlowAndHighlight)
{
    // A meter of 105 x 25: bars from x = 2.5 over 100 px, 10 px high, the left
    // one from y = 2, the right one from y = 13. Segments start at 2.5, 10.7,
    // ... 43.5; at a level of -20.865 dB the bars end at x = 47, so the last
    // segment is 3.5 px wide: body 43.5 .. 47, glow 41.7 .. 48.8, highlight
    // 44.1 .. 46.4 from y = 2.8 over 3.8 px.
    BarVU bar;
    bar.setSize (105, 25);
    // 0.445 * 43 - 40 = -20.865 dB, which is fraction 0.445, so the bar ends at 2.5 + 44.5 = 47.
    const float level = 0.445f * 43.0f - 40.0f;
    bar.levelDb[0] = bar.levelDb[1] = level;
    juce::Image image (juce::Image::ARGB, 105, 25, true);
    {
        juce::Graphics g (image);
        bar.paintEntireComponent (g, false);
    }

    const auto accent = bar.frame.accent;         // the colour below 62 % of the scale
    // The highlight's red is the accent's red raised as if white at alpha 0x38 lay over it;
    // partlyLit is the same at 40 % coverage.
    const int lit = (int) std::lround (accent.getRed() + (255 - accent.getRed()) * 0x38 / 255.0);
    const int partlyLit = (int) std::lround (accent.getRed() + (255 - accent.getRed()) * 0x38 * 0.4 / 255.0);
    struct Probe { const char* what; int column, row, alpha, red; };
    const Probe probes[] = {
        { "body below the level", 46, 9, 255, accent.getRed() },
        { "glow past the end of the body", 47, 7, 0x47, accent.getRed() },
        { "nothing past the glow", 49, 7, 0, -1 },
        { "no segment starting above the level", 52, 7, 0, -1 },
        { "highlight over the whole pixel", 45, 4, 255, lit },
        { "highlight ending 0.6 px before the level", 46, 4, 255, partlyLit },
    };
    for (int channel = 0; channel < 2; ++channel)
        for (const auto& p : probes)
        {
            // The right bar's rows are 11 px below the left bar's (from y 13 instead of y 2).
            const auto pixel = image.getPixelAt (p.column, p.row + 11 * channel);
            EXPECT_NEAR (pixel.getAlpha(), p.alpha, 2) << p.what << ", bar " << channel;
            // A red of -1 marks probes where only the alpha is checked.
            if (p.red >= 0)
            {
                EXPECT_NEAR (pixel.getRed(), p.red, 4) << p.what << ", bar " << channel;
            }
        }
}
