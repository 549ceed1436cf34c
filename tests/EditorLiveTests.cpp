// Orvelle's live window: the developer window class, the meters window and its
// settings, and the refresh that turns the processor's published values into
// read-outs, lamps, meters and the Spectral curve. Opened headless with the
// real processor and driven tick by tick.

#include <gtest/gtest.h>

#include "OrvelleBeta3Processor.h"
#include "devtools/DevWindow.h"
#include "devtools/DeveloperWindows.h"
#include "devtools/FineTuneWindow.h"
#include "editor/OrvelleBeta3Editor.h"
#include "BareDisplay.h"
#include "TempHome.h"
#include "meters/SuiteLanguage.h"
#include "meters/ui/MetersSettings.h"
#include "Pictures.h"
#include "PeakMaximaSignal.h"
#include "PinkNoise.h"

namespace
{
    // The meters window and the developer windows live on the desktop.
    const bool displayPrepared = prepareBareDisplay();

    // Runs the message loop for the given time so queued messages, window creation and deferred
    // deletions are handled before the next check.
    void pump (int ms = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }
}

//==============================================================================
TEST (DevWindowTest, CloseButtonHidesAndKeepsContentPlaceAndSize)
{
    // The background colour given has alpha 0x80, yet the test expects the window's background to
    // be opaque; only the close button exists.
    orvelle::ui::DevWindow window ("Tuner", juce::Colour (0x8014161c));
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (window.getBackgroundColour().isOpaque());
    EXPECT_NE (window.getCloseButton(), nullptr);
    EXPECT_EQ (window.getMinimiseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);

    // Created with new because setContentOwned takes ownership; true makes the window fit the
    // content's 200 × 120 size.
    auto* content = new juce::Component();
    content->setSize (200, 120);
    window.setContentOwned (content, true);
    window.setTopLeftPosition (40, 50);
    window.setVisible (true);
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isShowing());
    const auto placed = window.getBounds();

    // Pressing close only hides: the content stays attached and is not deleted.
    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (window.getContentComponent(), content);

    window.setVisible (true);
    // Showing again restores the same place and size, with the same content.
    EXPECT_EQ (window.getBounds(), placed);
    EXPECT_EQ (window.getContentComponent(), content);
}

TEST (DevWindowTest, DeletingTheOwnerWhileShownDeletesWindowAndContent)
{
    // A SafePointer becomes null when the component it points to is deleted, which is how the test
    // sees the content go.
    juce::Component::SafePointer<juce::Component> content;
    {
        auto window = std::make_unique<orvelle::ui::DevWindow> ("Tuner", juce::Colours::black);
        content = new juce::Component();
        // Content handed over while the window is still owned by the unique_ptr; false leaves the
        // window's size alone.
        window->setContentOwned (content.getComponent(), false);
        window->setVisible (true);
        // Lets the shown window reach the desktop before it is destroyed, so deletion happens
        // while it is really showing.
        pump (5);
    }
    // Leaving the scope destroyed the window; the null SafePointer proves the content went with
    // it.
    EXPECT_EQ (content.getComponent(), nullptr);
}

//==============================================================================
// Reaches the editor's live members for the tests.
class OrvelleLiveProbe
{
public:
    using E = OrvelleBeta3Editor;
    // Returns the editor's time source by reference so a test can replace it with its own clock.
    static std::function<double()>& clock (E& e)              { return e.liveClock; }
    static E::DevWindow* metersWindow (E& e)                   { return e.metersWindow.get(); }
    static E::DevWindow* settingsWindow (E& e)                 { return e.analyzerSettingsWindow.get(); }
    static kestrum::MetersPanel* panel (E& e)                  { return e.metersPanel; }
    static E::AnalyzerSettings* settings (E& e)                { return e.analyzerSettings; }
    static kestrum::MeterRefresh& refresh (E& e)               { return e.meterRefresh; }
    static E::TileButton& tile (E& e)                          { return e.metersTile; }
    static E::DigitalScreen& screen (E& e)                     { return e.digitalScreen; }
    static E::LatencyScreen& latency (E& e)                    { return e.latencyScreen; }
    static E::SpectralVis& spectral (E& e)                     { return e.spectralVis; }
    static E::InputMeter& inputMeter (E& e)                    { return e.inputMeter; }
    static E::GrBubble& bubble (E& e)                          { return e.grBubble; }
    static E::ContentView& contentView (E& e)                  { return e.contentView; }
    static E::ContentView& controlsView (E& e)                 { return e.controlsView; }
    static E::GradientMeter& glueLowMeter (E& e)               { return e.glueLowMeter; }
    static E::GradientMeter& clipMeter (E& e)                  { return e.clipMeter; }
    static E::GradientMeter& limiterMeter (E& e)               { return e.limiterMeter; }
    static E::VBar& clipBar (E& e)                             { return e.clipGrBar; }
    static E::LufsDisplay& lufsDisplay (E& e)                  { return e.lufsDisplay; }
    static E::CorrelationBar& correlationBar (E& e)            { return e.correlationBar; }
    static E::LampOverlay& glowLamp (E& e)                     { return e.analogGlowLamp; }
    static E::LampOverlay& pulseLamp (E& e)                    { return e.analogPulseLamp; }
    static juce::Label& limiterBands (E& e)                    { return e.limGrBandsLabel; }
    static E::StereoDots& stereoDots (E& e)                    { return e.stereoDots; }
    static juce::Label& limiterMain (E& e)                     { return e.limGrMainLabel; }
    static juce::Component& control (E& e, const juce::String& name)
    {
        // Each two-letter code returns the member it is compared with; any other name falls
        // through to spectralCutOnlyButton.
        if (name == "LM") return e.bassMonoButton;
        if (name == "TP") return e.limTruePeakButton;
        if (name == "CL") return e.limCleanButton;
        if (name == "LL") return e.lowLatencyRadio;
        if (name == "HQ") return e.highQualityRadio;
        return e.spectralCutOnlyButton;
    }
    static auto& live (E& e)                                   { return e.live; }
    static orvelle::ui::DeveloperWindows& dev (E& e)           { return *e.developerWindows; }
    // Calls the editor's bubble update as if the pointer were at p, without a mouse event.
    static void bubbleAt (E& e, juce::Point<float> p)          { e.updateGrBubble (p); }
    static void paintTile (E& e, juce::Graphics& g, juce::Rectangle<float> r) { e.paintMetersTile (g, r); }
};

namespace
{
    using Probe = OrvelleLiveProbe;

    // A window over a real processor, its refresh driven tick by tick with a
    // clock the test moves (16 ms a tick).
    struct LiveWindow
    {
        // Declared first, so it is constructed before and destroyed after the processor and the
        // editor.
        TempHome home;
        OrvelleBeta3Processor processor;
        std::unique_ptr<OrvelleBeta3Editor> editor;
        // Starts at 1000 ms; tick adds 16 ms before each refresh, so the refresh always sees a
        // moving clock.
        double nowMs = 1000.0;
        double rate = 48000.0;
        int blockSize = 768;      // 16 ms at 48 kHz: one block per tick
        int64_t samplePosition = 0;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;

        // before runs on the processor ahead of preparation and before the editor exists, which is
        // how tests give a session's state up front; prepare = false leaves the processor
        // unprepared so a test can prepare it itself, at its own rate and block size, or not at
        // all.
        explicit LiveWindow (std::function<void (OrvelleBeta3Processor&)> before = {}, bool prepare = true)
        {
            // A scale of 1 keeps the editor's geometry fixed for the bounds and snapshot checks.
            processor.getSession().uiScale = 1.0f;
            processor.getSession().stateModified = true;   // a later opening: the intro has its own tests
            if (before)
                before (processor);
            if (prepare)
            {
                processor.setPlayConfigDetails (2, 2, rate, blockSize);
                processor.prepareToPlay (rate, blockSize);
            }
            // The editor is built after the hook and preparation, so it opens on that state.
            editor = std::make_unique<OrvelleBeta3Editor> (processor);
            // The lambda captures this, so the editor reads this window's nowMs; a LiveWindow must
            // not be copied or moved once built.
            Probe::clock (*editor) = [this] { return nowMs; };
        }

        ~LiveWindow()
        {
            // The editor goes first, while the processor it refers to still exists; the pump then
            // lets deferred deletions of its desktop windows finish.
            editor.reset();
            pump (5);
        }

        void tick (int n = 1)
        {
            for (int i = 0; i < n; ++i)
            {
                nowMs += 16.0;
                // The refresh is called directly rather than from a timer, so each tick is one
                // refresh and the test decides when it runs.
                editor->refreshTick();
            }
        }

        void set (const char* id, float normalised)
        {
            // The value is normalised to 0..1, as the host would send it.
            processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
        }

        // A small mix: kick, bass, chords, hats and a little noise, wider in
        // the highs, with a louder passage in the middle.
        void play (double seconds, float gain = 1.0f)
        {
            // Avoids reallocating on repeated calls; the contents are overwritten sample by sample
            // below.
            buffer.setSize (2, blockSize, false, false, true);
            // Rounded up to whole blocks: 9 s at 48 kHz in blocks of 768 is 562.5, so 563 blocks.
            const int blocks = (int) std::ceil (seconds * rate / blockSize);
            // Fixed seed, re-created on every call, so each play call repeats the same noise.
            juce::Random noise (7);
            for (int b = 0; b < blocks; ++b)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const double t = (double) (samplePosition + i) / rate;
                    // A kick every 0.5 s whose pitch falls from 138 Hz (48 + 90) toward 48 Hz,
                    // hats every 0.125 s, and a swell between 0.4 and 1.2 with a 6 s period.
                    const double beat = std::fmod (t, 0.5);
                    const double kick = std::exp (-beat * 18.0) * std::sin (2.0 * juce::MathConstants<double>::pi * (48.0 + 90.0 * std::exp (-beat * 30.0)) * beat);
                    const double bass = 0.22 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t);
                    double chord = 0.0;
                    for (double hz : { 220.0, 277.2, 329.6, 440.0 })
                        chord += 0.045 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * t);
                    const double hatEnv = std::exp (-std::fmod (t, 0.125) * 60.0);
                    const double swell = 0.8 + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * t / 6.0);
                    const double common = (0.55 * kick + bass + chord) * swell;
                    const float hl = (float) (0.12 * hatEnv * (2.0 * noise.nextDouble() - 1.0) + 0.01 * (2.0 * noise.nextDouble() - 1.0));
                    const float hr = (float) (0.12 * hatEnv * (2.0 * noise.nextDouble() - 1.0) + 0.01 * (2.0 * noise.nextDouble() - 1.0));
                    buffer.setSample (0, i, gain * ((float) common + hl));
                    // The right channel takes 0.97 of the common part and its own hat noise, so
                    // the two channels differ slightly.
                    buffer.setSample (1, i, gain * ((float) (common * 0.97) + hr));
                }
                // The position carries on across calls, so a second play continues the same
                // timeline rather than restarting it.
                samplePosition += blockSize;
                processor.processBlock (buffer, midi);
                // One refresh per processed block, so the editor reads each block's published
                // values once.
                tick();
            }
        }
    };
}

