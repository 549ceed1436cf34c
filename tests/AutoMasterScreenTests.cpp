// The AutoMaster screen in Orvelle's window, with the real processor: the
// screen's states and texts as a run goes from the ready prompt to an applied
// result, the auto-input pass, the mode and target menus, reference tracks,
// and every way of closing (the close zone, the "Auto Master" button, the
// window itself) leaving the plug-in idle and processing. Timers are driven
// tick by tick with an injected clock; the audio is generated.

#include "AutoMasterControlTestAccess.h"
#include "BareDisplay.h"
#include "TempHome.h"
#include "TestSignals.h"
#include "automaster/LoudnessMeasures.h"
#include "automaster-screen/AutoMasterDriver.h"
#include "plugin/AutoMasterLink.h"
#include "automaster-screen/AutoMasterScreen.h"
#include "automaster-screen/KnobSweepGuard.h"
#include "editor/OrvelleBeta3Editor.h"
#include "meters/SuiteLanguage.h"
#include "plugin/OrvelleBeta3Processor.h"
#include "plugin/SettingsFiles.h"
#include "plugin/TargetFiles.h"
#include "Pictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <system_error>
#include <thread>

using orvelle::ui::AutoMasterDriver;
using orvelle::ui::AutoMasterScreen;

// Static accessors that reach into the editor's own members, so the tests can drive and read the
// AutoMaster screen, its driver, the controls panel and the card directly instead of through mouse
// clicks.
class AutoMasterProbe
{
public:
    static AutoMasterScreen& screen (OrvelleBeta3Editor& e)  { return e.autoMasterScreen; }
    // Dereferences the editor's autoMaster with no check, so it may only be called while the
    // editor exists; AmWindow's helpers all go through it.
    static AutoMasterDriver& driver (OrvelleBeta3Editor& e)  { return *e.autoMaster; }
    static juce::Component& panel (OrvelleBeta3Editor& e)    { return e.controlsView; }
    static bool screenOpen (OrvelleBeta3Editor& e)           { return e.autoMasterScreenShown; }
    static orvelle::ui::KnobSweepGuard& sweepGuard (OrvelleBeta3Editor& e) { return e.knobSweep; }
    static orvelle::ui::AutoMasterOverlay& card (OrvelleBeta3Editor& e) { return e.autoMasterOverlay; }
    static int styleChoice (OrvelleBeta3Editor& e)           { return e.autoMasterStyleChoice; }
    // The index order here is the order the tests take from AutoMasterOverlay's constants: apply,
    // cancel, go, target, back, then the three style buttons. The card test checks that each index
    // is also the card's child of the same position. There is no bounds check, so i must be 0 to
    // 7.
    static juce::TextButton* cardButtons (OrvelleBeta3Editor& e, int i)
    {
        juce::TextButton* all[8] { &e.overlayApplyButton, &e.overlayCancelButton, &e.overlayGoButton, &e.overlayTargetButton,
                                   &e.overlayBackButton, &e.styleCleanButton, &e.stylePunchyButton, &e.styleClippedButton };
        return all[i];
    }
};

namespace
{
    // Every prepared and played block has this size, and the progress figures depend on it: ten
    // blocks are 40960 samples, about 0.0853 of a 480000-sample capture.
    constexpr int blockSize = 4096;

    // Runs the message loop for the given milliseconds, so that asynchronous callbacks such as the
    // panel slide started after the click actually fire before the next check.
    void pumpMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Same order as resultValue below, so knobIds[i] names the parameter that receives resultValue
    // (r, i); index 6, stereoWidth, is the one whose neutral value is 50 rather than 0.
    const char* const knobIds[11] { "inputGain", "spectralAmount", "compGlue", "compDetail", "compTrim", "drive",
                                    "stereoWidth", "eqBass", "eqAir", "clipGain", "limGain" };

    // A result well inside every range, different from every neutral value.
    AutoMasterResult sampleResult()
    {
        AutoMasterResult r;
        r.inputGainDb = 3.7f;
        r.spectralAmount = 42.0f;
        r.compGlue = 31.0f;
        r.compDetail = 18.0f;
        r.compTrim = -1.3f;
        r.drive = 27.0f;
        r.stereoWidth = 61.0f;
        r.eqBass = 2.2f;
        // The apply test expects "eqBassType" to read exactly this value after the apply.
        r.eqBassType = 2;
        r.eqAir = 1.6f;
        r.clipGainDb = 1.5f;
        r.limGainDb = 4.4f;
        // With limiterOnly set, the apply turns "clipOn" off while switching the other sections
        // on.
        r.limiterOnly = true;
        r.finalLufs = -8.4f;
        r.finalLoudnessRangeLu = 5.3f;
        // The report rounds this to "width 55 %", while stereoWidth 61 is reported as "width
        // 122%", doubled.
        r.finalWidthPct = 54.6f;
        // Reported as "target -0.3 dB" on the guard line, which only appears when the guard is
        // large enough.
        r.targetGuardDb = 0.3f;
        return r;
    }

    // Must list the fields in the same order as knobIds; an index outside 0 to 10 reads past the
    // array.
    float resultValue (const AutoMasterResult& r, int i)
    {
        const float v[11] { r.inputGainDb, r.spectralAmount, r.compGlue, r.compDetail, r.compTrim, r.drive,
                            r.stereoWidth, r.eqBass, r.eqAir, r.clipGainDb, r.limGainDb };
        return v[i];
    }

    // One test window: a temporary home, a prepared processor and, unless asked otherwise, an
    // editor whose driver reads the injected clock. The home is declared first, so it is built
    // before the processor and destroyed after it. now is that clock in milliseconds; it only
    // moves when tick advances it or a test sets it.
    struct AmWindow
    {
        TempHome home;
        OrvelleBeta3Processor p;
        juce::MidiBuffer midi;
        std::unique_ptr<OrvelleBeta3Editor> editor;
        double now = 1000.0;

        // The processor is prepared before any editor exists; passing openWindow false lets a test
        // change the session or start a run first and open the window later.
        explicit AmWindow (double rate = 48000.0, bool openWindow = true)
        {
            p.prepareToPlay (rate, blockSize);
            if (openWindow)
                open();
        }

        // The editor goes first and the message loop is pumped so its pending callbacks run while
        // the processor still exists; the worker is stopped last so no thread outlives the
        // processor.
        ~AmWindow()
        {
            editor.reset();
            pumpMessages (5);
            p.getAutoMaster().stop();
        }

        void open()
        {
            p.getSession().stateModified = true;   // a later opening: the intro has its own tests
            // The driver is replaced right after construction: its clock reads this fixture's now,
            // and the panel animation jumps straight to the target bounds, so the panel's position
            // can be checked without waiting for an animation.
            editor = std::make_unique<OrvelleBeta3Editor> (p);
            auto& d = driver();
            d.clock = [this] { return now; };
            d.animatePanel = [] (juce::Component& c, juce::Rectangle<int> r, int, double, double) { c.setBounds (r); };
        }

        AutoMasterDriver& driver()  { return AutoMasterProbe::driver (*editor); }
        AutoMasterScreen& screen()  { return AutoMasterProbe::screen (*editor); }
        juce::Component& panel()    { return AutoMasterProbe::panel (*editor); }
        bool screenOpen()           { return AutoMasterProbe::screenOpen (*editor); }

        // One tick is one refresh frame: the clock moves 16 ms first and then refreshTick runs, so
        // every glide and typing rate in these tests is counted in ticks.
        void tick (int n = 1)
        {
            for (int i = 0; i < n; ++i)
            {
                now += 16.0;
                editor->refreshTick();
            }
        }

        // Plays stereo 1 kHz sine blocks at the given peak through the processor; the 48000
        // fallback covers a processor whose sample rate reads zero.
        void play (float peak, int blocks = 1)
        {
            for (int i = 0; i < blocks; ++i)
            {
                auto b = testsignals::sine (2, blockSize, p.getSampleRate() > 0 ? p.getSampleRate() : 48000.0, 1000.0, peak);
                p.processBlock (b, midi);
            }
        }

