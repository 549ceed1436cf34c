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
