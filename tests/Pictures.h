#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Pictures of the windows, written as PNG into ORVELLE_PICTURES_DIR (docs/
// when they are taken again on purpose) or the temporary folder otherwise.
inline void savePicture (const juce::Image& image, const juce::String& name)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("ORVELLE_PICTURES_DIR", {});
    const auto out = dir.isNotEmpty() ? juce::File (dir) : juce::File::getSpecialLocation (juce::File::tempDirectory);
    out.createDirectory();
    const auto file = out.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, stream);
}

// A component as it shows at scale 1.
inline void savePicture (juce::Component& c, const juce::String& name)
{
    savePicture (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), name);
}
