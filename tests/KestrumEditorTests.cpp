// Kestrum's window with the real processor: construction and teardown, the
// fade-in on an injected clock, fonts and the default look, the menu and its
// saved choices, the resets, the audition, live readings tick by tick, and the
// pictures of every view kept for review.

#include <gtest/gtest.h>

#include "KestrumEditor.h"
#include "KestrumProcessor.h"
#include "SanitizerBuild.h"
#include "TempHome.h"
#include "meters/SuiteLanguage.h"
#include "meters/ui/MetersSettings.h"
#include "platform/UserFolders.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
struct Clock
{
    double ms = 1000.0;
    KestrumEditor::Clock function() { return [this] { return ms; }; }
};

struct Menu
{
    struct Item { int id; juce::String text; bool ticked, header, separator; };
    std::vector<Item> items;

    explicit Menu (const juce::PopupMenu& menu)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& i = it.getItem();
            items.push_back ({ i.itemID, i.text, i.isTicked, i.isSectionHeader, i.isSeparator });
        }
    }

    std::vector<int> tickedIds() const
    {
        std::vector<int> ids;
        for (const auto& i : items)
            if (i.ticked)
                ids.push_back (i.id);
        return ids;
    }
};

juce::File settingsPath() { return UserFolders::applicationSupport().getChildFile ("Harnwick/kestrum.json"); }

void feed (KestrumProcessor& p, float amplitude, double seconds, double rate = 48000.0)
{
    const int block = 480;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const int blocks = (int) (seconds * rate / block);
    double phase = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const float s = amplitude * (float) std::sin (phase);
            phase += 2.0 * juce::MathConstants<double>::pi * 997.0 / rate;
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }
        p.processBlock (buffer, midi);
    }
}

// Language tests change the process-wide choice; each starts from a clean state.
struct LanguageReset
{
    LanguageReset() { suitelanguage::forgetCachedLanguage(); }
    ~LanguageReset() { suitelanguage::forgetCachedLanguage(); }
};
} // namespace

TEST (KestrumEditor, OpensAt720x480WithItsLimitsAndTellsTheProcessor)
{
    TempHome home;
    KestrumProcessor p;
    {
        Clock clock;
        KestrumEditor editor (p, clock.function());
        EXPECT_EQ (editor.getWidth(), 720);
        EXPECT_EQ (editor.getHeight(), 480);
        EXPECT_EQ (editor.metersPanel.getBounds(), editor.getLocalBounds());
        EXPECT_TRUE (p.editorOpen.load());
        EXPECT_TRUE (editor.isResizable());
        EXPECT_TRUE (editor.isTimerRunning());
        EXPECT_EQ (editor.getTimerInterval(), 16);
        EXPECT_EQ (editor.metersPanel.accentId, 1);
        EXPECT_EQ (editor.metersPanel.accentColour, 0xff4ec3ff);
        EXPECT_EQ (editor.metersPanel.spectrumView.style, 1);
        EXPECT_NE (editor.metersPanel.titleTypeface, nullptr);
        EXPECT_EQ (editor.metersPanel.goniometer.sourceSize, 1024);
        EXPECT_EQ (editor.metersPanel.goniometer.sourceLeft, p.scopeLeft);

        auto* constrainer = editor.getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        EXPECT_EQ (constrainer->getMinimumWidth(), 360);
        EXPECT_EQ (constrainer->getMinimumHeight(), 320);
        EXPECT_EQ (constrainer->getMaximumWidth(), 6144);
        EXPECT_EQ (constrainer->getMaximumHeight(), 3456);

        editor.setSize (1920, 1080);
        EXPECT_EQ (editor.metersPanel.getBounds(), editor.getLocalBounds());
        EXPECT_FALSE (settingsPath().exists()) << "opening writes nothing";
    }
    EXPECT_FALSE (p.editorOpen.load());
}

TEST (KestrumEditor, ReadsTheSettingsFileOnceAtOpening)
{
    TempHome home;
    settingsPath().getParentDirectory().createDirectory();
    settingsPath().replaceWithText (R"({"accentId": 2, "specStyle": 3, "specTarget": true, "specTop": 1e300, "specSmooth": 5, "panCloud": 4})");

    KestrumProcessor p;
    KestrumEditor editor (p);
    auto& panel = editor.metersPanel;
    EXPECT_EQ (panel.accentColour, 0xfff2b33a);
    EXPECT_EQ (panel.spectrumView.style, 2);
    EXPECT_TRUE (panel.spectrumView.showTarget);
    EXPECT_FLOAT_EQ (panel.spectrumView.topDb, 36.0f);
    EXPECT_FLOAT_EQ (panel.spectrumView.smoothing, 0.97f);
    EXPECT_FLOAT_EQ (panel.panScope.cloud, 4.0f);
}

