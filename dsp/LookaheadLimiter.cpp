/*
 * Computes the base-rate lookahead limiter's gain one sample at a time, either per channel on its
 * own ring or linked across a stereo pair. Each call writes the new sample and a true-peak mark,
 * then finds the largest window value over lookahead + 1 positions, through WindowPeak or a plain
 * scan. It slews and smooths a dB gain toward what that peak needs and applies a hard safety cut
 * to the sample leaving the window. The linked path does not advance the rings: each
 * lookaheadLinkedGain must be followed by lookaheadLinkedFinish. Each ring records its last
 * writer, so the incremental search is reused only by the path that built it.
 */
#include "LookaheadLimiter.h"

namespace
{
    constexpr int ringMask = LookaheadRing::mask;

    // A mark is written only when its delay lands within one turn of the ring behind the current
    // slot.
    bool marksArrive (int markDelay) noexcept { return markDelay >= 1 && markDelay <= ringMask; }
}

float lookaheadWindowScan (const LookaheadRing& left, const LookaheadRing* right, int w, int lookahead, bool guard) noexcept
{
    float m = 0.0f;
    for (int k = 0; k <= lookahead; ++k)
    {
        // Example: w = 10 and lookahead = 3 read positions 7 to 10, and the mask wraps negative
        // indices to the ring's end. Only left's marks are read.
        const int pos = (w - lookahead + k) & ringMask;
        float p = std::abs (left.samples[pos]);
        if (right != nullptr)
            p = std::max (p, std::abs (right->samples[pos]));
        m = std::max (m, lookaheadWindowValue (p, left.truePeakMarks[pos], guard));
    }
    return m;
}

float lookaheadChannelSample (LookaheadRing& ring, const LookaheadStep& step, float sample, float truePeak) noexcept
{
    const int w = ring.writeIndex & ringMask;
    // Clamped to 1..half the ring, so a zero or oversized setting still reads a valid window.
    const int lookahead = std::clamp (step.lookahead, 1, LookaheadRing::size / 2);
    const bool marks = marksArrive (step.markDelay);

    auto valueAt = [&ring, guard = step.guard] (int pos) noexcept
    {
        return lookaheadWindowValue (std::abs (ring.samples[pos]), ring.truePeakMarks[pos], guard);
    };

    auto& windowPeak = ring.windowPeak;
    // Checked before the writes below, against the ring state the search last saw. Another writer,
    // or a changed lookahead, mark delay or guard, forces a rebuild.
    const bool current = ring.lastWriter == LookaheadRing::Writer::ownComputer
                      && windowPeak.isCurrent (w, lookahead, step.markDelay, step.guard)
                      && windowPeak.headsAgree (valueAt);

    // Write the sample and, markDelay behind it, the true peak now known there.
    ring.samples[w] = sample;
    // Cleared because the slot still holds its mark from one turn of the ring ago.
    ring.truePeakMarks[w] = 0.0f;
    const int marked = (w - step.markDelay) & ringMask;
    if (marks)
        ring.truePeakMarks[marked] = truePeak;

    float m;
    if (step.plainScan)
    {
        // Invalidated so the next fast call rebuilds rather than trust a search that missed these
        // writes.
        windowPeak.invalidate();
        m = lookaheadWindowScan (ring, nullptr, w, lookahead, step.guard);
    }
    else
    {
        if (! current)
            windowPeak.rebuild (w, lookahead, step.markDelay, step.guard, valueAt);
        // Fed the two slots this call changed: the new sample at w and the position whose mark
        // just arrived.
        m = windowPeak.step (valueAt (w), marks ? valueAt (marked) : 0.0f);
    }

    // Slew toward the gain the window needs, then smooth.
    const float floor = step.vintage ? limiterlaw::vintageSlewFloor : limiterlaw::modernSlewFloor;
    const float rate = limiterlaw::slewRate (ring.slewGainDb, step.shape.knee, floor, step.shape.attackCap);
    // Example: m = 2 gives a target of -6.02 dB. With slew gain -6, knee 3 and the modern floor,
    // the rate is 0.1 + 3 × 0.01214 ≈ 0.136 dB, below the 0.3 cap.
    ring.slewGainDb = limiterlaw::slewToward (ring.slewGainDb, limiterlaw::gainForPeak (m), rate);

    float g = step.vintage ? limiterlaw::vintageSmooth (ring.smoothA, ring.smoothB, ring.slewGainDb)
                           : limiterlaw::kernelSmooth (step.shape, ring.gainHistory, ring.gainHistoryIndex, ring.slewGainDb);

    // Safety on the delayed sample: it never leaves above 1.0.
    const int r = (w - lookahead) & ringMask;
    // The oldest sample in the window, written lookahead calls earlier, is the one output now.
    const float delayed = ring.samples[r];
    const float q = std::max (std::abs (delayed), ring.truePeakMarks[r]);
    if (q > 1.0f)
        g = std::min (g, -20.0f * std::log10 (q));
    g = std::min (g, 0.0f);

    ring.gainDb = g;
    ring.writeIndex = (w + 1) & ringMask;
    ring.lastWriter = LookaheadRing::Writer::ownComputer;

    return delayed * limiterlaw::dbToGain (g);
}

