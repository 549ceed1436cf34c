// Kestrum's window with the real processor: construction and teardown, the
// fade-in on an injected clock, fonts and the default look, the menu and its
// saved choices, the resets, the audition, live readings tick by tick, the
// spectrum's target zone against generated music, and which way round the
// goniometer and the pan scope show the stereo field.

#include <gtest/gtest.h>

#include "KestrumEditor.h"
#include "KestrumLive.h"
#include "KestrumProcessor.h"
#include "PeakMaximaSignal.h"
#include "SanitizerBuild.h"
#include "TempHome.h"
#include "meters/SuiteLanguage.h"
#include "meters/ui/MetersSettings.h"
#include "platform/UserFolders.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>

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

// Opening the editor marks the processor's editorOpen flag and sets a 16 ms timer, a size of 720 x
// 480, a constrainer from 360 x 320 to 6144 x 3456, and the default accent and spectrum style;
// destroying it clears the flag again.
TEST (KestrumEditor, OpensAt720x480WithItsLimitsAndTellsTheProcessor)
{
    TempHome home;
    KestrumProcessor p;
    {
        // The Clock is declared before the editor so it outlives it, since the editor keeps a
        // function that reads the Clock through a captured this pointer.
        Clock clock;
        KestrumEditor editor (p, clock.function());
        EXPECT_EQ (editor.getWidth(), 720);
        EXPECT_EQ (editor.getHeight(), 480);
        // The meters panel fills the whole editor; the check is repeated after the resize so that
        // resized() is seen to keep it that way.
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
        // The goniometer is pointed straight at the processor's scope buffer for the left channel,
        // 1024 samples long, rather than at a copy.
        EXPECT_EQ (editor.metersPanel.goniometer.sourceLeft, p.scopeLeft);

        auto* constrainer = editor.getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        EXPECT_EQ (constrainer->getMinimumWidth(), 360);
        EXPECT_EQ (constrainer->getMinimumHeight(), 320);
        EXPECT_EQ (constrainer->getMaximumWidth(), 6144);
        EXPECT_EQ (constrainer->getMaximumHeight(), 3456);

        editor.setSize (1920, 1080);
        EXPECT_EQ (editor.metersPanel.getBounds(), editor.getLocalBounds());
        // Opening, reading defaults and resizing must not create the settings file; only a menu
        // choice writes it.
        EXPECT_FALSE (settingsPath().exists()) << "opening writes nothing";
    }
    // This runs after the inner scope has destroyed the editor, so the flag must have been cleared
    // by its destructor.
    EXPECT_FALSE (p.editorOpen.load());
}

TEST (KestrumEditor, ReadsTheSettingsFileOnceAtOpening)
{
    TempHome home;
    settingsPath().getParentDirectory().createDirectory();
    // These values are out of range or not in the usual form, and the editor reads them once, at
    // construction: specTop 1e300 comes back as 36 dB, and specStyle 3 becomes view style 2,
    // because the file stores the view style plus one.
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
    // With the timer stopped, the fade state changes only through the explicit timerCallback calls
    // below, while painting reads the injected clock directly.
    editor.stopTimer();
    // The fade start is taken from the injected clock when the editor is built, which here is the
    // Clock's starting 1000 ms.
    EXPECT_DOUBLE_EQ (editor.fadeStartMs, 1000.0);

    auto pixel = [&]
    {
        // A one-pixel snapshot at (300, 5) is the colour painted there, with the black fade
        // overlay drawn over the panel.
        const auto image = editor.createComponentSnapshot ({ 300, 5, 1, 1 }, false);
        return image.getPixelAt (0, 0);
    };

    // At the moment the fade starts the overlay is opaque; 700 ms later (1700) it is gone and the
    // panel's own colour shows.
    clock.ms = 1000.0;
    EXPECT_EQ (pixel(), juce::Colours::black);
    clock.ms = 1700.0;
    const auto clear = pixel();
    EXPECT_NE (clear, juce::Colours::black);

    clock.ms = 1350.0;                                  // half way: black at alpha 128
    const auto half = pixel();
    // A channel darkens to clear x (255 - 128) / 255; for example a red of 200 becomes about
    // 100.4, and the 1.5 tolerance allows for rounding in the blend.
    EXPECT_NEAR (half.getRed(), clear.getRed() * (255 - 128) / 255.0, 1.5);
    EXPECT_NEAR (half.getBlue(), clear.getBlue() * (255 - 128) / 255.0, 1.5);

    clock.ms = 1699.0;
    // One millisecond short of 700 the tick leaves the fade running; at exactly 700 ms it sets
    // fadeStartMs to 0, which marks the fade as over.
    editor.timerCallback();
    EXPECT_GT (editor.fadeStartMs, 0.0);
    clock.ms = 1700.0;
    editor.timerCallback();
    EXPECT_EQ (editor.fadeStartMs, 0.0);
    // Once fadeStartMs is 0 the clock no longer counts, so even a time that would be fully black
    // paints the clear colour.
    clock.ms = 1000.0;                                  // ended for good
    EXPECT_EQ (pixel(), clear);
}

TEST (KestrumEditor, FontLookChoosesTheEmbeddedFaces)
{
    TempHome home;
    KestrumProcessor p;
    KestrumEditor editor (p);
    auto& lnf = editor.fontLnF;
    // All four embedded typefaces must be loaded before the font mapping can be compared against
    // them.
    ASSERT_TRUE (lnf.regularTypeface && lnf.semiboldTypeface && lnf.boldTypeface && lnf.monoTypeface);

    struct Case { juce::String name, style; juce::Typeface* expected; };
    // The expected mapping is case-sensitive: only the lowercase style "semibold" gets the
    // semibold face, while "Semibold" and "Bold Italic" get the bold one. The default monospaced
    // name gets the mono face whatever its style.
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

    // A family the look does not know goes to the platform's typeface, which must be neither of
    // the embedded regular and bold faces.
    juce::Font other ("Some Other Family", "Regular", 12.0f);
    const auto platform = lnf.getTypefaceForFont (other);
    EXPECT_TRUE (platform.get() != lnf.regularTypeface.get() && platform.get() != lnf.boldTypeface.get());
}

// Each editor installs its fontLnF as the process-wide default look. The default stays with a
// window that is still open, and once the last window closes it goes back to the look that was
// there before any editor opened.
TEST (KestrumEditor, TwoWindowsShareTheDefaultLookAndLeaveItAsItWas)
{
    TempHome home;
    auto* before = &juce::LookAndFeel::getDefaultLookAndFeel();
    KestrumProcessor p1, p2;

    auto first = std::make_unique<KestrumEditor> (p1);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->fontLnF);
    auto second = std::make_unique<KestrumEditor> (p2);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &second->fontLnF);

    // Closing the first window while the second is open must not take the default away from the
    // second.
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

