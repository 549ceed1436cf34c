#include "OrvelleBeta3Editor.h"
#include "plugin/OrvelleBeta3Processor.h"
#include "plugin/SettingsFiles.h"

OrvelleBeta3Editor::OrvelleBeta3Editor (OrvelleBeta3Processor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    processor.editorOpen.store (true);

    const float scale = juce::jlimit (0.5f, 2.0f, processor.uiScale);
    setResizable (true, true);
    setResizeLimits (designWidth / 2, designHeight / 2, designWidth * 2, designHeight * 2);
    if (auto* c = getConstrainer())
        c->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setSize (juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale));
}

OrvelleBeta3Editor::~OrvelleBeta3Editor()
{
    processor.editorOpen.store (false);
    saveUiScale (processor.uiScale);
}

void OrvelleBeta3Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16181d));
    g.setColour (juce::Colour (0xffe94560));
    g.setFont (juce::Font (28.0f * (float) getWidth() / (float) designWidth, juce::Font::bold));
    g.drawText ("Orvelle", getLocalBounds().removeFromTop (getHeight() / 8), juce::Justification::centred);
}

void OrvelleBeta3Editor::resized()
{
    processor.uiScale = juce::jlimit (0.5f, 2.0f, (float) getWidth() / (float) designWidth);
}
