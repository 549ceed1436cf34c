#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// Value entry: the knob whose value is typed in place, the value read-out that opens an
// editor when clicked, and the ring drawn around a knob.
namespace orvelle::ui
{
class EditableKnob : public juce::Slider
{
public:
    ~EditableKnob() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    void openEditor();
    juce::TextEditor* getInlineEditor() const noexcept { return inlineEditor.get(); }

private:
    void closeEditor (bool apply);
    std::unique_ptr<juce::TextEditor> inlineEditor;
};

class ValueText : public juce::Component
{
public:
    ValueText();
    ~ValueText() override;

    juce::Slider* slider = nullptr;
    juce::Font font;
    juce::Colour colour { juce::Colours::white };
    juce::String suffix;
    float scale = 1.0f;
    bool showPlus = false;
    int decimals = 0;
    int shownKey = -999999;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The number shown for a slider value, and the key the refresh compares.
    static juce::String formatValue (double value, float scale, bool showPlus, int decimals, const juce::String& suffix);
    static int keyFor (double value, float scale, int decimals);
    // What a typed entry sets the slider to (before the slider clamps it);
    // nothing for an empty entry.
    static std::optional<double> parseEntry (const juce::String& typed, float scale);

    void openEditor();
    void applyEditor (bool apply);
    juce::TextEditor* getInlineEditor() const noexcept { return inlineEditor; }

private:
    juce::TextEditor* inlineEditor = nullptr;   // owned; deleted by a posted message after it closes
    juce::WeakReference<juce::Component> topLevelRef;
};

// The ring drawn around a knob: its value lit from the start (or the centre,
// when bipolar) along the knob's arc.
class ValueRing : public juce::Component
{
public:
    ValueRing();
    float value = 0.0f, diameter = 67.2f;
    float startAngle = juce::MathConstants<float>::pi * 1.25f, endAngle = juce::MathConstants<float>::pi * 2.75f;
    float thickness = 2.3f;
    bool bipolar = false, lit = true;
    juce::Colour litStart { 0xff1f3f9c }, litEnd { 0xff4ec3ff }, litTrack { 0x33ffffff };
    juce::Colour dimStart { 0xff3a3a42 }, dimEnd { 0xff9a9aa8 };

    void paint (juce::Graphics&) override;
};
} // namespace orvelle::ui
