#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class OrvelleBeta3Processor;

// Orvelle's window, drawn in a 736 x 899 design space and scaled as a whole.
class OrvelleBeta3Editor : public juce::AudioProcessorEditor
{
public:
    static constexpr int designWidth = 736;
    static constexpr int designHeight = 899;

    explicit OrvelleBeta3Editor (OrvelleBeta3Processor&);
    ~OrvelleBeta3Editor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    OrvelleBeta3Processor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelleBeta3Editor)
};
