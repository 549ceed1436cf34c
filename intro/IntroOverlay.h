#pragma once

#include "components/LayerCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace orvelle::ui
{
// The welcome that covers the whole window the first time a fresh instance
// opens its window: the hands rise, the eyes play once, the logo flashes in,
// then the choice between manual and automatic mastering over a darkened
// picture of the window, with a CRT panel holding the greeting, a tip and the
// FR / EN pills. A click on a choice closes it with a 0.7 s slide. Everything
// is drawn in the 736 x 899 design space through a scale. Time is nowMs().
class IntroOverlay : public juce::Component, private juce::Timer
{
public:
    enum State { greeting = 0, modeChoice = 1, closing = 2 };

    IntroOverlay();
    ~IntroOverlay() override;

    const juce::Drawable* logoDrawable = nullptr;       // not owned
    const juce::Drawable* logoEchoDrawable = nullptr;   // not owned
    juce::Rectangle<float> logoBounds;
    juce::Image eyesSheet;
    int sheetColumns = 8, sheetRows = 6, frameCount = 48;
    juce::Rectangle<float> eyesBounds;
    juce::Image handsImage;
    juce::Rectangle<float> handsBounds;
    std::function<void()> onFinished;
    double startSeconds = 0.0;
    bool running = false;
    juce::Component* snapshotSource = nullptr;
    juce::Image snapshot;
    float scale = 1.0f;
    bool choicePending = false;
    juce::Image rackImage;
    juce::Rectangle<float> rackBounds, manualZone, automaticZone, manualHoverBox, automaticHoverBox;
    float hoverOpacity = 0.05f, hoverRadius = 10.0f;
    juce::Typeface::Ptr titleTypeface, textTypeface;
    float slideDistance = 0.0f;
    std::function<void (bool automatic)> onModeChosen, onClosed;
    int state = greeting;
    bool automaticChosen = false;
    bool preview = false, forceHover = false;
    double closeStartSeconds = 0.0;
    float hoverAmount[2] {};
    juce::StringArray greetingLines;
    juce::String tipPhrase;
    juce::Typeface::Ptr crtTypeface;
    std::function<void (bool french)> onLanguageChosen;
    juce::Rectangle<float> panelBounds;
    juce::Image panelCache;

    // Starts the timeline at t = 0 (shown, in front, timer running).
    void begin (bool withChoice);

    // Ends a developer preview: hidden, its timer stopped, the greeting state again.
    void endPreview();

    // One step of the 16 ms timer (tests call it with their own clock).
    void tick();

    // Seconds since the timeline started (0 when not running).
    double timeline() const;

    // How far the closing slide has moved things down, in design pixels (0
    // until a mode is chosen, then up to slideDistance over 0.7 s).
    float closingSlide() const;

    // The eyes' frame the greeting shows at a time of the timeline (-1 before
    // the eyes appear).
    int eyesFrameAt (double t) const;

    // The two pill zones of the CRT panel, in design pixels (empty while the
    // panel is not shown).
    juce::Rectangle<float> pillZone (bool french) const;

    // Drops the cached CRT panel (greeting, tip or language changed).
    void dropPanel() { panelCache = {}; }

    // The mouse position used for the hover, in the overlay's pixels; tests set it.
    std::optional<juce::Point<float>> mouseOverride;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // A press at a point in the overlay's pixels (what mouseDown does).
    void pressAt (juce::Point<float> position);

private:
    void timerCallback() override { tick(); }
    // The layers that keep their place from frame to frame while the
    // timeline runs, each drawn once at the window's pixel size.
    enum { eyesLayer, logoLayer, echoLayer, rackLayer = echoLayer + 3, panelLayer, handsLayer, numLayers };
    LayerCache layers[numLayers];
    juce::int64 panelVersion = 0;
    void drawStretched (juce::Graphics&, LayerCache&, const juce::Image&, juce::Rectangle<float> area, float opacity);
    void drawLogo (juce::Graphics&, LayerCache&, const juce::Drawable&, juce::Rectangle<float> area, float opacity);
    void takeSnapshot();
    void renderPanel (float width);
    void hideOverlay();
    double nowSeconds() const;
    float closingProgress (double nowSeconds) const;   // eased, 0 to 1
};
}
