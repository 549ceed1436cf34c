#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The largest value over the last `window` + 1 positions of a ring, kept as two
// monotonic queues so that each sample costs O(1) on average instead of a scan
// of the whole window. The result is exactly the maximum a plain scan finds.
//
// A position may change its value once after it was written: the lookahead
// limiter writes a sample's true-peak mark `markDelay` positions behind the
// newest one. Positions still waiting for their mark sit in the pending queue;
// positions whose mark has arrived move to the settled queue. With markDelay
// outside 1..RingSize-1 no mark ever arrives and every position stays pending.
//
// The owner writes the ring first, then calls step(). Whenever the queues may
// not describe the ring any more (another writer, a cleared ring, new
// settings) the owner calls rebuild(), which reads the ring back.
template <int RingSize>
class WindowPeak
{
public:
    static_assert ((RingSize & (RingSize - 1)) == 0, "the ring size must be a power of two");
    static constexpr int ringMask = RingSize - 1;

    WindowPeak() : pending (RingSize), settled (RingSize) {}

    void invalidate() noexcept { valid = false; }

    // True when the queues follow the ring up to (not including) ringWrite with
    // these settings.
    bool isCurrent (int ringWrite, int newWindow, int newMarkDelay, bool newGuard) const noexcept
    {
        return valid && (int) (next & (uint32_t) ringMask) == ringWrite
            && newWindow == window && newMarkDelay == markDelay && newGuard == guard;
    }

    // Checks the two queue heads against the ring as it is now (call before
    // writing the next position); false means something else changed the ring.
    template <typename ValueAt>
    bool headsAgree (ValueAt&& valueAt) const noexcept
    {
        return pending.headAgrees (valueAt) && settled.headAgrees (valueAt);
    }

    // Reads the positions ringWrite - window .. ringWrite - 1 back from the ring
    // (valueAt (ring position) gives what a scan would count there now) and
    // continues from ringWrite.
    template <typename ValueAt>
    void rebuild (int ringWrite, int newWindow, int newMarkDelay, bool newGuard, ValueAt&& valueAt) noexcept
    {
        window = newWindow;
        markDelay = newMarkDelay;
        guard = newGuard;
        valid = true;
        pending.clear();
        settled.clear();
        next = (uint32_t) ringWrite;

        for (int k = window; k >= 1; --k)
        {
            const uint32_t pos = next - (uint32_t) k;
            const float value = valueAt ((int) (pos & (uint32_t) ringMask));
            if (marksArrive() && k > markDelay)
                settled.pushMax (pos, value);
            else
                pending.pushMax (pos, value);
        }
    }

    // The newest position has been written (pendingValue is what it counts now);
    // when marks arrive, the position markDelay behind it has just received its
    // mark and counts settledValue. Returns the window maximum.
    float step (float pendingValue, float settledValue) noexcept
    {
        const uint32_t t = next++;
        pending.pushMax (t, pendingValue);

        if (marksArrive())
        {
            const uint32_t marked = t - (uint32_t) markDelay;
            if (pending.frontIs (marked))
                pending.popFront();
            if (markDelay <= window)
                settled.pushMax (marked, settledValue);
        }

        const uint32_t oldest = t - (uint32_t) window;
        pending.expireBefore (oldest);
        settled.expireBefore (oldest);

        float m = pending.frontValue();
        if (! settled.empty() && settled.frontValue() > m)
            m = settled.frontValue();
        return m;
    }

    bool marksArrive() const noexcept { return markDelay >= 1 && markDelay <= ringMask; }

private:
    struct Entry
    {
        uint32_t pos;
        float value;
    };

    // A double-ended queue of (position, value) with values decreasing from
    // head to tail; positions are running numbers compared by difference, so
    // they may wrap.
    struct Queue
    {
        explicit Queue (int capacity) : entries ((std::size_t) capacity) {}

        std::vector<Entry> entries;
        uint32_t head = 0, tail = 0;

        bool empty() const noexcept            { return head == tail; }
        void clear() noexcept                  { head = tail = 0; }
        const Entry& front() const noexcept    { return entries[head & (uint32_t) ringMask]; }
        float frontValue() const noexcept      { return front().value; }
        bool frontIs (uint32_t pos) const noexcept { return ! empty() && front().pos == pos; }
        void popFront() noexcept               { ++head; }

        void pushMax (uint32_t pos, float value) noexcept
        {
            while (tail != head && entries[(tail - 1) & (uint32_t) ringMask].value <= value)
                --tail;
            entries[tail & (uint32_t) ringMask] = { pos, value };
            ++tail;
        }

        void expireBefore (uint32_t oldest) noexcept
        {
            while (head != tail && (int32_t) (entries[head & (uint32_t) ringMask].pos - oldest) < 0)
                ++head;
        }

        template <typename ValueAt>
        bool headAgrees (ValueAt& valueAt) const noexcept
        {
            return empty() || valueAt ((int) (front().pos & (uint32_t) ringMask)) == front().value;
        }
    };

    Queue pending, settled;
    uint32_t next = 0;
    int window = 0;
    int markDelay = 0;
    bool guard = false;
    bool valid = false;
};
