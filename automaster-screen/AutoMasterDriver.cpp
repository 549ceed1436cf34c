/*
 * Drives the AutoMaster screen from the window: each tick polls the processor's AutoMaster state
 * through link calls and copies progress, traces, tips and reports into the screen, while button
 * and screen callbacks start or stop runs and auto-input passes. A finished run is applied by
 * setting the eleven knobs to neutral and then gliding them to the result over applyGlideTicks
 * ticks; an auto-input pass glides the input gain over inputGlideTicks ticks. Each glide runs
 * between sweepGuard.start and sweepGuard.finish. uiState and autoInputPhase are the shared state,
 * and startRun and autoInputClicked each refuse to start while the other is active. Panel slides
 * go through animatePanel and a one-shot timer, menu results are handled only while alive holds,
 * and reference tracks are read on a worker thread whose outcome the tick collects.
 */
#include "AutoMasterDriver.h"
#include "plugin/AutoMasterLink.h"
#include "components/EditorWidgets.h"
#include "KnobSweepGuard.h"
#include "automaster/ReferenceTrack.h"
#include "meters/SuiteLanguage.h"

#include <cmath>

namespace orvelle::ui
{
namespace
{
    // Pairs a parameter id with the plain value applyResult writes first and the result member
    // that writeGlide moves it towards.
    struct Knob { const char* id; float neutral; float AutoMasterResult::* target; };

    // The eleven knobs a result sets, in the order they are written.
    const Knob resultKnobs[11] {
        { "inputGain", 0.0f, &AutoMasterResult::inputGainDb },
        { "spectralAmount", 0.0f, &AutoMasterResult::spectralAmount },
        { "compGlue", 0.0f, &AutoMasterResult::compGlue },
        { "compDetail", 0.0f, &AutoMasterResult::compDetail },
        { "compTrim", 0.0f, &AutoMasterResult::compTrim },
        { "drive", 0.0f, &AutoMasterResult::drive },
        { "stereoWidth", 50.0f, &AutoMasterResult::stereoWidth },
        { "eqBass", 0.0f, &AutoMasterResult::eqBass },
        { "eqAir", 0.0f, &AutoMasterResult::eqAir },
        { "clipGain", 0.0f, &AutoMasterResult::clipGainDb },
        { "limGain", 0.0f, &AutoMasterResult::limGainDb },
    };

    // French exactly when the suite language reads 1; every other value gives English.
    bool french() { return getSuiteLanguage() == 1; }

    // Chooses between the two UTF-8 literals at each call, so a change of language shows on the
    // next refresh.
    juce::String text (const char* english, const char* frenchText)
    {
        return juce::String::fromUTF8 (french() ? frenchText : english);
    }

    // A sentence as the screen's message line shows it.
    juce::String asMessage (juce::String s)
    {
        // Trims, drops every trailing full stop and lowercases; for example "Could not save the
        // target file." becomes "could not save the target file".
        s = s.trim();
        while (s.endsWithChar ('.'))
            s = s.dropLastCharacters (1);
        return s.toLowerCase();
    }

    // The reference reader's failures as the screen words them; anything
    // unexpected reads as an unusable file.
    juce::String referenceMessage (const juce::String& error)
    {
        // Compares the normalised error against the four known wordings; "File does not exist."
        // passes through as "file does not exist", while an empty or unknown error falls through
        // to the default.
        const auto m = asMessage (error);
        for (auto* known : { "file does not exist", "unsupported file format", "invalid audio file", "reference must be at least 15 seconds long" })
            if (m == known)
                return m;
        return "invalid audio file";
    }
}

// A reference track read and measured on a thread of its own.
struct AutoMasterDriver::ReferenceJob
{
    // The track to read; set before the worker starts and only read by it.
    juce::File file;
    // Written by the worker only before it sets done, so the message thread reads it only after
    // seeing done true.
    automaster::ReferenceImport outcome;
    // Polled by tickReference; the store after the outcome write is what makes the outcome ready
    // to take.
    std::atomic<bool> done { false };
    std::thread thread;

    // Joining here means destroying a job blocks until its read has ended, so the worker never
    // outlives the job it writes into.
    ~ReferenceJob()
    {
        if (thread.joinable())
            thread.join();
    }
};

// A one-shot timer the driver owns, so that a pending slide goes with it.
struct AutoMasterDriver::RevealTimer : juce::Timer
{
    std::function<void()> onFire;