TEST (LiveWindowPictures, WindowAndMetersWindowWhileAudioPlays)
{
    LiveWindow w;
    for (auto [id, v] : { std::pair<const char*, float> { "spectralAmount", 0.6f }, { "compGlue", 0.85f }, { "compDetail", 0.6f },
                          { "drive", 0.4f }, { "eqBass", 0.5f + 0.2f * 0.5f }, { "eqAir", 0.5f + 0.3f * 0.5f },
                          { "clipGain", 15.0f / 24.0f }, { "limGain", 17.0f / 24.0f } })
        w.set (id, v);

    // The tile's click is what opens the meters window.
    Probe::tile (*w.editor).onClick();
    ASSERT_TRUE (Probe::metersWindow (*w.editor)->isVisible());
    w.play (9.0, 0.9f);
    pump (800);   // past the fade-in
    // More audio after the pump, so the meters hold fresh values when the pictures are taken.
    w.play (0.5, 0.9f);
    // The pointer over the limiter's meter: the bubble names its reduction.
    Probe::bubbleAt (*w.editor, Probe::limiterMeter (*w.editor).getBounds().toFloat().getCentre());
    ASSERT_TRUE (Probe::bubble (*w.editor).isVisible());
    // A leading minus means the bubble shows a reduction in dB rather than nothing.
    EXPECT_TRUE (Probe::bubble (*w.editor).text.startsWith ("-"));

    const auto window = w.editor->createComponentSnapshot (w.editor->getLocalBounds(), true, 1.0f);
    savePicture (window, "orvelle-window-live.png");
    auto* panel = Probe::panel (*w.editor);
    const auto meters = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
    // The meters panel opens at 720 pixels wide, as MetersWindowTest also checks.
    EXPECT_EQ (meters.getWidth(), 720);
    savePicture (meters, "orvelle-meters-window.png");
    auto* settings = Probe::settings (*w.editor);
    savePicture (settings->createComponentSnapshot (settings->getLocalBounds(), true, 1.0f), "orvelle-meters-settings.png");

}

TEST (LiveWindowPictures, FineTuneWindowLiveBarWhileAudioPlays)
{
    LiveWindow w;
    w.set ("eqAir", 1.0f);   // the air band fully up drives its parallel compressor
    auto& dev = Probe::dev (*w.editor);
    dev.showFineTuneWindow();
    // Showing the fine-tune window creates its view; the view is only reached after this.
    ASSERT_NE (dev.fineTuneView, nullptr);
    w.play (3.0, 0.9f);
    auto& view = *dev.fineTuneView;
    // The live bar shows a reduction of more than 0.5 dB once the air band's compressor is
    // working.
    EXPECT_LT (view.liveBar.value, -0.5f);
    EXPECT_TRUE (view.liveValue.getText().endsWith (" dB GR"));
    savePicture (view, "orvelle-fine-tune.png");
}

//==============================================================================
// Window state and lamps.

TEST (LiveWindowState, BypassVeilRisesAndFallsAndDependentControlsFollow)
{
    // Unprepared processor: the refresh still runs and the veil reacts to the parameter alone.
    LiveWindow w ({}, false);
    auto& veil = Probe::contentView (*w.editor);
    w.tick (3);
    EXPECT_EQ (veil.dimAmount, 0.0f);

    w.set ("bypass", 1.0f);
    w.tick();
    // One tick after bypass the veil is 0.1296, which is 18 % of the way to the 0.72 it reaches
    // later.
    EXPECT_NEAR (veil.dimAmount, 0.1296f, 1e-6f);
    for (const char* name : { "LM", "TP", "CL", "LL", "HQ" })
    {
        SCOPED_TRACE (name);
        // Dependent switches are disabled at once and drawn at an alpha of 0.45.
        EXPECT_FALSE (Probe::control (*w.editor, name).isEnabled());
        EXPECT_NEAR (Probe::control (*w.editor, name).getAlpha(), 0.45f, 0.005f);
    }
    w.tick (60);
    // Exact equality: after enough ticks the veil lands on 0.72 rather than approaching it
    // forever.
    EXPECT_EQ (veil.dimAmount, 0.72f);

    w.set ("bypass", 0.0f);
    w.tick (60);
    // Removing bypass brings the veil back to exactly 0 and re-enables every switch.
    EXPECT_EQ (veil.dimAmount, 0.0f);
    for (const char* name : { "LM", "TP", "CL", "LL", "HQ" })
    {
        EXPECT_TRUE (Probe::control (*w.editor, name).isEnabled()) << name;
        EXPECT_FLOAT_EQ (Probe::control (*w.editor, name).getAlpha(), 1.0f) << name;
    }

    // The limiter off: only its own two switches go grey.
    w.set ("limOn", 0.0f);
    w.tick();
    // Only the two limiter switches follow limOn; the others stay enabled at full alpha.
    const std::map<juce::String, bool> expected { { "LM", true }, { "TP", false }, { "CL", false }, { "LL", true }, { "HQ", true } };
    for (const auto& [name, enabled] : expected)
    {
        EXPECT_EQ (Probe::control (*w.editor, name).isEnabled(), enabled) << name;
        EXPECT_NEAR (Probe::control (*w.editor, name).getAlpha(), enabled ? 1.0f : 0.45f, 0.005f) << name;
    }
}

TEST (LiveWindowState, LatencyTextAtAnUnknownAndAKnownRate)
{
    LiveWindow w ({}, false);
    struct Case { int samples; const char* text; };
    // With no rate known, samples are converted as at 48 kHz: 480 gives 10.0 ms and 91 gives 91 /
    // 48 ≈ 1.9 ms, one decimal.
    for (const auto& c : { Case { 480, "10.0 ms" }, Case { 0, "0.0 ms" }, Case { 91, "1.9 ms" } })
    {
        w.processor.setLatencySamples (c.samples);
        w.tick();
        EXPECT_EQ (Probe::latency (*w.editor).valueText, juce::String (c.text));
    }

    LiveWindow playing;
    playing.tick();
    // A prepared window converts its own reported latency at 48 kHz, shown with one decimal.
    const double ms = playing.processor.getLatencySamples() * 1000.0 / 48000.0;
    EXPECT_EQ (Probe::latency (*playing.editor).valueText, juce::String (ms, 1) + " ms");
}

TEST (LiveWindowState, AnalogLampsGlowWithDriveAndPulseWithTheLowBand)
{
    LiveWindow w ({}, false);
    w.set ("drive", 0.5f);
    // The published low-band level drives the pulse lamp; written directly, so no audio is
    // processed.
    w.processor.getFeeds().meters.lowBandLevelDb = -5.0f;
    // The envelope is set to 0 so one tick's move can be computed exactly.
    Probe::live (*w.editor).analogEnvelope = 0.0f;
    const float g0 = Probe::live (*w.editor).analogGlow;
    w.tick();
    // While driving, the glow moves 5 % of the way toward 1 each tick.
    const float g1 = g0 + (1.0f - g0) * 0.05f;
    EXPECT_NEAR (Probe::glowLamp (*w.editor).opacity, g1, 1e-6f);
    // x = ((-5 + 17.34) / 16.56)^1.03; each tick moves the envelope 1 - 1/e of the way.
    const float x = std::pow ((-5.0f + 17.34f) / 16.56f, 1.03f);
    // With −5 dB, x = (12.34 / 16.56)^1.03 ≈ 0.739, and the expected opacity is 0.5 × 0.739 ×
    // 0.632 × 0.76 ≈ 0.177.
    EXPECT_NEAR (Probe::pulseLamp (*w.editor).opacity, 0.5f * x * (1.0f - std::exp (-1.0f)) * 0.76f, 1e-4f);

    w.set ("drive", 0.0f);   // at or below 0.05 %: not driving
    w.tick();
    // The pulse goes dark on the first tick that the drive is off.
    EXPECT_EQ (Probe::pulseLamp (*w.editor).opacity, 0.0f);
    // The glow instead decays by a factor of 0.95 per tick.
    EXPECT_NEAR (Probe::glowLamp (*w.editor).opacity, g1 * 0.95f, 1e-5f);
    w.tick (200);
    // After 200 more ticks the glow is exactly 0: it snaps to zero rather than staying at a tiny
    // remainder.
    EXPECT_EQ (Probe::glowLamp (*w.editor).opacity, 0.0f);
}

//==============================================================================
// Level and loudness read-outs.

TEST (LiveReadoutsTest, DigitalScreenVerdictWordsColoursAndInfinity)
{
    LiveWindow w ({}, false);
    struct Case { float lufs; const char* word; juce::uint32 colour; const char* value; };
    // Cases straddle the verdict boundaries: −6.0 is still LOUD and −5.9 VERY LOUD, −16.0 QUIET
    // and −15.9 GOOD, and −99 shows "-inf" while −98.9 still shows its number.
    const Case cases[] {
        { -6.0f, "LOUD", 0xffe8c84a, "-6.0" }, { -5.9f, "VERY LOUD", 0xffff5a3a, "-5.9" }, { -90.0f, "SILENT", 0xff8fb8d8, "-90.0" },
        { -16.0f, "QUIET", 0xff4fc4ff, "-16.0" }, { -15.9f, "GOOD", 0xff4fc4ff, "-15.9" }, { -99.0f, "SILENT", 0xff8fb8d8, "-inf" },
        { -98.9f, "SILENT", 0xff8fb8d8, "-98.9" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lufs);
        // Short-term and integrated are given the same value, so the first two items must read
        // alike.
        w.processor.getFeeds().meters.shortTermLufs = c.lufs;
        w.processor.getFeeds().meters.integratedLufs = c.lufs;
        w.tick();
        const auto& items = Probe::screen (*w.editor).items;
        for (int i : { 0, 1 })
        {
            EXPECT_EQ (items[(size_t) i].word, juce::String (c.word));
            EXPECT_EQ (items[(size_t) i].colour.getARGB(), c.colour);
            EXPECT_EQ (items[(size_t) i].value, juce::String (c.value));
        }
        EXPECT_EQ (items[0].label, "LUFS S");
        EXPECT_EQ (items[1].label, "LUFS I");
    }
}

TEST (LiveReadoutsTest, PeakHoldStaysNinetyTicksThenFallsAndFollowsTheTruePeakSwitch)
{
    LiveWindow w ({}, false);
    auto& m = w.processor.getFeeds().meters;
    // The left peak is the larger; the item shows the larger of the two channels.
    m.samplePeakDb[0] = -3.0f;
    m.samplePeakDb[1] = -4.0f;
    w.tick();
    m.samplePeakDb[0] = -60.0f;
    m.samplePeakDb[1] = -60.0f;
    const auto& items = Probe::screen (*w.editor).items;
    // For 90 ticks after the peak the item still reads the held −3.0, though the published peak
    // has fallen to −60.
    for (int i = 0; i < 90; ++i)
    {
        w.tick();
        ASSERT_EQ (items[2].value, "-3.0") << i;
    }
    w.tick();
    // From the next tick the hold falls 0.04 dB per tick: −3.04, then −3.08.
    EXPECT_NEAR (Probe::live (*w.editor).peakHoldDb, -3.04f, 1e-5f);
    w.tick();
    EXPECT_NEAR (Probe::live (*w.editor).peakHoldDb, -3.08f, 1e-5f);
    EXPECT_EQ (items[2].label, "PEAK");
    EXPECT_EQ (items[2].colour.getARGB(), 0xff4fc4ff);

    // Silence falls to -100 and no further.
    m.samplePeakDb[0] = -100.0f;
    m.samplePeakDb[1] = -100.0f;
    // The hold stops at −100 and that value reads "-inf".
    w.tick (3000);
    EXPECT_EQ (Probe::live (*w.editor).peakHoldDb, -100.0f);
    EXPECT_EQ (items[2].value, "-inf");

    // The true-peak switch: the label and the source change.
    w.set ("limTruePeak", 1.0f);
    m.truePeakDb = 0.4f;
    w.tick();
    EXPECT_EQ (items[2].label, "dBTP");
    EXPECT_EQ (items[2].value, "0.4");
    EXPECT_EQ (items[2].colour.getARGB(), 0xffff5a3a);
}