TEST (KestrumEditor, FadesInFromBlackOverSevenHundredMilliseconds)
{
    TempHome home;
    KestrumProcessor p;
    Clock clock;
    KestrumEditor editor (p, clock.function());
    editor.stopTimer();
    EXPECT_DOUBLE_EQ (editor.fadeStartMs, 1000.0);

    auto pixel = [&]
    {
        const auto image = editor.createComponentSnapshot ({ 300, 5, 1, 1 }, false);
        return image.getPixelAt (0, 0);
    };

    clock.ms = 1000.0;
    EXPECT_EQ (pixel(), juce::Colours::black);
    clock.ms = 1700.0;
    const auto clear = pixel();
    EXPECT_NE (clear, juce::Colours::black);

    clock.ms = 1350.0;                                  // half way: black at alpha 128
    const auto half = pixel();
    EXPECT_NEAR (half.getRed(), clear.getRed() * (255 - 128) / 255.0, 1.5);
    EXPECT_NEAR (half.getBlue(), clear.getBlue() * (255 - 128) / 255.0, 1.5);

    clock.ms = 1699.0;
    editor.timerCallback();
    EXPECT_GT (editor.fadeStartMs, 0.0);
    clock.ms = 1700.0;
    editor.timerCallback();
    EXPECT_EQ (editor.fadeStartMs, 0.0);
    clock.ms = 1000.0;                                  // ended for good
    EXPECT_EQ (pixel(), clear);
}

TEST (KestrumEditor, FontLookChoosesTheEmbeddedFaces)
{
    TempHome home;
    KestrumProcessor p;
    KestrumEditor editor (p);
    auto& lnf = editor.fontLnF;
    ASSERT_TRUE (lnf.regularTypeface && lnf.semiboldTypeface && lnf.boldTypeface && lnf.monoTypeface);

    struct Case { juce::String name, style; juce::Typeface* expected; };
    const Case cases[] = {
        { "Myriad Pro", "Bold Italic", lnf.boldTypeface.get() },
        { "Myriad Pro", "Semibold", lnf.boldTypeface.get() },        // contains "bold"
        { "Myriad Pro", "semibold", lnf.semiboldTypeface.get() },
        { "Myriad Pro", "Regular", lnf.regularTypeface.get() },
        { juce::Font::getDefaultSansSerifFontName(), "Regular", lnf.regularTypeface.get() },
        { juce::Font::getDefaultMonospacedFontName(), "Bold", lnf.monoTypeface.get() },
    };
    for (const auto& c : cases)
    {
        juce::Font font (c.name, c.style, 12.0f);
        EXPECT_EQ (lnf.getTypefaceForFont (font).get(), c.expected) << c.name << " / " << c.style;
    }

    juce::Font other ("Some Other Family", "Regular", 12.0f);
    const auto platform = lnf.getTypefaceForFont (other);
    EXPECT_TRUE (platform.get() != lnf.regularTypeface.get() && platform.get() != lnf.boldTypeface.get());
}

TEST (KestrumEditor, TwoWindowsShareTheDefaultLookAndLeaveItAsItWas)
{
    TempHome home;
    auto* before = &juce::LookAndFeel::getDefaultLookAndFeel();
    KestrumProcessor p1, p2;

    auto first = std::make_unique<KestrumEditor> (p1);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->fontLnF);
    auto second = std::make_unique<KestrumEditor> (p2);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &second->fontLnF);

    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &second->fontLnF);
    second.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), before);

    // Closed in the other order.
    first = std::make_unique<KestrumEditor> (p1);
    second = std::make_unique<KestrumEditor> (p2);
    second.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->fontLnF);
    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), before);
}