    // Stopping first makes the timer fire once per startTimer call.
    void timerCallback() override
    {
        stopTimer();
        if (onFire)
            onFire();
    }
};

//==============================================================================
AutoMasterDriver::AutoMasterDriver (OrvelleBeta3Processor& p, AutoMasterScreen& s, juce::Component& panelToSlide, bool& open, CrtMenuLnF& look,
                                    KnobSweepGuard& guard)
    : processor (p), screen (s), panel (panelToSlide), screenOpen (open), menuLook (look), sweepGuard (guard),
      revealTimer (std::make_unique<RevealTimer>())
{
    // Runs 90 ms after scheduleReveal; if the screen was closed in that pause, the panel stays
    // where it is.
    revealTimer->onFire = [this]
    {
        if (screenOpen)
            slidePanelTo (juce::roundToInt (screenRevealOffset), 390);
    };

    // Default animation through the desktop's component animator, at full alpha and without a
    // proxy component.
    animatePanel = [] (juce::Component& c, juce::Rectangle<int> bounds, int ms, double startSpeed, double endSpeed)
    {
        juce::Desktop::getInstance().getAnimator().animateComponent (&c, bounds, 1.0f, ms, false, startSpeed, endSpeed);
    };

    // The screen's buttons and menus all come back through the driver's own entry points.
    screen.onApply = [this] { applyOrStart(); };
    screen.onClose = [this] { closeScreen(); };
    screen.onModeMenu = [this] { showModeMenu(); };
    screen.onTargetMenu = [this] (int choice) { handleTargetRequest (choice); };
    screen.onAddTarget = [this] { browseReferenceTrack(); };
    screen.onTrackFile = [this] (const juce::File& f) { addTargetFromTrack (f); };
    // Mode flags and target name are read at once so the first paint matches the parameters before
    // any tick.
    screen.modeCleanMax = parameterOn ("amCleanMax");
    screen.modeClipStyle = parameterOn ("amClipStyle");
    screen.modeAcoustic = parameterOn ("amAcoustic");
    screen.targetName = link::currentTargetName (processor);

    // A run or pass that an earlier window left behind has nobody to finish
    // it: the plug-in would pass dry audio until it did.
    if (link::autoMasterState (processor) != 0)
        stopSequence();
}

AutoMasterDriver::~AutoMasterDriver()
{
    // Expires the weak pointer held by pending menu callbacks, so a menu closed after the driver
    // is gone calls nothing.
    alive.reset();
    revealTimer.reset();   // a slide still pending never runs

    // A glide ends where it was going; a run or pass stops.
    if (uiState == applying)
    {
        // A glide still running is finished at t = 1, leaving every knob at the result value, and
        // its undo step is closed.
        writeGlide (1.0f);
        uiState = idle;
        sweepGuard.finish();
    }
    if (autoInputPhase == 2)
    {
        // An input-gain glide jumps to its target rather than stopping part way.
        setParameterPlain ("inputGain", autoInputTargetGain);
        autoInputPhase = 0;
        sweepGuard.finish();
    }
    // Covers the processor-side work: a capture or analysis, a result not yet applied, or an
    // auto-input pass still listening.
    if (uiState == running || uiState == resultReady || autoInputPhase == 1)
        stopSequence();

    // Resetting the job joins its worker through ReferenceJob's destructor, so this can wait for a
    // read to end.
    referenceJob.reset();
    referenceChooser.reset();
}

//==============================================================================
void AutoMasterDriver::stopSequence()
{
    link::stopAutoMaster (processor);
}

void AutoMasterDriver::slidePanelTo (int y, int ms, double startSpeed, double endSpeed)
{
    // Tests may leave animatePanel empty; x always returns to 0, and fixed default sizes stand in
    // when the panel has no size yet.
    if (animatePanel != nullptr)
        animatePanel (panel, { 0, y, panel.getWidth() > 0 ? panel.getWidth() : 736, panel.getHeight() > 0 ? panel.getHeight() : 899 },
                      ms, startSpeed, endSpeed);
}

void AutoMasterDriver::scheduleReveal()
{
    // The nudge is drawn by tick from this start time, and the slide itself follows when the 90 ms
    // timer fires.
    panelNudgePending = true;
    panelNudgeStartMs = clock();
    revealTimer->startTimer (90);
}

float AutoMasterDriver::parameterPlain (const juce::String& id) const
{
    // Converts the stored 0 to 1 value through the parameter's range; an unknown or unranged id
    // reads as 0.
    if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (id)))
        return param->convertFrom0to1 (param->getValue());
    return 0.0f;
}

bool AutoMasterDriver::parameterOn (const juce::String& id) const
{
    // A missing id counts as off; any stored value above 0.5 counts as on.
    auto* raw = processor.parameters.getRawParameterValue (id);
    return raw != nullptr && raw->load() > 0.5f;
}

