#pragma once

#include <atomic>

// A float shared between the audio thread and the editor without a lock:
// relaxed loads and stores cost the same as plain ones and are well defined.
struct SharedFloat
{
    std::atomic<float> value;

    SharedFloat (float initial = 0.0f) noexcept : value (initial) {}
    SharedFloat (const SharedFloat&) = delete;
    SharedFloat& operator= (const SharedFloat&) = delete;

    float load() const noexcept          { return value.load (std::memory_order_relaxed); }
    void store (float v) noexcept        { value.store (v, std::memory_order_relaxed); }
    operator float() const noexcept      { return load(); }
    SharedFloat& operator= (float v) noexcept { store (v); return *this; }
};

// A hold between the audio thread and the editor: the audio thread moves it
// toward its extreme (a gain reduction down, a peak up), the editor takes it
// and leaves 0 behind.
struct TakeAndClearHold
{
    std::atomic<float> value { 0.0f };

    void pushDown (float db) noexcept
    {
        auto current = value.load (std::memory_order_relaxed);
        while (db < current && ! value.compare_exchange_weak (current, db, std::memory_order_relaxed)) {}
    }

    void pushUp (float db) noexcept
    {
        auto current = value.load (std::memory_order_relaxed);
        while (db > current && ! value.compare_exchange_weak (current, db, std::memory_order_relaxed)) {}
    }

    float take() noexcept          { return value.exchange (0.0f, std::memory_order_relaxed); }
    void clear() noexcept          { value.store (0.0f, std::memory_order_relaxed); }
};

static_assert (std::atomic<float>::is_always_lock_free, "meter values must be lock-free");
