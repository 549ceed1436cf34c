#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Helpers for the parameter trees Orvelle reads back from outside: the host's
// session blocks, the user default, presets and target files. The text itself
// is read through platform/UntrustedText.h.

// Brings a parameter tree saved by an older version up to date: the limiter
// options added later ("limClean", "limRByDips", "limRByCap", "limRBySafety")
// are appended with the value 0 when the tree has no entry for them. Changes
// the tree in place, without undo; an invalid tree is left alone.
void migrateParameterState (juce::ValueTree& parameterState);

// Makes the stored values of a parameter tree safe to hand to the parameters:
// a value outside its parameter's range is clamped into it; a value that is not
// a finite number (or not a number at all) is replaced with the value of the
// same parameter in `fallback` (its default when `fallback` has none). Every
// value of a known parameter is then written as exactNumberText of the number
// read, so the framework's own number reader, which misreads (and on some
// exponents overflows on) text as written, never sees a value from outside.
// Entries of unknown parameters and the tree's other properties are left as
// they are.
void sanitiseParameterState (juce::ValueTree& parameterState,
                             const juce::AudioProcessorValueTreeState& parameters,
                             const juce::ValueTree& fallback);