void AutoMasterDriver::setParameterPlain (const juce::String& id, float plain)
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (id));
    // Unknown ids and non-finite values are dropped, so a NaN from a result never reaches the
    // host.
    if (param == nullptr || ! std::isfinite (plain))
        return;
    // The plain value goes through the parameter's range, and the host is told of the change.
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

void AutoMasterDriver::setParameterNormalised (const juce::String& id, float normalised)
{
    // The value is passed as given, with no range conversion, so callers give 0 to 1 directly.
    if (auto* param = processor.parameters.getParameter (id))
        param->setValueNotifyingHost (normalised);
}

juce::String AutoMasterDriver::modeName() const
{
    // A loaded target's name wins; names of 31 characters or more become their first 28 plus "..",
    // so a 40-character name shows as 30 characters.
    auto name = link::currentTargetName (processor);
    if (name.isNotEmpty())
        return name.length() >= 31 ? name.substring (0, 28) + ".." : name;
    // With several flags on, CLIP wins over ACOUSTIC, which wins over CLEAN; none on reads PUNCHY.
    return parameterOn ("amClipStyle") ? "CLIP" : parameterOn ("amAcoustic") ? "ACOUSTIC" : parameterOn ("amCleanMax") ? "CLEAN" : "PUNCHY";
}

//==============================================================================
void AutoMasterDriver::tick()
{
    // Read once per tick and handed to tickRun, so one tick acts on a single state.
    const int state = link::autoMasterState (processor);
    // Still showing while the panel slides back, until its y returns to 0.
    const bool showing = screenOpen || panel.getY() != 0;
    screen.setInterceptsMouseClicks (showing, showing);

    // Without the window's function, the strip is the panel's y plus a fixed offset.
    const float visible = uncoveredHeight != nullptr ? uncoveredHeight() : (float) panel.getY() + 8.670013f;
    if (showing)
    {
        ++screen.frameCounter;
        // The flicker stays between about 0.82 and 1.02: 0.92 plus a sine term of amplitude 0.08
        // plus noise of at most 0.02 either way.
        const float r = random.nextFloat() * 0.9999999f;
        screen.flicker = 0.92f + 0.08f * std::sin (0.7f * (float) screen.frameCounter) + 0.04f * (r - 0.5f);
        screen.visibleHeight = visible;
        // The prompt types itself at 1.3 characters per tick, only on the ready screen.
        if (screen.screenState == AutoMasterScreen::ready)
            screen.typedChars += 1.3f;
        // Read back every tick so that host automation or another window's change shows.
        screen.modeCleanMax = parameterOn ("amCleanMax");
        screen.modeClipStyle = parameterOn ("amClipStyle");
        screen.modeAcoustic = parameterOn ("amAcoustic");
        screen.targetName = link::currentTargetName (processor);
    }
    else if (screen.visibleHeight != visible)
    {
        // While hidden, the screen repaints only when its uncovered height changes.
        screen.visibleHeight = visible;
        screen.repaint();
    }

    // The panel's jolt before it slides.
    if (panelNudgePending)
    {
        // Up for 110 ms to -3 px, back to 0 over the next 320 ms; at d = 55 and at d = 270 the
        // offset is -1.5 px.
        const double d = clock() - panelNudgeStartMs;
        float offset = 0.0f;
        if (d < 110.0)
            offset = (float) (-3.0 * d / 110.0);
        else if (d < 430.0)
            offset = (float) (-3.0 * (1.0 - (d - 110.0) / 320.0));
        else
            panelNudgePending = false;
        panelNudgeOffset = offset;
        // An offset of 0 puts back the identity transform, so the panel is left untransformed once
        // the nudge ends.
        panel.setTransform (offset != 0.0f ? juce::AffineTransform::translation (0.0f, offset) : juce::AffineTransform());
    }

    // Run states drive the screen only while this driver owns a run; a result waiting to be
    // applied needs no polling.
    if (uiState == running)
        tickRun (state);
    else if (uiState == applying)
    {
        ++applyAnimationTicks;
        // At 84 ticks of 16 ms the glide lasts about 1.3 s; t = 0.5 at tick 42.
        const float t = juce::jlimit (0.0f, 1.0f, (float) applyAnimationTicks / (float) applyGlideTicks);
        writeGlide (t);
        screen.progress = t;
        if (applyAnimationTicks >= applyGlideTicks)
        {
            // The glide's end returns the screen to its prompt and closes the undo step opened in
            // applyResult.
            uiState = idle;
            screen.screenState = AutoMasterScreen::ready;
            sweepGuard.finish();
        }
    }

    // Auto input and the reference read are polled on every tick, whatever uiState is.
    tickAutoInput();
    tickReference();

    if (showing)
        screen.repaint();

    // The callback fires only on a change of state, not on every tick.
    const int eyes = eyesState();
    if (eyes != lastEyesState)
    {
        lastEyesState = eyes;
        if (onEyesStateChanged != nullptr)
            onEyesStateChanged (eyes);
    }
}