TEST (LiveReadoutsTest, DynamicsAndStereoWords)
{
    LiveWindow w ({}, false);
    auto& m = w.processor.getFeeds().meters;
    struct Case { float peak, st; const char* word; juce::uint32 colour; };
    // The hold only rises within one window; each case opens a fresh one.
    for (const auto& c : { Case { -10.05f, -20.0f, "PUNCHY", 0xff4fc4ff }, Case { -10.0f, -20.0f, "DYNAMIC", 0xff4fc4ff },
                           Case { -15.0f, -20.0f, "DENSE", 0xff4fc4ff }, Case { -17.0f, -20.0f, "FLAT", 0xffe8c84a },
                           Case { -10.0f, -95.0f, "FLAT", 0xffe8c84a } })
    {
        // Only the left peak is set; a fresh window per case, as the comment above explains.
        LiveWindow fresh ({}, false);
        fresh.processor.getFeeds().meters.samplePeakDb[0] = c.peak;
        fresh.processor.getFeeds().meters.shortTermLufs = c.st;
        fresh.tick();
        const auto& item = Probe::screen (*fresh.editor).items[3];
        EXPECT_EQ (item.word, juce::String (c.word)) << c.peak << " " << c.st;
        EXPECT_EQ (item.colour.getARGB(), c.colour);
    }

    struct Corr { float value; const char* word; };
    // Boundaries: −0.15 is still OK and −0.16 reads PHASE; 0.999 is OK while exactly 1.0 reads
    // MONO.
    for (const auto& c : { Corr { -0.15f, "OK" }, Corr { -0.16f, "PHASE" }, Corr { 0.999f, "OK" }, Corr { 1.0f, "MONO" } })
    {
        m.correlation = c.value;
        // Enough ticks for the smoothing to settle, then the smoothed value is set exactly so the
        // word is tested at the boundary itself.
        w.tick (400);   // the smoothing settles
        Probe::refresh (*w.editor).smoothedCorrelation = c.value;
        w.tick();
        const auto& item = Probe::screen (*w.editor).items[4];
        EXPECT_EQ (item.word, juce::String (c.word)) << c.value;
        EXPECT_TRUE (item.showBar);
        // The bar maps correlation −1..1 to 0..1.
        EXPECT_NEAR (item.barPosition, (c.value + 1.0f) * 0.5f, 1e-4f);
    }
}

TEST (LiveReadoutsTest, DynamicRangeNeedsFifteenValuesAndFollowsTheLoudnessRange)
{
    LiveWindow w ({}, false);
    Probe::tile (*w.editor).onClick();   // the cells are fed while the window shows
    auto& values = Probe::refresh (*w.editor).gatedShortTermValues;
    const auto cell = [&] { return Probe::panel (*w.editor)->measuresView.cells[2]; };

    w.processor.getFeeds().meters.shortTermLufs = -14.0f;
    // One value is gathered every 12 ticks (192 ms), so 12 × 14 ticks give 14 values.
    w.tick (12 * 14);
    EXPECT_EQ (values.size(), 14u);
    // With fewer than 15 values the cell shows a placeholder and no number.
    EXPECT_EQ (cell().value, "-- LU");
    EXPECT_EQ (cell().word, "...");

    w.tick (12);
    EXPECT_EQ (values.size(), 15u);
    // The fifteenth value makes a reading; all values being equal, the range is 0.0 LU.
    EXPECT_EQ (cell().value, "0.0 LU");

    // A spread of values: 95th minus 10th percentile of those above the gate.
    values.clear();
    // Thirty-nine values from −30 to −11 in steps of 0.5, then −10.5 as the fortieth.
    for (int i = 0; i < 39; ++i)
        values.push_back (-30.0f + 0.5f * (float) i);
    w.processor.getFeeds().meters.shortTermLufs = -10.5f;    // the fortieth value
    w.tick (12);
    ASSERT_EQ (values.size(), 40u);
    // The cell must show the same function's result with one decimal.
    const float range = kestrum::computeDynamicRange (values);
    EXPECT_EQ (cell().value, juce::String (range, 1) + " LU");
}

TEST (LiveReadoutsTest, MaximaStandStillDuringAnAuditionAndFortyFiveTicksAfter)
{
    LiveWindow w ({}, false);
    Probe::tile (*w.editor).onClick();
    auto& m = w.processor.getFeeds().meters;
    auto& r = Probe::refresh (*w.editor);
    // A steady signal: every block between two ticks peaks at these levels.
    const auto ticks = [&] (int n, float sampleDb, float trueDb)
    {
        for (int i = 0; i < n; ++i)
        {
            m.samplePeakDb[0] = sampleDb;
            m.samplePeakDb[1] = sampleDb;
            m.truePeakDb = trueDb;
            // The maxima are pushed in linear gain, as a block of audio would publish them.
            m.samplePeakMax.pushUp (juce::Decibels::decibelsToGain (sampleDb));
            m.truePeakMax.pushUp (juce::Decibels::decibelsToGain (trueDb));
            w.tick();
        }
    };
    ticks (1, -6.0f, -5.5f);
    // The first tick after the window shows takes the published maximum.
    EXPECT_EQ (r.peakMaxDb, -6.0f);

    // Starting an audition at 1000 Hz raises the processor's audition flag.
    Probe::panel (*w.editor)->spectrumView.onAuditionStart (1000.0f);
    EXPECT_TRUE (w.processor.getFeeds().auditionActive.load());
    ticks (10, -1.0f, -0.5f);
    Probe::panel (*w.editor)->spectrumView.onAuditionStop();
    // During the audition and for 44 ticks after it stops the maxima stay frozen, though the
    // signal is louder.
    ticks (44, -1.0f, -0.5f);
    EXPECT_EQ (r.peakMaxDb, -6.0f);
    EXPECT_EQ (r.truePeakMaxDb, -5.5f);
    // The held peak keeps following the signal while the maxima stand still.
    EXPECT_EQ (r.peakHoldDb, -1.0f);   // the held value still moves
    ticks (1, -1.0f, -0.5f);
    // On the 45th tick after the audition the maxima take in the louder level.
    EXPECT_NEAR (r.peakMaxDb, -1.0f, 1.0e-5f);
    EXPECT_NEAR (r.truePeakMaxDb, -0.5f, 1.0e-5f);
}

TEST (LiveReadoutsTest, MetersWindowMaximaHoldEveryOutputBlocksPeakWhateverTheReadTiming)
{
    // The maxima of the meters window are those of the audio Orvelle gives the
    // host, block sizes and the refresh's timing aside; while the window is
    // hidden nothing counts.
    using namespace peakmaxima;
    const double rate = 48000.0;
    const auto signal = clicksOverNoise (rate);

    for (int blockSize : { 64, 256, 512, 4096 })
        for (auto pattern : { ReadPattern::afterEveryBlock, ReadPattern::every16ms, ReadPattern::every300ms })
        {
            SCOPED_TRACE (juce::String (blockSize) + " samples, read " + name (pattern));
            LiveWindow w ({}, false);
            w.processor.setPlayConfigDetails (2, 2, rate, blockSize);
            w.processor.prepareToPlay (rate, blockSize);
            w.set ("bypass", 1.0f);                   // the clicks reach the output as they are
            auto& r = Probe::refresh (*w.editor);

            // The click plays with the window hidden, the burst with it shown.
            juce::AudioBuffer<float> output (2, signal.getNumSamples());
            juce::AudioBuffer<float> block;
            const int showFrom = (int) (0.9 * rate);
            int played = 0, shownAt = -1;
            // playAndRead alternates a processing callback for each block with a read callback at
            // the chosen read pattern.
            playAndRead (signal, blockSize, pattern, rate,
                         [&] (int start, int length)
                         {
                             block.setSize (2, length, false, false, true);
                             for (int c = 0; c < 2; ++c)
                                 block.copyFrom (c, 0, signal, c, start, length);
                             w.processor.processBlock (block, w.midi);
                             for (int c = 0; c < 2; ++c)
                                 output.copyFrom (c, start, block, c, 0, length);
                             // Tracks how far the output has been produced, so the read callback
                             // knows where in the stream it is.
                             played = start + length;
                         },
                         [&]
                         {
                             w.tick();
                             // The window opens at the first read at or after 0.9 s; shownAt marks
                             // where the counted part of the output starts.
                             if (shownAt < 0 && played >= showFrom)
                             {
                                 Probe::tile (*w.editor).onClick();
                                 shownAt = played;
                             }
                         });
            ASSERT_GE (shownAt, 0);

            // What the host received once the window showed.
            juce::AudioBuffer<float> heard (2, output.getNumSamples() - shownAt);
            for (int c = 0; c < 2; ++c)
                heard.copyFrom (c, 0, output, c, shownAt, heard.getNumSamples());
            const float expectedPeak = samplePeakDb (heard);
            ASSERT_GT (samplePeakDb (output), -1.1f);          // the click reached the output...
            ASSERT_LT (expectedPeak, -2.5f);                   // ...before the window showed
            ASSERT_GT (expectedPeak, -4.0f);                   // the burst, well above the bed
            // The sample-peak maximum must match that part within 1e-3 dB and the true-peak
            // maximum a 16× oversampled measure within 0.1 dB.
            EXPECT_NEAR (r.peakMaxDb, expectedPeak, 1.0e-3f);
            EXPECT_NEAR (r.truePeakMaxDb, truePeakDb16x (heard), 0.1);
        }
}

TEST (LiveReadoutsTest, MetersWindowHeldPeaksShowTheClickWhateverTheRateTheBlockAndTheTiming)
{
    // The PEAK and TRUE PEAK cards' main numbers are held values: they hold
    // every output block's peak, as the maxima do, and not only the decaying
    // reading a tick happens to see (which falls further between two ticks
    // the higher the rate). With true peak on, the held peak is the true peak.
    using namespace peakmaxima;
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        // The click in the quiet bed, before the burst.
        const auto signal = part (clicksOverNoise (rate), 0, (int) (1.2 * rate));
        struct Case { int blockSize; ReadPattern pattern; bool truePeak; };
        std::vector<Case> cases;
        for (int blockSize : { 64, 512, 4096 })
            for (auto pattern : { ReadPattern::afterEveryBlock, ReadPattern::every16ms, ReadPattern::every300ms })
                cases.push_back ({ blockSize, pattern, false });
        // One case with true peak on, where the held peak is taken from the true peak.
        cases.push_back ({ 512, ReadPattern::every16ms, true });

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (c.blockSize) + " samples, read " + name (c.pattern)
                          + (c.truePeak ? ", true peak on" : ""));
            // Bypass and true peak are set in the hook, before the preparation and before the
            // editor opens.
            LiveWindow w ([&c] (OrvelleBeta3Processor& p)
            {
                p.parameters.getParameter ("bypass")->setValueNotifyingHost (1.0f);   // the click reaches the output as it is
                p.parameters.getParameter ("limTruePeak")->setValueNotifyingHost (c.truePeak ? 1.0f : 0.0f);
            }, false);
            w.processor.setPlayConfigDetails (2, 2, rate, c.blockSize);
            w.processor.prepareToPlay (rate, c.blockSize);
            Probe::tile (*w.editor).onClick();
            auto& r = Probe::refresh (*w.editor);
            const auto& cells = Probe::panel (*w.editor)->measuresView.cells;

            // Tracks the largest held peak read across every tick, keeping the text the PEAK cell
            // showed at that moment.
            float heldPeak = -200.0f, heldTruePeak = -200.0f;
            juce::String peakShown;
            const auto output = playThrough (w.processor, signal, c.blockSize, c.pattern, rate,
                                             [&]
                                             {
                                                 w.tick();
                                                 if (r.peakHoldDb > heldPeak)
                                                 {
                                                     heldPeak = r.peakHoldDb;
                                                     peakShown = cells[3].value;
                                                 }
                                                 heldTruePeak = std::max (heldTruePeak, r.truePeakHoldDb);
                                             });

            const double truePeak = truePeakDb16x (output);
            // The click reaches the host at −1 dBFS sample peak.
            ASSERT_NEAR (samplePeakDb (output), -1.0f, 0.001f);   // what the host received
            if (c.truePeak)
            {
                // With true peak on, the held peak must not fall short of the 16× true peak by
                // more than 0.05 dB.
                EXPECT_GE (heldPeak, truePeak - 0.05);
            }
            else
            {
                EXPECT_EQ (peakShown, "-1.0");
                EXPECT_NEAR (heldPeak, -1.0f, 0.001f);
            }
            // The held true peak must land within −0.05 and +0.1 dB of the output's true peak.
            EXPECT_GE (heldTruePeak, truePeak - 0.05);
            EXPECT_LE (heldTruePeak, truePeak + 0.1);
        }
    }
}