        // Ticks (the worker runs meanwhile) until the predicate holds; false after 20 s.
        template <typename Predicate>
        bool tickUntil (Predicate pred)
        {
            for (int i = 0; i < 2000; ++i)
            {
                tick();
                if (pred())
                    return true;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
            return false;
        }

        void openScreen()
        {
            driver().autoMasterClicked();
            pumpMessages (150);   // the slide starts 90 ms after the click
            // The tick after the pump lets the screen take its visible height from the panel's new
            // position.
            tick();
        }

        // On the ready screen the main button starts a run; the tick lets the driver and screen
        // pick up the processor's new state.
        void startRun()
        {
            openScreen();
            screen().onApply();
            tick();
        }

        // Plays the capture full and waits for the analysis.
        void runToAnalysing()
        {
            startRun();
            for (int i = 0; i < 400 && p.getAutoMaster().getCaptureSamplesRemaining() > 0; ++i)
                play (0.3f);
            ASSERT_TRUE (tickUntil ([this] { return screen().screenState == AutoMasterScreen::analysing; }));
        }

        // A run under way ends with a result (the record stands in for the searches).
        void finishRunWith (const AutoMasterResult& r)
        {
            if (driver().uiState != AutoMasterDriver::running)
                startRun();
            p.getAutoMaster().stop();
            AutoMasterControlTestAccess::finishWith (p.getAutoMaster(), r);
            tick();
        }

        // Reads the parameter in its own units through its range. The cast is not checked, so id
        // must name a ranged parameter.
        float plain (const char* id)
        {
            auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id));
            return param->convertFrom0to1 (param->getValue());
        }

        // Goes through setValueNotifyingHost so the parameter's listeners see the change, as with
        // a user's move.
        void setPlain (const char* id, float v)
        {
            auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id));
            param->setValueNotifyingHost (param->convertTo0to1 (v));
        }

        // Idle, and the chain (not the dry input) is what comes out.
        void expectIdleAndProcessing (const std::string& where)
        {
            EXPECT_EQ (p.getAutoMaster().getState(), 0) << where;
            EXPECT_FALSE (p.getAutoMaster().isAutoInputBusy()) << where;
            EXPECT_EQ (AutoMasterControlTestAccess::cancelBits (p.getAutoMaster()), 0) << where;
            play (0.3f, 6);
            EXPECT_FALSE (p.getChain().isPassingThrough()) << where;
        }

        void savePicture (const juce::String& name) { ::savePicture (*editor, name); }
    };

    // Writes seconds of stereo noise at 0.25 with a fixed seed as a 24-bit WAV. On success the
    // writer takes ownership of the stream, hence the release; if no writer is made, the
    // unique_ptr deletes the stream and an empty file is still returned.
    juce::File writeWav (const juce::File& file, double seconds, double rate = 48000.0)
    {
        const int n = (int) (seconds * rate);
        auto audio = testsignals::stereoNoise (n, 0.25f, 7);
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        if (writer != nullptr)
        {
            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, n);
        }
        return file;
    }
}

//==============================================================================
// Facts that need no window.

TEST (AutoMasterScreenFacts, TheTipsAreOneTableOf29BilingualRowsAndTheFirstNamesOrvelle)
{
    // The count is fixed at 29; the loop below also relies on it.
    EXPECT_EQ (AutoMasterScreen::numTips, 29);
    EXPECT_EQ (AutoMasterScreen::tip (0, false), "Orvelle gives you a starting point. The fine-tuning is yours.");
    EXPECT_EQ (AutoMasterScreen::tip (0, true), juce::String::fromUTF8 ("Orvelle te donne un point de d\xc3\xa9part. \xc3\x80 toi d'affiner."));
    EXPECT_EQ (AutoMasterScreen::tip (28, false), "No, it can't go faster. It's actually working.");
    EXPECT_EQ (AutoMasterScreen::tip (7, true), juce::String::fromUTF8 ("Le clipper vient d'un c\xc3\xa9l\xc3\xa8" "bre DAW. Ici, il est sur\xc3\xa9" "chantillonn\xc3\xa9 \xc3\x97" "4."));
    juce::StringArray all;
    // Each of the 58 texts, 29 tips in two languages, must be non-empty, differ from every other
    // and avoid the excluded name.
    for (int i = 0; i < 29; ++i)
        for (bool fr : { false, true })
        {
            const auto t = AutoMasterScreen::tip (i, fr);
            EXPECT_TRUE (t.isNotEmpty() && ! all.contains (t)) << i;
            EXPECT_FALSE (t.containsIgnoreCase ("Vantello")) << i;
            all.add (t);
        }
}

// Worked figures from sampleResult: finalLufs -8.4 gives "-8.4 LUFS", width 54.6 rounds to 55 %,
// loudness range 5.3 LU, spectral error 1.24 shows as 1.2 dB, drive 27 is the "color", stereoWidth
// 61 doubles to 122% and guard 0.3 prints as -0.3 dB.
TEST (AutoMasterScreenFacts, ReportLinesFollowTheResult)
{
    auto r = sampleResult();
    r.finalSpectralErrorDb = 1.24f;
    auto lines = AutoMasterScreen::reportFor (r, "CLEAN");
    ASSERT_GE (lines.size(), 7);
    EXPECT_EQ (lines[0], "loudness   -8.4 LUFS   width   55 %");
    EXPECT_EQ (lines[1], "dynamics    5.3 LU     tonal  1.2 dB");
    EXPECT_EQ (lines[2], "");
    EXPECT_EQ (lines[3], "applied  glue 31%  detail 18%  color 27%");
    EXPECT_EQ (lines[4], "         clip +1.5 dB  width 122%");
    EXPECT_EQ (lines[5], "mode     CLEAN");
    EXPECT_EQ (lines[6], "guard    target -0.3 dB (artefact protection)");

    struct Case { float lufs, clip, width, guard; const char* loudness; const char* clipText; const char* widthText; int count; };
    // -99.5 and -99 both print dashes, -14.25 prints -14.2, and negative or zero clip gain has no
    // plus sign. Width doubles (25 gives 50%). A guard of 0.01 drops the guard line, giving 6
    // lines; 0.02 keeps it, giving 7.
    const Case cases[] {
        { -99.5f, -2.0f, 0.0f, 0.01f, "loudness     -- LUFS", "clip -2.0 dB", "width 0%", 6 },
        { -99.0f, 0.0f, 50.0f, 0.0f, "loudness     -- LUFS", "clip 0.0 dB", "width 100%", 6 },
        { -14.25f, 0.5f, 25.0f, 0.02f, "loudness  -14.2 LUFS", "clip +0.5 dB", "width 50%", 7 },
    };
    for (const auto& c : cases)
    {
        r.finalLufs = c.lufs;
        r.clipGainDb = c.clip;
        r.stereoWidth = c.width;
        r.targetGuardDb = c.guard;
        lines = AutoMasterScreen::reportFor (r, "PUNCHY");
        EXPECT_TRUE (lines[0].startsWith (c.loudness)) << lines[0];
        EXPECT_TRUE (lines[4].contains (c.clipText)) << lines[4];
        EXPECT_TRUE (lines[4].endsWith (c.widthText)) << lines[4];
        EXPECT_EQ (lines.size(), c.count);
    }
}

TEST (AutoMasterScreenFacts, UserTargetMenuIdsNeverCollide)
{
    // More than 100 targets: a load item must never read as a delete.
    for (int n : { 0, 1, 99, 100, 101, 250 })
    {
        // 2 is the "Add your own target..." item, so every load and delete id must also differ
        // from it. Delete ids take the count n, so they can move out of the load range however
        // many targets there are.
        std::set<int> ids { 2 };
        for (int i = 0; i < n; ++i)
        {
            EXPECT_TRUE (ids.insert (AutoMasterDriver::loadItemId (i)).second) << n << " load " << i;
            EXPECT_TRUE (ids.insert (AutoMasterDriver::deleteItemId (i, n)).second) << n << " delete " << i;
        }
    }
}