void AutoMasterDriver::tickRun (int state)
{
    switch (state)
    {
        case 1:
            // Capture shows its status line only while the processor waits for signal.
            screen.screenState = AutoMasterScreen::capturing;
            screen.progress = link::captureFraction (processor);
            screen.statusText = link::captureWaitsForSignal (processor) ? text ("> waiting for audio ...", "> en attente d'audio ...") : juce::String();
            // Cleared so that the next analysis starts a fresh tip order and timing.
            tipClockStarted = false;
            screen.pushTrace (link::captureInputPeak (processor));
            break;

        case 2:
            screen.screenState = AutoMasterScreen::analysing;
            // The tip changes as time passes; see currentTip.
            screen.progress = link::analysisProgress (processor);
            screen.statusText.clear();
            screen.tipText = currentTip();
            break;

        case 3:
            // Read once: uiState leaves running here, so tickRun is not called again for this
            // result.
            lastResult = link::autoMasterResult (processor);
            if (lastResult.noSignal)
            {
                // A capture that heard nothing ends without a report, and the screen goes back to
                // its prompt.
                stopSequence();
                uiState = idle;
                screen.screenState = AutoMasterScreen::ready;
                break;
            }
            uiState = resultReady;
            screen.screenState = AutoMasterScreen::result;
            screen.statusText.clear();
            screen.tipText.clear();
            tipClockStarted = false;
            // The report names the loaded target or, without one, the mode.
            screen.reportLines = AutoMasterScreen::reportFor (lastResult, modeName());
            break;

        case 0:
            // Stopped elsewhere (another window, the host preparing again).
            uiState = idle;
            screen.screenState = AutoMasterScreen::ready;
            screen.statusText.clear();
            break;

        default:
            // Other states, such as the auto-input gain being ready, are handled by tickAutoInput.
            break;
    }
}

juce::String AutoMasterDriver::currentTip()
{
    const double now = clock();
    // On the first call of an analysis the tips are shuffled (Fisher-Yates) and the ten-second
    // clock starts.
    if (! tipClockStarted)
    {
        tipClockStarted = true;
        analysisStartMs = now;
        tipOrder.resize (AutoMasterScreen::numTips);
        for (int i = 0; i < AutoMasterScreen::numTips; ++i)
            tipOrder[(size_t) i] = i;
        for (int i = AutoMasterScreen::numTips - 1; i >= 1; --i)
            std::swap (tipOrder[(size_t) i], tipOrder[(size_t) random.nextInt (i + 1)]);
    }
    // One tip per 10 s, wrapping after the last; 25 s in gives slot 2. The max keeps a clock that
    // steps back at slot 0.
    const auto slot = (int64_t) std::floor (std::max (0.0, now - analysisStartMs) / 10000.0) % AutoMasterScreen::numTips;
    return AutoMasterScreen::tip (tipOrder[(size_t) slot], french());
}