// Sixty open, tick, paint and close cycles must reuse the same typeface objects, and must not grow
// memory by 8 MiB or more, leave the default look changed, leave desktop components behind, or
// leave editorOpen set.
TEST (KestrumEditor, OpeningAndClosingManyTimesLeaksNothing)
{
    TempHome home;
    auto* before = &juce::LookAndFeel::getDefaultLookAndFeel();
    const int desktopComponents = juce::Desktop::getInstance().getNumComponents();
    KestrumProcessor p;

    // Under AddressSanitizer the heap's bytes in use are counted. Otherwise the second field of
    // /proc/self/statm is read, which is resident pages, and multiplied by 4096 bytes a page; the
    // function returns 0 if the file cannot be read or parsed.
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

    // The width cycles through five values, 400 + (round % 5) x 120, so round 7 gives 640 and the
    // layout changes between rounds. Five ticks and a full paint make the fonts resolve through
    // their caches before the typeface pointers are recorded.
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
    // The first five rounds fill the framework's own caches, so growth they cause is not counted
    // against the editor; their typefaces become the reference set.
    for (int round = 0; round < 5; ++round)          // warm the framework's own caches
        openPaintAndClose (round, firstFaces);
    const double residentBefore = residentBytes();

    for (int round = 0; round < 60; ++round)
    {
        openPaintAndClose (round, faces);
        // Every later round must hand out the very same typeface objects, which shows the embedded
        // fonts are shared and not loaded again for each window.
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
    // The file starts with accent 3, a winOnTop key the menu does not show, and specTop 0. The
    // menu must keep the unrelated key when it rewrites the file.
    settingsPath().replaceWithText (R"({"accentId": 3, "winOnTop": true, "specTop": 0})");

    KestrumProcessor p;
    KestrumEditor editor (p);
    // The language is set after the editor is built; buildMenu below reads the current language
    // when it makes its texts.
    setSuiteLanguage (0);

    Menu menu (editor.buildMenu());
    // Menu ids encode the choice: 100 + accent id, 200 + view style and 400 + language. So accent
    // 3, view style 1 and language 0 tick 103, 201 and 400.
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
    // A dismissed menu (0), an id no entry uses (999) and 105 must all leave the file as it was,
    // byte for byte.
    editor.handleMenuResult (0);
    editor.handleMenuResult (999);
    editor.handleMenuResult (105);
    EXPECT_EQ (settingsPath().loadFileAsString(), untouched) << "a dismissed menu writes nothing";

    // Choosing 104 sets accent 4 and gives the spectrum frame its colour at once. It also saves
    // the whole state: specStyle 2 for the unchanged view style 1, and the untouched winOnTop.
    editor.handleMenuResult (104);
    EXPECT_EQ (editor.metersPanel.accentId, 4);
    EXPECT_EQ (editor.metersPanel.spectrumView.frame.accent.getARGB(), 0xffe8ecf0);
    auto saved = juce::JSON::parse (settingsPath().loadFileAsString());
    EXPECT_EQ ((int) saved["accentId"], 4);
    EXPECT_EQ ((int) saved["specStyle"], 2);
    EXPECT_TRUE ((bool) saved["winOnTop"]);

    // Choosing 202 sets view style 2, saved as specStyle 3, and keeps the accent chosen before.
    editor.handleMenuResult (202);
    EXPECT_EQ (editor.metersPanel.spectrumView.style, 2);
    saved = juce::JSON::parse (settingsPath().loadFileAsString());
    EXPECT_EQ ((int) saved["specStyle"], 3);
    EXPECT_EQ ((int) saved["accentId"], 4);

    // Choosing 401 switches the suite to language 1 and writes it to the suite settings file; a
    // menu rebuilt afterwards ticks 401, and its language header is then "Langue".
    editor.handleMenuResult (401);
    EXPECT_EQ (getSuiteLanguage(), 1);
    Menu french (editor.buildMenu());
    EXPECT_EQ (french.tickedIds(), (std::vector<int> { 104, 202, 401 }));
    bool langue = false;
    for (const auto& i : french.items)
        langue |= i.header && i.text == "Langue";
    EXPECT_TRUE (langue);
    EXPECT_EQ (suitelanguage::readLanguageFile (getSuiteSettingsFile()), 1);

    // Going back to 400 rewrites the suite file with language 0.
    editor.handleMenuResult (400);
    EXPECT_EQ (suitelanguage::readLanguageFile (getSuiteSettingsFile()), 0);
}

TEST (KestrumEditor, MenuChoiceWithoutAFileWritesExactlyTheTwoKeys)
{
    TempHome home;
    KestrumProcessor p;
    KestrumEditor editor (p);
    // With no settings file, a menu choice writes only the two keys, the default accent 1 and
    // specStyle 3, in JUCE's JSON layout with two-space indents and CRLF line ends.
    editor.handleMenuResult (202);
    EXPECT_EQ (settingsPath().loadFileAsString(), "{\r\n  \"accentId\": 1,\r\n  \"specStyle\": 3\r\n}\r\n");
}

// Settings files written as UTF-16 (or holding zeros) are not read as empty
// and overwritten: after a menu choice the meter settings are kept aside byte
// for byte, and after a language change so is the suite file, a new one
// holding the language chosen taking its place.
TEST (KestrumEditor, SettingsFilesThatAreNotUtf8TextSurviveAMenuChoiceAndALanguageChange)
{
    // Each character becomes a zero byte followed by the character, which for ASCII text is
    // big-endian UTF-16 with no byte-order mark.
    const auto utf16 = [] (const std::string& text)
    {
        std::string bytes;
        for (char c : text)
            bytes += std::string ({ '\0', c });
        return bytes;
    };

    // The file is either UTF-16 JSON or 48 zero bytes; both are written into the meter settings
    // file and into the suite settings file.
    for (const auto& bytes : { utf16 (R"({"accentId": 2, "specTop": 6})"), std::string (48, '\0') })
    {
        TempHome home;
        LanguageReset language;
        const auto suiteFile = getSuiteSettingsFile();
        const juce::MemoryBlock original (bytes.data(), bytes.size());
        settingsPath().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsPath().replaceWithData (bytes.data(), bytes.size()));
        ASSERT_TRUE (suiteFile.replaceWithData (bytes.data(), bytes.size()));

        KestrumProcessor p;
        KestrumEditor editor (p);
        // Neither form is read as settings, so the accent stays at the default 1 rather than
        // taking the 2 in the UTF-16 text.
        EXPECT_EQ (editor.metersPanel.accentId, 1);

        // The first menu choice moves the unreadable file aside as kestrum.unreadable.json,
        // unchanged, and writes a new file holding only the two keys.
        editor.handleMenuResult (202);
        juce::MemoryBlock aside, suite;
        ASSERT_TRUE (settingsPath().getSiblingFile ("kestrum.unreadable.json").loadFileAsData (aside));
        EXPECT_EQ (aside, original);
        EXPECT_EQ (settingsPath().loadFileAsString(), "{\r\n  \"accentId\": 1,\r\n  \"specStyle\": 3\r\n}\r\n");

        // The language chosen is the one not current, so the change really writes the suite file
        // and moves its unreadable form aside as suite_settings.unreadable.json.
        const bool french = getSuiteLanguage() == 1;
        editor.handleMenuResult (french ? 400 : 401);
        ASSERT_TRUE (suiteFile.getSiblingFile ("suite_settings.unreadable.json").loadFileAsData (suite));
        EXPECT_EQ (suite, original);
        // The cached language is dropped before the new suite file is read back from disk.
        suitelanguage::forgetCachedLanguage();
        EXPECT_EQ (suitelanguage::readLanguageFile (suiteFile), french ? 0 : 1);
    }
}