// The extension test ignores case, and the first file of the list decides: a list starting with
// audio is taken even with a text file after it, one starting with text is refused. Nothing is
// taken while a reference is read, when the screen shows only 99 px, or outside the ready state.
TEST (AutoMasterScreenFacts, FileDragsAreTakenOnlyOnTheReadyScreen)
{
    AutoMasterScreen s;
    s.visibleHeight = 331.0f;
    EXPECT_TRUE (s.isInterestedInFileDrag ({ "/x/Song.WAV" }));
    EXPECT_TRUE (s.isInterestedInFileDrag ({ "/x/a.flac", "/x/b.txt" }));
    EXPECT_FALSE (s.isInterestedInFileDrag ({ "/x/notes.txt", "/x/a.wav" }));
    EXPECT_FALSE (s.isInterestedInFileDrag ({}));
    s.readingReference = true;
    EXPECT_FALSE (s.isInterestedInFileDrag ({ "/x/a.wav" }));
    s.readingReference = false;
    s.visibleHeight = 99.0f;
    EXPECT_FALSE (s.isInterestedInFileDrag ({ "/x/a.wav" }));
    s.visibleHeight = 331.0f;
    s.screenState = AutoMasterScreen::capturing;
    EXPECT_FALSE (s.isInterestedInFileDrag ({ "/x/a.wav" }));
}

// paint does more than draw: it stores the clickable zones and the number of rain columns, so
// tests can read the layout without a window. flicker 1 and the full height give a stable frame.
TEST (AutoMasterScreenFacts, PaintSetsTheZonesOfItsLayoutAndRainsOnTheDefaultGlass)
{
    AutoMasterScreen s;
    s.setSize (528, 331);
    s.visibleHeight = 331.0f;
    s.flicker = 1.0f;
    juce::Image image (juce::Image::ARGB, 528, 331, true);
    auto paint = [&] { juce::Graphics g (image); s.paint (g); };

    const auto near = [] (juce::Rectangle<float> a, juce::Rectangle<float> b)
    {
        return std::abs (a.getX() - b.getX()) < 1e-3f && std::abs (a.getY() - b.getY()) < 1e-3f
            && std::abs (a.getWidth() - b.getWidth()) < 1e-3f && std::abs (a.getHeight() - b.getHeight()) < 1e-3f;
    };
    paint();
    // On the ready screen the apply zone is 124 by 28, placed from the layout point (264.14,
    // 303.67).
    EXPECT_TRUE (near (s.applyZone, { 264.14f - 132.0f, 303.67f - 44.0f, 124.0f, 28.0f }));
    EXPECT_FALSE (s.modeZone.isEmpty());

    // With the add-target panel showing, the apply and mode zones are cleared and the browse zone
    // takes their place.
    s.addTargetPanel = true;
    paint();
    EXPECT_TRUE (s.applyZone.isEmpty());
    EXPECT_TRUE (s.modeZone.isEmpty());
    EXPECT_FALSE (s.browseZone.isEmpty());

    s.addTargetPanel = false;
    s.screenState = AutoMasterScreen::analysing;
    paint();
    // Rain falls only while analysing, in 51 columns at this width; the applying state draws none.
    EXPECT_EQ (s.rainColumns, 51);
    EXPECT_TRUE (near (s.closeZone, { 264.14f - 55.0f, 303.67f - 36.0f, 110.0f, 24.0f }));
    EXPECT_TRUE (s.applyZone.isEmpty());
    s.screenState = AutoMasterScreen::applying;
    paint();
    EXPECT_EQ (s.rainColumns, 0);

    // Nothing at all when the panel covers the screen.
    s.visibleHeight = 1.0f;
    juce::Image blank (juce::Image::ARGB, 528, 331, true);
    {
        juce::Graphics g (blank);
        s.paint (g);
    }
    EXPECT_EQ (blank.getPixelAt (264, 5).getAlpha(), 0);
}

//==============================================================================
// The window.

TEST (AutoMasterWindow, TheAutoMasterButtonJoltsAndSlidesThePanelAndTypesThePrompt)
{
    AmWindow w;
    EXPECT_EQ (w.panel().getY(), 0);
    w.driver().autoMasterClicked();
    EXPECT_TRUE (w.screenOpen());
    // Times below are offsets from the nudge start; now is set 16 ms early because tick adds 16
    // before the refresh. The jolt goes to -1.5 at 55 ms, -3 at 110 ms, back to -1.5 at 270 ms and
    // to rest at 430 ms.
    const double start = w.driver().panelNudgeStartMs;
    struct Case { double ms; float offset; };
    for (auto c : { Case { 55.0, -1.5f }, Case { 110.0, -3.0f }, Case { 270.0, -1.5f }, Case { 430.0, 0.0f } })
    {
        w.now = start + c.ms - 16.0;
        w.tick();
        EXPECT_NEAR (w.driver().panelNudgeOffset, c.offset, 1e-4f) << c.ms;
    }
    EXPECT_FALSE (w.driver().panelNudgePending);
    // The slide starts only after the nudge; once it has run, the panel sits 414 px down and the
    // screen shows 422.67 px of its height.
    pumpMessages (150);
    EXPECT_EQ (w.panel().getY(), 414);
    w.tick();
    EXPECT_NEAR (w.screen().visibleHeight, 422.670013f, 1e-3f);
    bool clicks = false, childClicks = false;
    w.screen().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_TRUE (clicks);

    // The prompt types 1.3 characters a tick and starts again at each opening.
    const float typed = w.screen().typedChars;
    w.tick (10);
    EXPECT_NEAR (w.screen().typedChars - typed, 13.0f, 1e-3f);
    // A second click closes the screen and puts the panel back at the top; a third reopens it with
    // the prompt typed from zero on the ready state.
    w.driver().autoMasterClicked();
    EXPECT_FALSE (w.screenOpen());
    EXPECT_EQ (w.panel().getY(), 0);
    w.driver().autoMasterClicked();
    EXPECT_EQ (w.screen().typedChars, 0.0f);
    EXPECT_EQ (w.screen().screenState, AutoMasterScreen::ready);
}

TEST (AutoMasterWindow, ARunShowsWaitingCaptureAnalysisAndRotatingTips)
{
    AmWindow w;
    // A run from the screen starts the processor in state 1 with style 1 when "amClipStyle" is
    // off.
    w.startRun();
    EXPECT_EQ (w.driver().uiState, AutoMasterDriver::running);
    EXPECT_EQ (w.p.getAutoMaster().getState(), 1);
    EXPECT_EQ (w.p.getAutoMaster().getStyle(), 1);
    EXPECT_EQ (w.screen().screenState, AutoMasterScreen::capturing);
    EXPECT_EQ (w.screen().statusText, "> waiting for audio ...");
    EXPECT_EQ (w.driver().eyesState(), 1);

    // French while French is chosen.
    setSuiteLanguage (1);
    w.tick();
    EXPECT_EQ (w.screen().statusText, juce::String::fromUTF8 ("> en attente d'audio ..."));
    EXPECT_EQ (w.editor->getEyesAutoMasterState(), OrvelleBeta3Editor::EyesAutoMaster::listening);
    setSuiteLanguage (0);

    // Quiet audio keeps it waiting; music starts the capture and the trace.
    w.play (0.002f, 3);
    w.tick();
    EXPECT_EQ (w.screen().statusText, "> waiting for audio ...");
    EXPECT_EQ (w.screen().progress, 0.0f);
    w.play (0.3f, 10);
    w.tick();
    EXPECT_EQ (w.screen().statusText, "");
    // Progress is captured samples over ten seconds at 48 kHz: 10 × 4096 / 480000 ≈ 0.0853.
    EXPECT_NEAR (w.screen().progress, 10.0f * blockSize / 480000.0f, 1e-4f);
    // waveformWriteIndex points one past the newest entry, which holds the last block's peak, 0.3.
    EXPECT_NEAR (w.screen().waveform[(size_t) w.screen().waveformWriteIndex - 1], 0.3f, 1e-3f);

    // The screen's button does nothing while a run captures.
    w.screen().onApply();
    EXPECT_EQ (w.driver().uiState, AutoMasterDriver::running);

    for (int i = 0; i < 400 && w.p.getAutoMaster().getCaptureSamplesRemaining() > 0; ++i)
        w.play (0.3f);
    ASSERT_TRUE (w.tickUntil ([&] { return w.screen().screenState == AutoMasterScreen::analysing; }));
    EXPECT_EQ (w.driver().eyesState(), 2);
    EXPECT_EQ (w.editor->getEyesAutoMasterState(), OrvelleBeta3Editor::EyesAutoMaster::analysing);

    // A fresh shuffle: one tip every 10 s, all 29 before any repeats.
    const auto order = w.driver().tipOrder;
    ASSERT_EQ (order.size(), 29u);
    const double analysisStart = w.driver().analysisStartMs;
    juce::StringArray seen;
    for (int k = 0; k < 29; ++k)
    {
        // Each check lands 9 s into slot k, after the 16 ms that tick adds, so tip k must be on
        // screen.
        w.now = analysisStart + k * 10000.0 + 9000.0 - 16.0;
        w.tick();
        if (w.screen().screenState != AutoMasterScreen::analysing)
            break;   // a run whose searches finished meanwhile
        EXPECT_EQ (w.screen().tipText, AutoMasterScreen::tip (order[(size_t) k], false)) << k;
        seen.addIfNotAlreadyThere (w.screen().tipText);
    }
    if (w.screen().screenState == AutoMasterScreen::analysing)
    {
        EXPECT_EQ (seen.size(), 29);
        // Past 29 slots, 290 s, the order wraps and the first tip of the same order shows again.
        w.now = analysisStart + 290000.0 + 100.0 - 16.0;
        w.tick();
        EXPECT_EQ (w.screen().tipText, AutoMasterScreen::tip (order[0], false));
    }
}

