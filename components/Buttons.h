/*
 * Declares the custom button and switch widgets whose painting and click handling are defined in
 * Buttons.cpp. Owners configure them through public fields and callbacks, and paint reads those
 * fields on each repaint. The image and drawable pointers are borrowed, so the images must outlive
 * the widgets.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// Buttons and switches of the window: labelled switches, pills, image radios, triangles,
// tiles, the logo's tap target and the hover buttons.
namespace orvelle::ui
{
class LabeledSwitch : public juce::ToggleButton
{
public:
    // leftText is emphasised while the switch is off, rightText while it is on.
    juce::String leftText, rightText;
    void paint (juce::Graphics&) override;
};

class PillButton : public juce::Button
{
public:
    PillButton();
    juce::String label;
    int glyph = 0;            // 0 text, 1 counter-clockwise arrow, 2 clockwise arrow, 3 split pair
    // When true, the button uses the solid accent fill and white text.
    bool active = false;
    float fontSize = 12.8f;
    // When set, this replaces the default label face at fontSize.
    juce::Typeface::Ptr typeface;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Font labelFont() const;
};

class ImgRadio : public juce::Component, public juce::SettableTooltipClient
{
public:
    ImgRadio();
    const juce::Image* selectedImage = nullptr;
    const juce::Image* unselectedImage = nullptr;
    // Chooses both the image and the text colour; a click only calls onClick, so the owner updates
    // this field.
    bool selected = false;
    std::function<void()> onClick;
    juce::String label;
    juce::Font font { juce::Font::getDefaultSansSerifFontName(), 8.6f, juce::Font::bold };
    juce::Colour selectedTextColour { 0xff201008 }, unselectedTextColour { 0xffbfc6cf };

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
};

class TriangleButton : public juce::Component
{
public:
    TriangleButton();
    bool pointsUp = false;
    std::function<void()> onClick;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
};

class TileButton : public juce::Component
{
public:
    juce::String text;
    bool hover = false;
    std::function<void()> onClick;
    // Called clipped to the tile's shape with the lower content rectangle; when it is set, the
    // text moves into the upper part.
    std::function<void (juce::Graphics&, juce::Rectangle<float>)> paintContent;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
};

class LogoTap : public juce::Component
{
public:
    std::function<void()> onTripleTap;
    // The run state that tapAt reads and writes on every tap.
    int tapCount = 0;
    double lastTapMs = 0.0;

    void mouseDown (const juce::MouseEvent&) override;
    void tapAt (double nowMs);   // the tap rule, with the time given
};

// A button that paints nothing, so only its clickable area is present.
class InvisibleButton : public juce::Button
{
public:
    InvisibleButton() : juce::Button ({}) {}
    void paintButton (juce::Graphics&, bool, bool) override {}
};

class ImageHoverButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    const juce::Image* image = nullptr;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

class RoundHoverButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
} // namespace orvelle::ui