TEST (KestrumEditor, ResetClearsLoudnessHistoryRangeAndMaxima)
{
    TempHome home;
    KestrumProcessor p;
    // The processor is prepared at 48 kHz with 480-sample blocks, the same rate and block size
    // feed uses.
    p.prepareToPlay (48000.0, 480);
    Clock clock;
    KestrumEditor editor (p, clock.function());
    editor.stopTimer();

    // Four seconds of a 0.5 amplitude sine (about -6 dBFS) go into the processor, then 240 ticks
    // let the readings and the history catch up.
    feed (p, 0.5f, 4.0);
    for (int t = 0; t < 12 * 20; ++t)
        editor.timerCallback();
    auto& cells = editor.metersPanel.measuresView.cells;
    EXPECT_NE (cells[1].value, cells[0].value.isEmpty() ? "" : "x");
    EXPECT_GT (p.meterReadings.integratedLufs.load(), -20.0f);
    // A steady sine reads "FLAT" in the third cell.
    EXPECT_EQ (cells[2].word, "FLAT");
    EXPECT_GT (editor.refresh.peakMaxDb, -7.0f);
    EXPECT_GT (editor.metersPanel.lufsGraph.historyPos, 10);
    // The held sample peak is kept here, because the reset must leave it alone.
    const float heldPeak = editor.refresh.peakHoldDb;

    // Clicking the second measure resets the integrated loudness to -100, empties the graph
    // history and the gated short-term values, and sets the sample and true peak maxima and the
    // true peak hold to -100; the sample peak hold is not reset.
    editor.metersPanel.measuresView.onMeasureClicked (1);
    EXPECT_FLOAT_EQ (p.meterReadings.integratedLufs.load(), -100.0f);
    EXPECT_EQ (editor.metersPanel.lufsGraph.historyPos, 0);
    EXPECT_TRUE (editor.refresh.gatedShortTermValues.empty());
    EXPECT_FLOAT_EQ (editor.refresh.peakMaxDb, -100.0f);
    EXPECT_FLOAT_EQ (editor.refresh.truePeakMaxDb, -100.0f);
    EXPECT_FLOAT_EQ (editor.refresh.truePeakHoldDb, -100.0f);
    EXPECT_FLOAT_EQ (editor.refresh.peakHoldDb, heldPeak);     // follows its own rule

    // On the next tick the emptied readings show as "SILENT" and "-- LU".
    editor.timerCallback();
    EXPECT_EQ (cells[1].word, "SILENT");
    EXPECT_EQ (cells[2].value, "-- LU");

    // Both reset buttons do the same.
    for (auto* button : { &editor.metersPanel.graphResetButton, &editor.metersPanel.measuresResetButton })
    {
        // One second of audio and 24 ticks give the history entries, so each button has something
        // to clear.
        feed (p, 0.5f, 1.0);
        for (int t = 0; t < 24; ++t)
            editor.timerCallback();
        EXPECT_GT (editor.metersPanel.lufsGraph.historyPos, 0);
        button->onClick();
        EXPECT_EQ (editor.metersPanel.lufsGraph.historyPos, 0);
        EXPECT_FLOAT_EQ (editor.refresh.peakMaxDb, -100.0f);
    }
}

namespace
{
    // A Kestrum whose window opens and closes while audio plays in host
    // blocks, its refresh run as the read pattern says (then afterTick);
    // largestHeld follows the held true peak since the window last opened.
    struct PlayingWindow
    {
        double rate;
        int blockSize;
        TempHome home;
        KestrumProcessor p;
        Clock clock;
        std::unique_ptr<KestrumEditor> editor;
        float largestHeld = -200.0f;

        // The processor is set up for two inputs and two outputs and prepared at the given rate
        // and block size before any window opens.
        PlayingWindow (double sampleRate, int block) : rate (sampleRate), blockSize (block)
        {
            p.setPlayConfigDetails (2, 2, rate, blockSize);
            p.prepareToPlay (rate, blockSize);
        }

        // Each opening builds a new editor on the same processor with its timer stopped, so only
        // play() ticks it, and starts largestHeld again from -200.
        void open()
        {
            editor = std::make_unique<KestrumEditor> (p, clock.function());
            editor->stopTimer();
            largestHeld = -200.0f;
        }

        // Destroying the editor leaves the processor running, so play() can go on with no window
        // open.
        void close() { editor.reset(); }

        void play (const juce::AudioBuffer<float>& signal,
                   peakmaxima::ReadPattern pattern = peakmaxima::ReadPattern::every16ms,
                   const std::function<void()>& afterTick = {})
        {
            // playThrough feeds the signal in host blocks and calls the callback whenever the
            // pattern calls for a read. With no editor the read is skipped; otherwise the clock
            // moves on by 16 ms, whichever the pattern, before the tick, and the largest held true
            // peak so far is recorded.
            peakmaxima::playThrough (p, signal, blockSize, pattern, rate,
                                     [&]
                                     {
                                         if (editor == nullptr)
                                             return;
                                         clock.ms += 16.0;
                                         editor->timerCallback();
                                         largestHeld = std::max (largestHeld, editor->refresh.truePeakHoldDb);
                                         if (afterTick)
                                             afterTick();
                                     });
        }
    };
}

TEST (KestrumEditor, MaximaHoldEveryBlocksPeakWhateverTheBlockSizeAndTheReadTiming)
{
    // A maximum must not depend on when the window's timer runs: blocks the
    // timer does not see between two reads, or a timer hundreds of
    // milliseconds late, lose nothing.
    using namespace peakmaxima;
    constexpr double rate = 48000.0;
    const auto signal = clicksOverNoise (rate);
    const float expectedPeak = samplePeakDb (signal);
    const double expectedTruePeak = truePeakDb16x (signal);
    // The signal has a sample peak of -1 dBFS and a true peak above -0.5 dB, so an inter-sample
    // peak above the sample peak is part of what is being measured.
    ASSERT_NEAR (expectedPeak, -1.0f, 0.01f);
    ASSERT_GT (expectedTruePeak, -0.5);

    // Four block sizes by three read patterns make 12 runs, each with a new processor and window,
    // so every result has to stand on its own.
    for (int blockSize : { 64, 256, 512, 4096 })
        for (auto pattern : { ReadPattern::afterEveryBlock, ReadPattern::every16ms, ReadPattern::every300ms })
        {
            SCOPED_TRACE (juce::String (blockSize) + " samples, read " + name (pattern));
            PlayingWindow w (rate, blockSize);
            w.open();
            w.play (signal, pattern);

            const auto& editor = *w.editor;
            EXPECT_NEAR (editor.refresh.peakMaxDb, expectedPeak, 1.0e-3f);
            EXPECT_NEAR (editor.refresh.truePeakMaxDb, expectedTruePeak, 0.1);
            // The peak cell's detail shows the sample peak maximum to one decimal in parentheses,
            // for example "(-1.0)".
            EXPECT_EQ (editor.metersPanel.measuresView.cells[3].detail, "(" + juce::String (expectedPeak, 1) + ")");
        }
}

