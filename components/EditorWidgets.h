#pragma once

#include "LayerCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// The looks and small widgets Orvelle's window is built from. The editor owns
// every instance; widgets keep plain pointers to the images and values it owns.
namespace orvelle::ui
{
//==============================================================================
// Looks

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

//==============================================================================
// Buttons and switches

class LabeledSwitch : public juce::ToggleButton
{
public:
    juce::String leftText, rightText;
    void paint (juce::Graphics&) override;
};

class PillButton : public juce::Button
{
public:
    PillButton();
    juce::String label;
    int glyph = 0;            // 0 text, 1 counter-clockwise arrow, 2 clockwise arrow, 3 split pair
    bool active = false;
    float fontSize = 12.8f;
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
    int tapCount = 0;
    double lastTapMs = 0.0;

    void mouseDown (const juce::MouseEvent&) override;
    void tapAt (double nowMs);   // the tap rule, with the time given
};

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

//==============================================================================
// Value entry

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

//==============================================================================
// Meter widgets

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

//==============================================================================
// Panels and tiles

class SectionOffLabel : public juce::Component
{
public:
    SectionOffLabel();
    juce::Image image;
    float opacity = 0.0f;
    void paint (juce::Graphics&) override;
};

class CellTile : public juce::Component
{
public:
    CellTile();
    juce::Colour fillColour { 0xff0e0e10 }, borderColour { 0x16ffffff };
    void paint (juce::Graphics&) override;
};

class FilterPanel : public juce::Component
{
public:
    juce::Slider* lowCutSlider = nullptr;
    juce::Slider* highCutSlider = nullptr;
    void paint (juce::Graphics&) override;

    static juce::String lowCutLabel (int index);    // clamped to 0..7
    static juce::String highCutLabel (int index);   // clamped to 0..6
};

class LampOverlay : public juce::Component
{
public:
    LampOverlay();
    const juce::Image* image = nullptr;
    float opacity = 0.0f;
    void paint (juce::Graphics&) override;
};

class StereoDots : public juce::Component
{
public:
    StereoDots();
    const juce::Image* image = nullptr;
    float separation = 11.46f;
    float dotSize = 15.2f;
    void paint (juce::Graphics&) override;
};

// The head's latency read-out; the refresh writes the figure.
class LatencyScreen : public juce::Component
{
public:
    juce::String valueText;
    void paint (juce::Graphics&) override;
};

// The bottom read-out screen: five cells the refresh fills. A click on one of
// the first two cells resets the loudness; every cell explains itself in a
// tooltip in the suite language.
class DigitalScreen : public juce::Component, public juce::TooltipClient
{
public:
    struct Item
    {
        juce::String label, word, value;
        juce::Colour colour { 0xff4fc4ff };
        bool showBar = false;
        float barPosition = 0.5f;
    };
    std::vector<Item> items;
    std::function<void (int)> onReset;

    // The cell under x (-1 beyond the last).
    int cellAt (float x) const noexcept;
    static juce::String tooltipFor (int cell, int language);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::String getTooltip() override;
    void paint (juce::Graphics&) override;
};

// The Spectral section's display: the gain the section applies across the
// spectrum, on a log axis from 20 Hz to 20 kHz and +-6 dB (square-root law).
class SpectralVis : public juce::Component
{
public:
    static constexpr int numPoints = 256;

    SpectralVis() { setInterceptsMouseClicks (false, false); }
    const void* processor = nullptr;   // set once the window is linked to a processor
    double sampleRate = 0.0;           // the processor's; below 1 counts as 44.1 kHz
    bool sectionOn = true;
    std::vector<float> curve;          // gain in dB over the linear bins 0 .. Nyquist
    float fade = 0.0f;
    float brightness = 1.0f;

    // Where a point lands in a plot of plotW x plotH (the drawing's margins included).
    static float xFor (float frequencyHz, float plotW) noexcept;
    static float yFor (float gainDb, float plotH) noexcept;
    // The polyline drawn for the current curve (empty when nothing is drawn).
    juce::Array<juce::Point<float>> curvePoints() const;

    void paint (juce::Graphics&) override;
};

//==============================================================================
// A layer of artwork with its controls on top; clicks on its transparent
// pixels pass through to what lies behind.
class ContentView : public juce::Component
{
public:
    struct Item
    {
        const juce::Image* image = nullptr;
        juce::Rectangle<float> bounds;
    };

    const juce::Image* backgroundImage = nullptr;
    const juce::Image* overlayImage = nullptr;
    juce::Rectangle<float> overlayBounds;
    float overlayOffsetY = 0.0f;
    float overlayOpacity = 1.0f;
    juce::Array<Item> items;
    bool overlayHidden = false;
    bool whiteBackground = false;
    float dimAmount = 0.0f;
    const juce::Drawable* eyesArt = nullptr;
    juce::Rectangle<float> eyesArtBounds;
    const juce::Drawable* logoArt = nullptr;
    juce::Rectangle<float> logoArtBounds;
    const bool* eyesArtHideFlags[2] { nullptr, nullptr };

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    // Draws every layer as they stand (what paint shows, through its cache).
    void paintLayers (juce::Graphics&);

private:
    // The layers composed at the window's pixel size while they stand still:
    // a repaint of a meter above them copies pixels instead of resampling the
    // full-window artwork.
    LayerCache layersCache;
    juce::int64 layersKey() const;
};
} // namespace orvelle::ui
