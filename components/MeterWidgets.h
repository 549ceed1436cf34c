#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// The meter widgets on the window's face: input meter, VU bars, the signed bar, the
// gradient meters, the correlation bar, the loudness display and the gain-reduction bubble.
namespace orvelle::ui
{
class InputMeter : public juce::Component
{
public:
    float rms[2] {}, peak[2] {};
    float minDb = -42.0f, maxDb = 6.0f, corner = 2.5f;
    juce::Colour background { 0xff0f0f18 };
    juce::String text;
    juce::Font font { 10.0f };

    void paint (juce::Graphics&) override;
};

class VuMeter : public juce::Component
{
public:
    float levelLeft = -60.0f, levelRight = -60.0f;
    void paint (juce::Graphics&) override;
};

class VBar : public juce::Component
{
public:
    float value = 0.0f;
    bool isReduction = false;
    float range = 10.0f;
    void paint (juce::Graphics&) override;
};

class GradientMeter : public juce::Component
{
public:
    float value = 0.0f;
    bool fromTop = true, styled = false;
    float corner = 3.0f;
    juce::Colour colourA { 0xfffb3f62 }, colourB { 0xffed1d26 }, background { 0xff0f0f18 };
    void paint (juce::Graphics&) override;
};

class CorrelationBar : public juce::Component
{
public:
    float value = 1.0f;
    void paint (juce::Graphics&) override;
};

class LufsDisplay : public juce::Component
{
public:
    float value = -100.0f;
    void paint (juce::Graphics&) override;
};

class GrBubble : public juce::Component
{
public:
    juce::String text;
    // The face the text is drawn in; the bubble is sized by the text's width in it.
    static juce::Font textFont();
    void paint (juce::Graphics&) override;
};
} // namespace orvelle::ui
