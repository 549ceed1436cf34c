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

    // Reads and measures a reference file. Fails with "File does not exist."
    // (nothing there, or a folder), "Unsupported file format." (no reader
    // claims it), "Invalid audio file." (a header without channels, with a rate
    // outside 8 kHz..768 kHz, or audio that cannot be decoded) or "Reference
    // must be at least 15 seconds long.". The header is checked before any
    // audio is allocated; a decoding failure never becomes a target of silence.
    ReferenceImport importReferenceTrack (const juce::File& file, double processorRate);

    // Linear resampling by the ratio fileRate / processorRate into numOutput
    // samples per channel; the output trails the input by one sample.
    juce::AudioBuffer<float> resampleLinear (const juce::AudioBuffer<float>& in, double ratio, int numOutput);

    // Longest excerpt read from a reference, in seconds, and the rates accepted.
    constexpr double referenceExcerptSeconds = 30.0;
    constexpr double referenceMinimumSeconds = 15.0;
    constexpr double referenceLowestRate = 8000.0;
    constexpr double referenceHighestRate = 768000.0;
}
