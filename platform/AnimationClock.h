#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The clock and the chance of the window's animations (intro, eyes, gaze,
// shake, tips order). Every animation reads time from nowMs() and draws its
// random numbers from sharedRandom(), so a test can drive the animations tick
// by tick with a clock of its own and make their choices repeatable.
namespace orvelle::ui
{
    using MsClock = std::function<double()>;

    // The clock in use; empty means the framework's high-resolution counter.
    inline MsClock& animationClockOverride()
    {
        static MsClock clock;
        return clock;
    }

    // Milliseconds, monotonic. Message thread.
    inline double nowMs()
    {
        const auto& clock = animationClockOverride();
        return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
    }

    // The one generator of the window's random choices (seeded from the time
    // at first use; tests seed it).
    inline juce::Random& sharedRandom()
    {
        static juce::Random random;
        return random;
    }
}