void AutoMasterDriver::tickAutoInput()
{
    if (autoInputPhase == 1)
    {
        // Reads the processor state itself, as this runs with uiState idle and tickRun is not
        // called.
        const int state = link::autoMasterState (processor);
        screen.screenState = AutoMasterScreen::capturing;
        screen.progress = link::captureFraction (processor);
        screen.statusText = link::captureWaitsForSignal (processor) ? text ("> waiting for audio ...", "> en attente d'audio ...")
                                                                    : text ("> listening to your song ...", "> \xc3\xa9" "coute de votre morceau ...");
        screen.pushTrace (link::captureInputPeak (processor));
        // State 4 means the processor has a gain ready; the glide starts from the knob's current
        // value.
        if (state == 4)
        {
            autoInputTargetGain = link::takeAutoInputGain (processor);
            autoInputStartGain = parameterPlain ("inputGain");
            autoInputPhase = 2;
            autoInputTicks = 0;
            screen.statusText = text ("> setting input gain ...", "> r\xc3\xa9glage du gain d'entr\xc3\xa9" "e ...");
            // Stopped by an action that replaces the settings: the pass ends there.
            sweepGuard.start ([this]
            {
                // A replacing action ends the pass where the gain stands and closes an open
                // screen.
                autoInputPhase = 0;
                screen.statusText.clear();
                screen.screenState = AutoMasterScreen::ready;
                if (screenOpen)
                {
                    screenOpen = false;
                    slidePanelTo (0, 390);
                }
            });
        }
        else if (state == 0)
        {
            // Stopped elsewhere: the pass is over without a result.
            autoInputPhase = 0;
            screen.statusText.clear();
            screen.screenState = AutoMasterScreen::ready;
        }
    }
    else if (autoInputPhase == 2)
    {
        ++autoInputTicks;
        // Linear over 120 ticks, about 1.9 s at 16 ms a tick.
        const float t = juce::jlimit (0.0f, 1.0f, (float) autoInputTicks / (float) inputGlideTicks);
        setParameterPlain ("inputGain", autoInputStartGain + (autoInputTargetGain - autoInputStartGain) * t);
        screen.progress = t;
        if (autoInputTicks >= inputGlideTicks)
        {
            autoInputPhase = 0;
            screen.statusText.clear();
            screen.screenState = AutoMasterScreen::ready;
            // The screen closes itself once the gain is set, and the undo step ends.
            screenOpen = false;
            slidePanelTo (0, 390);
            sweepGuard.finish();
        }
    }
}

int AutoMasterDriver::eyesState() const noexcept
{
    // An auto-input pass takes precedence over uiState.
    if (autoInputPhase != 0)
        return autoInputPhase == 1 ? 5 : 6;
    switch (uiState)
    {
        // A run shows 2 while analysing and 1 otherwise, capture included.
        case running:     return screen.screenState == AutoMasterScreen::analysing ? 2 : 1;
        case resultReady: return 3;
        case applying:    return 4;
        default:          return 0;
    }
}

//==============================================================================
void AutoMasterDriver::autoMasterClicked()
{
    const bool wasOpen = screenOpen;
    screenOpen = ! screenOpen;
    if (wasOpen)
    {
        if (uiState != idle)
        {
            // A run or a result not yet applied is stopped on the processor; a glide only has its
            // undo step closed.
            if (uiState != applying)
                stopSequence();
            else
                sweepGuard.finish();   // the glide stops where the knobs are
            uiState = idle;
            screen.screenState = AutoMasterScreen::ready;
        }
        else if (autoInputPhase == 1)
        {
            // A pass still waiting for audio is stopped; one already listening, or gliding the
            // gain, carries on behind the closed panel.
            stopAutoInputStillWaiting();
            screen.screenState = AutoMasterScreen::ready;
        }
        slidePanelTo (0, 390);
        return;
    }

    // Opening puts the prompt back to its first letter and clears the add-target panel and any
    // message.
    screen.screenState = AutoMasterScreen::ready;
    screen.typedChars = 0.0f;
    screen.addTargetPanel = false;
    screen.message.clear();
    screen.targetName = link::currentTargetName (processor);
    scheduleReveal();
}

void AutoMasterDriver::autoInputClicked()
{
    // Works only from a closed screen with no run and no pass under way.
    if (screenOpen || uiState != idle || autoInputPhase != 0)
        return;

    screenOpen = true;
    screen.screenState = AutoMasterScreen::capturing;
    screen.statusText = text ("> listening to your song ...", "> \xc3\xa9" "coute de votre morceau ...");
    screen.progress = 0.0f;
    screen.clearTrace();
    // Set before starting the processor, so a tick during the start already polls the pass.
    autoInputPhase = 1;

    if (! link::startAutoInput (processor))
    {
        // No worker: the processor is idle again; so is the screen.
        autoInputPhase = 0;
        screen.statusText.clear();
        screen.screenState = AutoMasterScreen::ready;
        // The reveal was never scheduled, so the panel has not moved.
        screenOpen = false;
        return;
    }
    scheduleReveal();
}

void AutoMasterDriver::resetScreenForIntro()
{
    screen.screenState = AutoMasterScreen::ready;
    screen.typedChars = 0.0f;
    screen.addTargetPanel = false;
    screen.message.clear();
    screen.targetName = link::currentTargetName (processor);
    screen.repaint();
}

