#pragma once

#include <juce_core/juce_core.h>

// Orvelle's per-user files: the settings folder "Harnwick/Orvelle" under the
// user's documents folder holds the window scale, the user default preset and
// the presets.
juce::File getSettingsFolder();          // the folder itself (not created)
juce::File getUiScaleFile();             // creates the folder when missing
juce::File getUserDefaultPresetFile();   // creates the folder when missing

float loadUiScale();                     // the stored scale, or 0.9
void saveUiScale (float scale);          // writes only when the scale moved

// Removes the single file an old AutoMaster debugging mode left behind.
void removeDebugLeftovers();

// The AutoMaster's user targets: "<name>.orvelle_target" files in the folder
// "Targets" of the settings folder (created when missing).
juce::File getTargetsFolder();

// A target name comes from sessions, presets and the user default, so it is
// used as a file name only when it is a plain name: not empty, no path
// separator or drive colon, no control character, not "." or "..", not an
// absolute or home-relative path.
bool isPlainTargetName (const juce::String& name);

// The file of the target with that name, or an empty File when the name is not
// a plain name or its file would not lie directly in the targets folder.
juce::File getTargetFile (const juce::String& name);
