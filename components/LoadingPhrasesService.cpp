#include "LoadingPhrasesService.h"

void LoadingPhrasesService::requestRefresh (const std::shared_ptr<State>& state)
{
    // No fetch is made yet: the built-in tips are all there is.
    juce::ignoreUnused (state);
}

void LoadingPhrasesService::shutdown (std::shared_ptr<State>& state)
{
    if (state == nullptr)
        return;

    {
        const juce::ScopedLock sl (state->lock);
        state->callback = nullptr;
        state->alive = false;
    }

    state.reset();
}