TEST (KestrumEditor, MaximaStartWhenTheWindowOpensAndAfterAReset)
{
    using namespace peakmaxima;
    constexpr double rate = 48000.0;
    const auto signal = clicksOverNoise (rate);

    // The click plays with no window open, or with one that closes before its
    // refresh has taken the click; then a window opens.
    for (const bool earlierWindow : { false, true })
    {
        SCOPED_TRACE (earlierWindow ? "a window closed before its refresh ran" : "no window");
        TempHome home;
        KestrumProcessor p;
        p.prepareToPlay (rate, 512);
        juce::MidiBuffer midi;
        // The signal is copied into the processor in 512-sample blocks from sample from up to
        // sample to, both channels.
        const auto playPart = [&] (int from, int to)
        {
            juce::AudioBuffer<float> block (2, 512);
            for (int start = from; start < to; start += 512)
            {
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, signal, c, start, 512);
                p.processBlock (block, midi);
            }
        };

        Clock clock;
        std::unique_ptr<KestrumEditor> earlier;
        // In the second case a window is open while the first part plays, but it is destroyed
        // before any timerCallback has run.
        if (earlierWindow)
        {
            earlier = std::make_unique<KestrumEditor> (p, clock.function());
            earlier->stopTimer();
        }
        // The first 60 blocks, 30720 samples or 0.64 s at 48 kHz, hold the click.
        playPart (0, 512 * 60);
        earlier.reset();

        KestrumEditor editor (p, clock.function());
        editor.stopTimer();
        // The first tick of the new window must not pick up the click played before it opened, so
        // both maxima stay below -10 dB.
        editor.timerCallback();
        EXPECT_LT (editor.refresh.peakMaxDb, -10.0f);
        EXPECT_LT (editor.refresh.truePeakMaxDb, -10.0f);

        // The burst plays, the meters are reset before the window reads them:
        // the reset lets it go.
        playPart (512 * 60, 512 * 140);
        editor.metersPanel.measuresResetButton.onClick();
        editor.timerCallback();
        EXPECT_LT (editor.refresh.peakMaxDb, -10.0f);
        EXPECT_LT (editor.refresh.truePeakMaxDb, -10.0f);
    }
}

TEST (KestrumEditor, AWindowOpenedAgainShowsOnlyTheTruePeakPlayedSinceItOpened)
{
    // A 12 kHz tone at -0.5 dBTP plays with the window open; the window closes,
    // quiet pink noise plays, and the window opens again over it. Its true
    // peak, held and maximum, is the noise's: neither the oversampler's memory
    // of the tone nor the hold left from it may count.
    using namespace peakmaxima;
    constexpr double rate = 48000.0;
    const auto tone = toneAtTruePeak (rate, 12000.0, -0.5, 1.0);
    const auto noise = quietPinkNoise (rate, -30.0, 4.0);
    // The window opens again at 1.5 s, sample 72000 at 48 kHz, and the expected true peak is
    // measured only on the noise from there on.
    const int openAt = (int) (1.5 * rate);
    const double expected = truePeakDb16x (part (noise, openAt, noise.getNumSamples()), 0.0f);
    ASSERT_LT (expected, -8.0);

    for (int blockSize : { 64, 512, 4096 })
    {
        SCOPED_TRACE (juce::String (blockSize) + " samples");
        PlayingWindow w (rate, blockSize);
        w.open();
        w.play (tone);
        // The true peak maximum must first reach the tone's -0.5 dB, so that a leftover of it in
        // the new window would be seen.
        ASSERT_GT (w.editor->refresh.truePeakMaxDb, -0.7f);
        w.close();

        // The noise before the reopening plays with no window, so its reads are skipped; open()
        // then starts largestHeld again.
        w.play (part (noise, 0, openAt));
        w.open();
        w.play (part (noise, openAt, noise.getNumSamples()));
        EXPECT_NEAR (w.editor->refresh.truePeakMaxDb, expected, 0.1);
        EXPECT_NEAR (w.largestHeld, expected, 0.1);
    }
}

TEST (KestrumEditor, AWindowOpenedOverASteadyToneShowsTheToneTruePeak)
{
    // The true peak counts afresh when the window opens, but the signal goes
    // on: wherever the window opens in a steady tone, its maximum and held
    // true peak are the tone's own, not a jump from silence (or from the
    // last audio measured) that the up-sampling filters would ring on.
    using namespace peakmaxima;
    constexpr double rate = 48000.0;
    for (const double hz : { 60.0, 997.0, 5000.0 })
    {
        const auto tone = toneAtTruePeak (rate, hz, -1.0, 20.0);
        // The expected value is the tone's true peak measured over its second second, away from
        // its start.
        const double expected = truePeakDb16x (part (tone, (int) rate, 2 * (int) rate));
        ASSERT_NEAR (expected, -1.0, 0.01);

        for (const int blockSize : { 64, 500, 4096 })
            for (auto pattern : { ReadPattern::afterEveryBlock, ReadPattern::every16ms, ReadPattern::every300ms })
            {
                SCOPED_TRACE (juce::String (hz) + " Hz, " + juce::String (blockSize) + " samples, read " + name (pattern));
                // One processor and window pair serves 40 openings, so each opening starts from
                // the state the earlier closing and playing left behind.
                PlayingWindow w (rate, blockSize);
                int at = 0;
                for (int opening = 0; opening < 40; ++opening)
                {
                    SCOPED_TRACE ("opening " + juce::String (opening));
                    // The closed stretch grows by 613 samples an opening, from 1009 to 24916, so
                    // the window opens at ever other phases of the tone. Together with the open
                    // stretches of 9600 + 7 x opening samples, 40 openings use 907960 samples,
                    // about 18.9 s of the 20 s tone.
                    const int closedFor = 1009 + 613 * opening;   // the window opens at ever other phases
                    w.play (part (tone, at, at + closedFor), pattern);
                    at += closedFor;

                    w.open();
                    const int openFor = (int) (0.2 * rate) + 7 * opening;
                    w.play (part (tone, at, at + openFor), pattern);
                    at += openFor;
                    EXPECT_NEAR (w.editor->refresh.truePeakMaxDb, expected, 0.1);
                    EXPECT_NEAR (w.largestHeld, expected, 0.1);
                    w.close();
                }
            }
    }
}

