#include "KestrumEditor.h"
#include "KestrumProcessor.h"

KestrumEditor::KestrumEditor (KestrumProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    processor.editorOpen.store (true, std::memory_order_relaxed);
    setResizable (true, true);
    setResizeLimits (480, 320, 2400, 1600);
    setSize (900, 600);
}

KestrumEditor::~KestrumEditor()
{
    processor.editorOpen.store (false, std::memory_order_relaxed);
}

void KestrumEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171c));
    g.setColour (juce::Colour (0xffd8dce4));
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText ("Kestrum", getLocalBounds().reduced (16), juce::Justification::topLeft);
}