TEST (LiveReadoutsTest, MetersWindowShownAgainShowsOnlyTheTruePeakPlayedSince)
{
    // A 12 kHz tone at -0.5 dBTP plays with the meters window shown; it is
    // hidden while quiet pink noise plays, then shown again over it. Its true
    // peak, held and maximum, is that of what the host received since: the
    // oversampler's memory of the tone and the hold left from it do not count.
    using namespace peakmaxima;
    const double rate = 48000.0;
    // A 1 s tone at 12 kHz at −0.5 dBTP, then 4 s of pink noise at −30 dB; the window shows again
    // 1.5 s into the noise.
    const auto tone = toneAtTruePeak (rate, 12000.0, -0.5, 1.0);
    const auto noise = quietPinkNoise (rate, -30.0, 4.0);
    const int showAt = (int) (1.5 * rate);

    for (int blockSize : { 64, 512, 4096 })
    {
        SCOPED_TRACE (juce::String (blockSize) + " samples");
        LiveWindow w ([] (OrvelleBeta3Processor& p) { p.parameters.getParameter ("bypass")->setValueNotifyingHost (1.0f); },
                      false);
        w.processor.setPlayConfigDetails (2, 2, rate, blockSize);
        w.processor.prepareToPlay (rate, blockSize);
        auto& r = Probe::refresh (*w.editor);
        float largestHeld = -200.0f;
        juce::AudioBuffer<float> output;
        // Each call keeps only its own output, so after the last call output holds the noise
        // played since the second showing.
        const auto play = [&] (const juce::AudioBuffer<float>& signal)
        {
            output = playThrough (w.processor, signal, blockSize, ReadPattern::every16ms, rate,
                                  [&]
                                  {
                                      w.tick();
                                      largestHeld = std::max (largestHeld, r.truePeakHoldDb);
                                  });
        };

        Probe::tile (*w.editor).onClick();
        play (tone);
        // The tone was counted while the window showed.
        ASSERT_GT (r.truePeakMaxDb, -0.7f);
        Probe::tile (*w.editor).onClick();
        ASSERT_FALSE (Probe::metersWindow (*w.editor)->isVisible());
        play (part (noise, 0, showAt));

        Probe::tile (*w.editor).onClick();
        // Only held values read after the second showing count.
        largestHeld = -200.0f;
        play (part (noise, showAt, noise.getNumSamples()));
        const double expected = truePeakDb16x (output, 0.0f);
        // The expected true peak is far below the tone's, so any remainder of the tone would show.
        ASSERT_LT (expected, -8.0);
        EXPECT_NEAR (r.truePeakMaxDb, expected, 0.1);
        EXPECT_NEAR (largestHeld, expected, 0.1);
    }
}

TEST (LiveReadoutsTest, MetersWindowShownOverASteadyToneShowsTheToneTruePeak)
{
    // Wherever the meters window shows in a steady tone, its true peak, held
    // and maximum (and the digital screen's held dBTP while the limiter's
    // true peak is on, which measures all along), is that of the output, as
    // measured without a break: neither a jump from silence nor a restart of
    // filters that were running. Through the bypass, and through the limiter
    // with its true peak on, whose ceiling the reading must not pass.
    using namespace peakmaxima;
    const double rate = 48000.0;
    const int blockSize = 500;
    struct Mode { const char* name; bool bypass, limiterTruePeak; };
    for (const auto& mode : { Mode { "bypass, true peak on", true, true }, Mode { "bypass, true peak off", true, false },
                              Mode { "limiter, true peak on", false, true } })
        for (const double hz : { 60.0, 997.0 })
            for (auto pattern : { ReadPattern::afterEveryBlock, ReadPattern::every16ms, ReadPattern::every300ms })
            {
                SCOPED_TRACE (juce::String (mode.name) + ", " + juce::String (hz) + " Hz, read " + name (pattern));
                // A 12 s tone at −1 dBTP, long enough for 24 hide-and-show rounds.
                const auto tone = toneAtTruePeak (rate, hz, -1.0, 12.0);

                LiveWindow w ([mode] (OrvelleBeta3Processor& p)
                              {
                                  p.parameters.getParameter ("bypass")->setValueNotifyingHost (mode.bypass ? 1.0f : 0.0f);
                                  p.parameters.getParameter ("limTruePeak")->setValueNotifyingHost (mode.limiterTruePeak ? 1.0f : 0.0f);
                              },
                              false);
                w.processor.setPlayConfigDetails (2, 2, rate, blockSize);
                w.processor.prepareToPlay (rate, blockSize);
                auto& r = Probe::refresh (*w.editor);
                float largestHeld = -200.0f, largestScreenHold = -200.0f;
                const auto play = [&] (int from, int to)
                {
                    return playThrough (w.processor, part (tone, from, to), blockSize, pattern, rate,
                                        [&]
                                        {
                                            w.tick();
                                            largestHeld = std::max (largestHeld, r.truePeakHoldDb);
                                            largestScreenHold = std::max (largestScreenHold, Probe::live (*w.editor).peakHoldDb);
                                        });
                };

                // Past the limiter's first reaction, which the digital screen
                // holds for a while.
                int at = 2 * (int) rate;
                // The first 2 s play before any showing.
                play (0, at);
                for (int showing = 0; showing < 24; ++showing)
                {
                    SCOPED_TRACE ("showing " + juce::String (showing));
                    // Hidden stretches of 1009 + 613 × n samples are not multiples of the
                    // 500-sample block, so each showing falls at a different place within a block.
                    const int hiddenFor = 1009 + 613 * showing;
                    play (at, at + hiddenFor);
                    at += hiddenFor;

                    Probe::tile (*w.editor).onClick();
                    ASSERT_TRUE (Probe::metersWindow (*w.editor)->isVisible());
                    largestHeld = largestScreenHold = -200.0f;
                    // Each shown stretch is 0.2 s plus 7 samples per round, so its end also moves.
                    const int shownFor = (int) (0.2 * rate) + 7 * showing;
                    const auto output = play (at, at + shownFor);
                    at += shownFor;

                    // The output's own true peak, away from the stretch's edges.
                    const double expected = truePeakDb16x (part (output, shownFor / 4, 3 * shownFor / 4));
                    // Through the bypass the tone's −1 dBTP must appear within 0.01 dB; through
                    // the limiter the output must stay below −1.
                    if (mode.bypass)
                        ASSERT_NEAR (expected, -1.0, 0.01);
                    else
                        ASSERT_LT (expected, -1.0);
                    EXPECT_NEAR (r.truePeakMaxDb, expected, 0.1);
                    EXPECT_NEAR (largestHeld, expected, 0.1);
                    // (The screen's hold lasts 90 reads: read 300 ms apart, it
                    // still holds the limiter's first reaction here.)
                    if (mode.limiterTruePeak && pattern != ReadPattern::every300ms)
                    {
                        // The screen's hold is checked only when true peak is on and the reads are
                        // close enough together.
                        EXPECT_NEAR (largestScreenHold, expected, 0.1);
                    }
                    // Hidden again for the next round.
                    Probe::tile (*w.editor).onClick();
                }
            }
}

TEST (LiveReadoutsTest, ASessionRestoredBypassedWithTruePeakOnShowsTheTruePeakFromItsFirstBlock)
{
    // A session saved with Bypass and the limiter's true peak on, restored
    // after the preparation while the window is open: the digital screen's
    // held dBTP (and, with the meters window shown, its true peak, held and
    // maximum) is the bypassed output's from the start, its onset from silence
    // included, as with the same session given before the preparation,
    // however late or often the window reads.
    using namespace peakmaxima;
    const double rate = 48000.0;
    const auto tone = toneAtTruePeak (rate, 997.0, -1.0, 1.5);
    for (const bool metersWindow : { false, true })
        for (const int blockSize : { 64, 500, 4096 })
            for (auto pattern : { ReadPattern::afterEveryBlock, ReadPattern::every16ms, ReadPattern::every300ms })
            {
                SCOPED_TRACE (juce::String (metersWindow ? "meters window shown, " : "")
                              + juce::String (blockSize) + " samples, read " + name (pattern));
                struct Readings { float screenHeld, maximum, held; double expected; };
                const auto play = [&] (bool restoredAfterPreparation)
                {
                    // The session sets both bypass and limiter true peak.
                    const auto session = [] (OrvelleBeta3Processor& p)
                    {
                        for (const char* id : { "bypass", "limTruePeak" })
                            p.parameters.getParameter (id)->setValueNotifyingHost (1.0f);
                    };
                    // The ideal run gives the session through the hook before preparation; the
                    // restored run gives it after preparation.
                    LiveWindow w (restoredAfterPreparation ? std::function<void (OrvelleBeta3Processor&)> {} : session, false);
                    w.processor.setPlayConfigDetails (2, 2, rate, blockSize);
                    w.processor.prepareToPlay (rate, blockSize);
                    if (restoredAfterPreparation)
                        session (w.processor);
                    if (metersWindow)
                        Probe::tile (*w.editor).onClick();

                    auto& r = Probe::refresh (*w.editor);
                    Readings readings { -200.0f, -200.0f, -200.0f, 0.0 };
                    const auto output = playThrough (w.processor, tone, blockSize, pattern, rate,
                                                     [&]
                                                     {
                                                         w.tick();
                                                         readings.screenHeld = std::max (readings.screenHeld, Probe::live (*w.editor).peakHoldDb);
                                                         readings.held = std::max (readings.held, r.truePeakHoldDb);
                                                     });
                    readings.maximum = r.truePeakMaxDb;
                    readings.expected = truePeakDb16x (output);
                    return readings;
                };

                // Both runs are rendered and compared: the same output true peak and the same
                // readings.
                const auto restored = play (true), ideal = play (false);
                EXPECT_GE (restored.expected, -1.01);   // the tone's own, or the onset's above it
                EXPECT_NEAR (restored.expected, ideal.expected, 0.001);
                const std::pair<float, float> shown[] { { restored.screenHeld, ideal.screenHeld },
                                                        { restored.maximum, ideal.maximum },
                                                        { restored.held, ideal.held } };
                // Without the meters window only the screen's hold is compared; the maxima and
                // held true peak are fed only while it shows.
                for (int i = 0; i < (metersWindow ? 3 : 1); ++i)
                {
                    EXPECT_NEAR (shown[i].first, shown[i].second, 0.01) << i;
                    EXPECT_NEAR (shown[i].first, restored.expected, 0.2) << i;
                }
            }
}

TEST (LiveReadoutsTest, AWindowThatOpensLetsGoOfPeaksPlayedWhileNoneWasOpen)
{
    // A 0 dBFS click, then quiet noise with no window for a long while: the
    // window that opens then shows what plays, not the click the chain kept.
    using namespace peakmaxima;
    const double rate = 48000.0;
    const int blockSize = 512;
    for (const bool limiterTruePeak : { false, true })
        for (auto pattern : { ReadPattern::afterEveryBlock, ReadPattern::every16ms, ReadPattern::every300ms })
        {
            SCOPED_TRACE (juce::String (limiterTruePeak ? "true peak on" : "true peak off") + ", read " + name (pattern));
            // Built without LiveWindow so no editor exists while the click plays.
            TempHome home;
            OrvelleBeta3Processor p;
            p.getSession().uiScale = 1.0f;
            p.getSession().stateModified = true;
            p.parameters.getParameter ("bypass")->setValueNotifyingHost (1.0f);
            p.parameters.getParameter ("limTruePeak")->setValueNotifyingHost (limiterTruePeak ? 1.0f : 0.0f);
            p.setPlayConfigDetails (2, 2, rate, blockSize);
            p.prepareToPlay (rate, blockSize);

            auto signal = quietPinkNoise (rate, -40.0, 8.0);
            // A full-scale click at sample 1000 in both channels, inside the first block.
            for (int ch = 0; ch < 2; ++ch)
                signal.setSample (ch, 1000, 1.0f);
            const int openAt = 6 * (int) rate;
            // Six seconds played with no window; the read callback does nothing.
            playThrough (p, part (signal, 0, openAt), blockSize, ReadPattern::every16ms, rate, [] {});

            // The editor opens only now, after the click.
            OrvelleBeta3Editor editor (p);
            double nowMs = 1000.0;
            Probe::clock (editor) = [&nowMs] { return nowMs; };
            const auto output = playThrough (p, part (signal, openAt, signal.getNumSamples()), blockSize, pattern, rate,
                                             [&]
                                             {
                                                 nowMs += 16.0;
                                                 editor.refreshTick();
                                             });
            // With true peak on the screen's hold reads the true peak, otherwise the sample peak.
            const double expected = limiterTruePeak ? truePeakDb16x (output, 0.0f) : (double) samplePeakDb (output);
            ASSERT_LT (expected, -15.0);
            // The held value must not exceed what played after opening by more than 0.1 dB.
            EXPECT_LE (Probe::live (editor).peakHoldDb, expected + 0.1);
            const auto& shown = Probe::screen (editor).items[2].value;
            EXPECT_LT (shown.getFloatValue(), -15.0f) << shown;
        }
}