TEST (KestrumEditor, HeldPeaksShowTheClickWhateverTheRateTheBlockAndTheTiming)
{
    // The cards' main numbers are held values: they hold every block's peak,
    // as the maxima do, and not only the decaying reading a tick happens to
    // see (which falls further between two ticks the higher the rate).
    using namespace peakmaxima;
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        // The click in the quiet bed, before the burst.
        const auto signal = part (clicksOverNoise (rate), 0, (int) (1.2 * rate));
        const double expectedTruePeak = truePeakDb16x (signal);
        ASSERT_NEAR (samplePeakDb (signal), -1.0f, 0.001f);

        for (int blockSize : { 64, 512, 4096 })
            for (auto pattern : { ReadPattern::afterEveryBlock, ReadPattern::every16ms, ReadPattern::every300ms })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (blockSize) + " samples, read " + name (pattern));
                PlayingWindow w (rate, blockSize);
                w.open();

                float heldPeak = -200.0f, heldTruePeak = -200.0f;
                juce::String peakShown, truePeakShown;
                // After each tick the callback notes the text a cell shows at the moment its hold
                // rises, so what is checked is the value shown for the highest hold, not the last
                // reading.
                w.play (signal, pattern,
                        [&]
                        {
                            const auto& editor = *w.editor;
                            const auto& cells = editor.metersPanel.measuresView.cells;
                            if (editor.refresh.peakHoldDb > heldPeak)
                            {
                                heldPeak = editor.refresh.peakHoldDb;
                                peakShown = cells[3].value;
                            }
                            if (editor.refresh.truePeakHoldDb > heldTruePeak)
                            {
                                heldTruePeak = editor.refresh.truePeakHoldDb;
                                truePeakShown = cells[4].value;
                            }
                        });

                EXPECT_EQ (peakShown, "-1.0");
                EXPECT_NEAR (heldPeak, -1.0f, 0.001f);
                EXPECT_GE (heldTruePeak, expectedTruePeak - 0.05);
                EXPECT_LE (heldTruePeak, expectedTruePeak + 0.1);
                // The true peak cell must show the held value through the same formatLevel used to
                // make the text.
                EXPECT_EQ (truePeakShown, kestrum::formatLevel (heldTruePeak));
            }
    }
}