bool AutoMasterDriver::startRun (int style)
{
    // The screen must be at its prompt, so a click while a result is shown does not start a new
    // run.
    if (screen.screenState != AutoMasterScreen::ready || uiState != idle || autoInputPhase != 0)
        return false;

    // Told before the processor starts, even if the start then fails.
    if (onRunStyle != nullptr)
        onRunStyle (style);
    screen.clearTrace();
    screen.statusText.clear();
    screen.screenState = AutoMasterScreen::capturing;
    screen.progress = 0.0f;
    // Set before the link call so the first tick after a start already polls the run.
    uiState = running;
    if (link::startAutoMaster (processor, style))
        return true;

    // The run could not start: nothing is left armed, and an open screen closes.
    uiState = idle;
    screen.screenState = AutoMasterScreen::ready;
    if (screenOpen)
    {
        screenOpen = false;
        slidePanelTo (0, 390);
    }
    return false;
}

void AutoMasterDriver::stopRun()
{
    // Stops the run or the glide but leaves the screen to the caller; cancelRun resets it.
    if (uiState == idle)
        return;
    if (uiState == applying)
        sweepGuard.finish();   // the glide stops where the knobs are
    else
        stopSequence();
    uiState = idle;
}

juce::String AutoMasterDriver::userTargetName() const
{
    return link::currentTargetName (processor);
}

void AutoMasterDriver::useBuiltInTarget()
{
    // The mode flags are left as they are.
    link::clearTarget (processor);
    screen.targetName.clear();
    screen.repaint();
}

void AutoMasterDriver::cancelRun()
{
    if (uiState == idle)
        return;
    stopRun();
    screen.statusText.clear();
    screen.screenState = AutoMasterScreen::ready;
}

bool AutoMasterDriver::applyReadyResult()
{
    // Only from resultReady, which tickRun sets once a run has produced a usable result.
    if (uiState != resultReady)
        return false;
    applyResult();
    screen.screenState = AutoMasterScreen::applying;
    screen.progress = 0.0f;
    return true;
}

void AutoMasterDriver::applyOrStart()
{
    // On the result screen the button applies; elsewhere it starts a run, style 2 with the clip
    // flag on and 1 otherwise.
    if (screen.screenState == AutoMasterScreen::result)
    {
        applyReadyResult();
        return;
    }
    startRun (parameterOn ("amClipStyle") ? 2 : 1);
}

void AutoMasterDriver::applyResult()
{
    // What came before the apply is a step of its own; an action that
    // replaces the settings stops the glide where the knobs are.
    sweepGuard.start ([this]
    {
        uiState = idle;
        screen.screenState = AutoMasterScreen::ready;
    });
    uiState = applying;
    applyAnimationTicks = 0;
    link::leaveAutoMasterResult (processor);

    // Every knob starts at neutral, which is where writeGlide (0) would put it, so the glide
    // begins from a known point.
    for (const auto& k : resultKnobs)
        setParameterPlain (k.id, k.neutral);
    for (auto* id : { "spectralOn", "compOn", "analogOn", "stereoOn", "eqOn" })
        setParameterNormalised (id, 1.0f);
    // A limiter-only result switches the clipper off; every other module listed here is switched
    // on.
    setParameterNormalised ("clipOn", lastResult.limiterOnly ? 0.0f : 1.0f);
    setParameterNormalised ("limOn", 1.0f);
    // The bass EQ type is set at once and is not part of the glide.
    setParameterPlain ("eqBassType", (float) lastResult.eqBassType);
    setParameterNormalised ("limClean", 1.0f);

    screenOpen = false;
    // A long slide with start speed 1 and end speed 0, so the panel slows as it settles.
    slidePanelTo (0, 1400, 1.0, 0.0);
}

void AutoMasterDriver::writeGlide (float t)
{
    // Interpolates each knob between neutral and the result; stereoWidth, neutral 50, with a
    // result of 70 reads 60 at t = 0.5.
    for (const auto& k : resultKnobs)
        setParameterPlain (k.id, k.neutral + (lastResult.*(k.target) - k.neutral) * t);
}

void AutoMasterDriver::stopAutoInputStillWaiting()
{
    // A pass already listening finishes behind the closed screen and still
    // sets the gain; one still waiting for audio would wait for ever.
    if (autoInputPhase == 1 && link::captureWaitsForSignal (processor))
    {
        stopSequence();
        autoInputPhase = 0;
        screen.statusText.clear();
    }
}

void AutoMasterDriver::closeScreen()
{
    // A pass gliding the gain is not touched here and still finishes.
    stopRun();
    stopAutoInputStillWaiting();
    screen.screenState = AutoMasterScreen::ready;
    screenOpen = false;
    slidePanelTo (0, 390);
}

//==============================================================================
// Mode and target menus.