TEST (LiveReadoutsTest, ShowingTheMetersWindowOrAResetLetsGoOfPeaksPlayedBefore)
{
    // A click the refresh has not taken yet when the meters window shows, or
    // when the meters are reset, was played before: it must not count in the
    // window's maxima. True peak on: the true peak is measured while the
    // window is hidden too.
    using namespace peakmaxima;
    for (const bool reset : { false, true })
    {
        SCOPED_TRACE (reset ? "reset" : "shown");
        LiveWindow w ([] (OrvelleBeta3Processor& p)
        {
            p.parameters.getParameter ("bypass")->setValueNotifyingHost (1.0f);
            p.parameters.getParameter ("limTruePeak")->setValueNotifyingHost (1.0f);
        });
        auto& r = Probe::refresh (*w.editor);
        const auto bed = quietPinkNoise (w.rate, -40.0, 2.0);
        int at = 0;
        // Plays blocks of the bed, optionally adding a click at sample 10 of each block, and
        // optionally refreshing after each one.
        const auto play = [&] (int blocks, bool click, bool tick)
        {
            for (int b = 0; b < blocks; ++b, at += w.blockSize)
            {
                w.buffer.setSize (2, w.blockSize, false, false, true);
                for (int ch = 0; ch < 2; ++ch)
                    w.buffer.copyFrom (ch, 0, bed, ch, at, w.blockSize);
                if (click)
                    w.buffer.setSample (0, 10, 0.89125094f);   // early enough to leave in this block
                w.processor.processBlock (w.buffer, w.midi);
                if (tick)
                    w.tick();
            }
        };

        // In the reset case the window shows from the start; in the other case it shows right
        // after the click.
        if (reset)
            Probe::tile (*w.editor).onClick();
        play (20, false, true);
        // The click's block is processed with no refresh, so the refresh has not taken it when the
        // window shows or the reset comes.
        play (1, true, false);
        if (reset)
            Probe::screen (*w.editor).onReset (1);
        else
            Probe::tile (*w.editor).onClick();
        play (20, false, true);
        // The maxima must stay below −20, though the click was far louder.
        EXPECT_LT (r.peakMaxDb, -20.0f);
        EXPECT_LT (r.truePeakMaxDb, -20.0f);
        // Above −40 shows the bed played since is counted.
        EXPECT_GT (r.truePeakMaxDb, -40.0f);
    }
}

TEST (LiveReadoutsTest, HiddenMetersWindowIsNeitherFedNorFlagged)
{
    LiveWindow w ({}, false);
    auto& r = Probe::refresh (*w.editor);
    w.processor.getFeeds().meters.samplePeakDb[0] = -2.0f;
    w.processor.getFeeds().meters.samplePeakMax.pushUp (juce::Decibels::decibelsToGain (-2.0f));
    // Five refreshes with the window hidden.
    w.tick (5);
    EXPECT_FALSE (w.processor.getFeeds().metersPanelVisible.load());
    // −100 means the maxima took nothing in while hidden.
    EXPECT_EQ (r.peakMaxDb, -100.0f);
    EXPECT_EQ (Probe::panel (*w.editor)->barVU.levelDb[0], -100.0f);
    EXPECT_EQ (Probe::screen (*w.editor).items[2].value, "-2.0");   // the screen still moves

    Probe::tile (*w.editor).onClick();
    // A fresh published maximum is needed after showing, since values pushed while hidden do not
    // count.
    w.processor.getFeeds().meters.samplePeakMax.pushUp (juce::Decibels::decibelsToGain (-2.0f));   // the next block
    w.tick();
    EXPECT_TRUE (w.processor.getFeeds().metersPanelVisible.load());
    // The first tick with the window shown takes the maximum and fills the bar VU.
    EXPECT_NEAR (r.peakMaxDb, -2.0f, 1.0e-5f);
    EXPECT_EQ (Probe::panel (*w.editor)->barVU.levelDb[0], -2.0f);
}

TEST (LiveReadoutsTest, ResetIsCarriedOutByTheAudioThreadAndClearsTheHolds)
{
    LiveWindow w;
    Probe::tile (*w.editor).onClick();
    // Four seconds of the mix fill the integrated loudness and the maxima.
    w.play (4.0);
    const float before = w.processor.getFeeds().meters.integratedLufs.load();
    ASSERT_GT (before, -30.0f);
    auto& r = Probe::refresh (*w.editor);
    ASSERT_GT (r.peakMaxDb, -20.0f);

    // A reset from cell 1 of the digital screen.
    Probe::screen (*w.editor).onReset (1);
    // The refresh's maxima, held peak and gathered values are cleared at once, and the integrated
    // value reads −100 before any further block is processed.
    EXPECT_EQ (r.peakMaxDb, -100.0f);
    EXPECT_EQ (r.truePeakMaxDb, -100.0f);
    EXPECT_EQ (r.peakHoldDb, -100.0f);
    EXPECT_TRUE (r.gatedShortTermValues.empty());
    EXPECT_EQ (w.processor.getFeeds().meters.integratedLufs.load(), -100.0f);

    // The next blocks measure afresh: within the first 400 ms the gated
    // measurement has no complete block yet.
    w.play (0.1);
    EXPECT_EQ (w.processor.getFeeds().meters.integratedLufs.load(), -100.0f);
    w.play (2.0);
    EXPECT_GT (w.processor.getFeeds().meters.integratedLufs.load(), -30.0f);
}

//==============================================================================
// Gain-reduction and section read-outs.

TEST (LiveSectionReadouts, SectionMetersRiseAtOnceAndFallBack)
{
    LiveWindow w ({}, false);
    // A −4 dB reduction draws the low glue meter at half and −9 dB at full scale.
    w.processor.getFeeds().holds.glueBandGrHoldDb[0].pushDown (-4.0f);
    w.tick();
    EXPECT_FLOAT_EQ (Probe::glueLowMeter (*w.editor).value, 0.5f);
    w.processor.getFeeds().holds.glueBandGrHoldDb[0].pushDown (-9.0f);
    w.tick();
    EXPECT_FLOAT_EQ (Probe::glueLowMeter (*w.editor).value, 1.0f);
    w.tick();
    // Past the peak the meter decays by e^(−16 / 120) per 16 ms tick.
    EXPECT_NEAR (Probe::glueLowMeter (*w.editor).value, std::exp (-16.0f / 120.0f), 1e-4f);
    w.tick (200);
    // After 200 ticks the meter is exactly 0: it snaps to zero.
    EXPECT_EQ (Probe::glueLowMeter (*w.editor).value, 0.0f);
}

// The six section meters read empty while this window's AutoMaster run
// captures or analyses, and only then: an Auto Input pass leaves them alone.
TEST (LiveSectionReadouts, SectionMetersEmptyOnlyWhileAnAutoMasterRunIsUnderWay)
{
    // Each case gives the action that starts it, the AutoMaster state expected after it, and the
    // meter level expected.
    struct Case { const char* name; std::function<void (orvelle::ui::AutoMasterDriver&)> start; int processorState; float level; };
    const Case cases[] {
        { "idle", [] (orvelle::ui::AutoMasterDriver&) {}, 0, 0.5f },
        { "auto input listening", [] (orvelle::ui::AutoMasterDriver& d) { d.autoInputClicked(); }, 1, 0.5f },
        { "AutoMaster run", [] (orvelle::ui::AutoMasterDriver& d) { ASSERT_TRUE (d.startRun (1)); }, 1, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LiveWindow w;
        c.start (w.editor->autoMasterDriver());
        w.tick();
        // Both Auto Input and an AutoMaster run put the processor in state 1, yet only the run
        // empties the meters.
        ASSERT_EQ (w.processor.getAutoMaster().getState(), c.processorState);
        w.processor.getFeeds().holds.glueBandGrHoldDb[0].pushDown (-4.0f);
        w.processor.getFeeds().holds.limiterGrHoldDb.pushDown (-5.0f);
        w.tick();
        EXPECT_FLOAT_EQ (Probe::glueLowMeter (*w.editor).value, c.level);
        EXPECT_FLOAT_EQ (Probe::limiterMeter (*w.editor).value, c.level);
    }
}

TEST (LiveSectionReadouts, ClipperNumberHoldsThenReturnsAndTheBubbleKeepsItsMaximum)
{
    LiveWindow w ({}, false);
    auto& l = Probe::live (*w.editor);
    const auto clipCentre = Probe::clipMeter (*w.editor).getBounds().toFloat().getCentre();
    // A −3 dB clipper reduction published for one tick.
    w.processor.getFeeds().holds.clipperGrHoldDb.pushDown (-3.0f);
    w.tick();
    Probe::bubbleAt (*w.editor, clipCentre);
    EXPECT_TRUE (Probe::bubble (*w.editor).isVisible());
    // The bubble shows the current value and, after two spaces, the held maximum.
    EXPECT_EQ (Probe::bubble (*w.editor).text, "-3.0 dB  (max -3.0)");

    // Twenty ticks (320 ms) later the shown number still holds.
    w.tick (20);   // 320 ms
    EXPECT_EQ (l.clipGrShownDb, -3.0f);
    w.tick();
    // The next tick starts its return toward 0.
    EXPECT_GT (l.clipGrShownDb, -3.0f);
    w.tick (60);
    EXPECT_EQ (l.clipGrShownDb, 0.0f);
    // The maximum is held for 2500 ms and is not yet over after 81 ticks (about 1.3 s).
    EXPECT_EQ (l.clipGrMaxDb, -3.0f);   // 2500 ms not over yet
    Probe::bubbleAt (*w.editor, clipCentre);
    EXPECT_EQ (Probe::bubble (*w.editor).text, "0.0 dB  (max -3.0)");

    w.tick (400);
    Probe::bubbleAt (*w.editor, clipCentre);
    EXPECT_EQ (l.clipGrMaxDb, 0.0f);
    // Once the maximum has returned to 0 the bubble drops its maximum part.
    EXPECT_EQ (Probe::bubble (*w.editor).text, "0.0 dB");

    // Small values read as nothing.
    l.clipGrShownDb = -0.04f;
    l.clipGrMaxDb = -0.04f;
    Probe::bubbleAt (*w.editor, clipCentre);
    EXPECT_EQ (Probe::bubble (*w.editor).text, "0.0 dB");

    // Near the right edge the bubble sits left of the limiter meter; away from both it hides.
    const auto lim = Probe::limiterMeter (*w.editor).getBounds();
    Probe::bubbleAt (*w.editor, lim.toFloat().getCentre());
    // Near the right edge the bubble moves left of the limiter meter.
    EXPECT_LT (Probe::bubble (*w.editor).getRight(), lim.getX());
    // Away from every meter the bubble hides.
    Probe::bubbleAt (*w.editor, { 5.0f, 5.0f });
    EXPECT_FALSE (Probe::bubble (*w.editor).isVisible());
}

TEST (LiveSectionReadouts, LoudnessNumberSettlesSlowlyAndTheCorrelationBarQuickly)
{
    LiveWindow w ({}, false);
    auto& m = w.processor.getFeeds().meters;
    m.shortTermLufs = -100.0f;
    m.correlation = 1.0f;
    w.tick (2);
    ASSERT_EQ (Probe::lufsDisplay (*w.editor).value, -100.0f);
    ASSERT_EQ (Probe::correlationBar (*w.editor).value, 1.0f);

    // One 16 ms tick: the loudness moves 0.18, the correlation 0.4 of the way (per 16.7 ms).
    m.shortTermLufs = -10.0f;
    m.correlation = -1.0f;
    w.tick();
    // With 16 ms counted against a 16.7 ms frame: loudness −100 + 90 × 0.18 × 0.958 ≈ −84.5,
    // correlation 1 − 2 × 0.4 × 0.958 ≈ 0.234.
    const float lufs = -100.0f + 90.0f * 0.18f * 16.0f / 16.7f, correlation = 1.0f - 2.0f * 0.4f * 16.0f / 16.7f;
    EXPECT_NEAR (Probe::lufsDisplay (*w.editor).value, lufs, 1e-3f);
    EXPECT_NEAR (Probe::correlationBar (*w.editor).value, correlation, 1e-4f);

    // After a stall the frame counts 200 ms: both arrive at once.
    w.nowMs += 500.0;
    w.tick();
    EXPECT_FLOAT_EQ (Probe::lufsDisplay (*w.editor).value, -10.0f);
    EXPECT_FLOAT_EQ (Probe::correlationBar (*w.editor).value, -1.0f);
}

TEST (LiveSectionReadouts, BubbleIsAsWideAsItsTextInTheWindowFace)
{
    LiveWindow w ({}, false);
    w.processor.getFeeds().holds.limiterGrHoldDb.pushDown (-7.26f);
    w.tick();
    const auto lim = Probe::limiterMeter (*w.editor).getBounds();
    Probe::bubbleAt (*w.editor, lim.toFloat().getCentre());
    const auto& bubble = Probe::bubble (*w.editor);
    ASSERT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.text, "-7.3 dB  (max -7.3)");
    // The width is the text's width in the window's 12-point face, rounded up, plus 16 pixels of
    // padding.
    const int textWidth = (int) std::ceil (juce::Font ("Myriad Pro", 12.0f, juce::Font::plain).getStringWidthFloat (bubble.text));
    EXPECT_EQ (bubble.getWidth(), textWidth + 16);
    EXPECT_EQ (bubble.getHeight(), 19);
    // Placed 8 pixels left of the limiter meter and centred on it vertically (height 19, top at
    // centre − 9).
    EXPECT_EQ (bubble.getRight(), lim.getX() - 8);   // no room on the right of the limiter meter
    EXPECT_EQ (bubble.getY(), lim.getCentreY() - 9);
}