TEST (KestrumEditor, AuditionFollowsTheMouseAndEndsWithTheWindow)
{
    TempHome home;
    KestrumProcessor p;
    {
        KestrumEditor editor (p);
        // Starting an audition passes the frequency to the processor and turns it on; stopping it
        // sets the frequency to 0 and turns it off.
        editor.metersPanel.spectrumView.onAuditionStart (1000.0f);
        EXPECT_FLOAT_EQ (p.auditionFrequencyHz.load(), 1000.0f);
        EXPECT_TRUE (p.auditionActive.load());
        editor.metersPanel.spectrumView.onAuditionStop();
        EXPECT_FLOAT_EQ (p.auditionFrequencyHz.load(), 0.0f);
        EXPECT_FALSE (p.auditionActive.load());
        // An audition is left running here, so the editor's destructor must be what ends it.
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
    // feed does not prepare the processor, which is why prepareToPlay was called first.
    feed (p, 0.25f, 3.5);        // -12 dBFS sine at 997 Hz, both channels
    for (int t = 0; t < 30; ++t)
        editor.timerCallback();

    auto& panel = editor.metersPanel;
    // A sine of amplitude 0.25 peaks at 20 x log10 (0.25) = -12.04 dBFS.
    EXPECT_NEAR (panel.barVU.levelDb[0], -12.04f, 0.2f);
    EXPECT_EQ (panel.measuresView.cells[3].value, "-12.0");
    EXPECT_EQ (panel.measuresView.cells[3].word, "OK");
    EXPECT_TRUE (panel.spectrumView.snapshotFresh);
    // The 997 Hz sine puts third-octave band 17 at least 20 dB above band 5.
    EXPECT_GT (panel.spectrumView.snapshot.thirdOctaveLevelsDb[17], panel.spectrumView.snapshot.thirdOctaveLevelsDb[5] + 20.0f);
    // Identical channels give a correlation well above 0.5.
    EXPECT_GT (panel.goniometer.correlation, 0.5f);
    float loudest = -200.0f;
    for (float level : panel.panScope.bandData.level)
        loudest = std::max (loudest, level);
    EXPECT_GT (loudest, -60.0f);
}

//==============================================================================
// The target zone against the measured spectrum.

namespace
{
using kestrumlive::Session;
using kestrumlive::paintAlone;

// The first and last third-octave bands of the zone are used for both the means worked out from
// the model and those read from pixels.
constexpr int zoneFirst = kestrum::SpectrumView::targetOffsetFirstBand;   // 100 Hz
constexpr int zoneLast = kestrum::SpectrumView::targetOffsetLastBand;     // 10 kHz

struct ZoneMeans
{
    float curveDb = 0.0f, zoneCentreDb = 0.0f;
};

// The drawn curve's and the drawn zone centre's means over 100 Hz .. 10 kHz.
ZoneMeans zoneMeans (const kestrum::SpectrumView& view)
{
    // The means add the smoothed curve level and the zone centre over every band from zoneFirst to
    // zoneLast, both ends included, and divide by that count.
    ZoneMeans m;
    for (int i = zoneFirst; i <= zoneLast; ++i)
    {
        m.curveDb += view.smoothedLevels[i];
        m.zoneCentreDb += view.targetBand (i).centreDb;
    }
    const float n = (float) (zoneLast - zoneFirst + 1);
    m.curveDb /= n;
    m.zoneCentreDb /= n;
    return m;
}

// Paints the view twice from the same state, with and without its zone, and
// reads in the column of each band from 100 Hz to 10 kHz (but 1 kHz, where the
// zone is no thicker than its centre line) the middle of the rows the zone
// covers and the curve's row. Returns both means in dB on the view's axis.
ZoneMeans zoneMeansByPixels (kestrum::SpectrumView& view)
{
    float levels[31];
    // The levels and the offset are saved so that each paint starts from the same state and the
    // two images differ only by the zone.
    std::copy (std::begin (view.smoothedLevels), std::end (view.smoothedLevels), levels);
    const float offset = view.targetOffsetDb;
    auto paintWithZone = [&] (bool zone)
    {
        std::copy (std::begin (levels), std::end (levels), view.smoothedLevels);
        view.targetOffsetDb = offset;
        view.showTarget = zone;
        return paintAlone (view);
    };
    const auto with = paintWithZone (true);
    const auto without = paintWithZone (false);
    // The zone is switched on again afterwards, because callers go on with it shown.
    view.showTarget = true;

    const auto c = view.contentArea();
    const float top = view.effectiveTop(), bottom = view.effectiveBottom();
    // A row maps linearly to dB: the content's top row is effectiveTop and its bottom row
    // effectiveBottom.
    auto dbAt = [&] (float y) { return top + (y - c.getY()) * (bottom - top) / c.getHeight(); };

    ZoneMeans m;
    int columns = 0;
    for (int i = zoneFirst; i <= zoneLast; ++i)
    {
        // Band 17 is skipped: at 1 kHz the zone is no thicker than its centre line, so the
        // difference of the two images would not show its middle.
        if (i == 17)
            continue;
        const int x = juce::roundToInt (kestrum::SpectrumView::frequencyToX (thirdOctaveCentresHz[i], c));
        int first = -1, last = -1;
        for (int y = 0; y < with.getHeight(); ++y)
        {
            const auto a = with.getPixelAt (x, y), b = without.getPixelAt (x, y);
            // Any pixel whose summed change over red, green, blue and alpha is above 6 is counted
            // as part of the zone; smaller changes are left out.
            const int change = std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                             + std::abs (a.getBlue() - b.getBlue()) + std::abs (a.getAlpha() - b.getAlpha());
            if (change > 6)
            {
                if (first < 0)
                    first = y;
                last = y;
            }
        }
        if (first < 0)
            continue;
        // The middle of the first and last changed rows, plus half a pixel to reach the pixel's
        // centre, is read as the zone centre on the axis.
        m.zoneCentreDb += dbAt (0.5f * (float) (first + last) + 0.5f);
        // The curve's row comes from the saved level of that band, through the same levelToY the
        // view draws with.
        m.curveDb += dbAt (view.levelToY (levels[i], c));
        ++columns;
    }
    // Columns where the images do not differ are skipped, but at least 16 of the 20 columns read
    // must show the zone, and dividing by at least 1 keeps an empty result from dividing by zero.
    EXPECT_GE (columns, 16) << "the zone is missing from most band columns";
    m.curveDb /= (float) std::max (1, columns);
    m.zoneCentreDb /= (float) std::max (1, columns);
    return m;
}
} // namespace

TEST (KestrumTargetZone, SitsOnThePinkNoiseSpectrumAtEveryLevel)
{
    float previousCurve = -1000.0f;
    for (float rmsDb : { -30.0f, -14.0f, -6.0f })
    {
        Session s;
        auto& view = s.panel().spectrumView;
        view.showTarget = true;
        // Each repaint tick paints the view, as an open window would.
        s.onRepaintTick = [&view] { paintAlone (view); };
        s.play (kestrumlive::pinkNoise (4.0, rmsDb));

        // The offset must be valid before the zone can be compared with the curve.
        ASSERT_TRUE (view.targetOffsetValid) << rmsDb;
        const auto geometry = zoneMeans (view);
        EXPECT_NEAR (geometry.zoneCentreDb, geometry.curveDb, 1.0f) << "pink noise at " << rmsDb << " dBFS RMS";
        // The curve itself is well inside the range, so the comparison means something.
        EXPECT_GT (geometry.curveDb, view.effectiveBottom() + 12.0f) << rmsDb;
        // The curve must stay at least 12 dB inside the scale at each end, so that the zone is not
        // pinned to an edge by clipping.
        EXPECT_LT (geometry.curveDb, view.effectiveTop() - 12.0f) << rmsDb;
        // Each level is 8 dB or more louder than the last (-30 to -14 to -6), so the curve must
        // rise by more than 6 dB each time.
        EXPECT_GT (geometry.curveDb, previousCurve + 6.0f) << "the spectrum follows the level";
        previousCurve = geometry.curveDb;

        const auto pixels = zoneMeansByPixels (view);
        EXPECT_NEAR (pixels.zoneCentreDb, pixels.curveDb, 2.0f) << "pink noise at " << rmsDb << " dBFS RMS";
    }
}

TEST (KestrumTargetZone, EasesAfterALevelChangeAndStaysThroughSilence)
{
    Session s;
    auto& view = s.panel().spectrumView;
    view.showTarget = true;
    std::vector<float> offsets;
    // The offset is recorded once per painted frame, but only while it is valid.
    s.onRepaintTick = [&] { paintAlone (view); if (view.targetOffsetValid) offsets.push_back (view.targetOffsetDb); };

    // Before any audio: the window shows the spectrum's floor and no zone.
    s.tick();
    EXPECT_FALSE (view.targetOffsetValid);

    // Three quiet seconds at -30 dBFS are followed by four loud ones at -12; quietEnd marks where
    // the loud part starts in the recorded frames.
    s.play (kestrumlive::pinkNoise (3.0, -30.0f, 48000.0, 3));
    const size_t quietEnd = offsets.size();
    s.play (kestrumlive::pinkNoise (4.0, -12.0f, 48000.0, 4));
    ASSERT_GT (offsets.size(), quietEnd + 100);

    float largestStep = 0.0f, largestSettledStep = 0.0f;
    for (size_t k = 1; k < offsets.size(); ++k)
    {
        const float step = std::abs (offsets[k] - offsets[k - 1]);
        largestStep = std::max (largestStep, step);
        // The last 30 frames are taken as the last second, and the zone must have settled there.
        if (k + 30 >= offsets.size())          // the last second
            largestSettledStep = std::max (largestSettledStep, step);
    }
    // The loud part is 18 dB louder, so the zone has to end more than 15 dB above where the quiet
    // part left it, while moving less than 1.6 dB in any one frame.
    EXPECT_GT (offsets.back() - offsets[quietEnd - 1], 15.0f) << "the zone moved up with the music";
    EXPECT_LT (largestStep, 1.6f) << "the zone never jumps from one frame to the next";
    EXPECT_LT (largestSettledStep, 0.3f);
    const auto loud = zoneMeans (view);
    EXPECT_NEAR (loud.zoneCentreDb, loud.curveDb, 1.0f);

    // Through silence the zone stays where the music was: it eases down a
    // little while the analysis window empties, then stands still.
    const float lastOffset = view.targetOffsetDb;
    // The silence is 48000 samples, played twice. The offset after the first block must hold
    // exactly through the second, stay within 3 dB of where the music left it, and stay valid.
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    s.play (silence);
    const float afterOneSecond = view.targetOffsetDb;
    s.play (silence);
    EXPECT_FLOAT_EQ (view.targetOffsetDb, afterOneSecond);
    EXPECT_NEAR (view.targetOffsetDb, lastOffset, 3.0f);
    EXPECT_TRUE (view.targetOffsetValid);
}

//==============================================================================
// Which way round the stereo field is shown.

namespace
{
// A sine at hz with a gain per channel (negative: inverted).
std::function<void (float&, float&)> stereoSine (double hz, float leftGain, float rightGain)
{
    // The phase is kept in the mutable lambda, so successive calls continue one sine at
    // Session::rate; each channel is the same sample times its own gain.
    return [hz, leftGain, rightGain, phase = 0.0] (float& l, float& r) mutable
    {
        const float v = (float) std::sin (phase);
        phase += 2.0 * juce::MathConstants<double>::pi * hz / Session::rate;
        l = leftGain * v;
        r = rightGain * v;
    };
}

// The sectors run counter-clockwise from east in 45-degree steps, so an index is the angle divided
// by 45 degrees.
enum Sector { east, northEast, north, northWest, west, southWest, south, southEast };

// Lit pixels of the goniometer's points, counted by the direction they lie
// in from the plot's centre (45-degree sectors, screen up is north), leaving
// out those within 12 px of the centre.
std::array<int, 8> goniometerSectors (kestrum::Goniometer& gonio)
{
    const auto image = paintAlone (gonio);
    // The plot geometry is worked out again from the zoomed area: 18 px are kept off the bottom,
    // the radius is 0.4 of the smaller side, and the centre is the middle of what is left.
    const auto z = gonio.frame.zoomedArea (gonio.getWidth(), gonio.getHeight());
    const float ph = std::max (z.getHeight() - 18.0f, 0.0f);
    const float radius = 0.4f * std::min (z.getWidth(), ph);
    const juce::Point<float> centre (z.getX() + z.getWidth() * 0.5f, z.getY() + ph * 0.5f);

    std::array<int, 8> counts {};
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const float dx = (float) x + 0.5f - centre.x, up = centre.y - ((float) y + 0.5f);
            // Pixels with alpha below 64, those within 12 px of the centre, and those outside the
            // square of side twice the radius are not counted.
            if (image.getPixelAt (x, y).getAlpha() < 64 || std::hypot (dx, up) < 12.0f
                || std::abs (dx) > radius || std::abs (up) > radius)
                continue;
            // The angle is expressed in eighths of a turn and rounded to the nearest sector, and
            // negative results are wrapped: a point at -45 degrees gives -1, which becomes (-1 % 8
            // + 8) % 8 = 7, southEast.
            const double angle = std::atan2 ((double) up, (double) dx) / juce::MathConstants<double>::twoPi * 8.0;
            ++counts[(size_t) (((int) std::floor (angle + 0.5) % 8 + 8) % 8)];
        }
    return counts;
}
} // namespace

