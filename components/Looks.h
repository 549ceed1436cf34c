#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// The window's looks: the font look that maps "Myriad Pro" onto the embedded faces, and the
// looks of its combo boxes, pill segments, image knobs and buttons, LEDs and the CRT menus.
namespace orvelle::ui
{
// The window's font look: maps "Myriad Pro" and the default sans-serif name to
// the embedded faces, the default monospaced name to the CRT face.
class FontLnF : public juce::LookAndFeel_V4
{
public:
    juce::Typeface::Ptr regularTypeface, semiboldTypeface, boldTypeface, crtTypeface;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // Which face a request gets: 0 regular, 1 semibold, 2 bold, 3 CRT, -1 the
    // framework's own. A face that is not set falls back as the window expects.
    static int faceFor (const juce::String& typefaceName, const juce::String& style);
};

// Asks the process's default look for every typeface.
class FontForwardLnF : public juce::LookAndFeel_V4
{
public:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
};

class ComboLnF : public FontForwardLnF
{
public:
    juce::Typeface::Ptr comboTypeface, semiboldTypeface;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
};

// The Bypass and Match toggles; a brightness pointer selects the pulsing style.
class PillSegLnF : public FontForwardLnF
{
public:
    const float* brightness = nullptr;
    juce::Typeface::Ptr smallTypeface, labelTypeface;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

private:
    juce::Font labelFont() const;
};

class ImageKnobLnF : public juce::LookAndFeel_V4
{
public:
    const juce::Image* knobImage = nullptr;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

class TriImageLnF : public juce::LookAndFeel_V4
{
public:
    const juce::Image* offImage = nullptr;
    const juce::Image* onImage = nullptr;
    const juce::Image* pressedImage = nullptr;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
};

class LedLnF : public juce::LookAndFeel_V4
{
public:
    const juce::Image* ledImage = nullptr;
    float ledSize = 14.04f;
    bool hidden = false;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
};

// The AutoMaster screen's popup menus: green terminal text on near-black
// (drawn in editor/AutoMasterScreen.cpp).
class CrtMenuLnF : public FontForwardLnF
{
public:
    juce::Typeface::Ptr crtTypeface;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
};
} // namespace orvelle::ui
