#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "AutoMasterScreen.h"
#include "automaster/AutoMasterTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class OrvelleBeta3Processor;

// The window's side of AutoMaster: it starts and stops runs and auto-input
// passes, feeds the screen from the processor on every refresh tick, applies
// a result (the eleven knobs glide to it), glides the input gain after an
// auto-input pass, runs the mode and target menus and turns reference tracks
// into user targets. Message thread only.
//
// Whatever way the window goes away, the plug-in is left processing: the
// destructor stops a run or a pass it started and finishes a glide at its end.
namespace orvelle::ui
{
class CrtMenuLnF;
class KnobSweepGuard;

class AutoMasterDriver
{
public:
    enum UiState { idle = 0, running = 2, resultReady = 3, applying = 4 };
    static constexpr int applyGlideTicks = 84;
    static constexpr int inputGlideTicks = 120;
    static constexpr float screenRevealOffset = 414.0f;

    // The panel slides over the screen; screenOpen is the window's flag that
    // says the screen is meant to be shown. The glides run under the window's
    // sweep guard: each is one undo step, and an action that replaces the
    // settings stops it.
    AutoMasterDriver (OrvelleBeta3Processor&, AutoMasterScreen&, juce::Component& panel, bool& screenOpen, CrtMenuLnF&, KnobSweepGuard&);
    ~AutoMasterDriver();

    // One 16 ms refresh.
    void tick();

    // The two buttons of the window.
    void autoMasterClicked();
    void autoInputClicked();

    // The screen's callbacks.
    void applyOrStart();
    void closeScreen();
    void showModeMenu();
    void handleTargetRequest (int modeChoice);
    // The user-target menu, by the screen's mode line or by a given component.
    void showTargetMenu (juce::Component* anchor = nullptr);
    void browseReferenceTrack();
    void addTargetFromTrack (const juce::File& track);

    // The intro's automatic choice: the screen at its first state, the
    // prompt typed again from its first letter.
    void resetScreenForIntro();

    // A run started from the AutoMaster card with the card's style (0 Clean,
    // 1 Punchy, 2 Clipped); false when one cannot start now.
    bool startRun (int style);
    // Told the style of a run as it starts, from the screen or the card (the
    // window keeps it as its style choice).
    std::function<void (int style)> onRunStyle;
    // Stops the run (or the glide) under way; the screen returns to its prompt.
    void cancelRun();
    // Applies a result that is ready; false when there is none.
    bool applyReadyResult();
    // The loaded user target's name (empty: the built-in target), and the
    // return to the built-in target.
    juce::String userTargetName() const;
    void useBuiltInTarget();
    // How far the capture, analysis or glide has gone, 0 to 1.
    float progress() const noexcept { return screen.progress; }

    // The strip of the screen left uncovered (design pixels); by default the
    // part above the panel. The window replaces it while its intro runs.
    std::function<float()> uncoveredHeight;

    // Menu ids of the user-target menu for n targets: load i, delete i.
    static int loadItemId (int i) noexcept           { return 100 + i; }
    static int deleteItemId (int i, int n) noexcept  { return 100 + n + i; }

    // The menus' items and what their results do (the menus call these).
    juce::PopupMenu buildModeMenu() const;
    void modeMenuResult (int result);
    juce::PopupMenu buildTargetMenu (const juce::StringArray& names) const;
    void targetMenuResult (int result, const juce::StringArray& names);

    // What the eyes read: 1 capturing, 2 analysing, 3 result shown,
    // 4 applying, 5 auto input listening, 6 auto input setting the gain; 0 otherwise.
    int eyesState() const noexcept;
    std::function<void (int)> onEyesStateChanged;

    // Time in ms (high-resolution counter); tests drive it.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    // A panel animation (bounds, duration, start and end speed); tests
    // replace it to move the panel at once.
    std::function<void (juce::Component&, juce::Rectangle<int>, int ms, double startSpeed, double endSpeed)> animatePanel;

    int uiState = idle;
    int applyAnimationTicks = 0;
    int autoInputPhase = 0;          // 0 none, 1 listening, 2 setting the gain
    int autoInputTicks = 0;
    float autoInputStartGain = 0.0f, autoInputTargetGain = 0.0f;
    AutoMasterResult lastResult;
    double analysisStartMs = 0.0;
    std::vector<int> tipOrder;
    bool panelNudgePending = false;
    double panelNudgeStartMs = 0.0;
    float panelNudgeOffset = 0.0f;

    // The reference track being read off the message thread.
    bool readingReference() const noexcept { return referenceJob != nullptr; }
    // Waits for a reference being read and takes its outcome (tests).
    void finishReferenceRead();

private:
    struct ReferenceJob;
    struct RevealTimer;

    void stopSequence();
    void stopRun();
    void stopAutoInputStillWaiting();
    void slidePanelTo (int y, int ms, double startSpeed = 0.0, double endSpeed = 0.0);
    void scheduleReveal();
    void setParameterPlain (const juce::String& id, float plain);
    void setParameterNormalised (const juce::String& id, float normalised);
    float parameterPlain (const juce::String& id) const;
    bool parameterOn (const juce::String& id) const;
    void setModeFlags (bool cleanMax, bool clipStyle, bool acoustic);
    juce::String modeName() const;
    void applyResult();
    void writeGlide (float t);
    void tickRun (int processorState);
    void tickAutoInput();
    void tickReference();
    void showMenu (juce::PopupMenu&, std::function<void (int)> handler, juce::Component* anchor = nullptr);
    juce::String currentTip();
    bool tipClockStarted = false;

    OrvelleBeta3Processor& processor;
    AutoMasterScreen& screen;
    juce::Component& panel;
    bool& screenOpen;
    CrtMenuLnF& menuLook;
    KnobSweepGuard& sweepGuard;
    juce::Random random;
    std::unique_ptr<juce::FileChooser> referenceChooser;
    std::unique_ptr<ReferenceJob> referenceJob;
    std::unique_ptr<RevealTimer> revealTimer;   // the screen's slide-in after a short pause; stopped with the driver
    int lastEyesState = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace orvelle::ui