TEST (KestrumOrientation, GoniometerShowsMidUpSideAcrossAndEachChannelOnItsOwnSide)
{
    struct Case { const char* signal; float left, right; std::set<int> lit; };
    // Mono lies on the vertical axis and opposite polarity on the horizontal one; left only runs
    // from north-west to south-east, and right only from north-east to south-west.
    const Case cases[] = {
        { "mono", 0.8f, 0.8f, { north, south } },
        { "left only", 0.8f, 0.0f, { northWest, southEast } },
        { "right only", 0.0f, 0.8f, { northEast, southWest } },
        { "opposite polarity", 0.8f, -0.8f, { east, west } },
    };
    for (const auto& c : cases)
    {
        Session s;
        s.play (0.5, stereoSine (220.0, c.left, c.right));
        const auto counts = goniometerSectors (s.panel().goniometer);
        for (int sector = 0; sector < 8; ++sector)
        {
            // Each expected sector needs more than 5 lit pixels, and every other sector must have
            // none at all.
            if (c.lit.count (sector) > 0)
                EXPECT_GT (counts[(size_t) sector], 5) << c.signal << ", sector " << sector;
            else
                EXPECT_EQ (counts[(size_t) sector], 0) << c.signal << ", sector " << sector;
        }
    }
}

TEST (KestrumOrientation, PanScopeDrawsEachBandOnTheSideItIsPannedTo)
{
    struct Case { const char* signal; int band; float left, right; int side; };
    const Case cases[] = {
        { "band 40 (978 Hz) panned left", 40, 0.5f, 0.15f, -1 },
        { "band 55 (4.2 kHz) panned right", 55, 0.15f, 0.5f, +1 },
        { "band 20 (140 Hz) in the middle", 20, 0.5f, 0.5f, 0 },
    };
    for (const auto& c : cases)
    {
        Session s;
        auto& scope = s.panel().panScope;
        // The sine is tuned to the band's own frequency, so all its energy is in that one band,
        // with the given channel gains.
        s.play (1.5, stereoSine (kestrum::PanScope::bandFrequency (c.band), c.left, c.right));

        const auto image = paintAlone (scope);
        const auto z = scope.frame.zoomedArea (scope.getWidth(), scope.getHeight());
        // The plot is inset 6 px at each side and 8 px at the top, and 24 px are kept off the
        // bottom. Bands are placed by band / 71 of the plot height up from the bottom, so band 40
        // sits about 56% of the way up.
        const float x0 = z.getX() + 6.0f, y0 = z.getY() + 8.0f, pw = z.getWidth() - 12.0f;
        const float ph = z.getHeight() - 16.0f - 8.0f;
        const float cx = x0 + pw * 0.5f, hw = pw * 0.5f - 2.0f;
        const int row = (int) (y0 + ph - ph * (float) c.band / 71.0f);

        // The bright edge lines where the band is drawn.
        float sum = 0.0f;
        int lit = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, row).getAlpha() >= 160)
            {
                sum += (float) x + 0.5f;
                ++lit;
            }
        ASSERT_GT (lit, 0) << c.signal;
        // The mean x of the pixels with alpha of at least 160 on that row is scaled so that -1 is
        // full left and +1 full right; the panned cases must lie beyond 0.25 on their side, and
        // the centred one within 0.05 of the middle.
        const float where = (sum / (float) lit - cx) / hw;       // -1 full left .. +1 full right
        if (c.side < 0)
            EXPECT_LT (where, -0.25f) << c.signal;
        else if (c.side > 0)
            EXPECT_GT (where, 0.25f) << c.signal;
        else
            EXPECT_NEAR (where, 0.0f, 0.05f) << c.signal;
    }
}

TEST (KestrumBarVU, BothBarsOfAMonoSignalAreLitAlike)
{
    // Both channels carry the same sine, so the left (upper) and the right
    // (lower) bar must look the same, segment for segment.
    for (auto [w, h] : { std::pair { 720, 480 }, { 1920, 1080 } })
    {
        Session s (w, h);
        s.play (1.0, stereoSine (997.0, 0.5f, 0.5f));
        auto& vu = s.panel().barVU;
        ASSERT_NEAR (vu.levelDb[0], -6.0f, 0.5f);
        // The two channels must read exactly the same level, so any difference in the pixels comes
        // from drawing alone.
        ASSERT_FLOAT_EQ (vu.levelDb[0], vu.levelDb[1]);

        const auto image = s.panel().createComponentSnapshot (vu.getBounds(), true, 1.0f);
        const float x = 2.5f, width = (float) vu.getWidth() - 5.0f;
        // The height left after 4 px of padding and a 1 px gap is split between the two bars, and
        // each bar is sampled on the row 70% of the way down it.
        const float barHeight = ((float) vu.getHeight() - 4.0f - 1.0f) * 0.5f;
        const int upperRow = (int) (2.0f + 0.7f * barHeight), lowerRow = (int) (2.0f + barHeight + 1.0f + 0.7f * barHeight);
        const float end = x + width * kestrum::BarVU::fractionOf (vu.levelDb[0]);
        int compared = 0;
        // Columns 41 px apart are compared, each 3 px into its step, stopping 6 px short of where
        // the lit part ends; more than five comparisons are needed for the check to count.
        for (float segment = x; segment + 6.0f < end; segment += 8.2f * 5.0f)
        {
            const int column = (int) (segment + 3.0f);
            const auto upper = image.getPixelAt (column, upperRow), lower = image.getPixelAt (column, lowerRow);
            EXPECT_NEAR (upper.getBrightness(), lower.getBrightness(), 0.03f) << w << " x " << h << ", column " << column;
            EXPECT_GT (upper.getBrightness(), 0.5f) << w << " x " << h << ", column " << column;
            ++compared;
        }
        EXPECT_GT (compared, 5);
    }
}

