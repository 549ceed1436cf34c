#pragma once

#include "MetersPanel.h"

#include <limits>
#include <vector>

namespace kestrum
{
// One tick's readings, as a processor publishes them.
struct MeterTickInput
{
    float shortTermLufs = -100.0f;
    float integratedLufs = -100.0f;
    float samplePeakLeftDb = -100.0f;
    float samplePeakRightDb = -100.0f;
    float truePeakDb = -100.0f;
    float rmsLeftDb = -100.0f;
    float rmsRightDb = -100.0f;
    float correlation = 1.0f;
    // The largest sample peak and true peak of the blocks played since the
    // last tick, as the processor kept them (dB; -100 or below: none). The
    // maxima follow these rather than the decaying readings above, so no
    // block's peak is lost between two ticks.
    float samplePeakMaxDb = -100.0f;
    float truePeakMaxDb = -100.0f;
    bool auditionActive = false;

    // The level the held peak follows; NaN: the larger of the sample peaks
    // and samplePeakMaxDb. Orvelle holds its true peak while its limiter's
    // true-peak switch is on.
    float heldPeakSourceDb = std::numeric_limits<float>::quiet_NaN();
    // While false (the window is hidden) only the held peak, the correlation
    // and the loudness history move: the cells, maxima, bar meter, stereo
    // bands and spectrum stand still and nothing is repainted.
    bool windowShown = true;
};

// The 16 ms refresh rules of a meters window: held peaks and maxima, smoothed
// correlation, the loudness history and its dynamic range, the six cells, the
// bar meter and the stereo bands; then the staggered repaints. It works on a
// panel and on copies of the processor's values, so both plug-ins share it.
class MeterRefresh
{
public:
    static constexpr int holdTicks = 90;            // 1.44 s
    static constexpr float peakFallPerTick = 0.04f;
    static constexpr float barFallPerTick = 0.28f;
    static constexpr float barHoldFallPerTick = 0.6f;
    static constexpr int historyEveryTicks = 12;
    static constexpr int auditionFreezeLength = 45;
    static constexpr size_t maxGatedValues = 8000;

    // One tick. bands and spectrum are copies made under their locks (null:
    // nothing new to show).
    void tick (const MeterTickInput& in, MetersPanel& panel,
               const PanBandSnapshot* bands, const SpectrumSnapshot* spectrum);

    // The reset behind the RESET buttons and the loudness cards: the gated
    // collection, the history, the true-peak hold and both maxima.
    void resetMeasurements (MetersPanel& panel);

    float peakHoldDb = -100.0f;
    int peakHoldTicks = 0;
    float truePeakHoldDb = -100.0f;
    int truePeakHoldTicks = 0;
    float peakMaxDb = -100.0f;
    float truePeakMaxDb = -100.0f;
    int auditionFreezeTicks = 0;
    float smoothedCorrelation = 1.0f;
    int historyTicks = 0;
    float barHoldDb[2] { -100.0f, -100.0f };
    int barHoldTicks[2] { 0, 0 };
    float barLevelDb[2] { -100.0f, -100.0f };
    std::vector<float> gatedShortTermValues;
    int tickCount = 0;

private:
    // Cards whose reading changed since the measures were last repainted.
    bool measuresChanged[6] { true, true, true, true, true, true };

    // The collection changes one tick in twelve; the range is recomputed then.
    float dynamicRange = -1.0f;
    bool dynamicRangeStale = true;
};

// A peak maximum taken from the processor (linear, 0: nothing since the last
// take) in dB, -200 for nothing.
float gainToMaxDb (float gain) noexcept;

// A held value that follows rises at once, stays holdTicks ticks, then falls
// by fall per tick, never below -100.
void updatePeakHold (float value, float& held, int& ticks, float fall = MeterRefresh::peakFallPerTick);
} // namespace kestrum
