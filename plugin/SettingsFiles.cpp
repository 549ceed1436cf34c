#include "SettingsFiles.h"
#include "platform/UntrustedText.h"
#include "platform/UserFolders.h"

#include <cmath>

namespace
{
    constexpr float defaultUiScale = 0.9f;
    constexpr size_t maxUiScaleFileBytes = 1024;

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
    // The file holds one short number; a number the reader cannot hold (an
    // absurd exponent) counts as no number, not as zero or a wrapped value.
    const auto text = readUntrustedTextFile (getUiScaleFile(), maxUiScaleFileBytes);
    const auto number = text ? parseLeadingFiniteNumber (*text) : std::nullopt;

    if (number && *number >= 0.5 && *number <= 2.0)
        return (float) *number;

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

juce::File getTargetsFolder()
{
    const auto folder = getSettingsFolder().getChildFile ("Targets");
    if (! folder.exists())
        folder.createDirectory(); // a failure shows later as a failed read or write
    return folder;
}

bool isPlainTargetName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || juce::File::isAbsolutePath (name))
        return false;

    for (auto c : name)
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f)
            return false;

    return true;
}

juce::File getTargetFile (const juce::String& name)
{
    if (! isPlainTargetName (name))
        return {};

    const auto folder = getTargetsFolder();
    const auto file = folder.getChildFile (name + ".orvelle_target");
    return file.getParentDirectory() == folder ? file : juce::File();
}
