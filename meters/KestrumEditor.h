#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

class KestrumProcessor;

// Kestrum's window.
class KestrumEditor : public juce::AudioProcessorEditor
{
public:
    explicit KestrumEditor (KestrumProcessor&);
    ~KestrumEditor() override;

    void paint (juce::Graphics&) override;

private:
    KestrumProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrumEditor)
};