TEST (AutoMasterWindow, AResultIsReportedAndAppliedWithAnEightyFourTickGlide)
{
    AmWindow w;
    // The user's settings before the run, with sections switched off.
    w.setPlain ("compGlue", 70.0f);
    w.setPlain ("stereoWidth", 20.0f);
    w.p.parameters.getParameter ("compOn")->setValueNotifyingHost (0.0f);
    w.p.parameters.getParameter ("limClean")->setValueNotifyingHost (0.0f);
    std::map<juce::String, float> before;
    for (auto* param : w.p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            before[ranged->getParameterID()] = ranged->getValue();
    // The state copy and the new undo transaction come before the apply, so the apply falls into
    // its own transaction and a single undo can return to these values.
    w.p.parameters.copyState();
    w.p.undoManager.beginNewTransaction();

    const auto r = sampleResult();
    w.finishRunWith (r);
    EXPECT_EQ (w.driver().uiState, AutoMasterDriver::resultReady);
    EXPECT_EQ (w.screen().screenState, AutoMasterScreen::result);
    EXPECT_EQ (w.screen().reportLines, AutoMasterScreen::reportFor (r, "CLEAN"));   // default mode: CLEAN
    EXPECT_EQ (w.driver().eyesState(), 3);

    w.screen().onApply();
    EXPECT_EQ (w.driver().uiState, AutoMasterDriver::applying);
    EXPECT_EQ (w.screen().screenState, AutoMasterScreen::applying);
    EXPECT_EQ (w.p.getAutoMaster().getState(), 0);
    // The apply closes the screen at once and sets every knob to its neutral value (stereoWidth
    // 50, the rest 0) before gliding from there.
    EXPECT_FALSE (w.screenOpen());
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR (w.plain (knobIds[i]), i == 6 ? 50.0f : 0.0f, 1e-4f) << knobIds[i];
    for (auto* id : { "spectralOn", "compOn", "analogOn", "stereoOn", "eqOn", "limOn", "limClean" })
        EXPECT_EQ (w.p.parameters.getParameter (id)->getValue(), 1.0f) << id;
    EXPECT_EQ (w.p.parameters.getParameter ("clipOn")->getValue(), 0.0f);   // limiter only
    EXPECT_NEAR (w.plain ("eqBassType"), 2.0f, 1e-4f);

    // Halfway the knobs are halfway; on the 84th tick they stand on the result.
    w.tick (42);
    EXPECT_NEAR (w.plain ("compGlue"), 0.5f * r.compGlue, 0.02f);
    w.tick (41);
    EXPECT_EQ (w.driver().uiState, AutoMasterDriver::applying);
    w.tick();
    EXPECT_EQ (w.driver().uiState, AutoMasterDriver::idle);
    EXPECT_EQ (w.screen().screenState, AutoMasterScreen::ready);
    for (int i = 0; i < 11; ++i)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (w.p.parameters.getParameter (knobIds[i]));
        EXPECT_EQ (param->getValue(), param->convertTo0to1 (resultValue (r, i))) << knobIds[i];
    }
    w.expectIdleAndProcessing ("after the glide");

    // One undo returns to the settings before the apply.
    w.tick (70);
    ASSERT_TRUE (w.p.undoManager.canUndo());
    w.p.undoManager.undo();
    for (const auto& [id, value] : before)
        EXPECT_NEAR (w.p.parameters.getParameter (id)->getValue(), value, 1e-6f) << id;
}

TEST (AutoMasterWindow, AnActionThatReplacesTheSettingsStopsTheGlides)
{
    // The apply glide stops where the knobs are.
    {
        AmWindow w;
        w.finishRunWith (sampleResult());
        w.screen().onApply();
        w.tick (20);
        // Stopping the sweep guard stands for an action that replaces the settings: the apply
        // glide ends at once, and compGlue then stays where it was for a further 100 ticks.
        AutoMasterProbe::sweepGuard (*w.editor).stop();
        EXPECT_EQ (w.driver().uiState, AutoMasterDriver::idle);
        const float glue = w.plain ("compGlue");
        w.tick (100);
        EXPECT_EQ (w.plain ("compGlue"), glue);
        w.expectIdleAndProcessing ("apply glide stopped");
    }
    // The input glide ends the pass and closes the screen.
    {
        AmWindow w;
        w.driver().autoInputClicked();
        for (int i = 0; i < 200 && w.p.getAutoMaster().getCaptureSamplesRemaining() > 0; ++i)
            w.play (0.3f);
        ASSERT_TRUE (w.tickUntil ([&] { return w.driver().autoInputPhase == 2; }));
        // Stopping mid input glide also ends the pass (phase 0) and closes the screen.
        AutoMasterProbe::sweepGuard (*w.editor).stop();
        EXPECT_EQ (w.driver().autoInputPhase, 0);
        EXPECT_FALSE (w.screenOpen());
        w.expectIdleAndProcessing ("input glide stopped");
    }
}

TEST (AutoMasterWindow, AResultWithoutSignalReturnsToTheReadyPrompt)
{
    AmWindow w;
    w.startRun();
    // One click just above the gate, then silence: the capture measures no music.
    w.play (0.0f, 2);   // the chain fades out first
    juce::AudioBuffer<float> click (2, blockSize);
    click.clear();
    click.setSample (0, 10, 0.01f);
    click.setSample (1, 10, 0.01f);
    w.p.processBlock (click, w.midi);
    for (int i = 0; i < 400 && w.p.getAutoMaster().getCaptureSamplesRemaining() > 0; ++i)
        w.play (0.0f);
    // With no music measured, the run ends idle on the ready prompt with no message, and the
    // driver's last result carries the noSignal flag.
    ASSERT_TRUE (w.tickUntil ([&] { return w.driver().uiState == AutoMasterDriver::idle; }));
    EXPECT_EQ (w.screen().screenState, AutoMasterScreen::ready);
    EXPECT_TRUE (w.screen().message.isEmpty());
    EXPECT_TRUE (w.driver().lastResult.noSignal);
    w.expectIdleAndProcessing ("no signal");
}

