#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "automaster/AutoMasterTypes.h"

#include <cstdint>
#include <functional>
#include <vector>

// The AutoMaster screen: the green terminal of the rack unit behind the front
// panel. It draws everything itself (rack picture, glass, texts with a halo,
// bracketed buttons, the capture trace, the digit rain) and knows neither the
// processor nor the editor: the editor writes its fields and installs its
// callbacks (editor/AutoMasterDriver.*).
namespace orvelle::ui
{
class AutoMasterScreen : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    enum State { ready = 0, capturing = 1, analysing = 2, result = 3, applying = 4 };
    static constexpr int traceLength = 160;
    static constexpr uint32_t phosphor = 0xff64ffa0;
    static constexpr uint32_t errorRed = 0xffff5a3a;

    AutoMasterScreen();

    const juce::Image* backgroundImage = nullptr;
    juce::Typeface::Ptr crtTypeface;
    juce::Rectangle<float> glassArea { 32.66f, 61.14f, 462.96f, 242.53f };
    int frameCounter = 0;
    float flicker = 0.0f;
    float visibleHeight = 0.0f;
    int screenState = ready;
    float progress = 0.0f;
    float typedChars = 0.0f;
    juce::String statusText;
    juce::String tipText;
    juce::StringArray reportLines;
    std::vector<float> waveform;
    int waveformWriteIndex = 0;
    bool waveformWrapped = false;
    juce::String applyLabel { "Analyze" };
    juce::String closeLabel { "Cancel" };
    juce::Rectangle<float> applyZone, closeZone;
    std::function<void()> onApply, onClose;
    bool modeCleanMax = false, modeClipStyle = false, modeAcoustic = false;
    juce::String targetName;
    juce::String message;                 // an error, shown in red; lower case, no full stop
    bool addTargetPanel = false;
    bool dragHover = false;
    // A reference track is being read: the screen says so and takes no drop.
    bool readingReference = false;
    juce::Rectangle<float> modeZone, backZone, browseZone;
    std::function<void (int)> onTargetMenu;
    std::function<void()> onModeMenu, onAddTarget;
    std::function<void (const juce::File&)> onTrackFile;
    std::vector<float> rainHeads, rainSpeeds;
    std::vector<int> rainTrails;
    int64_t rainFrame = 0;
    int rainColumns = 0;

    // Clears the level trace.
    void clearTrace();
    // Writes one linear peak into the trace ring.
    void pushTrace (float peak);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray& files, int, int) override;

    // The prompt's three lines in the current language; their total length
    // is how far the typewriter runs.
    static juce::StringArray promptLines();
    static int promptLength();

    // The 29 tips, English and French, shown in turn while a run analyses.
    static constexpr int numTips = 29;
    static juce::String tip (int row, bool french);

    // Line 2 of the report has a "tonal" part when the result carries the
    // spectral error.
    static juce::StringArray reportFor (const AutoMasterResult& r, const juce::String& modeName);

    // The digit rain's hash.
    static uint32_t rainHash (uint32_t x) noexcept;

private:
    float brightness() const noexcept;
    juce::Font screenFont (float height) const;
    void drawGlowText (juce::Graphics&, const juce::String&, juce::Justification, juce::Colour, juce::Rectangle<float>, float height) const;
    void drawBracketButton (juce::Graphics&, juce::Rectangle<float>, const juce::String& label) const;
    void drawDashedFrame (juce::Graphics&, float alpha) const;
    void paintReady (juce::Graphics&);
    void paintAddTarget (juce::Graphics&);
    void paintResult (juce::Graphics&);
    void paintStatus (juce::Graphics&);
    void paintRain (juce::Graphics&);
};
} // namespace orvelle::ui
