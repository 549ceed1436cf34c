#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// The tips service: short texts shown while the window waits. The processor owns
// the shared State; a fetch that finishes after the processor is gone finds the
// State not alive and drops its result.
struct LoadingPhrasesService
{
    struct State
    {
        juce::CriticalSection lock;
        bool alive = true;
        std::function<void (const juce::StringArray&)> callback;
    };

    // Starts a refresh in the background and returns at once.
    static void requestRefresh (const std::shared_ptr<State>& state);

    // Called by the owner as it goes away: the callback is destroyed under the
    // lock, the State marked dead and the owner's reference released.
    static void shutdown (std::shared_ptr<State>& state);
};