TEST (AutoMasterWindow, AutoInputMeasuresFiveSecondsAndGlidesTheInputGain)
{
    struct Case { float lufs, gainDb; };
    // The four cases fit a target gain that brings each loudness to -11 LUFS: -17 gives +6, -5
    // gives -6, -2 gives -9. The -30 case would need +19 and is held at +12. The -3 dB start gain
    // does not change the target.
    for (auto c : { Case { -17.0f, 6.0f }, Case { -30.0f, 12.0f }, Case { -5.0f, -6.0f }, Case { -2.0f, -9.0f } })
    {
        SCOPED_TRACE (c.lufs);
        AmWindow w;
        w.setPlain ("inputGain", -3.0f);
        w.driver().autoInputClicked();
        EXPECT_TRUE (w.screenOpen());
        // Auto Input captures five seconds: 240000 samples at 48 kHz, and 220500 at 44.1 kHz at
        // the end of this test.
        EXPECT_EQ (w.p.getAutoMaster().getCaptureSamplesTotal(), 240000);
        EXPECT_EQ (w.driver().autoInputPhase, 1);
        w.tick();
        EXPECT_EQ (w.screen().statusText, "> waiting for audio ...");
        EXPECT_EQ (w.driver().eyesState(), 5);

        // A second click, or a run, does nothing meanwhile.
        w.driver().autoInputClicked();
        w.screen().onApply();
        EXPECT_EQ (w.driver().uiState, AutoMasterDriver::idle);

        // A sine at the wanted loudness.
        auto probe = testsignals::sine (2, 240000, 48000.0, 1000.0, 0.1f);
        const float measured = automaster::measureIntegratedLufs (48000.0, probe);
        // Loudness moves 20·log10 with amplitude, so scaling the 0.1 probe by 10^((target -
        // measured)/20) gives a sine at the wanted LUFS.
        const float peak = 0.1f * std::pow (10.0f, (c.lufs - measured) / 20.0f);
        w.play (peak, 2);   // the chain fades out, then the capture starts
        w.tick();
        EXPECT_EQ (w.screen().statusText, "> listening to your song ...");
        for (int i = 0; i < 200 && w.p.getAutoMaster().getCaptureSamplesRemaining() > 0; ++i)
            w.play (peak);
        ASSERT_TRUE (w.tickUntil ([&] { return w.driver().autoInputPhase == 2; }));
        EXPECT_EQ (w.p.getAutoMaster().getState(), 0);
        EXPECT_EQ (w.screen().statusText, "> setting input gain ...");
        EXPECT_NEAR (w.driver().autoInputTargetGain, c.gainDb, 0.05f);
        EXPECT_NEAR (w.driver().autoInputStartGain, -3.0f, 1e-4f);

        // Counts from the ticks the glide has already used: after 119 in all the pass is still in
        // phase 2, and the next tick ends it, closes the screen and leaves the gain exactly on the
        // target.
        const int done = w.driver().autoInputTicks;
        w.tick (119 - done);
        EXPECT_EQ (w.driver().autoInputPhase, 2);
        w.tick();
        EXPECT_EQ (w.driver().autoInputPhase, 0);
        EXPECT_FALSE (w.screenOpen());
        EXPECT_EQ (w.panel().getY(), 0);
        auto* gain = dynamic_cast<juce::RangedAudioParameter*> (w.p.parameters.getParameter ("inputGain"));
        EXPECT_EQ (gain->getValue(), gain->convertTo0to1 (w.driver().autoInputTargetGain));
        w.expectIdleAndProcessing ("after auto input");
    }

    AmWindow slow (44100.0);
    slow.driver().autoInputClicked();
    EXPECT_EQ (slow.p.getAutoMaster().getCaptureSamplesTotal(), 220500);
}

TEST (AutoMasterWindow, EveryWayOfClosingAtEveryStageLeavesThePlugInProcessing)
{
    // Seven stages times three closers give 21 windows, each built fresh, closed, checked for an
    // idle processing plug-in, then made to start a new run.
    enum Stage { waiting, capturing, analysing, resultShown, applyingGlide, inputListening, inputGlide };
    enum Closer { closeZone, autoMasterButton, windowClosed };
    const char* stageNames[] { "waiting", "capturing", "analysing", "result", "applying", "input listening", "input glide" };
    const char* closerNames[] { "close zone", "Auto Master button", "window closed" };

    for (int stage = waiting; stage <= inputGlide; ++stage)
        for (int closer = closeZone; closer <= windowClosed; ++closer)
        {
            const std::string where = std::string (stageNames[stage]) + " / " + closerNames[closer];
            SCOPED_TRACE (where);
            AmWindow w;
            const auto r = sampleResult();
            switch (stage)
            {
                case waiting:   w.startRun(); break;
                case capturing: w.startRun(); w.play (0.3f, 5); w.tick(); break;
                case analysing: w.runToAnalysing(); break;
                case resultShown: w.finishRunWith (r); break;
                case applyingGlide: w.finishRunWith (r); w.screen().onApply(); w.tick (20); break;
                case inputListening: w.driver().autoInputClicked(); w.tick(); break;
                case inputGlide:
                    w.driver().autoInputClicked();
                    for (int i = 0; i < 200 && w.p.getAutoMaster().getCaptureSamplesRemaining() > 0; ++i)
                        w.play (0.3f);
                    ASSERT_TRUE (w.tickUntil ([&] { return w.driver().autoInputPhase == 2; }));
                    w.tick (10);
                    break;
                default: break;
            }
            // Read before closing, because with the window closed the driver can no longer be
            // reached to ask for it.
            const float glideTarget = w.driver().autoInputTargetGain;

            const auto started = std::chrono::steady_clock::now();
            switch (closer)
            {
                case closeZone: w.screen().onClose(); break;
                // In the applying stage the screen is already shut, so the button is pressed once
                // to open it and once to close it.
                case autoMasterButton:
                    if (! w.screenOpen())
                        w.driver().autoMasterClicked();   // the apply closed it: open, then close
                    w.driver().autoMasterClicked();
                    break;
                case windowClosed: w.editor.reset(); break;
                default: break;
            }
            // A hang guard, not a speed figure: the stop returns once the worker has seen it.
            using Ms = std::chrono::duration<double, std::milli>;
            EXPECT_LT (Ms (std::chrono::steady_clock::now() - started).count(), 2000.0);

            if (w.editor != nullptr)
            {
                EXPECT_FALSE (w.screenOpen());
                w.tick();
                // An input glide keeps running behind the closed screen, so only the other stages
                // must be idle at once, and its eyes show 6 instead of 0.
                if (stage != inputGlide)
                {
                    EXPECT_EQ (w.driver().uiState, AutoMasterDriver::idle);
                    EXPECT_EQ (w.driver().autoInputPhase, 0);
                }
                EXPECT_EQ (w.driver().eyesState(), stage == inputGlide ? 6 : 0);
            }
            else if (stage == applyingGlide)
            {
                // The window went away mid-glide: the knobs stand on the result.
                for (int i = 0; i < 11; ++i)
                    EXPECT_NEAR (w.plain (knobIds[i]), resultValue (r, i), 1e-3f) << knobIds[i];
            }
            else if (stage == inputGlide)
            {
                auto* gain = dynamic_cast<juce::RangedAudioParameter*> (w.p.parameters.getParameter ("inputGain"));
                EXPECT_EQ (gain->getValue(), gain->convertTo0to1 (glideTarget));
            }
            w.expectIdleAndProcessing (where);

            // The next run starts normally.
            if (w.editor == nullptr)
                w.open();
            w.tick (121);
            if (w.screenOpen())
                w.screen().onClose();
            w.startRun();
            EXPECT_EQ (w.p.getAutoMaster().getState(), 1) << where;
        }
}

