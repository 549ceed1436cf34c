// Orvelle's live window: the developer window class, the meters window and its
// settings, and the refresh that turns the processor's published values into
// read-outs, lamps, meters and the Spectral curve. Opened headless with the
// real processor and driven tick by tick.

#include <gtest/gtest.h>

#include "OrvelleBeta3Processor.h"
#include "editor/DevWindow.h"
#include "editor/OrvelleBeta3Editor.h"
#include "BareDisplay.h"
#include "TempHome.h"

namespace
{
    // The meters window and the developer windows live on the desktop.
    const bool displayPrepared = prepareBareDisplay();

    void pump (int ms = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }
}

//==============================================================================
TEST (DevWindowTest, CloseButtonHidesAndKeepsContentPlaceAndSize)
{
    orvelle::ui::DevWindow window ("Tuner", juce::Colour (0x8014161c));
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (window.getBackgroundColour().isOpaque());
    EXPECT_NE (window.getCloseButton(), nullptr);
    EXPECT_EQ (window.getMinimiseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);

    auto* content = new juce::Component();
    content->setSize (200, 120);
    window.setContentOwned (content, true);
    window.setTopLeftPosition (40, 50);
    window.setVisible (true);
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isShowing());
    const auto placed = window.getBounds();

    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (window.getContentComponent(), content);

    window.setVisible (true);
    EXPECT_EQ (window.getBounds(), placed);
    EXPECT_EQ (window.getContentComponent(), content);
}

TEST (DevWindowTest, DeletingTheOwnerWhileShownDeletesWindowAndContent)
{
    juce::Component::SafePointer<juce::Component> content;
    {
        auto window = std::make_unique<orvelle::ui::DevWindow> ("Tuner", juce::Colours::black);
        content = new juce::Component();
        window->setContentOwned (content.getComponent(), false);
        window->setVisible (true);
        pump (5);
    }
    EXPECT_EQ (content.getComponent(), nullptr);
}

//==============================================================================
// Reaches the editor's live members for the tests.
class OrvelleLiveProbe
{
public:
    using E = OrvelleBeta3Editor;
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
    static E::LampOverlay& glowLamp (E& e)                     { return e.analogGlowLamp; }
    static E::LampOverlay& pulseLamp (E& e)                    { return e.analogPulseLamp; }
    static juce::Label& limiterBands (E& e)                    { return e.limGrBandsLabel; }
    static juce::Label& limiterMain (E& e)                     { return e.limGrMainLabel; }
    static juce::Component& control (E& e, const juce::String& name)
    {
        if (name == "LM") return e.bassMonoButton;
        if (name == "TP") return e.limTruePeakButton;
        if (name == "CL") return e.limCleanButton;
        if (name == "LL") return e.lowLatencyRadio;
        if (name == "HQ") return e.highQualityRadio;
        return e.spectralCutOnlyButton;
    }
    static auto& live (E& e)                                   { return e.live; }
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
        TempHome home;
        OrvelleBeta3Processor processor;
        std::unique_ptr<OrvelleBeta3Editor> editor;
        double nowMs = 1000.0;
        double rate = 48000.0;
        int blockSize = 768;      // 16 ms at 48 kHz: one block per tick
        int64_t samplePosition = 0;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;

        explicit LiveWindow (std::function<void (OrvelleBeta3Processor&)> before = {}, bool prepare = true)
        {
            processor.uiScale = 1.0f;
            if (before)
                before (processor);
            if (prepare)
            {
                processor.setPlayConfigDetails (2, 2, rate, blockSize);
                processor.prepareToPlay (rate, blockSize);
            }
            editor = std::make_unique<OrvelleBeta3Editor> (processor);
            Probe::clock (*editor) = [this] { return nowMs; };
        }

        ~LiveWindow()
        {
            editor.reset();
            pump (5);
        }

        void tick (int n = 1)
        {
            for (int i = 0; i < n; ++i)
            {
                nowMs += 16.0;
                editor->refreshTick();
            }
        }

        void set (const char* id, float normalised)
        {
            processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
        }

        // A small mix: kick, bass, chords, hats and a little noise, wider in
        // the highs, with a louder passage in the middle.
        void play (double seconds, float gain = 1.0f)
        {
            buffer.setSize (2, blockSize, false, false, true);
            const int blocks = (int) std::ceil (seconds * rate / blockSize);
            juce::Random noise (7);
            for (int b = 0; b < blocks; ++b)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const double t = (double) (samplePosition + i) / rate;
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
                    buffer.setSample (1, i, gain * ((float) (common * 0.97) + hr));
                }
                samplePosition += blockSize;
                processor.processBlock (buffer, midi);
                tick();
            }
        }
    };

    void savePicture (const juce::Image& image, const char* name)
    {
        const auto dir = juce::SystemStats::getEnvironmentVariable ("ORVELLE_PICTURES_DIR", {});
        const auto out = dir.isNotEmpty() ? juce::File (dir) : juce::File::getSpecialLocation (juce::File::tempDirectory);
        out.createDirectory();
        const auto file = out.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }
}

TEST (LiveWindowPictures, WindowAndMetersWindowWhileAudioPlays)
{
    LiveWindow w;
    for (auto [id, v] : { std::pair<const char*, float> { "spectralAmount", 0.6f }, { "compGlue", 0.85f }, { "compDetail", 0.6f },
                          { "drive", 0.4f }, { "eqBass", 0.5f + 0.2f * 0.5f }, { "eqAir", 0.5f + 0.3f * 0.5f },
                          { "clipGain", 15.0f / 24.0f }, { "limGain", 17.0f / 24.0f } })
        w.set (id, v);

    Probe::tile (*w.editor).onClick();
    ASSERT_TRUE (Probe::metersWindow (*w.editor)->isVisible());
    w.play (9.0, 0.9f);
    pump (800);   // past the fade-in
    w.play (0.5, 0.9f);

    const auto window = w.editor->createComponentSnapshot (w.editor->getLocalBounds(), true, 1.0f);
    savePicture (window, "orvelle-window-live.png");
    auto* panel = Probe::panel (*w.editor);
    const auto meters = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (meters.getWidth(), 720);
    savePicture (meters, "orvelle-meters-window.png");
    auto* settings = Probe::settings (*w.editor);
    savePicture (settings->createComponentSnapshot (settings->getLocalBounds(), true, 1.0f), "orvelle-meters-settings.png");
}