TEST (LiveSectionReadouts, InputMeterTexts)
{
    LiveWindow w ({}, false);
    struct Case { float peakDb; const char* text; };
    // The right channel is held at −100, so the text follows the left; −99.5 reads "-inf", and
    // zero and above show a plus sign.
    for (const auto& c : { Case { -99.5f, "-inf dB" }, Case { 0.0f, "+0.0 dB" }, Case { 2.26f, "+2.3 dB" }, Case { -12.0f, "-12.0 dB" } })
    {
        LiveWindow fresh ({}, false);
        fresh.processor.getFeeds().meters.inputPeakDb[0] = c.peakDb;
        fresh.processor.getFeeds().meters.inputPeakDb[1] = -100.0f;
        fresh.tick();
        EXPECT_EQ (Probe::inputMeter (*fresh.editor).text, juce::String (c.text)) << c.peakDb;
    }
    // The held number falls 0.05 dB a tick.
    w.processor.getFeeds().meters.inputPeakDb[0] = -6.0f;
    w.tick();
    w.processor.getFeeds().meters.inputPeakDb[0] = -40.0f;
    w.tick (10);
    // From −6 dB the held number falls 0.05 dB a tick: ten ticks give −6.5.
    EXPECT_EQ (Probe::inputMeter (*w.editor).text, "-6.5 dB");
}

TEST (LiveSectionReadouts, LimiterReadoutsShowTheBrickwallReduction)
{
    LiveWindow w ({}, false);
    auto& h = w.processor.getFeeds().holds;
    h.limiterMainEventCount = 12;
    h.limiterLfEventCount = 3;
    h.multibandGrDb[0] = -1.26f;
    h.multibandGrDb[1] = -0.5f;
    h.brickwallGrDb = -2.04f;
    w.tick();
    EXPECT_EQ (Probe::limiterMain (*w.editor).getText(), "MAIN:12  LF:3");
    // Band reductions and the brickwall value are rounded to one decimal: −1.26 gives −1.3 and
    // −2.04 gives −2.0.
    EXPECT_EQ (Probe::limiterBands (*w.editor).getText(), "GR  LO:-1.3  HI:-0.5  BW:-2.0");
}

//==============================================================================
// Spectral display.

TEST (SpectralDisplayTest, MappingOfGainAndFrequency)
{
    using V = orvelle::ui::SpectralVis;
    const float plotH = 77.0f, plotW = 340.0f;
    struct Case { float gain, y; };
    // +6 dB maps to the top at y = 3 and −6 dB to the bottom; values past ±6 are clamped; 1.5 dB
    // already lands at a quarter of the height, so the scale is not linear in dB.
    for (const auto& c : { Case { 6.0f, 3.0f }, Case { 9.0f, 3.0f }, Case { -6.0f, plotH + 3.0f }, Case { -20.0f, plotH + 3.0f },
                           Case { 0.0f, plotH / 2 + 3.0f }, Case { 1.5f, plotH / 4 + 3.0f } })
        EXPECT_NEAR (V::yFor (c.gain, plotH), c.y, 1e-4f) << c.gain;
    // 20 Hz maps to the left edge at x = 3 and 20 kHz to the right edge at plotW + 3.
    EXPECT_NEAR (V::xFor (20.0f, plotW), 3.0f, 1e-4f);
    EXPECT_NEAR (V::xFor (20000.0f, plotW), plotW + 3.0f, 1e-3f);

    // The points run from 0 Hz to Nyquist, both included (point k at
    // k x Nyquist / 255), the grid the refresh computes them on. A rate of 0
    // places them as at 44.1 kHz: the last entry drawn is the last below 20 kHz.
    V vis;
    vis.processor = &vis;
    vis.setSize (346, 83);
    // 256 entries of +6 dB, so every point should sit on the top line.
    vis.curve.assign (256, 6.0f);
    vis.fade = 1.0f;
    // A rate of 0 is placed as at 44.1 kHz.
    vis.sampleRate = 0.0;
    const auto pts = vis.curvePoints();
    ASSERT_GE (pts.size(), 2);
    EXPECT_EQ (pts.getFirst().x, 3.0f);
    for (const auto& p : pts)
        EXPECT_NEAR (p.y, 3.0f, 1e-4f);
    // floor (20000 × 255 / 22050) = 231: the last bin below 20 kHz.
    const int lastBin = (int) std::floor (20000.0 * 255.0 / 22050.0);
    EXPECT_NEAR (pts.getLast().x, V::xFor ((float) lastBin * 22050.0f / 255.0f, plotW), 1e-3f);
    // Point 1 is bin 1, at 22050 / 255 ≈ 86.5 Hz.
    EXPECT_NEAR (pts[1].x, V::xFor (22050.0f / 255.0f, plotW), 1e-3f);
    // 231 bins above 20 Hz plus the leading point at the left edge make 232.
    EXPECT_EQ (pts.size(), lastBin + 1);   // bins 1 .. lastBin (all above 20 Hz), plus the leading point

    // Nothing to draw: a single entry, or a faded curve.
    vis.curve.assign (1, 3.0f);
    // A single entry gives nothing to draw.
    EXPECT_TRUE (vis.curvePoints().isEmpty());
    vis.curve.assign (256, 3.0f);
    vis.fade = 0.005f;
    // A fade of 0.005 counts as faded, so nothing is drawn.
    EXPECT_TRUE (vis.curvePoints().isEmpty());
    vis.setSize (6, 83);
    vis.fade = 1.0f;
    // At 6 pixels wide the plot has no width left, so nothing is drawn.
    EXPECT_TRUE (vis.curvePoints().isEmpty());
}

TEST (SpectralDisplayTest, PointIStandsForIRateOver510)
{
    LiveWindow w;
    w.set ("spectralAmount", 0.8f);
    w.play (3.0, 0.9f);
    const auto& l = Probe::live (*w.editor);
    const auto& s = l.spectral;   // what the last tick read
    // At least eight published bands are needed to interpolate between them.
    ASSERT_GE (s.numBins, 8);
    ASSERT_EQ (l.targetGain.size(), 256u);
    const float rate = s.sampleRate;
    ASSERT_EQ (rate, 48000.0f);

    // The published bands, interpolated linearly at a frequency between two of them.
    const auto gainAt = [&] (float f)
    {
        // Linear interpolation between the two published bands that bracket f, starting at band 1;
        // outside them the result is NaN.
        for (int k = 1; k < s.numBins - 1; ++k)
            if (s.freqHz[(size_t) k] <= f && f < s.freqHz[(size_t) k + 1])
            {
                const float t = (f - s.freqHz[(size_t) k]) / (s.freqHz[(size_t) k + 1] - s.freqHz[(size_t) k]);
                return s.gainDb[(size_t) k] + (s.gainDb[(size_t) k + 1] - s.gainDb[(size_t) k]) * t;
            }
        return std::nanf ("");
    };
    // The upper limit is the lower of 20 kHz (or 0.35 of the top frequency when the split is on)
    // and the highest published band.
    const float top = std::min (s.maxFreqSplitOn ? 0.35f * s.maxFreqHz : 20000.0f, s.freqHz[(size_t) s.numBins - 1]);
    int checked = 0;
    float apart = 0.0f;   // how far the same points would lie at i * rate / 512
    for (int i = 1; i < 256; ++i)
    {
        // Point i stands at i × rate / 510, i.e. 256 points from 0 Hz to Nyquist, both ends
        // included.
        const float f = (float) i * rate / 510.0f;
        if (f < std::max (20.0f, s.freqHz[1]) || f >= top)
            continue;
        ++checked;
        EXPECT_NEAR (l.targetGain[(size_t) i], gainAt (f), 1e-4f) << i;
        // The same point placed at i × rate / 512 gives a different gain, so the check above can
        // tell the placements apart.
        apart = std::max (apart, std::abs (gainAt (f) - gainAt ((float) i * rate / 512.0f)));
    }
    EXPECT_GT (checked, 100);
    EXPECT_GT (apart, 1e-3f);   // the two placements are told apart
}

// A flat gain across the spectrum is drawn flat to both ends of the axis,
// whatever the rate: no end bends toward 0 dB.
TEST (SpectralDisplayTest, AFlatGainIsDrawnFlatToBothEnds)
{
    using V = orvelle::ui::SpectralVis;
    struct Case { double rate; float gainDb; };
    for (const auto& c : { Case { 44100.0, -6.0f }, Case { 48000.0, -6.0f }, Case { 48000.0, -3.0f }, Case { 48000.0, 4.0f },
                           Case { 96000.0, -6.0f }, Case { 96000.0, 2.5f } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.gainDb) + " dB");
        LiveWindow w ({}, false);
        w.processor.setPlayConfigDetails (2, 2, c.rate, w.blockSize);
        w.processor.prepareToPlay (c.rate, w.blockSize);
        w.set ("spectralOn", 1.0f);

        // The section's published display: the same gain in every band, with music in all of them.
        SpectralProcessor spectral;
        spectral.prepare (c.rate);
        for (int i = 0; i < spectral.numBins; ++i)
        {
            spectral.displayGainDb[(size_t) i] = c.gainDb;
            spectral.displayLevelDb[(size_t) i] = -20.0f;
        }
        ASSERT_TRUE (w.processor.getFeeds().spectralDisplay.publish (spectral));
        // Sixty ticks let the curve's fade and smoothing settle.
        w.tick (60);

        auto& vis = Probe::spectral (*w.editor);
        const float plotH = (float) vis.getHeight() - 6.0f;
        const auto pts = vis.curvePoints();
        ASSERT_GT (pts.size(), 100);
        // yFor falls as gain rises, so the top bound uses gain + 1 dB and the bottom bound gain −
        // 1 dB.
        const float top = V::yFor (c.gainDb + 1.0f, plotH), bottom = V::yFor (c.gainDb - 1.0f, plotH);
        for (int i = 0; i < pts.size(); ++i)
        {
            EXPECT_GE (pts[i].y, top - 1e-3f) << i << " of " << pts.size();
            EXPECT_LE (pts[i].y, bottom + 1e-3f) << i << " of " << pts.size();
        }
    }
}

