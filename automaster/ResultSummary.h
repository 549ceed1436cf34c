#pragma once

#include "AutoMasterTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The few plain sentences that tell the user what a run did and why, chosen
// by comparing the run's decisions with measures of the dry capture.
namespace automaster
{
    // The style sentence, then at most one sentence per group (low end,
    // dynamics, stereo, highs, loudness), padded to three with the loudness and
    // tonal-balance lines and cut to four. The loudness line names the ceiling
    // the limiter held: "-1 dBTP" with true peak on, "-0.3 dBFS peak" with it
    // off. An empty capture gives an empty list.
    juce::StringArray buildResultSummary (const AutoMasterResult& result, const juce::AudioBuffer<float>& capture,
                                          double sampleRate, bool truePeakOn);
}
