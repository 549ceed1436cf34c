// The window's preset operations: the dialogs and boxes around the preset
// library, which does the work.

#include "OrvelleBeta3Editor.h"
#include "plugin/OrvelleBeta3Processor.h"

using namespace orvelle;

void OrvelleBeta3Editor::refreshPresetList()
{
    presetLibrary.refresh();
}

void OrvelleBeta3Editor::launchSavePresetDialog()
{
    // The chooser is kept in a member so it outlives this call while the asynchronous dialog is
    // open; a new launch replaces it. The dialog starts in the library's default save location.
    presetChooser = std::make_unique<juce::FileChooser> (presets::saveDialogTitle, presetLibrary.getDefaultSaveLocation(),
                                                         presets::filePattern);

    // The SafePointer lets the callback see that the window was closed before the dialog returned,
    // and then do nothing.
    const juce::Component::SafePointer<OrvelleBeta3Editor> safe (this);
    presetChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting,
                                [safe] (const juce::FileChooser& chooser)
                                {
                                    // A cancelled dialog still calls back, with an empty file,
                                    // which goes on to savePresetTo like any other result.
                                    if (auto* editor = safe.getComponent())
                                        editor->savePresetTo (chooser.getResult());
                                });
}

void OrvelleBeta3Editor::launchLoadPresetDialog()
{
    // Unlike saving, the load dialog opens in the preset folder itself.
    presetChooser = std::make_unique<juce::FileChooser> (presets::loadDialogTitle, presets::getPresetFolder(),
                                                         presets::filePattern);

    const juce::Component::SafePointer<OrvelleBeta3Editor> safe (this);
    presetChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                [safe] (const juce::FileChooser& chooser)
                                {
                                    if (auto* editor = safe.getComponent())
                                        editor->loadPresetFrom (chooser.getResult());
                                });
}

void OrvelleBeta3Editor::savePresetTo (const juce::File& chosen)
{
    // Only the failed outcome brings up a warning; every other outcome passes without a box.
    if (presetLibrary.save (chosen) == presets::PresetLibrary::Outcome::failed)
        desktop.showMessageBox (juce::MessageBoxIconType::WarningIcon, presets::saveDialogTitle, presets::saveFailedMessage);
}

void OrvelleBeta3Editor::loadPresetFrom (const juce::File& chosen)
{
    // Only a file that is a preset replaces the settings, and only then does a
    // running knob sweep end: a file refused leaves everything as it was.
    if (chosen.existsAsFile() && presets::readPresetFile (chosen).hasType (processor.parameters.state.getType()))
        knobSweep.stop();

    // The library is handed every chosen file, refused ones included; the check above decides only
    // whether the sweep stops.
    presetLibrary.load (chosen);
}

void OrvelleBeta3Editor::initialisePreset()
{
    // Here the sweep stops unconditionally, before the library resets the settings.
    knobSweep.stop();
    presetLibrary.initialise();
}

void OrvelleBeta3Editor::saveCurrentPresetAsDefault()
{
    // Either outcome gets a box: information on success, a warning on failure.
    if (presetLibrary.saveAsDefault())
        desktop.showMessageBox (juce::MessageBoxIconType::InfoIcon, presets::defaultPresetTitle, presets::defaultSavedMessage);
    else
        desktop.showMessageBox (juce::MessageBoxIconType::WarningIcon, presets::defaultPresetTitle, presets::defaultFailedMessage);
}

void OrvelleBeta3Editor::openPresetFolder()
{
    desktop.revealFolder (presets::getPresetFolder());
}