//==============================================================================
// The loudness history's texts: the title, the level scale and the time axis.

namespace
{
// Panel sizes across Kestrum's resize limits (360 x 320 .. 6144 x 3456) in
// each of the three arrangements.
const std::pair<int, int> historySizes[] = {
    { 360, 320 }, { 360, 3456 }, { 400, 900 }, { 519, 320 }, { 519, 1200 },                      // stacked
    { 520, 320 }, { 520, 3456 }, { 720, 480 }, { 736, 320 }, { 1000, 600 }, { 1920, 1080 },      // grid
    { 2560, 1440 }, { 6144, 3456 },
    { 737, 320 }, { 1000, 400 }, { 1400, 520 }, { 3000, 700 }, { 6144, 320 }, { 6144, 2600 },   // wide
};

// The level scale's labels come first, with levelLabels set to their count less one, followed by
// every time tick that has text. The counts of ticks and of labelled ticks are returned through
// the references.
std::vector<kestrum::LufsGraph::AxisLabel> shownLabels (const kestrum::LufsGraph& graph, int& levelLabels, int& ticks, int& labelledTicks)
{
    auto labels = graph.scaleLabels();
    levelLabels = (int) labels.size() - 1;
    const auto axis = graph.timeTicks();
    ticks = (int) axis.size();
    labelledTicks = 0;
    for (const auto& tick : axis)
        if (tick.label.text.isNotEmpty())
        {
            labels.push_back (tick.label);
            ++labelledTicks;
        }
    return labels;
}
} // namespace

TEST (KestrumLufsHistory, NoTwoLabelsOverlapAtAnyWindowSize)
{
    Session s;
    auto& graph = s.panel().lufsGraph;
    std::set<int> arrangements;
    for (auto [w, h] : historySizes)
    {
        // The editor is resized so that the panel lays the graph out again; arrangementFor records
        // which of the three layouts each size uses.
        s.editor->setSize (w, h);
        arrangements.insert ((int) kestrum::MetersPanel::arrangementFor (w, h));
        const auto c = graph.contentArea();
        // Every scroll position from an empty history to a full one: the
        // axis grows from 8 s to 20 min, its ticks passing under the scale.
        for (float position = 0.0f; position < 6000.0f; position += position < 400.0f ? 0.7f : 9.3f)
        {
            graph.animatedPos = position;
            int levels = 0, ticks = 0, labelled = 0;
            const auto labels = shownLabels (graph, levels, ticks, labelled);
            const juce::String where = juce::String (w) + " x " + juce::String (h) + " at " + juce::String (position);
            for (size_t i = 0; i < labels.size(); ++i)
            {
                // Each label must lie within the content area and cross no other label.
                EXPECT_TRUE (c.contains (labels[i].bounds)) << labels[i].text << ", " << where;
                for (size_t j = i + 1; j < labels.size(); ++j)
                    EXPECT_FALSE (labels[i].bounds.intersects (labels[j].bounds))
                        << labels[i].text << " and " << labels[j].text << ", " << where;
            }
            // Where there is room every text is shown.
            EXPECT_EQ (labelled, ticks) << where;
            // From a height of 90 px on, all four level labels must be shown.
            if (graph.getHeight() >= 90)
            {
                EXPECT_EQ (levels, 4) << where;
            }
        }
    }
    // The sizes must cover the stacked, grid and wide arrangements alike.
    EXPECT_EQ (arrangements.size(), 3u);
}

TEST (KestrumLufsHistory, TheTimeAxisAndTheLevelScaleTextsKeepApart)
{
    // Ten minutes of history: the axis starts with "0" at the left, under the
    // level scale's "-36". The scale is drawn in the still layer, the axis by
    // the paint.
    for (auto [w, h] : { std::pair { 720, 480 }, { 1920, 1080 }, { 1400, 520 }, { 400, 900 } })
    {
        Session s (w, h);
        auto& graph = s.panel().lufsGraph;
        graph.clear();
        // 3001 entries without a value give the graph ten minutes of history but no curve, so only
        // the scale and the axis are drawn.
        for (int k = 0; k < 3001; ++k)
            graph.push (-100.0f);               // entries without a value: no curve
        graph.animatedPos = 3000.0f;

        // The still layer and the paint are drawn into separate images, so each pixel can be
        // traced to one layer or the other.
        juce::Image scale (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
        juce::Image axis (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
        {
            juce::Graphics g (scale);
            graph.paintStillLayer (g);
        }
        {
            juce::Graphics g (axis);
            graph.paint (g);
        }

        // The lines are drawn whole pixels at alpha 0x10 (scale) and 0x0c
        // (ticks): anything more opaque is text, however faint its edge.
        auto inScale = [&] (int x, int y) { return scale.getPixelAt (x, y).getAlpha() > 0x12; };
        auto inAxis = [&] (int x, int y) { return axis.getPixelAt (x, y).getAlpha() > 0x0e; };
        // The content is inset by 2 px; its bottom-left 40 x 25 px corner is where the scale's
        // lowest label and the axis's first label meet.
        const auto c = kestrum::reducedContent (graph.frame.zoomedArea (graph.getWidth(), graph.getHeight()), 2.0f);
        // Texts of the two layers that share a pixel, or come within 2 px of
        // each other, read as one.
        int touching = 0, scaleCorner = 0, axisCorner = 0;
        for (int y = 0; y < graph.getHeight(); ++y)
            for (int x = 0; x < graph.getWidth(); ++x)
            {
                if (! inAxis (x, y))
                    continue;
                // A pixel of axis text with scale text anywhere in the 5 x 5 square around it
                // counts as touching.
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        touching += inScale (x + dx, y + dy) ? 1 : 0;
            }
        for (int y = (int) (c.getBottom() - 25.0f); y < (int) c.getBottom(); ++y)
            for (int x = (int) c.getX(); x < (int) c.getX() + 40; ++x)
            {
                scaleCorner += inScale (x, y) ? 1 : 0;
                axisCorner += inAxis (x, y) ? 1 : 0;
            }
        EXPECT_EQ (touching, 0) << w << " x " << h;
        EXPECT_GT (scaleCorner, 10) << w << " x " << h << ": the -36 is drawn";
        EXPECT_GT (axisCorner, 3) << w << " x " << h << ": the 0 is drawn";
    }
}
