#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class OrvelleBeta3Processor;

// Orvelle's preset files and the user default preset.
//
// A preset file is the processor's parameter tree as XML: the standard UTF-8
// header, a root "Parameters" element with the attributes "presetName" and,
// while a user target is loaded, "amTargetName", and one "PARAM" element (id,
// value in the parameter's own range) per parameter; "\r\n" line ends,
// attributes wrapped after 60 columns. Presets are "<name>.orvelle_preset" in
// the preset folder Documents/Harnwick/Orvelle; the user default,
// "UserDefault.orvelle_default" beside them, has the same format and is read by
// every new instance (OrvelleBeta3Processor::applyUserDefault).
//
// Everything here runs on the message thread.
namespace orvelle::presets
{
    inline constexpr const char* fileExtension = ".orvelle_preset";
    inline constexpr const char* filePattern = "*.orvelle_preset";

    // Texts of the dialogs and boxes the window shows for these operations.
    inline constexpr const char* saveDialogTitle = "Save preset";
    inline constexpr const char* loadDialogTitle = "Load preset";
    inline constexpr const char* defaultSaveFileName = "My Preset.orvelle_preset";
    inline constexpr const char* saveFailedMessage = "Could not save the preset file.";
    inline constexpr const char* defaultPresetTitle = "Default preset";
    inline constexpr const char* defaultSavedMessage =
        "Saved. New instances of Orvelle will now open with these settings.\n\n"
        "To go back to the stock default: \"Initialize preset\", then \"Save current preset as default\" again.";
    inline constexpr const char* defaultFailedMessage = "Could not write the default preset file.";
    inline constexpr const char* initialPresetName = "Default";

    // The preset folder, created (with its parents) when it is missing. Asked
    // for anew by every operation, so a deleted folder comes back.
    juce::File getPresetFolder();

    // Writes a parameter tree in the preset format, replacing the file through
    // a temporary file (an existing file is untouched when the write fails).
    bool writePresetFile (const juce::ValueTree& parameterTree, const juce::File& file);

    // The tree held by a preset file, read through the guarded reader; an
    // invalid tree for a missing, oversized, malformed or non-XML file. The
    // tree is not checked further: OrvelleBeta3Processor::applyPresetState
    // takes only a parameter tree and checks every value.
    juce::ValueTree readPresetFile (const juce::File& file);

    //==========================================================================
    // The preset operations of the window: the sorted list of the folder's
    // presets with the index of the current one, save, load, initialise and the
    // user default. The window owns one and shows the dialogs and boxes; this
    // does the work and says how it went.
    class PresetLibrary
    {
    public:
        explicit PresetLibrary (OrvelleBeta3Processor& processor);

        // Reads the folder again: every "*.orvelle_preset" file directly in it
        // (hidden ones too), sorted by full path without regard to case. The
        // current index is that of the file named after the current preset
        // name ("Default" when there is none), -1 when there is no such file.
        void refresh();

        const juce::StringArray& getFiles() const noexcept   { return files; }
        int getCurrentIndex() const noexcept                  { return currentIndex; }

        // Where the save dialog starts: the folder's "My Preset.orvelle_preset".
        juce::File getDefaultSaveLocation() const;

        enum class Outcome
        {
            nothing,   // no file chosen (cancelled dialog, missing file, a folder)
            done,      // saved, or loaded
            failed     // the file could not be written, or is not a preset
        };

        // The save dialog's result. The file gets the preset extension (it
        // replaces any other: "Live.txt" is saved as "Live.orvelle_preset")
        // and the preset takes its name. When the write fails the preset name
        // stays as it was and `failed` is returned: the window shows
        // saveFailedMessage. The list is read again in every case but a
        // cancelled dialog; the index points at the saved file (-1 when it
        // lies outside the preset folder).
        Outcome save (const juce::File& chosenFile);

        // The load dialog's result. A file that is a preset replaces the live
        // settings of the active slot (the other slot keeps its own): every
        // value is checked, clamped to its range or, when unusable, left as it
        // was; unknown entries are ignored; a user target is restored only by
        // a plain name from the targets folder, otherwise cleared. The undo
        // history is cleared, as with every change of the whole state, and
        // the host is told every value. A preset without a name is named after
        // its file. Any other file (not XML, too large, another root, e.g. a
        // target file) changes nothing and gives `failed`. The index points at
        // the chosen file when it lies in the preset folder.
        Outcome load (const juce::File& chosenFile);

        // "Initialize preset": every parameter to its default, telling the
        // host; no user target; the preset named "Default"; index -1 (until the
        // next refresh). The window also empties its own target name.
        void initialise();

        // "Save current preset as default": writes the live settings as the
        // user default; false when the file could not be written. The window
        // shows defaultSavedMessage or defaultFailedMessage under
        // defaultPresetTitle.
        bool saveAsDefault();

    private:
        int indexOf (const juce::File& file) const;

        OrvelleBeta3Processor& processor;
        juce::StringArray files;
        int currentIndex = -1;

        JUCE_DECLARE_NON_COPYABLE (PresetLibrary)
    };
}