// Closing the screen (its close zone or the "Auto Master" button) during an
// Auto Input pass stops only a pass still waiting for audio, which would wait
// for ever; a pass already listening finishes behind the closed screen and
// sets the gain.
TEST (AutoMasterWindow, ClosingTheScreenStopsOnlyAnAutoInputPassStillWaiting)
{
    for (bool listening : { false, true })
        for (bool byButton : { false, true })
        {
            const std::string where = std::string (listening ? "listening" : "waiting") + (byButton ? " / Auto Master button" : " / close zone");
            SCOPED_TRACE (where);
            AmWindow w;
            w.setPlain ("inputGain", -3.0f);
            w.driver().autoInputClicked();
            w.tick();
            if (listening)
            {
                // The first 0.1 block lets the chain fade out and the second starts the capture,
                // so the pass is no longer waiting for a signal.
                w.play (0.1f, 2);   // the chain fades out, then the capture starts
                w.tick();
                ASSERT_FALSE (w.p.getAutoMaster().captureWaitsForSignal());
                ASSERT_EQ (w.screen().statusText, "> listening to your song ...");
            }

            if (byButton)
                w.driver().autoMasterClicked();
            else
                w.screen().onClose();
            EXPECT_FALSE (w.screenOpen());
            EXPECT_EQ (w.panel().getY(), 0);
            w.tick();

            if (! listening)
            {
                EXPECT_EQ (w.driver().autoInputPhase, 0);
                EXPECT_EQ (w.driver().eyesState(), 0);
                w.expectIdleAndProcessing (where);
                continue;
            }

            // The listening pass keeps capturing behind the closed screen: phase 1 and processor
            // state 1, until its capture is full.
            EXPECT_EQ (w.driver().autoInputPhase, 1);
            EXPECT_EQ (w.p.getAutoMaster().getState(), 1);
            for (int i = 0; i < 200 && w.p.getAutoMaster().getCaptureSamplesRemaining() > 0; ++i)
                w.play (0.1f);
            ASSERT_TRUE (w.tickUntil ([&] { return w.driver().autoInputPhase == 2; }));
            const float target = w.driver().autoInputTargetGain;
            EXPECT_GT (target, 0.0f);   // a quiet sine: the gain goes up
            // A full glide's worth of ticks ends the pass with the gain on its target and the
            // screen on the ready state.
            w.tick (AutoMasterDriver::inputGlideTicks);
            EXPECT_EQ (w.driver().autoInputPhase, 0);
            EXPECT_FALSE (w.screenOpen());
            EXPECT_EQ (w.panel().getY(), 0);
            EXPECT_EQ (w.screen().screenState, AutoMasterScreen::ready);
            auto* gain = dynamic_cast<juce::RangedAudioParameter*> (w.p.parameters.getParameter ("inputGain"));
            EXPECT_EQ (gain->getValue(), gain->convertTo0to1 (target));
            w.expectIdleAndProcessing (where);
        }
}

TEST (AutoMasterWindow, ANewWindowStopsARunItDidNotStart)
{
    // No editor at first: the run is started on the processor itself, so the chain passes the dry
    // input through until the new window stops it.
    AmWindow w (48000.0, false);
    ASSERT_TRUE (w.p.getAutoMaster().startAutoMaster());
    w.play (0.3f, 3);
    EXPECT_TRUE (w.p.getChain().isPassingThrough());
    w.open();
    w.expectIdleAndProcessing ("new window");
    EXPECT_EQ (w.driver().uiState, AutoMasterDriver::idle);
}

TEST (AutoMasterWindow, AWorkerThatCannotStartClosesTheScreen)
{
    for (bool autoInput : { false, true })
    {
        AmWindow w;
        // Worker start fails with a system_error; whichever of the two ways started it, the screen
        // must close and every state return to idle and processing.
        w.p.getAutoMaster().startWorkerThread = [] (std::function<void()>) -> std::unique_ptr<std::thread> { throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again)); };
        if (autoInput)
            w.driver().autoInputClicked();
        else
        {
            w.openScreen();
            w.screen().onApply();
        }
        w.tick();
        EXPECT_FALSE (w.screenOpen()) << autoInput;
        EXPECT_EQ (w.driver().uiState, AutoMasterDriver::idle);
        EXPECT_EQ (w.driver().autoInputPhase, 0);
        EXPECT_EQ (w.screen().screenState, AutoMasterScreen::ready);
        w.expectIdleAndProcessing (autoInput ? "auto input" : "run");
    }
}

TEST (AutoMasterRunControl, ARunNeverCancelsAnAutoInputPass)
{
    TempHome home;
    OrvelleBeta3Processor p;
    p.prepareToPlay (48000.0, blockSize);
    ASSERT_TRUE (p.getAutoMaster().startAutoInput());
    // While an Auto Input pass is busy a run is refused and the pass keeps its five-second
    // capture; after stop the run is allowed.
    EXPECT_FALSE (p.getAutoMaster().startAutoMaster());
    EXPECT_EQ (p.getAutoMaster().getState(), 1);
    EXPECT_TRUE (p.getAutoMaster().isAutoInputBusy());
    EXPECT_EQ (p.getAutoMaster().getCaptureSamplesTotal(), 240000);
    p.getAutoMaster().stop();
    EXPECT_TRUE (p.getAutoMaster().startAutoMaster());
    p.getAutoMaster().stop();
}

TEST (AutoMasterRunControl, AStoreThatRacesTheStopIsUndone)
{
    TempHome home;
    OrvelleBeta3Processor p;
    p.prepareToPlay (48000.0, blockSize);
    // A worker whose last store lands after the stop's.
    p.getAutoMaster().startWorkerThread = [&p] (std::function<void()> body)
    {
        return std::make_unique<std::thread> ([&p, body] { body(); AutoMasterControlTestAccess::setState (p.getAutoMaster(), 3); });
    };
    ASSERT_TRUE (p.getAutoMaster().startAutoMaster());
    p.getAutoMaster().stop();
    EXPECT_EQ (p.getAutoMaster().getState(), 0);
}

TEST (AutoMasterWindow, ModeMenuItemsAndChoices)
{
    AmWindow w;
    // Collects the id, text and tick of every item except separators, in menu order.
    auto items = [] (const juce::PopupMenu& m)
    {
        std::vector<std::tuple<int, juce::String, bool>> v;
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            const auto& item = it.getItem();
            if (! item.isSeparator)
                v.emplace_back (item.itemID, item.text, item.isTicked);
        }
        return v;
    };
    using Items = std::vector<std::tuple<int, juce::String, bool>>;

    // Default parameters: CLEAN.
    EXPECT_EQ (items (w.driver().buildModeMenu()),
               (Items { { 1, "PUNCHY", false }, { 2, "CLEAN", true }, { 3, "ACOUSTIC", false }, { 4, "CLIP", false }, { 5, "CUSTOM...", false } }));

    // A loaded user target ticks only itself.
    AutoMasterTarget t;
    t.hasTarget = true;
    ASSERT_TRUE (automaster::writeNewTargetFile ("Club", t).has_value());
    // Loading a user target replaces the CUSTOM item's text with the target name, and only that
    // item is ticked.
    ASSERT_TRUE (w.p.loadTarget ("Club"));
    w.tick();
    EXPECT_EQ (items (w.driver().buildModeMenu()),
               (Items { { 1, "PUNCHY", false }, { 2, "CLEAN", false }, { 3, "ACOUSTIC", false }, { 4, "CLIP", false }, { 5, "CUSTOM : Club", true } }));

    // PUNCHY unloads it and turns the three options off.
    w.screen().message = "old";
    // Item 1, PUNCHY, unloads the target, clears the message and turns all three mode parameters
    // off.
    w.driver().modeMenuResult (1);
    EXPECT_TRUE (w.screen().targetName.isEmpty());
    EXPECT_TRUE (w.screen().message.isEmpty());
    EXPECT_FALSE (w.p.getAutoMaster().getTarget().hasTarget);
    for (auto* id : { "amCleanMax", "amClipStyle", "amAcoustic" })
        EXPECT_EQ (w.p.parameters.getParameter (id)->getValue(), 0.0f) << id;

    struct Case { int item; bool clean, clip, acoustic; };
    // Items 2, 3 and 4 each turn on exactly one of the three mode flags; only CLIP sets
    // "amClipStyle".
    for (auto c : { Case { 2, true, false, false }, Case { 3, false, false, true }, Case { 4, false, true, false } })
    {
        w.driver().modeMenuResult (c.item);
        EXPECT_EQ (w.screen().modeCleanMax, c.clean) << c.item;
        EXPECT_EQ (w.screen().modeClipStyle, c.clip) << c.item;
        EXPECT_EQ (w.screen().modeAcoustic, c.acoustic) << c.item;
        EXPECT_EQ (w.p.parameters.getParameter ("amClipStyle")->getValue(), c.clip ? 1.0f : 0.0f);
    }

    // A run started with CLIP on uses the clipped style.
    w.startRun();
    // With CLIP chosen last, the run uses style 2.
    EXPECT_EQ (w.p.getAutoMaster().getStyle(), 2);
}

