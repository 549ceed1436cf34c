#pragma once

#include "automaster/AutoMasterTypes.h"

#include <juce_core/juce_core.h>

#include <optional>

// User target files: "<name>.orvelle_target" in the targets folder, one XML
// element "ORVELLE_TARGET" with the attributes name, lufs, crestDb, widthPct
// and spectrum31 (31 comma-separated values with three decimals). The name of
// a target is always its file's name; the "name" attribute is only written.
namespace automaster
{
    // Reads a target file. Nothing for a missing, unreadable or malformed file,
    // a root other than ORVELLE_TARGET (any case), a spectrum that is not
    // exactly 31 items, or a number not finite or out of range. Missing scalars
    // take -8.4 LUFS, 10.6 dB and 50 %. The result has hasTarget set.
    std::optional<AutoMasterTarget> readTargetFile (const juce::File& file);

    // The file text of a target saved under a name (exact bytes: declaration,
    // "\r\n" line ends, attributes wrapped after 60 bytes of a line).
    juce::String targetFileText (const juce::String& name, const AutoMasterTarget& target);

    // The name a wished name is saved under before numbering: trimmed, made a
    // legal file name (no path separators, reserved or control characters,
    // at most 128 characters), "Custom target" when nothing is left.
    juce::String sanitiseTargetName (const juce::String& wished);

    // Writes a target into the targets folder under the first free name of
    // base, "base 2", "base 3", ... (through a temporary file, so no half-written
    // target is left). Returns the name written, or nothing when writing failed.
    std::optional<juce::String> writeNewTargetFile (const juce::String& base, const AutoMasterTarget& target);

    // Names of the target files in the targets folder, sorted by file name
    // without regard to case (so "Song 2" comes before "Song").
    juce::StringArray listUserTargets();
}
