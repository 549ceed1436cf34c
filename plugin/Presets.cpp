/*
 * Implements the preset folder, preset file reading and writing, and the window's PresetLibrary on
 * top of the processor. Files are written from a copy of the parameter state as XML and read
 * through the guarded XML parser. PresetLibrary keeps the folder's preset paths as a sorted string
 * list plus the current index. refresh rebuilds both from the live preset name, so save and load
 * call it before they set the index themselves. Loading hands the tree to the processor's
 * applyPresetState, which does all checking.
 */
#include "Presets.h"
#include "OrvelleBeta3Processor.h"
#include "SessionState.h"
#include "SettingsFiles.h"
#include "platform/UntrustedText.h"

namespace orvelle::presets
{
namespace
{
    const juce::Identifier presetNameProperty ("presetName");

    // Sorted by full path without regard to case; paths that differ only in
    // case keep one fixed order.
    struct PathOrder
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            const auto order = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
            // Tie-break: "A.orvelle_preset" and "a.orvelle_preset" compare equal ignoring case, so
            // a case-sensitive compare gives them one fixed order.
            return order != 0 ? order : a.getFullPathName().compare (b.getFullPathName());
        }
    };
}

juce::File getPresetFolder()
{
    const auto folder = getSettingsFolder();
    if (! folder.isDirectory())
        folder.createDirectory(); // a failure shows as an empty list or a failed write
    return folder;
}

bool writePresetFile (const juce::ValueTree& parameterTree, const juce::File& file)
{
    // An invalid tree or a default-constructed File writes nothing and reports false.
    if (! parameterTree.isValid() || file == juce::File())
        return false;

    const auto xml = parameterTree.createXml();
    return xml != nullptr && xml->writeTo (file);
}

juce::ValueTree readPresetFile (const juce::File& file)
{
    const auto xml = parseUntrustedXmlFile (file);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

//==============================================================================
PresetLibrary::PresetLibrary (OrvelleBeta3Processor& p) : processor (p) {}

void PresetLibrary::refresh()
{
    files.clear();
    currentIndex = -1;

    const auto folder = getPresetFolder();
    if (! folder.isDirectory())
        return;

    auto found = folder.findChildFiles (juce::File::findFiles, false, filePattern);
    PathOrder order;
    found.sort (order);

    for (const auto& file : found)
        files.add (file.getFullPathName());

    const auto state = processor.parameters.state;
    const auto name = state.hasProperty (presetNameProperty) ? state[presetNameProperty].toString()
                                                             : juce::String (initialPresetName);
    // For the name "Live" this looks for "<folder>/Live.orvelle_preset"; with no such file in the
    // list the index stays -1.
    currentIndex = indexOf (folder.getChildFile (name + fileExtension));
}

juce::File PresetLibrary::getDefaultSaveLocation() const
{
    return getPresetFolder().getChildFile (defaultSaveFileName);
}

PresetLibrary::Outcome PresetLibrary::save (const juce::File& chosenFile)
{
    if (chosenFile == juce::File())
        return Outcome::nothing;

    const auto file = chosenFile.withFileExtension (fileExtension);
    const auto name = file.getFileNameWithoutExtension();

    // The file carries the new name; the live state takes it only once the
    // file is written.
    auto tree = processor.parameters.copyState();
    // The name goes on the copy only, so a failed write leaves the live preset name unchanged.
    tree.setProperty (presetNameProperty, name, nullptr);
    const bool saved = writePresetFile (tree, file);

    if (saved)
        processor.setPresetName (name);

    // refresh resets the index from the live name; on success it is then pointed at the saved
    // file, -1 when that lies outside the folder.
    refresh();

    if (saved)
        currentIndex = indexOf (file);

    return saved ? Outcome::done : Outcome::failed;
}

PresetLibrary::Outcome PresetLibrary::load (const juce::File& chosenFile)
{
    if (chosenFile == juce::File() || ! chosenFile.exists() || chosenFile.isDirectory())
        return Outcome::nothing;

    refresh();

    if (! chosenFile.existsAsFile())
        return Outcome::nothing;

    const auto tree = readPresetFile (chosenFile);
    const bool loaded = processor.applyPresetState (tree);

    // A preset with no name property is named after its file, e.g. "Warm.orvelle_preset" gives
    // "Warm".
    if (loaded && ! tree.hasProperty (presetNameProperty))
        processor.setPresetName (chosenFile.getFileNameWithoutExtension());

    // Set even when loading failed, so a chosen non-preset in the folder still becomes the current
    // entry.
    currentIndex = indexOf (chosenFile);
    return loaded ? Outcome::done : Outcome::failed;
}

void PresetLibrary::initialise()
{
    // Parameters that are not ranged are skipped.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    processor.clearTarget();
    processor.setPresetName (initialPresetName);
    currentIndex = -1;
}

bool PresetLibrary::saveAsDefault()
{
    return writePresetFile (processor.parameters.copyState(), getUserDefaultPresetFile());
}

int PresetLibrary::indexOf (const juce::File& file) const
{
    // Exact, case-sensitive match on the full path string.
    return files.indexOf (file.getFullPathName(), true);
}
}