TEST (AutoMasterWindow, TargetMenuLoadsDeletesAndOffersToAddTargets)
{
    AmWindow w;
    auto& d = w.driver();
    auto count = [] (const juce::PopupMenu& m)
    {
        int n = 0;
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            ++n;
        return n;
    };

    // No targets: only "Add your own target...".
    {
        // With an empty list the menu holds a single item, id 2, and choosing it opens the
        // add-target panel.
        const auto menu = d.buildTargetMenu ({});
        juce::PopupMenu::MenuItemIterator it (menu);
        ASSERT_TRUE (it.next());
        EXPECT_EQ (it.getItem().itemID, 2);
        EXPECT_EQ (it.getItem().text, "Add your own target...");
        EXPECT_FALSE (it.next());
    }
    d.targetMenuResult (2, {});
    EXPECT_TRUE (w.screen().addTargetPanel);

    // 120 targets: the 110th loads, it is not deleted.
    AutoMasterTarget t;
    t.hasTarget = true;
    // 120 names padded to three digits; beyond 100 targets the load and delete ids must still stay
    // apart.
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE (automaster::writeNewTargetFile ("T" + juce::String (i).paddedLeft ('0', 3), t).has_value());
    auto names = automaster::listUserTargets();
    ASSERT_EQ (names.size(), 120);
    const auto menu = d.buildTargetMenu (names);
    // The top level holds 120 loads, a separator, the add item and the delete submenu: 123 items.
    EXPECT_EQ (count (menu), 120 + 1 + 1 + 1);   // loads, separator, add, delete submenu
    d.targetMenuResult (AutoMasterDriver::loadItemId (110), names);
    EXPECT_EQ (w.screen().targetName, names[110]);
    EXPECT_FALSE (w.screen().addTargetPanel);
    EXPECT_EQ (automaster::listUserTargets().size(), 120);

    // Deleting another target keeps the loaded one; deleting the loaded one clears it.
    d.targetMenuResult (AutoMasterDriver::deleteItemId (3, 120), names);
    EXPECT_EQ (automaster::listUserTargets().size(), 119);
    EXPECT_EQ (w.screen().targetName, names[110]);
    d.targetMenuResult (AutoMasterDriver::deleteItemId (110, 120), names);
    EXPECT_TRUE (w.screen().targetName.isEmpty());
    EXPECT_TRUE (w.screen().message.isEmpty());

    // A target that cannot be read is reported and changes nothing.
    getTargetsFolder().getChildFile ("Broken.orvelle_target").replaceWithText ("<nonsense");
    names = automaster::listUserTargets();
    d.targetMenuResult (AutoMasterDriver::loadItemId (names.indexOf ("Broken")), names);
    EXPECT_EQ (w.screen().message, "could not load this target");
    EXPECT_FALSE (w.p.getAutoMaster().getTarget().hasTarget);
}

TEST (AutoMasterWindow, ReferenceTracksBecomeUserTargetsReadOffTheMessageThread)
{
    AmWindow w;
    auto& d = w.driver();
    const auto folder = w.home.path().getChildFile ("tracks");
    folder.createDirectory();

    struct Case { juce::File file; const char* message; };
    // Ten seconds is under the 15-second minimum; the missing file is never created.
    const Case failures[] {
        { writeWav (folder.getChildFile ("Short.wav"), 10.0), "reference must be at least 15 seconds long" },
        { folder.getChildFile ("Missing.wav"), "file does not exist" },
    };
    for (const auto& c : failures)
    {
        // The read runs off the message thread: readingReference is set at once and cleared by
        // finishReferenceRead, which also shows any failure message.
        d.addTargetFromTrack (c.file);
        EXPECT_TRUE (w.screen().readingReference);
        d.finishReferenceRead();
        EXPECT_FALSE (w.screen().readingReference);
        EXPECT_EQ (w.screen().message, c.message);
        EXPECT_TRUE (automaster::listUserTargets().isEmpty());
    }

    // Bytes that are no audio: one of the reader's messages, no crash, no file.
    const auto junk = folder.getChildFile ("Junk.wav");
    // 100000 bytes that are not audio; the reader may report either of two messages, and no target
    // file may appear.
    juce::MemoryBlock bytes;
    for (int i = 0; i < 100000; ++i)
        bytes.append (&i, 1);
    junk.replaceWithData (bytes.getData(), bytes.getSize());
    d.addTargetFromTrack (junk);
    d.finishReferenceRead();
    EXPECT_TRUE (juce::StringArray ({ "unsupported file format", "invalid audio file" }).contains (w.screen().message)) << w.screen().message;
    EXPECT_TRUE (automaster::listUserTargets().isEmpty());

    // The same 20 s track twice: "Name" and "Name 2".
    w.screen().addTargetPanel = true;
    const auto track = writeWav (folder.getChildFile ("Name.wav"), 20.0);
    for (auto* expected : { "Name", "Name 2" })
    {
        d.addTargetFromTrack (track);
        // A second request while the first is read is ignored, so each round adds one target.
        // Reading the same track again names the second copy "Name 2".
        d.addTargetFromTrack (track);   // one at a time: ignored while the first is read
        w.tick();
        d.finishReferenceRead();
        EXPECT_EQ (w.screen().targetName, expected);
        EXPECT_TRUE (w.screen().message.isEmpty());
        EXPECT_FALSE (w.screen().addTargetPanel);
    }
    EXPECT_EQ (automaster::listUserTargets(), juce::StringArray ({ "Name 2", "Name" }));
}