TEST (SpectralDisplayTest, CurveFollowsTheChainAndFadesWhenOffOrBypassed)
{
    LiveWindow w;
    w.set ("spectralAmount", 0.8f);
    w.play (4.0, 0.9f);
    auto& vis = Probe::spectral (*w.editor);
    ASSERT_EQ (vis.curve.size(), 256u);
    EXPECT_EQ (vis.fade, 1.0f);
    EXPECT_TRUE (vis.sectionOn);
    float largest = 0.0f;
    for (float g : vis.curve)
    {
        ASSERT_TRUE (std::isfinite (g));
        largest = std::max (largest, std::abs (g));
    }
    // A curve with some value above 0.05 dB shows the section is working.
    EXPECT_GT (largest, 0.05f);   // the section is working

    w.set ("bypass", 1.0f);
    w.play (0.1);
    EXPECT_FALSE (vis.sectionOn);
    // During 0.1 s of bypass (seven ticks) the fade must fall at least as far as four steps of
    // 0.8.
    EXPECT_LT (vis.fade, 0.8f * 0.8f * 0.8f * 0.8f + 1e-4f);
    w.set ("bypass", 0.0f);
    w.set ("spectralOn", 0.0f);
    w.play (1.0);
    EXPECT_FALSE (vis.sectionOn);
    // With the section off, a second of audio fades the curve below 0.01.
    EXPECT_LT (vis.fade, 0.01f);
}

//==============================================================================
// Digital screen and latency screen widgets.

TEST (DigitalScreenWidget, CellsTooltipsAndResetClicks)
{
    orvelle::ui::DigitalScreen screen;
    screen.setSize (494, 45);
    // With no items there are no cells, so no position finds one.
    EXPECT_EQ (screen.cellAt (10.0f), -1);   // no items: no cell
    screen.items.resize (5);
    EXPECT_EQ (screen.cellAt (0.0f), 0);
    // Five items share the 494-pixel width: 98.8 pixels each, and a position just past that lies
    // in cell 1.
    EXPECT_EQ (screen.cellAt (494.0f / 5.0f + 0.5f), 1);
    EXPECT_EQ (screen.cellAt (493.9f), 4);
    // A position beyond the width finds no cell.
    EXPECT_EQ (screen.cellAt (494.5f), -1);
    EXPECT_EQ (orvelle::ui::DigitalScreen::tooltipFor (3, 0), "The gap between the peaks and the average level. High = punchy, low = dense.");
    EXPECT_TRUE (orvelle::ui::DigitalScreen::tooltipFor (0, 1).startsWith ("Le volume ressenti de votre morceau"));
    // Item 5 does not exist, so it has no tooltip.
    EXPECT_TRUE (orvelle::ui::DigitalScreen::tooltipFor (5, 0).isEmpty());

    std::vector<int> resets;
    screen.onReset = [&] (int cell) { resets.push_back (cell); };
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // A click in each of the five cells; only cells 0 and 1 call onReset.
    for (float x : { 20.0f, 120.0f, 220.0f, 320.0f, 420.0f })
    {
        const juce::MouseEvent e (source, { x, 20.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &screen, &screen,
                                  juce::Time::getCurrentTime(), { x, 20.0f }, juce::Time::getCurrentTime(), 1, false);
        screen.mouseUp (e);
    }
    EXPECT_EQ (resets, (std::vector<int> { 0, 1 }));
}

//==============================================================================
// The meters window, its menu and its settings.

TEST (MetersWindowTest, OpensFromTheTileAtItsSizeOnTopAndWithinItsLimits)
{
    LiveWindow w ({}, false);
    auto* window = Probe::metersWindow (*w.editor);
    ASSERT_NE (window, nullptr);
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (window->getName(), "Kestrum");
    EXPECT_TRUE (window->isAlwaysOnTop());
    // The meter engine is on while the editor exists, before the window has shown.
    EXPECT_TRUE (w.processor.getFeeds().meterEngineEnabled.load());

    Probe::tile (*w.editor).onClick();
    EXPECT_TRUE (window->isVisible());
    // Showing the window turns the stereo bands on.
    EXPECT_TRUE (w.processor.getFeeds().panBandsEnabled.load());
    EXPECT_EQ (Probe::panel (*w.editor)->getWidth(), 720);
    EXPECT_EQ (Probe::panel (*w.editor)->getHeight(), 480);

    // The window's limits are 360 × 320 at the least and 6144 × 3456 at most.
    window->setBoundsConstrained ({ 10, 10, 100, 100 });
    EXPECT_GE (window->getWidth(), 360);
    EXPECT_GE (window->getHeight(), 320);
    window->setBoundsConstrained ({ 10, 10, 8000, 5000 });
    EXPECT_LE (window->getWidth(), 6144);
    EXPECT_LE (window->getHeight(), 3456);

    // The close button hides; by the next tick the stereo bands and any
    // audition stop as when the tile hides it. The tile's next click shows it again.
    w.tick();
    Probe::panel (*w.editor)->spectrumView.onAuditionStart (500.0f);
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    w.tick();
    // By the next tick after the close button, the stereo bands and the audition are off.
    EXPECT_FALSE (w.processor.getFeeds().panBandsEnabled.load());
    EXPECT_FALSE (w.processor.getFeeds().auditionActive.load());
    Probe::tile (*w.editor).onClick();
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (w.processor.getFeeds().panBandsEnabled.load());
    w.tick();
    EXPECT_TRUE (w.processor.getFeeds().panBandsEnabled.load());
    Probe::tile (*w.editor).onClick();
    EXPECT_FALSE (window->isVisible());
    // Hiding from the tile turns both off at once, with no tick needed.
    EXPECT_FALSE (w.processor.getFeeds().panBandsEnabled.load());
    EXPECT_FALSE (w.processor.getFeeds().auditionActive.load());

    auto* settings = Probe::settingsWindow (*w.editor);
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getName(), "Kestrum settings");
    EXPECT_FALSE (settings->isVisible());
    // The settings window is not resizable and opens at 340 × 640.
    EXPECT_FALSE (settings->isResizable());
    EXPECT_EQ (Probe::settings (*w.editor)->getWidth(), 340);
    EXPECT_EQ (Probe::settings (*w.editor)->getHeight(), 640);

    // The fine-tune window's button opens both.
    w.editor->showMetersAndSettings();
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (settings->isVisible());
    EXPECT_TRUE (w.processor.getFeeds().panBandsEnabled.load());

    // Destroying the editor clears the three flags it set on the processor.
    w.editor.reset();
    EXPECT_FALSE (w.processor.getFeeds().meterEngineEnabled.load());
    EXPECT_FALSE (w.processor.getFeeds().panBandsEnabled.load());
    EXPECT_FALSE (w.processor.getFeeds().metersPanelVisible.load());
}

TEST (MetersWindowTest, MenuEntriesIdsAndTicks)
{
    LiveWindow w ({}, false);
    // Section headers have ID 0; separators have empty text and ID 0.
    const auto menu = w.editor->buildMetersMenu();
    struct Entry { juce::String text; int id; bool ticked; bool header; bool separator; };
    std::vector<Entry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.text, item.itemID, item.isTicked, item.isSectionHeader, item.isSeparator });
    }
    const std::vector<std::pair<juce::String, int>> expected {
        { "Accent colour", 0 }, { "Green", 100 }, { "Cyan", 101 }, { "Amber", 102 }, { "Magenta", 103 }, { "White", 104 }, { "", 0 },
        { "Spectrum style", 0 }, { "Line", 200 }, { "Filled", 201 }, { "Bars", 202 }, { "", 0 }, { "Always on top", 220 }, { "", 0 },
        { "Language", 0 }, { "English", 230 }, { juce::String (juce::CharPointer_UTF8 ("Fran\xc3\xa7" "ais")), 231 },
    };
    ASSERT_EQ (entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (entries[i].text, expected[i].first) << i;
        EXPECT_EQ (entries[i].id, expected[i].second) << i;
    }
    // Ticked by default: Cyan, Bars, Always on top and English.
    EXPECT_TRUE (entries[2].ticked);    // Cyan
    EXPECT_TRUE (entries[10].ticked);   // Bars
    EXPECT_TRUE (entries[12].ticked);   // on top
    EXPECT_TRUE (entries[15].ticked);   // English
}