void AutoMasterDriver::showMenu (juce::PopupMenu& menu, std::function<void (int)> handler, juce::Component* anchor)
{
    // The menu's look, and its place under the anchor or else under the screen's mode zone.
    menu.setLookAndFeel (&menuLook);
    const auto area = anchor != nullptr ? anchor->getScreenBounds() : screen.localAreaToGlobal (screen.modeZone.toNearestInt());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (area),
                        [weak = std::weak_ptr<bool> (alive), handler = std::move (handler)] (int result)
                        {
                            // Only while the driver lives; see the destructor.
                            if (weak.lock() != nullptr)
                                handler (result);
                        });
}

juce::PopupMenu AutoMasterDriver::buildModeMenu() const
{
    const auto name = link::currentTargetName (processor);
    const bool custom = name.isNotEmpty();
    const bool c = screen.modeCleanMax, k = screen.modeClipStyle, a = screen.modeAcoustic;
    juce::PopupMenu menu;
    // A loaded target overrides every mode tick; PUNCHY is ticked only with no target and no flag
    // on, CLEAN only with the clean flag alone.
    menu.addItem (1, "PUNCHY", true, ! (custom || c || k || a));
    menu.addItem (2, "CLEAN", true, c && ! k && ! a && ! custom);
    menu.addItem (3, "ACOUSTIC", true, a && ! custom);
    menu.addItem (4, "CLIP", true, k && ! custom);
    menu.addSeparator();
    menu.addItem (5, custom ? "CUSTOM : " + name : juce::String ("CUSTOM..."), true, custom);
    return menu;
}

void AutoMasterDriver::modeMenuResult (int result)
{
    // Menu items 1 to 5 map to screen choices 0, 1, 4, 2, 3: PUNCHY, CLEAN, ACOUSTIC, CLIP,
    // CUSTOM. A dismissed menu (0) does nothing.
    static constexpr int choices[] { 0, 1, 4, 2, 3 };
    if (result >= 1 && result <= 5 && screen.onTargetMenu != nullptr)
        screen.onTargetMenu (choices[result - 1]);
}

void AutoMasterDriver::showModeMenu()
{
    auto menu = buildModeMenu();
    showMenu (menu, [this] (int result) { modeMenuResult (result); });
}

void AutoMasterDriver::setModeFlags (bool cleanMax, bool clipStyle, bool acoustic)
{
    for (auto [id, on] : { std::pair<const char*, bool> { "amCleanMax", cleanMax }, { "amClipStyle", clipStyle }, { "amAcoustic", acoustic } })
    {
        if (auto* param = processor.parameters.getParameter (id))
        {
            // Each flag is its own gesture, so the host sees three separate changes.
            param->beginChangeGesture();
            param->setValueNotifyingHost (on ? 1.0f : 0.0f);
            param->endChangeGesture();
        }
    }
    screen.modeCleanMax = cleanMax;
    screen.modeClipStyle = clipStyle;
    screen.modeAcoustic = acoustic;
}

void AutoMasterDriver::handleTargetRequest (int modeChoice)
{
    // Choice 3 is CUSTOM and opens the target menu; 0 turns every flag off (PUNCHY), 1 clean, 2
    // clip, 4 acoustic.
    if (modeChoice == 3)
        showTargetMenu();
    else
    {
        link::clearTarget (processor);
        setModeFlags (modeChoice == 1, modeChoice == 2, modeChoice == 4);
        screen.addTargetPanel = false;
        screen.message.clear();
    }
    screen.targetName = link::currentTargetName (processor);
    screen.repaint();
}

juce::PopupMenu AutoMasterDriver::buildTargetMenu (const juce::StringArray& names) const
{
    const int n = names.size();
    const auto current = link::currentTargetName (processor);
    juce::PopupMenu menu;
    for (int i = 0; i < n; ++i)
        menu.addItem (loadItemId (i), names[i], true, current.isNotEmpty() && names[i] == current);
    if (n > 0)
        menu.addSeparator();
    menu.addItem (2, "Add your own target...");
    if (n > 0)
    {
        juce::PopupMenu deleteMenu;
        deleteMenu.setLookAndFeel (&menuLook);
        for (int i = 0; i < n; ++i)
            deleteMenu.addItem (deleteItemId (i, n), names[i]);
        menu.addSubMenu ("Delete a target", deleteMenu);
    }
    return menu;
}