TEST (KestrumEditor, OpeningAndClosingManyTimesLeaksNothing)
{
    TempHome home;
    auto* before = &juce::LookAndFeel::getDefaultLookAndFeel();
    const int desktopComponents = juce::Desktop::getInstance().getNumComponents();
    KestrumProcessor p;

    auto residentBytes = []
    {
#if SUITE_ADDRESS_SANITIZER
        return heapBytesInUse();
#else
        long pages = 0, resident = 0;
        if (FILE* f = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose (f);
        }
        return (double) resident * 4096.0;
#endif
    };

    auto openPaintAndClose = [&] (int round, std::vector<juce::Typeface*>& faces)
    {
        KestrumEditor editor (p);
        editor.setSize (400 + (round % 5) * 120, 400);
        for (int t = 0; t < 5; ++t)
            editor.timerCallback();
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);     // resolves fonts through the caches
        faces = { editor.fontLnF.regularTypeface.get(), editor.fontLnF.boldTypeface.get(), editor.fontLnF.monoTypeface.get(),
                  editor.fontLnF.semiboldTypeface.get(), editor.metersPanel.titleTypeface.get(),
                  editor.metersPanel.tooltipLnF.typeface.get() };
    };

    std::vector<juce::Typeface*> firstFaces, faces;
    for (int round = 0; round < 5; ++round)          // warm the framework's own caches
        openPaintAndClose (round, firstFaces);
    const double residentBefore = residentBytes();

    for (int round = 0; round < 60; ++round)
    {
        openPaintAndClose (round, faces);
        ASSERT_EQ (faces, firstFaces) << "a window made its own copy of the embedded fonts";
    }

    EXPECT_LT (residentBytes() - residentBefore, 8.0 * 1024 * 1024);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), before);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
    EXPECT_FALSE (p.editorOpen.load());
    for (auto* face : firstFaces)
        EXPECT_NE (face, nullptr);
}

TEST (KestrumEditor, MenuTicksAndChoicesAreSaved)
{
    TempHome home;
    LanguageReset language;
    settingsPath().getParentDirectory().createDirectory();
    settingsPath().replaceWithText (R"({"accentId": 3, "winOnTop": true, "specTop": 0})");

    KestrumProcessor p;
    KestrumEditor editor (p);
    setSuiteLanguage (0);

    Menu menu (editor.buildMenu());
    EXPECT_EQ (menu.tickedIds(), (std::vector<int> { 103, 201, 400 }));
    std::vector<juce::String> headers;
    int separators = 0;
    for (const auto& i : menu.items)
    {
        if (i.header) headers.push_back (i.text);
        if (i.separator) ++separators;
    }
    EXPECT_EQ (headers, (std::vector<juce::String> { "Accent colour", "Spectrum style", "Language" }));
    EXPECT_EQ (separators, 2);

    const auto untouched = settingsPath().loadFileAsString();
    editor.handleMenuResult (0);
    editor.handleMenuResult (999);
    editor.handleMenuResult (105);
    EXPECT_EQ (settingsPath().loadFileAsString(), untouched) << "a dismissed menu writes nothing";

    editor.handleMenuResult (104);
    EXPECT_EQ (editor.metersPanel.accentId, 4);
    EXPECT_EQ (editor.metersPanel.spectrumView.frame.accent.getARGB(), 0xffe8ecf0);
    auto saved = juce::JSON::parse (settingsPath().loadFileAsString());
    EXPECT_EQ ((int) saved["accentId"], 4);
    EXPECT_EQ ((int) saved["specStyle"], 2);
    EXPECT_TRUE ((bool) saved["winOnTop"]);

    editor.handleMenuResult (202);
    EXPECT_EQ (editor.metersPanel.spectrumView.style, 2);
    saved = juce::JSON::parse (settingsPath().loadFileAsString());
    EXPECT_EQ ((int) saved["specStyle"], 3);
    EXPECT_EQ ((int) saved["accentId"], 4);

    editor.handleMenuResult (401);
    EXPECT_EQ (getSuiteLanguage(), 1);
    Menu french (editor.buildMenu());
    EXPECT_EQ (french.tickedIds(), (std::vector<int> { 104, 202, 401 }));
    bool langue = false;
    for (const auto& i : french.items)
        langue |= i.header && i.text == "Langue";
    EXPECT_TRUE (langue);
    EXPECT_EQ (suitelanguage::readLanguageFile (getSuiteSettingsFile()), 1);

    editor.handleMenuResult (400);
    EXPECT_EQ (suitelanguage::readLanguageFile (getSuiteSettingsFile()), 0);
}

TEST (KestrumEditor, MenuChoiceWithoutAFileWritesExactlyTheTwoKeys)
{
    TempHome home;
    KestrumProcessor p;
    KestrumEditor editor (p);
    editor.handleMenuResult (202);
    EXPECT_EQ (settingsPath().loadFileAsString(), "{\r\n  \"accentId\": 1,\r\n  \"specStyle\": 3\r\n}\r\n");
}

