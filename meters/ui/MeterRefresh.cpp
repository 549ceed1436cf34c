/*
 * Turns each tick's published readings into the held peaks, maxima, smoothed correlation, loudness
 * history and dynamic range kept in MeterRefresh, then writes them into a MetersPanel's views.
 * tick runs once per refresh. It first advances the state that moves even while the window is
 * hidden. Only when the window is shown does it build the six measure cells, move the bar meter
 * and hand over snapshots. sane replaces NaN readings with -100 dB, or with the current value for
 * the correlation. resetMeasurements clears the gated collection, the graph's history, the
 * true-peak hold and both maxima between ticks.
 */
#include "MeterRefresh.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrum
{
namespace
{
    // Readings may be NaN while a host misbehaves; they count as silence here.
    float sane (float v, float fallback = -100.0f) noexcept
    {
        return std::isnan (v) ? fallback : v;
    }
}

float gainToMaxDb (float gain) noexcept
{
    // A gain of 0 is clamped to 1e-10 first, giving 20 * -10 = -200 dB instead of negative
    // infinity; a gain of 1 gives 0 dB.
    return 20.0f * std::log10 (std::max (1.0e-10f, gain));
}

void updatePeakHold (float value, float& held, int& ticks, float fall)
{
    // Only a strictly larger value restarts the hold; an equal one lets the countdown go on. With
    // the default fall, held -6, ticks 0 and value -20 give held -6.04.
    if (value > held)
    {
        held = value;
        ticks = MeterRefresh::holdTicks;
    }
    else if (ticks > 0)
        --ticks;
    else
        held = std::max (held - fall, -100.0f);
}

void MeterRefresh::tick (const MeterTickInput& in, MetersPanel& panel,
                         const PanBandSnapshot* bands, const SpectrumSnapshot* spectrum)
{
    ++tickCount;

    const float st = sane (in.shortTermLufs), integrated = sane (in.integratedLufs);
    const float pl = sane (in.samplePeakLeftDb), pr = sane (in.samplePeakRightDb);
    const float tp = sane (in.truePeakDb);
    const float peak = std::max (pr, pl);
    const float blockPeakMax = sane (in.samplePeakMaxDb), blockTruePeakMax = sane (in.truePeakMaxDb);

    // The held values follow the larger of the decaying reading and the peak
    // of every block since the last tick: a held value never shows less than
    // the peak it holds, however the reading decayed before this tick.
    updatePeakHold (std::isnan (in.heldPeakSourceDb) ? std::max (peak, blockPeakMax) : in.heldPeakSourceDb,
                    peakHoldDb, peakHoldTicks);

    // One-pole smoothing at 8% per tick: from 1.0 toward a reading of 0.0, the first tick gives
    // 0.92. A NaN reading falls back to the current value and leaves it unchanged.
    smoothedCorrelation += (sane (in.correlation, smoothedCorrelation) - smoothedCorrelation) * 0.08f;

    const int c = historyTicks++;
    // c is the count before the increment, so a value is pushed on every twelfth tick, the first
    // at tick 12. Only short-term values above -70 enter the gated collection, and past 8000 the
    // oldest is dropped.
    if (c >= historyEveryTicks - 1)
    {
        historyTicks = 0;
        panel.lufsGraph.push (st);
        if (st > -70.0f)
        {
            gatedShortTermValues.push_back (st);
            if (gatedShortTermValues.size() > maxGatedValues)
                gatedShortTermValues.erase (gatedShortTermValues.begin());
            dynamicRangeStale = true;
        }
    }

    // Everything below is skipped while hidden, including the audition freeze countdown, so the
    // maxima take no blocks until the window is shown again.
    if (! in.windowShown)
        return;

    MeasureCell cells[6];
    cells[0] = makeShortTermCell (st);
    cells[1] = makeIntegratedCell (integrated);
    if (dynamicRangeStale)
    {
        dynamicRange = computeDynamicRange (gatedShortTermValues);
        dynamicRangeStale = false;
    }
    cells[2] = makeDynamicRangeCell (dynamicRange);

    if (in.auditionActive)
        auditionFreezeTicks = auditionFreezeLength;
    else
    {
        // The freeze counts down only on shown ticks without an audition, so 45 such ticks pass
        // after an audition before the maxima take blocks again.
        if (auditionFreezeTicks > 0)
            --auditionFreezeTicks;
        if (auditionFreezeTicks == 0)
        {
            // Every block since the last tick counts; during an audition and
            // its freeze, what was taken is let go.
            if (blockPeakMax > -99.0f)
                peakMaxDb = std::max (peakMaxDb, blockPeakMax);
            if (blockTruePeakMax > -99.0f)
                truePeakMaxDb = std::max (truePeakMaxDb, blockTruePeakMax);
        }
    }

    updatePeakHold (std::max (tp, blockTruePeakMax), truePeakHoldDb, truePeakHoldTicks);

    cells[3] = makeSamplePeakCell (peakHoldDb, peakMaxDb);
    cells[4] = makeTruePeakCell (truePeakHoldDb, truePeakMaxDb);
    cells[5] = makeRmsCell (sane (in.rmsLeftDb), sane (in.rmsRightDb));
    for (int i = 0; i < 6; ++i)
    {
        const auto& shown = panel.measuresView.cells[i];
        // The flag stays set until the quarter-rate repaint below clears it, so a change on a
        // skipped tick is still repainted.
        if (shown.title != cells[i].title || shown.value != cells[i].value || shown.detail != cells[i].detail
            || shown.word != cells[i].word || shown.colour != cells[i].colour)
            measuresChanged[i] = true;
        panel.measuresView.cells[i] = std::move (cells[i]);
    }

    const float channelPeak[2] = { pl, pr };
    for (int k = 0; k < 2; ++k)
    {
        const float p = channelPeak[k];
        // The bar jumps to a higher peak at once; otherwise it falls 0.28 dB per tick but not
        // below the peak. At -10 with a peak of -30 it shows -10.28.
        barLevelDb[k] = barLevelDb[k] < p ? p : std::max (barLevelDb[k] - barFallPerTick, p);

        if (p >= barHoldDb[k])
        {
            barHoldDb[k] = p;
            barHoldTicks[k] = holdTicks;
        }
        else if (barHoldTicks[k] > 0)
            --barHoldTicks[k];
        else
            barHoldDb[k] = std::max (barHoldDb[k] - barHoldFallPerTick, p);

    }
    panel.barVU.setLevels (barLevelDb, barHoldDb);

    if (bands != nullptr)
        panel.panScope.update (*bands);

    panel.goniometer.correlation = smoothedCorrelation;

    if (spectrum != nullptr)
    {
        panel.spectrumView.snapshot = *spectrum;
        panel.spectrumView.snapshotFresh = true;
    }

    panel.goniometer.refresh();
    // tickCount is already 1 on the first tick, so the cards repaint on ticks 1, 5, 9 and so on,
    // and the graphs on every odd tick.
    if (tickCount % 4 == 1)
    {
        // Only the cards that changed since the last of these repaints: the
        // others have shown the same reading all along.
        for (int i = 0; i < 6; ++i)
            if (std::exchange (measuresChanged[i], false))
                panel.measuresView.repaint (panel.measuresView.cardPaintArea (i));
    }
    if (tickCount % 2 == 1)
    {
        panel.panScope.repaint();
        panel.spectrumView.repaint();
        panel.lufsGraph.repaint();
    }
}

void MeterRefresh::resetMeasurements (MetersPanel& panel)
{
    gatedShortTermValues.clear();
    dynamicRangeStale = true;
    panel.lufsGraph.clear();
    truePeakHoldDb = -100.0f;
    truePeakHoldTicks = 0;
    peakMaxDb = -100.0f;
    truePeakMaxDb = -100.0f;
}
} // namespace kestrum
