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

// The level and loudness values a processor publishes for its editor.
struct MeterReadings
{
    SharedFloat shortTermLufs { -100.0f };
    SharedFloat integratedLufs { -100.0f };
    SharedFloat samplePeakLeftDb { -100.0f };
    SharedFloat samplePeakRightDb { -100.0f };
    SharedFloat truePeakDb { -100.0f };
    SharedFloat rmsLeftDb { -100.0f };
    SharedFloat rmsRightDb { -100.0f };
    SharedFloat correlation { 1.0f };
};

static_assert (std::atomic<float>::is_always_lock_free, "meter values must be lock-free");
