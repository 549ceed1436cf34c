#include "SettingsFiles.h"
#include "platform/UserFolders.h"

#include <cmath>

namespace
{
    constexpr float defaultUiScale = 0.9f;

    juce::File inCreatedSettingsFolder (const char* name)
    {
        const auto folder = getSettingsFolder();
        if (! folder.isDirectory())
            folder.createDirectory(); // a failure shows later as a failed read or write
        return folder.getChildFile (name);
    }

    float& lastSavedUiScale()
    {
        static float last = loadUiScale();
        return last;
    }
}

juce::File getSettingsFolder()
{
    return UserFolders::documents().getChildFile ("Harnwick").getChildFile ("Orvelle");
}

juce::File getUiScaleFile()            { return inCreatedSettingsFolder ("UiScale.settings"); }
juce::File getUserDefaultPresetFile()  { return inCreatedSettingsFolder ("UserDefault.orvelle_default"); }

float loadUiScale()
{
    const auto text = getUiScaleFile().loadFileAsString().trim();
    auto chars = text.getCharPointer();
    const auto value = (float) juce::CharacterFunctions::readDoubleValue (chars);

    if (std::isfinite (value) && value >= 0.5f && value <= 2.0f)
        return value;

    return defaultUiScale;
}

void saveUiScale (float scale)
{
    auto& last = lastSavedUiScale();

    // NaN falls through both comparisons and would be stored; keep the last value.
    if (std::isnan (scale))
        return;

    const float s = scale < 0.5f ? 0.5f : juce::jmin (scale, 2.0f);
    if (std::abs (last - s) < 0.001f)
        return;

    last = s;
    getUiScaleFile().replaceWithText (juce::String (s, 4));
}

void removeDebugLeftovers()
{
    getSettingsFolder().getChildFile ("am_cleanmax_debug.txt").deleteFile();
}