TEST (MetersWindowTest, AMenuChoiceWritesEveryKeyInOrder)
{
    LiveWindow w ({}, false);
    // ID 102 is the third accent choice, stored as accentId 2 (ID − 100).
    w.editor->handleMetersMenuResult (102);   // Amber
    const auto file = kestrum::getMetersSettingsFile();
    ASSERT_TRUE (file.existsAsFile());
    const auto parsed = juce::JSON::parse (file);
    auto* o = parsed.getDynamicObject();
    ASSERT_NE (o, nullptr);
    const char* keys[16] { "measures", "history", "spectrum", "vu", "gonio", "barvu", "specStyle", "specTarget", "specTop", "specBot",
                           "specSmooth", "specSlope", "panSpread", "panCloud", "accentId", "winOnTop" };
    // Every choice writes all 16 keys, in this order.
    ASSERT_EQ (o->getProperties().size(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (o->getProperties().getName (i).toString(), juce::String (keys[i])) << i;
    EXPECT_EQ ((int) parsed["accentId"], 2);
    // The Bars style (ID 202) is stored as 3; style IDs 200..202 are stored as 1..3.
    EXPECT_EQ ((int) parsed["specStyle"], 3);
    EXPECT_TRUE ((bool) parsed["winOnTop"]);
    // Values not chosen are written at their defaults.
    EXPECT_DOUBLE_EQ ((double) parsed["specBot"], -97.0);
    EXPECT_DOUBLE_EQ ((double) parsed["gonio"]["tx"], 73.0);
    EXPECT_EQ (Probe::panel (*w.editor)->accentId, 2);

    // "Always on top" twice returns to the start and saves twice.
    w.editor->handleMetersMenuResult (220);
    EXPECT_FALSE (Probe::metersWindow (*w.editor)->isAlwaysOnTop());
    EXPECT_FALSE ((bool) juce::JSON::parse (file)["winOnTop"]);
    w.editor->handleMetersMenuResult (220);
    EXPECT_TRUE ((bool) juce::JSON::parse (file)["winOnTop"]);

    // A style choice follows into the settings panel; a language choice leaves the file alone.
    w.editor->handleMetersMenuResult (200);
    EXPECT_EQ (Probe::panel (*w.editor)->spectrumView.style, 0);
    EXPECT_EQ (Probe::settings (*w.editor)->styleBox.getSelectedId(), 1);
    EXPECT_EQ ((int) juce::JSON::parse (file)["specStyle"], 1);
    const auto written = file.getLastModificationTime();
    const auto text = file.loadFileAsString();
    // Language choices set the suite's language (231 gives 1) and leave the file's text as it was.
    w.editor->handleMetersMenuResult (231);
    EXPECT_EQ (getSuiteLanguage(), 1);
    w.editor->handleMetersMenuResult (230);
    EXPECT_EQ (file.loadFileAsString(), text);
    juce::ignoreUnused (written);
}

TEST (MetersWindowTest, SettingsFileReadCarefully)
{
    struct Case { const char* json; int accent; int styleId; int viewStyle; bool onTop; };
    // Defaults are accent 1, style item 3, view style 2 and always on top; an accent of 9 clamps
    // to 4 and −3 to 0, an unknown style selects no item, and an array or non-JSON text leaves
    // every default.
    const Case cases[] {
        { R"({"accentId": 9})", 4, 3, 2, true },
        { R"({"accentId": -3, "winOnTop": false})", 0, 3, 2, false },
        { R"({"specStyle": 7})", 1, 0, 0, true },
        { R"({"accentId": 2, "specStyle": 1})", 2, 1, 0, true },   // as Kestrum writes it
        { R"([1, 2, 3])", 1, 3, 2, true },
        { "not json at all", 1, 3, 2, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        // The hook writes the file before the editor opens, so the editor reads it while loading.
        LiveWindow w ([&] (OrvelleBeta3Processor&) { kestrum::getMetersSettingsFile().replaceWithText (c.json); }, false);
        EXPECT_EQ (Probe::panel (*w.editor)->accentId, c.accent);
        EXPECT_EQ (Probe::settings (*w.editor)->styleBox.getSelectedId(), c.styleId);
        EXPECT_EQ (Probe::panel (*w.editor)->spectrumView.style, c.viewStyle);
        EXPECT_EQ (Probe::metersWindow (*w.editor)->isAlwaysOnTop(), c.onTop);
    }

    // Zone frames land in their own row, clamped to the sliders' ranges; a
    // value that is not a finite number is missing.
    LiveWindow w ([] (OrvelleBeta3Processor&)
    {
        // Row keys land at their own index in a frame row: mT at 0, mL at 2, zoom at 4, clamped
        // (500 to 120, −900 to −200, 0.1 to 0.5); a row that is not an object keeps its built-in
        // values.
        kestrum::getMetersSettingsFile().replaceWithText (
            R"({"measures": {"zoom": 1.5}, "barvu": {"mT": 500, "mL": -900, "zoom": 0.1, "ty": "x", "cx": 1e400},)"
            R"( "gonio": "no", "specTop": 99, "specBot": -500, "panCloud": -4, "specSmooth": null})");
    }, false);
    auto& s = *Probe::settings (*w.editor);
    const float expectedMeasures[9] { 0.0f, 7.5f, 0.0f, 0.0f, 1.5f, 0.0f, 0.0f, 0.0f, 0.0f };
    const float expectedBarVu[9] { 120.0f, 0.0f, -200.0f, 0.0f, 0.5f, 0.0f, -2.5f, 0.0f, 0.0f };
    for (int k = 0; k < 9; ++k)
    {
        EXPECT_FLOAT_EQ (s.frames[0][k], expectedMeasures[k]) << k;
        EXPECT_FLOAT_EQ (s.frames[5][k], expectedBarVu[k]) << k;
        EXPECT_FLOAT_EQ (s.frames[4][k], orvelle::ui::AnalyzerSettings::builtInFrames[4][k]) << k;
    }
    // Top clamps 99 to 36, floor −500 to −120 and cloud −4 to 0; a null smoothing takes 0.57.
    EXPECT_EQ (s.topSlider.getValue(), 36.0);
    EXPECT_EQ (s.floorSlider.getValue(), -120.0);
    EXPECT_EQ (s.cloudSlider.getValue(), 0.0);
    EXPECT_DOUBLE_EQ (s.smoothSlider.getValue(), 0.57);
    // Zone 1 is shown, so its sliders display row 0 with zoom 1.5.
    EXPECT_EQ (s.frameSliders[4].getValue(), 1.5);   // zone 1 shown
}

TEST (MetersWindowTest, AnUnreadableFileIsKeptAsideBeforeASave)
{
    LiveWindow w ([] (OrvelleBeta3Processor&) { kestrum::getMetersSettingsFile().replaceWithText ("{\"accentId\": 3, broken"); }, false);
    const auto file = kestrum::getMetersSettingsFile();
    // Saving over an unreadable file first moves the old text aside under a new name.
    w.editor->saveMetersSettings();
    const auto aside = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "kestrum.unreadable*.json");
    ASSERT_EQ (aside.size(), 1);
    // The moved file keeps the unreadable text unchanged.
    EXPECT_EQ (aside[0].loadFileAsString(), "{\"accentId\": 3, broken");
    // The new file parses as an object.
    EXPECT_NE (juce::JSON::parse (file).getDynamicObject(), nullptr);
    // No temporary file is left beside it.
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*").size(), 2);
}

TEST (MetersWindowTest, AnalyzerResetAndZoneSwitching)
{
    LiveWindow w ({}, false);
    auto& s = *Probe::settings (*w.editor);
    auto& view = Probe::panel (*w.editor)->spectrumView;

    // A change applies at once and is stored in the selected zone's row.
    s.styleBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (view.style, 0);
    // A frame slider writes into the selected zone's row, here zone 1 at index 0.
    s.frameSliders[0].setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (s.frames[0][0], 12.0f);

    // Switching the zone loads its row without storing anything.
    bool changed = false;
    const auto keep = s.onValuesChanged;
    s.onValuesChanged = [&] { changed = true; };
    // Loading zone 5 must not call onValuesChanged, so nothing is stored.
    s.zoneBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_FALSE (changed);
    // Zone 5's row is shown, with 73 at index 7.
    EXPECT_EQ (s.frameSliders[7].getValue(), 73.0);
    s.onValuesChanged = keep;

    s.topSlider.setValue (10.0, juce::sendNotificationSync);
    s.targetToggle.setToggleState (true, juce::sendNotificationSync);
    // The reset sets every row to zoom 1 with every other entry 0, and keeps the selected zone.
    s.resetButton.onClick();
    for (int z = 0; z < 6; ++z)
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ (s.frames[z][k], k == 4 ? 1.0f : 0.0f);
    EXPECT_EQ (s.zoneBox.getSelectedId(), 5);
    EXPECT_EQ (s.styleBox.getSelectedId(), 3);
    EXPECT_FALSE (s.targetToggle.getToggleState());
    // Slider defaults after the reset: top 0, floor −97, smoothing 0.57, slope 3.5, width 1.4,
    // cloud 15.
    const double expected[6] { 0.0, -97.0, 0.57, 3.5, 1.4, 15.0 };
    const juce::Slider* sliders[6] { &s.topSlider, &s.floorSlider, &s.smoothSlider, &s.slopeSlider, &s.widthSlider, &s.cloudSlider };
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ (sliders[i]->getValue(), expected[i]) << i;
    EXPECT_EQ (view.style, 2);
    EXPECT_EQ (view.topDb, 0.0f);
    // The reset saves nothing: the file is not created.
    EXPECT_FALSE (kestrum::getMetersSettingsFile().existsAsFile());   // only Save writes
}

TEST (MetersWindowTest, TileDrawsTheThirdOctaveLevels)
{
    LiveWindow w;
    juce::Image blank (juce::Image::ARGB, 80, 30, true);
    {
        juce::Graphics g (blank);
        Probe::paintTile (*w.editor, g, { 0.0f, 0.0f, 80.0f, 30.0f });
    }
    // Before any audio has been read, the bottom row of the tile is empty.
    for (int x = 0; x < 80; ++x)
        ASSERT_EQ (blank.getPixelAt (x, 29).getAlpha(), 0);   // nothing before the first copy

    w.play (2.0);
    juce::Image tile (juce::Image::ARGB, 80, 30, true);
    {
        juce::Graphics g (tile);
        Probe::paintTile (*w.editor, g, { 0.0f, 0.0f, 80.0f, 30.0f });
    }
    int lit = 0;
    for (int x = 0; x < 80; ++x)
        lit += tile.getPixelAt (x, 29).getAlpha() > 0 ? 1 : 0;
    // After two seconds of the mix, most of the 80 columns of the bottom row are lit.
    EXPECT_GT (lit, 60);
}

TEST (LiveSectionReadouts, StereoDotsSpreadWithTheWidth)
{
    LiveWindow w ({}, false);
    // The width percent set and the dot separation expected for it.
    for (auto [width, spread] : { std::pair<float, float> { 50.0f, 11.46f }, { 100.0f, 15.2f }, { 0.0f, 0.0f }, { 75.0f, 13.33f } })
    {
        w.set ("stereoWidth", width / 100.0f);
        w.tick();
        EXPECT_NEAR (Probe::stereoDots (*w.editor).separation, spread, 1e-4f) << width;
    }
}

TEST (LiveReadoutsTest, DigitalScreenRepaintsOnlyOnEveryFourthTickAfterAChange)
{
    LiveWindow w ({}, false);
    auto& screen = Probe::screen (*w.editor);
    // Eight ticks with nothing changing leave nothing pending.
    w.tick (8);
    auto& live = Probe::live (*w.editor);
    EXPECT_FALSE (live.digitalScreenDirty);

    // A change is drawn within four ticks.
    w.processor.getFeeds().meters.shortTermLufs = -12.0f;
    int ticks = 0;
    do
    {
        w.tick();
        ++ticks;
    } while (live.digitalScreenDirty && ticks < 10);
    // A change is drawn, and the flag cleared, within four ticks.
    EXPECT_LE (ticks, 4);
    EXPECT_EQ (screen.items[0].value, "-12.0");

    // Unchanged: nothing pending.
    w.tick (20);
    // Twenty ticks with nothing changing leave nothing pending.
    EXPECT_FALSE (live.digitalScreenDirty);
}

//==============================================================================
// The meters window's spectrum: the target zone sits against the music.

TEST (LiveWindowMeters, TargetZoneSitsOnTheMeasuredSpectrumAndEasesWithTheLevel)
{
    LiveWindow w;
    Probe::tile (*w.editor).onClick();
    auto& view = Probe::panel (*w.editor)->spectrumView;
    view.showTarget = true;

    // Seeded pink noise, the same on both channels.
    testsignals::PinkNoise pink (5);
    std::vector<float> offsets;
    auto play = [&] (double seconds, float gain)
    {
        w.buffer.setSize (2, w.blockSize, false, false, true);
        // Whole blocks only: the count is truncated.
        for (int b = 0; b < (int) (seconds * w.rate / w.blockSize); ++b)
        {
            for (int i = 0; i < w.blockSize; ++i)
            {
                const float v = gain * pink.next();
                w.buffer.setSample (0, i, v);
                w.buffer.setSample (1, i, v);
            }
            w.processor.processBlock (w.buffer, w.midi);
            w.tick();
            if (b % 2 == 1)           // the spectrum repaints every second tick
            {
                juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
                juce::Graphics g (image);
                view.paintEntireComponent (g, false);
                // An offset is recorded only when the view has a valid one after painting.
                if (view.targetOffsetValid)
                    offsets.push_back (view.targetOffsetDb);
            }
        }
    };

    auto means = [&view]
    {
        float curve = 0.0f, zone = 0.0f;
        // Sums the smoothed curve and the zone centre over the bands the offset is taken from.
        for (int i = view.targetOffsetFirstBand; i <= view.targetOffsetLastBand; ++i)
        {
            curve += view.smoothedLevels[i];
            zone += view.targetBand (i).centreDb;
        }
        return std::pair { curve, zone };
    };

    play (3.0, 0.25f);              // about -33 dBFS RMS
    ASSERT_TRUE (view.targetOffsetValid);
    const auto [quietCurve, quietZone] = means();
    const int bands = view.targetOffsetLastBand - view.targetOffsetFirstBand + 1;
    // The zone's mean is within 1 dB of the curve's mean.
    EXPECT_NEAR (quietZone / (float) bands, quietCurve / (float) bands, 1.0f);

    // Index of the first offset recorded during the loud stretch.
    const size_t quietEnd = offsets.size();
    play (3.0, 1.4f);               // about -18 dBFS RMS
    const auto [loudCurve, loudZone] = means();
    EXPECT_NEAR (loudZone / (float) bands, loudCurve / (float) bands, 1.0f);
    // The gain goes from 0.25 to 1.4, about 15 dB; the offset must rise by more than 10 dB.
    EXPECT_GT (offsets.back() - offsets[quietEnd - 1], 10.0f);
    // No change from one recorded offset to the next reaches 1.6 dB: the zone eases to the new
    // level.
    for (size_t k = 1; k < offsets.size(); ++k)
        EXPECT_LT (std::abs (offsets[k] - offsets[k - 1]), 1.6f) << "frame " << k;
}