void AutoMasterDriver::targetMenuResult (int result, const juce::StringArray& names)
{
    // 0 is a dismissed menu: nothing changes, not even the message.
    if (result == 0)
        return;
    const int n = names.size();
    screen.message.clear();
    if (result == 2)
        screen.addTargetPanel = true;
    else if (result >= deleteItemId (0, n) && result < deleteItemId (n, n))
    {
        const auto name = names[result - deleteItemId (0, n)];
        link::deleteUserTarget (processor, name);
        // Success is judged by listing the targets again, not by the delete call.
        if (link::listUserTargets().contains (name))
            screen.message = "could not delete this target";
    }
    else if (result >= loadItemId (0) && result < loadItemId (n))
    {
        // The names are the list captured when the menu was built, so an id maps to the name it
        // showed.
        if (link::loadTarget (processor, names[result - loadItemId (0)]))
            screen.addTargetPanel = false;
        else
            screen.message = "could not load this target";
    }
    screen.targetName = link::currentTargetName (processor);
    // Read back from the parameters after the change, so the screen matches whatever the target
    // set.
    screen.modeCleanMax = parameterOn ("amCleanMax");
    screen.modeClipStyle = parameterOn ("amClipStyle");
    screen.modeAcoustic = parameterOn ("amAcoustic");
    screen.repaint();
}

void AutoMasterDriver::showTargetMenu (juce::Component* anchor)
{
    const auto names = link::listUserTargets();
    auto menu = buildTargetMenu (names);
    // The names are copied into the callback, keeping the ids and names matched while the menu is
    // open.
    showMenu (menu, [this, names] (int result) { targetMenuResult (result, names); }, anchor);
}

//==============================================================================
// Reference tracks.

void AutoMasterDriver::browseReferenceTrack()
{
    // Kept as a member so the chooser lives while its dialog is open; a new browse replaces it.
    referenceChooser = std::make_unique<juce::FileChooser> ("Choose a track to use as a mastering target",
                                                            juce::File::getSpecialLocation (juce::File::userMusicDirectory),
                                                            "*.wav;*.mp3;*.aiff;*.aif;*.flac;*.ogg");
    referenceChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   [this] (const juce::FileChooser& chooser)
                                   {
                                       const auto file = chooser.getResult();
                                       // A cancelled dialog gives an empty path, and nothing
                                       // happens.
                                       if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
                                           addTargetFromTrack (file);
                                   });
}

void AutoMasterDriver::addTargetFromTrack (const juce::File& track)
{
    // A second track while one is being read is ignored, not queued.
    if (referenceJob != nullptr)
        return;   // one reference at a time

    referenceJob = std::make_unique<ReferenceJob>();
    referenceJob->file = track;
    auto* job = referenceJob.get();
    // The rate is read on the message thread and copied into the worker.
    const double rate = link::sampleRate (processor);
    screen.message.clear();
    screen.readingReference = true;
    try
    {
        // The worker holds a raw pointer to the job; the job's destructor joins, so the pointer
        // stays valid for the worker's whole run.
        job->thread = std::thread ([job, rate]
        {
            try
            {
                job->outcome = automaster::importReferenceTrack (job->file, rate);
            }
            catch (...)
            {
                // Any exception from the import becomes the invalid-file error, and done is still
                // set.
                job->outcome = {};
                job->outcome.error = "Invalid audio file.";
            }
            job->done.store (true);
        });
    }
    catch (...)
    {
        // If the thread cannot be started, the failure is reported on the next tick like a failed
        // read.
        job->outcome.error = "Invalid audio file.";
        job->done.store (true);
    }
    screen.repaint();
}

void AutoMasterDriver::finishReferenceRead()
{
    // Blocks until the worker ends, so the following tickReference always finds the outcome.
    if (referenceJob != nullptr && referenceJob->thread.joinable())
        referenceJob->thread.join();
    tickReference();
}

void AutoMasterDriver::tickReference()
{
    if (referenceJob == nullptr || ! referenceJob->done.load())
        return;

    // Moved out first, so readingReference is false and a new track can start once this outcome is
    // handled.
    const std::unique_ptr<ReferenceJob> job (std::move (referenceJob));
    if (job->thread.joinable())
        job->thread.join();
    screen.readingReference = false;

    if (job->outcome.target)
    {
        // The target takes the file's name without its extension, and is saved under that name.
        auto name = job->file.getFileNameWithoutExtension();
        link::useReferenceTarget (processor, *job->outcome.target, name);
        if (link::saveCurrentTarget (processor, name))
        {
            screen.message.clear();
            screen.addTargetPanel = false;
        }
        else
        {
            // The target stays in use even when saving it fails.
            screen.message = asMessage ("Could not save the target file.");
        }
    }
    else
    {
        screen.message = referenceMessage (job->outcome.error);
    }
    screen.targetName = link::currentTargetName (processor);
    screen.repaint();
}
} // namespace orvelle::ui