TEST (KestrumEditor, ResetClearsLoudnessHistoryRangeAndMaxima)
{
    TempHome home;
    KestrumProcessor p;
    p.prepareToPlay (48000.0, 480);
    Clock clock;
    KestrumEditor editor (p, clock.function());
    editor.stopTimer();

    feed (p, 0.5f, 4.0);
    for (int t = 0; t < 12 * 20; ++t)
        editor.timerCallback();
    auto& cells = editor.metersPanel.measuresView.cells;
    EXPECT_NE (cells[1].value, cells[0].value.isEmpty() ? "" : "x");
    EXPECT_GT (p.meterReadings.integratedLufs.load(), -20.0f);
    EXPECT_EQ (cells[2].word, "FLAT");
    EXPECT_GT (editor.refresh.peakMaxDb, -7.0f);
    EXPECT_GT (editor.metersPanel.lufsGraph.historyPos, 10);
    const float heldPeak = editor.refresh.peakHoldDb;

    editor.metersPanel.measuresView.onMeasureClicked (1);
    EXPECT_FLOAT_EQ (p.meterReadings.integratedLufs.load(), -100.0f);
    EXPECT_EQ (editor.metersPanel.lufsGraph.historyPos, 0);
    EXPECT_TRUE (editor.refresh.gatedShortTermValues.empty());
    EXPECT_FLOAT_EQ (editor.refresh.peakMaxDb, -100.0f);
    EXPECT_FLOAT_EQ (editor.refresh.truePeakMaxDb, -100.0f);
    EXPECT_FLOAT_EQ (editor.refresh.truePeakHoldDb, -100.0f);
    EXPECT_FLOAT_EQ (editor.refresh.peakHoldDb, heldPeak);     // follows its own rule

    editor.timerCallback();
    EXPECT_EQ (cells[1].word, "SILENT");
    EXPECT_EQ (cells[2].value, "-- LU");

    // Both reset buttons do the same.
    for (auto* button : { &editor.metersPanel.graphResetButton, &editor.metersPanel.measuresResetButton })
    {
        feed (p, 0.5f, 1.0);
        for (int t = 0; t < 24; ++t)
            editor.timerCallback();
        EXPECT_GT (editor.metersPanel.lufsGraph.historyPos, 0);
        button->onClick();
        EXPECT_EQ (editor.metersPanel.lufsGraph.historyPos, 0);
        EXPECT_FLOAT_EQ (editor.refresh.peakMaxDb, -100.0f);
    }
}

TEST (KestrumEditor, AuditionFollowsTheMouseAndEndsWithTheWindow)
{
    TempHome home;
    KestrumProcessor p;
    {
        KestrumEditor editor (p);
        editor.metersPanel.spectrumView.onAuditionStart (1000.0f);
        EXPECT_FLOAT_EQ (p.auditionFrequencyHz.load(), 1000.0f);
        EXPECT_TRUE (p.auditionActive.load());
        editor.metersPanel.spectrumView.onAuditionStop();
        EXPECT_FLOAT_EQ (p.auditionFrequencyHz.load(), 0.0f);
        EXPECT_FALSE (p.auditionActive.load());
        editor.metersPanel.spectrumView.onAuditionStart (250.0f);
    }
    EXPECT_FALSE (p.auditionActive.load());
    EXPECT_FLOAT_EQ (p.auditionFrequencyHz.load(), 0.0f);
}

TEST (KestrumEditor, LiveReadingsReachEveryView)
{
    TempHome home;
    KestrumProcessor p;
    p.prepareToPlay (48000.0, 480);
    KestrumEditor editor (p);
    editor.stopTimer();
    feed (p, 0.25f, 3.5);        // -12 dBFS sine at 997 Hz, both channels
    for (int t = 0; t < 30; ++t)
        editor.timerCallback();

    auto& panel = editor.metersPanel;
    EXPECT_NEAR (panel.barVU.levelDb[0], -12.04f, 0.2f);
    EXPECT_EQ (panel.measuresView.cells[3].value, "-12.0");
    EXPECT_EQ (panel.measuresView.cells[3].word, "OK");
    EXPECT_TRUE (panel.spectrumView.snapshotFresh);
    EXPECT_GT (panel.spectrumView.snapshot.thirdOctaveLevelsDb[17], panel.spectrumView.snapshot.thirdOctaveLevelsDb[5] + 20.0f);
    EXPECT_GT (panel.goniometer.correlation, 0.5f);
    float loudest = -200.0f;
    for (float level : panel.panScope.bandData.level)
        loudest = std::max (loudest, level);
    EXPECT_GT (loudest, -60.0f);
}
