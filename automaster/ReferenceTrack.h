#pragma once

#include "AutoMasterTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <optional>

// A finished track as an AutoMaster target: its first 30 s (at least 15 s),
// brought to the processor's rate and measured the way captures are.
namespace automaster
{
    struct ReferenceImport
    {
        std::optional<AutoMasterTarget> target;   // hasTarget set; nothing on failure
        juce::String error;                       // the text to show on failure
    };

    // Reads and measures a reference file (WAV, AIFF, FLAC, Ogg Vorbis or MP3,
    // decoded by libsndfile). Fails with "File does not exist." (nothing there,
    // or a folder), "Unsupported file format." (another extension, not a
    // regular file, or content no decoder recognises), "Invalid audio file." (a
    // broken header, 0 or more than 8 channels, a rate outside 8 kHz..768 kHz,
    // audio that stops decoding before its length, samples far beyond full
    // scale, or measures outside a target's ranges) or "Reference must be at
    // least 15 seconds long.". The header is checked before any audio is
    // allocated; samples that are not numbers count as silence.
    ReferenceImport importReferenceTrack (const juce::File& file, double processorRate);

    // Linear resampling by the ratio fileRate / processorRate into numOutput
    // samples per channel; the output trails the input by one sample.
    juce::AudioBuffer<float> resampleLinear (const juce::AudioBuffer<float>& in, double ratio, int numOutput);

    // Longest excerpt read from a reference, in seconds, and the rates accepted.
    constexpr double referenceExcerptSeconds = 30.0;
    constexpr double referenceMinimumSeconds = 15.0;
    constexpr double referenceLowestRate = 8000.0;
    constexpr double referenceHighestRate = 768000.0;
    constexpr int referenceMaxChannels = 8;
    // +120 dBFS: one such sample gives any excerpt a loudness no target can have.
    constexpr float referenceLargestSample = 1.0e6f;
}