// The AutoMaster card over the front panel: built hidden with its eight
// buttons; the style buttons set the style "GO" hands to the processor.
TEST (AutoMasterWindow, TheCardStartsARunWithItsChosenStyle)
{
    using orvelle::ui::AutoMasterOverlay;
    AmWindow w;
    auto& e = *w.editor;
    auto& card = AutoMasterProbe::card (e);
    auto button = [&] (int i) -> juce::TextButton& { return *AutoMasterProbe::cardButtons (e, i); };

    // The card is built as a hidden child of the controls panel, 736 by 899, with its eight
    // buttons as its only children, in index order, all hidden.
    EXPECT_FALSE (card.isVisible());
    EXPECT_EQ (card.getParentComponent(), &w.panel());
    EXPECT_EQ (card.getBounds(), juce::Rectangle<int> (0, 0, 736, 899));
    const char* texts[8] { "APPLY", "CANCEL", "GO", "TARGET:  AUTO", "BACK", "Clean", "Punchy", "Clipped" };
    ASSERT_EQ (card.getNumChildComponents(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (card.getChildComponent (i), &button (i)) << texts[i];
        EXPECT_EQ (button (i).getButtonText(), texts[i]);
        EXPECT_FALSE (button (i).isVisible()) << texts[i];
    }

    // The action buttons' colours: accent, brightened when down, for APPLY and GO.
    struct Colours { int i; juce::uint32 off, on; };
    for (const auto& c : { Colours { 0, 0xffe94560, 0xffec647a }, Colours { 1, 0xff333344, 0xff555563 }, Colours { 2, 0xffe94560, 0xffec647a },
                           Colours { 3, 0xff1c1c28, 0xff41414b }, Colours { 4, 0xff333344, 0xff555563 } })
    {
        EXPECT_EQ (button (c.i).findColour (juce::TextButton::buttonColourId), juce::Colour (c.off)) << texts[c.i];
        EXPECT_EQ (button (c.i).findColour (juce::TextButton::buttonOnColourId), juce::Colour (c.on)) << texts[c.i];
        EXPECT_EQ (button (c.i).findColour (juce::TextButton::textColourOffId), juce::Colour (0xfff0f0f0)) << texts[c.i];
    }

    // The style choice: Punchy at first; each style button selects its own.
    auto expectChoice = [&] (int choice)
    {
        EXPECT_EQ (AutoMasterProbe::styleChoice (e), choice);
        for (int s = 0; s < 3; ++s)
        {
            auto& b = button (AutoMasterOverlay::styleClean + s);
            const bool chosen = s == choice;
            EXPECT_EQ (b.findColour (juce::TextButton::buttonColourId), juce::Colour (chosen ? 0xffe94560 : 0xff2a2a38)) << s;
            EXPECT_EQ (b.findColour (juce::TextButton::buttonOnColourId), juce::Colour (chosen ? 0xffe94560 : 0xff2a2a38)) << s;
            EXPECT_EQ (b.findColour (juce::TextButton::textColourOffId), juce::Colour (chosen ? 0xfff0f0f0 : 0xc2f0f0f0)) << s;
            EXPECT_EQ (b.findColour (juce::TextButton::textColourOnId), juce::Colour (0xfff0f0f0)) << s;
        }
    };
    expectChoice (1);
    for (int s : { 2, 0, 1, 2 })
    {
        button (AutoMasterOverlay::styleClean + s).onClick();
        expectChoice (s);
    }

    // GO: the run starts with the chosen style (Clipped), the card shows in
    // front with its buttons hidden; a refresh shows CANCEL while it runs.
    w.p.getAutoMaster().setStyle (1);
    button (AutoMasterOverlay::go).onClick();
    EXPECT_EQ (w.p.getAutoMaster().getStyle(), 2);
    EXPECT_EQ (w.p.getAutoMaster().getState(), 1);
    EXPECT_EQ (w.driver().uiState, AutoMasterDriver::running);
    EXPECT_TRUE (card.isVisible());
    // GO brings the card to the front, last among the panel's children, and the buttons appear
    // only at the next refresh: CANCEL while running, no APPLY.
    EXPECT_EQ (w.panel().getChildren().getLast(), &card);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE (button (i).isVisible()) << texts[i];
    w.tick();
    EXPECT_TRUE (button (AutoMasterOverlay::cancel).isVisible());
    EXPECT_FALSE (button (AutoMasterOverlay::apply).isVisible());

    // CANCEL: the run stops and the card goes.
    button (AutoMasterOverlay::cancel).onClick();
    EXPECT_FALSE (card.isVisible());
    EXPECT_EQ (w.driver().uiState, AutoMasterDriver::idle);
    w.expectIdleAndProcessing ("after the card's cancel");

    // A run of the Clean style to its result, applied from the card.
    button (AutoMasterOverlay::styleClean).onClick();
    button (AutoMasterOverlay::go).onClick();
    EXPECT_EQ (w.p.getAutoMaster().getStyle(), 0);
    w.finishRunWith (sampleResult());
    EXPECT_EQ (w.driver().uiState, AutoMasterDriver::resultReady);
    w.tick();
    EXPECT_TRUE (button (AutoMasterOverlay::apply).isVisible());
    EXPECT_TRUE (button (AutoMasterOverlay::cancel).isVisible());
    button (AutoMasterOverlay::apply).onClick();
    EXPECT_EQ (w.driver().uiState, AutoMasterDriver::applying);
    // One tick beyond the glide's length leaves compGlue on the result and the card hidden.
    w.tick (AutoMasterDriver::applyGlideTicks + 1);
    EXPECT_NEAR (w.plain ("compGlue"), sampleResult().compGlue, 0.01f);
    EXPECT_FALSE (card.isVisible());   // nothing left to show
    w.expectIdleAndProcessing ("after the card's apply");

    // BACK returns to the built-in target.
    AutoMasterTarget target;
    target.hasTarget = true;
    target.lufs = -10.0f;
    w.p.getAutoMaster().setTarget (target, "Reference");
    ASSERT_EQ (orvelle::ui::link::currentTargetName (w.p), "Reference");
    // BACK drops the loaded target, so the current target name is empty and the button reads
    // "TARGET:  AUTO" again, with the same two-space spacing as targetText.
    button (AutoMasterOverlay::back).onClick();
    EXPECT_TRUE (orvelle::ui::link::currentTargetName (w.p).isEmpty());
    EXPECT_EQ (button (AutoMasterOverlay::target).getButtonText(), "TARGET:  AUTO");
    EXPECT_EQ (AutoMasterOverlay::targetText ("Reference"), "TARGET:  Reference");
}

// A run started from the screen's main button takes its style from the mode
// (Clipped with "amClipStyle" on, else Punchy) and keeps it as the window's
// style choice, which the card then shows.
TEST (AutoMasterWindow, ARunStartedFromTheScreenBecomesTheStyleChoice)
{
    using orvelle::ui::AutoMasterOverlay;
    struct Case { bool clipStyle; int style; };
    for (const auto& c : { Case { true, 2 }, Case { false, 1 } })
    {
        SCOPED_TRACE (c.clipStyle);
        AmWindow w;
        auto& e = *w.editor;
        // Clean is chosen on the card first, so the checks below can show that the run from the
        // screen overrides the choice.
        AutoMasterProbe::cardButtons (e, AutoMasterOverlay::styleClean)->onClick();
        ASSERT_EQ (AutoMasterProbe::styleChoice (e), 0);
        w.setPlain ("amClipStyle", c.clipStyle ? 1.0f : 0.0f);

        w.startRun();
        EXPECT_EQ (w.driver().uiState, AutoMasterDriver::running);
        EXPECT_EQ (w.p.getAutoMaster().getStyle(), c.style);
        EXPECT_EQ (AutoMasterProbe::styleChoice (e), c.style);
        // The card's style buttons follow the new choice: the run's style gets the accent colour.
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ (AutoMasterProbe::cardButtons (e, AutoMasterOverlay::styleClean + s)->findColour (juce::TextButton::buttonColourId),
                       juce::Colour (s == c.style ? 0xffe94560 : 0xff2a2a38))
                << s;
    }
}

TEST (AutoMasterWindow, PicturesOfTheScreen)
{
    AmWindow w (48000.0, false);
    // Scale 1 and no editor until now, so the pictures come at a fixed size.
    w.p.getSession().uiScale = 1.0f;
    w.open();
    pumpMessages (800);   // past the window's fade-in
    w.openScreen();
    // Seventy ticks give the prompt time to type out before the first picture.
    w.tick (70);
    w.savePicture ("orvelle-automaster-ready.png");

    w.screen().onApply();
    // 100 blocks of 4096 fill about 85 % of the ten seconds: still capturing.
    for (int i = 0; i < 100; ++i)
    {
        // A varying peak gives the capture picture a moving waveform.
        const float swell = 0.25f + 0.2f * std::sin ((float) i * 0.21f) + 0.1f * std::sin ((float) i * 0.83f);
        w.play (swell);
        w.tick();
    }
    ASSERT_EQ (w.screen().screenState, AutoMasterScreen::capturing);
    w.savePicture ("orvelle-automaster-capturing.png");

    for (int i = 0; i < 400 && w.p.getAutoMaster().getCaptureSamplesRemaining() > 0; ++i)
        w.play (0.3f);
    ASSERT_TRUE (w.tickUntil ([&] { return w.screen().screenState == AutoMasterScreen::analysing; }));
    w.tick (40);
    // The analysing picture is saved only if the searches have not finished during the 40 ticks.
    if (w.screen().screenState == AutoMasterScreen::analysing)
        w.savePicture ("orvelle-automaster-analysing.png");

    w.finishRunWith (sampleResult());
    // Two ticks after the result let the report lines show before the picture.
    w.tick (2);
    w.savePicture ("orvelle-automaster-report.png");
}
