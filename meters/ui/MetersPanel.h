#pragma once

#include "MeterViews.h"
#include "TooltipLnF.h"

namespace kestrum
{
// The small "RESET" pill (or a circular-arrow icon).
class ResetButton : public juce::Component
{
public:
    ResetButton();

    std::function<void()> onClick;
    juce::uint32 colour = 0xff4fc4ff;
    bool textMode = false;

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
};

// Three bars that open the panel's menu.
class MetersMenuBtn : public juce::Component
{
public:
    MetersMenuBtn();

    std::function<void()> onClick;
    juce::uint32 colour = 0xffaeb6c2;

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
};

// Every meter view of the suite in one component: bar meter, measures grid,
// spectrum, loudness history, pan scope and goniometer, with the reset and menu
// buttons and a tooltip window. It knows no processor: its owner pushes the
// readings into the views, installs the callbacks and sets the accent.
class MetersPanel : public juce::Component
{
public:
    MetersPanel();
    ~MetersPanel() override;

    enum class Arrangement { wide, stacked, grid };
    static Arrangement arrangementFor (int width, int height) noexcept;

    // The accent colour of an id: 0 Green, 1 Cyan, 2 Amber, 3 Magenta, 4 White;
    // ids out of range take the nearest end.
    static juce::uint32 accentColourFor (int id) noexcept;
    void applyAccent();

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override { background = {}; }

    BarVU barVU;
    MeasuresView measuresView;
    SpectrumView spectrumView;
    LufsGraph lufsGraph;
    PanScope panScope;
    Goniometer goniometer;
    ResetButton graphResetButton;
    ResetButton measuresResetButton;
    MetersMenuBtn menuButton;
    TooltipLnF tooltipLnF;
    juce::TooltipWindow tooltipWindow { this, 450 };

    int accentId = 1;
    juce::uint32 accentColour = 0xff6bffb0;
    juce::Typeface::Ptr titleTypeface;
    std::function<void()> onAccentChanged;
    std::function<void()> onMenuRequested;

private:
    // Background, cards and title, drawn once per layout: the views repaint
    // many times a second over it.
    void drawBackground (juce::Graphics&);
    int visibleViewsMask() const noexcept;
    void stillLayerKeys (StillLayerKey (&keys)[4]) const noexcept;
    juce::Image background;
    StillLayerKey backgroundStillKeys[4];
    int backgroundViews = -1;
    juce::Typeface* backgroundTitleFace = nullptr;
    float backgroundScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (MetersPanel)
};
} // namespace kestrum