float lookaheadLinkedGain (LookaheadRing& left, LookaheadRing& right, WindowPeak<LookaheadRing::size>& windowPeak,
                           const LookaheadStep& step, float xL, float xR, float truePeak,
                           float& delayedL, float& delayedR, std::atomic<int>* eventCount) noexcept
{
    const int w = left.writeIndex & ringMask;
    const int wRight = right.writeIndex & ringMask;
    const int lookahead = std::clamp (step.lookahead, 1, LookaheadRing::size / 2);
    const bool marks = marksArrive (step.markDelay);
    // False when one ring was advanced alone by the per-channel computer; the incremental search
    // assumes a single shared index.
    const bool inStep = w == wRight;

    auto valueAt = [&left, &right, guard = step.guard] (int pos) noexcept
    {
        const float p = std::max (std::abs (left.samples[pos]), std::abs (right.samples[pos]));
        // Left's mark stands for both channels; the same mark is written into each ring below.
        return lookaheadWindowValue (p, left.truePeakMarks[pos], guard);
    };

    const bool current = inStep
                      && left.lastWriter == LookaheadRing::Writer::linkedPair
                      && right.lastWriter == LookaheadRing::Writer::linkedPair
                      && windowPeak.isCurrent (w, lookahead, step.markDelay, step.guard)
                      && windowPeak.headsAgree (valueAt);

    left.samples[w] = xL;
    right.samples[wRight] = xR;
    left.truePeakMarks[w] = 0.0f;
    right.truePeakMarks[wRight] = 0.0f;
    const int marked = (w - step.markDelay) & ringMask;
    if (marks)
    {
        left.truePeakMarks[marked] = truePeak;
        right.truePeakMarks[marked] = truePeak;
    }

    float m;
    if (inStep && ! step.plainScan)
    {
        if (! current)
            windowPeak.rebuild (w, lookahead, step.markDelay, step.guard, valueAt);
        m = windowPeak.step (valueAt (w), marks ? valueAt (marked) : 0.0f);
    }
    else
    {
        // Asked for, or the rings were left at different positions (one fed
        // alone): scan.
        windowPeak.invalidate();
        m = lookaheadWindowScan (left, &right, w, lookahead, step.guard);
    }

    const float floor = step.vintage ? limiterlaw::vintageSlewFloor : limiterlaw::modernSlewFloor;
    const float rate = limiterlaw::slewRate (left.slewGainDb, step.shape.knee, floor, step.shape.attackCap);
    // Only the left ring's slew and smoothing state drive the linked gain.
    left.slewGainDb = limiterlaw::slewToward (left.slewGainDb, limiterlaw::gainForPeak (m), rate);

    float g = step.vintage ? limiterlaw::vintageSmooth (left.smoothA, left.smoothB, left.slewGainDb)
                           : limiterlaw::kernelSmooth (step.shape, left.gainHistory, left.gainHistoryIndex, left.slewGainDb);

    const int r = (w - lookahead) & ringMask;
    delayedL = left.samples[r];
    delayedR = right.samples[r];
    const float q = std::max (std::max (std::abs (delayedL), std::abs (delayedR)), left.truePeakMarks[r]);
    if (q > 1.0f)
    {
        const float s = -20.0f * std::log10 (q);
        // Counted only when the cut goes more than 0.01 dB below the smoothed gain; relaxed
        // ordering is enough because only the count is read.
        if (s < g - 0.01f && eventCount != nullptr)
            eventCount->fetch_add (1, std::memory_order_relaxed);
        g = std::min (g, s);
    }

    // Neither index advances here. The caller applies the release and then lookaheadLinkedFinish;
    // without that call the next sample would overwrite this slot.
    left.lastWriter = right.lastWriter = LookaheadRing::Writer::linkedPair;
    return std::min (g, 0.0f);
}

void lookaheadLinkedFinish (LookaheadRing& left, LookaheadRing& right, float finalGainDb) noexcept
{
    left.gainDb = right.gainDb = finalGainDb;
    // A later per-channel call on the right ring then starts from the linked slew.
    right.slewGainDb = left.slewGainDb;
    // Each ring advances from its own index, so rings that were out of step stay out of step.
    left.writeIndex = (left.writeIndex + 1) & ringMask;
    right.writeIndex = (right.writeIndex + 1) & ringMask;
}
