#pragma once

#include "OfflineRenderers.h"

#include <mutex>

// The reactive Type I limiter as the AutoMaster renders it: its loop at four
// times the rate behind half-band filters, run from settings read once.
namespace automaster
{
    // Every parameter the render reads, as the parameters gave it (switches
    // as their raw values): equal settings render alike.
    struct ReactiveSettings
    {
        float truePeak, mode, attackMs, releaseMs, jerk, knee, hold, holdMs, autoRelease, autoReleaseAmount,
              softClip, clipKnee, detectorHighPass, detectorHighPassHz, link, slopeX, slopeSmooth;
    };

    ReactiveSettings readReactiveSettings (const Params& params) noexcept;

    // The render, in place on the first two channels (a single channel feeds
    // both sides of the loop). With helpers, the filters up to four times the
    // rate and back down run on two threads of their own beside the loop
    // (the same samples either way); without, everything runs on the calling
    // thread, for renders that already run side by side.
    void renderReactive (double sampleRate, const ReactiveSettings& settings, juce::AudioBuffer<float>& buffer, float gainDb,
                         bool helpers = true);

    // The last render made on a chain: what it was made from and what it
    // gave. A render starts from silence every time, so the same samples at
    // the same gain and settings give the same output: the searches, which
    // often try one gain on one signal again, are handed the copy.
    class ReactiveRenderMemo
    {
    public:
        explicit ReactiveRenderMemo (bool renderWithHelpers) : helpers (renderWithHelpers) {}

        // renderReactive, or the copy of the last output when the input,
        // gain and settings are those of the last render.
        void render (double sampleRate, const ReactiveSettings& settings, juce::AudioBuffer<float>& buffer, float gainDb);

    private:
        bool holds (double sampleRate, const ReactiveSettings& settings, const juce::AudioBuffer<float>& buffer, float gainDb) const;

        const bool helpers;
        std::mutex lock;
        bool valid = false;
        double lastSampleRate = 0.0;
        ReactiveSettings lastSettings {};
        float lastGainDb = 0.0f;
        juce::AudioBuffer<float> input, output;
    };
}
