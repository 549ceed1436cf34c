// Orvelle's developer windows: the tuning files on the Desktop (read at every
// opening, held to their rows, written whole through a temporary file), the
// fine-tune window with its rows, and the tuners, opened headless with the real
// processor.

#include <gtest/gtest.h>

#include "OrvelleBeta3Processor.h"
#include "devtools/DeveloperWindows.h"
#include "components/EditorLayout.h"
#include "editor/OrvelleBeta3Editor.h"
#include "devtools/TuningFiles.h"
#include "platform/UserFolders.h"
#include "BareDisplay.h"
#include "TempHome.h"
#include "Pictures.h"

#include <cmath>

// Hands the tests the editor members they inspect: the developer windows, the Spectral switch and
// stereo-off label bounds, the placement values, and the eyes, gaze and intro animations. Each
// getter returns a reference or a copy of bounds and changes nothing.
class OrvelleDevWindowsProbe
{
public:
    // Dereferences without a check, so it needs an editor that has already built its developer
    // windows.
    static orvelle::ui::DeveloperWindows& dev (OrvelleBeta3Editor& e) { return *e.developerWindows; }
    static juce::Rectangle<int> spectralSwitch (OrvelleBeta3Editor& e) { return e.spectralOnButton.getBounds(); }
    static juce::Rectangle<int> stereoOff (OrvelleBeta3Editor& e)      { return e.stereoOffLabel.getBounds(); }
    static const orvelle::ui::PlacementValues& placement (OrvelleBeta3Editor& e) { return e.placementValues; }
    static orvelle::ui::EyesAnim& eyes (OrvelleBeta3Editor& e)         { return e.eyesAnim; }
    static orvelle::ui::GazeAnim& gaze (OrvelleBeta3Editor& e)         { return e.gazeAnim; }
    static orvelle::ui::IntroOverlay& intro (OrvelleBeta3Editor& e)    { return e.introOverlay; }
};

namespace
{
    using namespace orvelle::ui;
    using Probe = OrvelleDevWindowsProbe;

    // Windows of their own join the virtual display; the framework opens its
    // own connection whether or not this one succeeds.
    [[maybe_unused]] const bool displayReady = prepareBareDisplay();

    // Runs the message loop for `ms` milliseconds so that queued messages are delivered before the
    // next check, such as a parameter change reaching its slider.
    void pump (int ms = 10)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    // Makes the Desktop folder first so that a following `replaceWithText` has a folder to write
    // into. The file itself is only named here, not created.
    juce::File desktopFile (const char* name)
    {
        UserFolders::desktop().createDirectory();
        return UserFolders::desktop().getChildFile (name);
    }

    // On malformed text `JSON::parse` gives a void var, which the apply functions refuse because
    // it is not an object.
    juce::var parse (const juce::String& json)
    {
        return juce::JSON::parse (json);
    }

    // The processor is declared before the editor, so it is built first and destroyed last. The
    // editor always refers to a live processor.
    struct OpenEditor
    {
        OrvelleBeta3Processor processor;
        std::unique_ptr<OrvelleBeta3Editor> editor;

        OpenEditor()
        {
            processor.getSession().stateModified = true;   // a later opening: the intro has its own tests
            // The editor is built after the flag is set so that its constructor sees it. The
            // tuning files on the Desktop are read during this opening, which is why the tests
            // write them before creating an `OpenEditor`.
            editor = std::make_unique<OrvelleBeta3Editor> (processor);
        }
        ~OpenEditor()
        {
            // The editor is reset by hand before the processor goes. The pump then delivers any
            // messages the teardown posted while the message loop still exists.
            editor.reset();
            pump (5);
        }
        DeveloperWindows& dev() { return Probe::dev (*editor); }
    };

    // Keeps the members in their stored order, so tests can check the order in which a file was
    // written. A var that is not an object gives an empty list.
    juce::Array<juce::Identifier> memberNames (const juce::var& v)
    {
        juce::Array<juce::Identifier> names;
        if (auto* o = v.getDynamicObject())
            for (const auto& p : o->getProperties())
                names.add (p.name);
        return names;
    }
}

//==============================================================================
// The files, without windows.

TEST (TuningFiles, HostileMembersAreIgnoredOrHeldToTheirRow)
{
    // Eyes box rows: x -600..1400, y -600..1000, w 40..2000, h 16..1000.
    struct Case { const char* json; EyesBox expected; };
    // Each expected box names only the members a case changes. The rest stay at the built-in value
    // `b`.
    const auto b = builtInEyesBox();
    // For example, `x` 1e30 is held to its row's top of 1400 and `y` -1e30 to its bottom of -600,
    // while `w` and `h` keep `b[2]` and `b[3]`.
    const Case cases[] {
        { "{\"x\": 0}", { 0.0f, b[1], b[2], b[3] } },
        { "{\"w\": 455, \"h\": 120}", { b[0], b[1], 455.0f, 120.0f } },
        { "{\"x\": 1e30, \"y\": -1e30}", { 1400.0f, -600.0f, b[2], b[3] } },
        { "{\"x\": 1e999}", b },                                  // beyond a double: ignored, not 0 nor infinity
        { "{\"x\": null, \"y\": [1], \"w\": {\"a\": 1}}", b },    // not numbers
        { "{\"x\": \"12.5px\", \"y\": \"abc\"}", { 12.5f, 0.0f, b[2], b[3] } },   // text reads by its leading number
        { "{\"h\": true}", { b[0], b[1], b[2], 16.0f } },        // true is 1, held to 16
    };
    // Every case starts from a fresh built-in box, so one case's result cannot leak into the next.
    for (const auto& c : cases)
    {
        auto box = builtInEyesBox();
        // An object is accepted even when all of its members are ignored. Only a non-object makes
        // this return false.
        EXPECT_TRUE (applyTuningRows (parse (c.json), eyesRows(), box.data())) << c.json;
        EXPECT_EQ (box, c.expected) << c.json;
    }

    // NaN and infinities can reach a value only through code; they are refused.
    for (double bad : { std::nan (""), HUGE_VAL, -HUGE_VAL })
        EXPECT_FALSE (tuningNumber (bad).has_value());
    // A string whose number is beyond a double is refused in the same way as the double infinities
    // above.
    EXPECT_EQ (tuningNumber (juce::var ("1e400")), std::nullopt);
}

// Numbers the framework's readers overflow on, in the files as a developer
// may have typed them: each reads as the plain number it equals, or as
// missing when no double holds it ("{}"); number characters that make no
// number refuse the file.
TEST (TuningFiles, NumbersTheFrameworkWouldOverflowOnReadAsThePlainNumber)
{
    TempHome home;
    // Each case pairs text that `readTuningObject` must read with plain JSON that the framework's
    // parser handles. Both then go through `applyTuningRows`, so only the reading differs.
    struct Case { const char* written; const char* plain; };
    const Case eyes[] {
        { "{\"x\": 0e9999999999}", "{\"x\": 0}" },
        { "{\"x\": -0e9999999999, \"w\": 455.000000000000000000001}", "{\"x\": 0, \"w\": 455}" },
        { "{\"x\": 12345678901234567890.5, \"y\": -12345678901234567890.5}", "{\"x\": 1400, \"y\": -600}" },
        { "{\"x\": 12345678901234567890e5}", "{\"x\": 1400}" },
        { "{\"x\": \"0e9999999999\", \"y\": \"12345678901234567890.5\"}", "{\"x\": 0, \"y\": 1000}" },
        { "{\"x\": \"1e9999999999\", \"y\": \"-1e9999999999\"}", "{}" },
        { "{\"h\": 00000000000000000000000120}", "{\"h\": 120}" },
    };

    // The same file is rewritten for every case.
    const auto file = desktopFile ("orvelle_beta7_eyes.json");
    for (const auto& c : eyes)
    {
        file.replaceWithText (c.written);
        const auto object = readTuningObject (file);
        ASSERT_TRUE (object.has_value()) << c.written;
        // Both boxes start from the built-in values, so a member missing from `plain` must also
        // stay unchanged in `written`.
        auto box = builtInEyesBox(), expected = builtInEyesBox();
        // With `"y": "12345678901234567890.5"`, the text reads as its huge leading number and is
        // held to the `y` row's top of 1000. The string `"0e9999999999"` reads as 0.
        applyTuningRows (*object, eyesRows(), box.data());
        applyTuningRows (parse (c.plain), eyesRows(), expected.data());
        EXPECT_EQ (box, expected) << c.written;
    }

    // Each of these holds number characters that make no number. The whole file is refused rather
    // than the one member being skipped.
    for (const char* text : { "{\"x\": -x99999999999999999999}", "{\"x\": --1}", "{\"x\": 0e9999999999.5}", "{\"x\": 1e}" })
    {
        file.replaceWithText (text);
        EXPECT_FALSE (readTuningObject (file).has_value()) << text;
    }

    // Placement rows are held to -1000..1000, as the 1e300 case shows. A value beyond a float is
    // clamped as a double before it becomes a float.
    const Case placement[] {
        { "{\"offStSY\": 0e9999999999}", "{\"offStSY\": 0}" },
        { "{\"offStSY\": 1e300, \"ledSpecX\": -1e300}", "{\"offStSY\": 1000, \"ledSpecX\": -1000}" },   // beyond a float: held, not cast
        { "{\"offStSY\": \"1e9999999999\", \"ledSpecX\": \"0e9999999999\"}", "{\"ledSpecX\": 0}" },
        { "{\"ledSpecX\": \"12345678901234567890.5\"}", "{\"ledSpecX\": 1000}" },
        { "{\"ledSpecX\": -x99999999999999999999}", "{}" },
    };

    // The placement file comes from its own path function rather than from `desktopFile`.
    const auto placementPath = placementFile();
    for (const auto& c : placement)
    {
        placementPath.replaceWithText (c.written);
        auto values = builtInPlacement(), expected = builtInPlacement();
        // When the file is refused, as in the last case, `values` stays built-in. That is why that
        // case's expected result is `{}`.
        readPlacementFile (placementPath, values);
        applyPlacementJson (parse (c.plain), expected);
        EXPECT_EQ (values, expected) << c.written;
    }
}

TEST (TuningFiles, MalformedFilesChangeNothing)
{
    TempHome home;
    const auto file = desktopFile ("orvelle_beta7_eyes.json");
    // Arrays, an unclosed object, bare text, empty text, a lone number and a lone string are all
    // refused. So is the last text: although it is an object, its nesting depth is too great.
    for (const char* text : { "[1, 2, 3]", "{\"x\": 3", "plain text", "", "42", "\"x\"",
                              "{\"x\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}" })
    {
        file.replaceWithText (text);
        EXPECT_FALSE (readTuningObject (file).has_value()) << text;
    }
    // Not UTF-8, too large, a folder, missing.
    file.replaceWithData ("{\"x\": \xff\xfe}", 10);
    // The write passes 10 bytes, the length of that literal, so the file holds exactly the invalid
    // bytes.
    EXPECT_FALSE (readTuningObject (file).has_value());
    // A pad of 70000 characters makes the file too large to read, even though it is well-formed
    // JSON.
    file.replaceWithText ("{\"x\": 1, \"pad\": \"" + juce::String::repeatedString ("a", 70000) + "\"}");
    EXPECT_FALSE (readTuningObject (file).has_value());
    file.deleteFile();
    EXPECT_FALSE (readTuningObject (file).has_value());
    // After the delete, `createDirectory` puts a folder at the file's path. Reading a folder is
    // refused like reading a missing file.
    file.createDirectory();
    EXPECT_FALSE (readTuningObject (file).has_value());

    auto box = builtInEyesBox();
    // A non-object returns false and leaves every row untouched.
    EXPECT_FALSE (applyTuningRows (parse ("[1, 2]"), eyesRows(), box.data()));
    EXPECT_EQ (box, builtInEyesBox());
}

TEST (TuningFiles, GlueFileCases)
{
    // `values` follows `glueRows()` order: crestFloor, slopeA, capA, targetGR, adaptB, capB.
    struct Case { const char* json; int mode; std::array<float, 6> values; };
    // These are the values of a default-constructed `GlueValues`, whose mode is 0.
    const std::array<float, 6> d { 6.0f, 8.0f, 80.0f, 2.0f, 0.25f, 80.0f };
    // Worked rows: crestFloor 20 is held to 16; adaptB 0.257 snaps to 0.26; slopeA 8.04 and capA
    // 79.6 snap back to 8 and 80; targetGR -5 is held to 0.2; capB 1e30 to 100. A mode other than
    // 0 or 1 is ignored, the text `"1"` counts as 1, and `"oops"` reads as 0.
    const Case cases[] {
        { "{\"mode\": 1}", 1, d },                                                  // law B, the rest unchanged
        { "{\"crestFloor\": 20, \"adaptB\": 0.257}", 0, { 16.0f, 8.0f, 80.0f, 2.0f, 0.26f, 80.0f } },   // clamped, snapped to its step
        { "{\"slopeA\": 8.04, \"capA\": 79.6}", 0, { 6.0f, 8.0f, 80.0f, 2.0f, 0.25f, 80.0f } },
        { "{\"mode\": 2}", 0, d },                                                  // not a law
        { "{\"mode\": -1}", 0, d },
        { "{\"mode\": 0.5}", 0, d },
        { "{\"mode\": \"1\"}", 1, d },
        { "{\"mode\": 1e999, \"capB\": 1e30, \"targetGR\": -5}", 0, { 6.0f, 8.0f, 80.0f, 0.2f, 0.25f, 100.0f } },
        { "{\"capA\": \"oops\"}", 0, { 6.0f, 8.0f, 0.0f, 2.0f, 0.25f, 80.0f } },
    };
    for (const auto& c : cases)
    {
        // A fresh default for each case.
        GlueValues g;
        EXPECT_TRUE (applyGlueObject (parse (c.json), g)) << c.json;
        EXPECT_EQ (g.mode, c.mode) << c.json;
        for (size_t i = 0; i < 6; ++i)
            EXPECT_NEAR (g.values[i], c.values[i], 1e-5f) << c.json << " " << glueRows()[i].key;
    }
    GlueValues g;
    g.mode = 1;
    // An array around an object is still refused, and the mode set before stays 1.
    EXPECT_FALSE (applyGlueObject (parse ("[{\"mode\": 0}]"), g));
    EXPECT_EQ (g.mode, 1);

    // The file's members in order, "mode" an integer.
    const auto text = tuningJsonText (glueObject (GlueValues { 1, { 7.5f, 8.0f, 80.0f, 2.0f, 0.25f, 80.0f } }));
    // "mode" is written as an integer with no decimal part. Other members are written as their
    // float values.
    EXPECT_TRUE (text.startsWith ("{\"mode\": 1, \"crestFloor\": 7.5, \"slopeA\": 8")) << text;
    EXPECT_EQ (memberNames (parse (text)), (juce::Array<juce::Identifier> { "mode", "crestFloor", "slopeA", "capA", "targetGR", "adaptB", "capB" }));
}

TEST (TuningFiles, IntroHoverAndPlacementFiles)
{
    TempHome home;
    auto hover = builtInIntroHover();
    EXPECT_TRUE (applyTuningRows (parse ("{\"radius\": 4}"), introHoverRows(), hover.data()));
    auto expected = builtInIntroHover();
    // "radius" is the second intro hover row, so only index 1 changes.
    expected[1] = 4.0f;
    EXPECT_EQ (hover, expected);
    hover = builtInIntroHover();
    EXPECT_FALSE (applyTuningRows (parse ("[{\"radius\": 4}]"), introHoverRows(), hover.data()));
    EXPECT_EQ (hover, builtInIntroHover());

    // One line, opacity first, ah last.
    const auto intro = introTuningFile();
    // The write returns a `juce::Result`, so success is checked with `wasOk`.
    ASSERT_TRUE (writeTuningFile (intro, tuningObject (introHoverRows(), builtInIntroHover().data())).wasOk());
    const auto text = intro.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("{\"opacity\": ")) << text;
    EXPECT_TRUE (text.endsWith ("\"ah\": 89.0}")) << text;
    // The whole object is written on one line with no CR or LF.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    // Placement: {"ledSpecX": 50} moves the Spectral LED's box to x 44; "offStSY" 2 is held to 1.71.
    auto values = builtInPlacement();
    // "llX" is placement row 0, which the saved file later starts with. Its text "NaN" is ignored,
    // unlike "abc" in the eyes file, which read as 0.
    applyPlacementJson (parse ("{\"ledSpecX\": 50, \"offStSY\": 2, \"llX\": \"NaN\"}"), values);
    // The switch's left edge sits 6 to the left of "ledSpecX" on a whole pixel. Here 50 gives 44;
    // later in this file 60 gives 54 and the built-in 31.2 gives 25.
    EXPECT_EQ (sectionSwitchBounds (values, 0).getX(), 44);
    // The value array keeps "offStSY" at index 67, past the 54 saved rows. The tuner's slider for
    // it is index 53.
    EXPECT_NEAR (values[67], 1.71f, 1e-5f);
    EXPECT_EQ (values[0], builtInPlacement()[0]);   // "NaN" is no number: ignored
    values = builtInPlacement();
    applyPlacementJson (parse ("[{\"ledSpecX\": 50}]"), values);
    EXPECT_EQ (values, builtInPlacement());

    // The saved placement: 54 members in row order, the image sizes never.
    const auto names = memberNames (placementObject (builtInPlacement()));
    ASSERT_EQ (names.size(), 54);
    // Each saved name must equal the key of the placement row at the same index.
    for (int i = 0; i < 54; ++i)
        EXPECT_EQ (names[i].toString(), juce::String (placementRows()[(size_t) i].key));
}

TEST (TuningFiles, WritesReplaceWholeOrReportAndKeepTheOldFile)
{
    TempHome home;
    const auto file = glueTuningFile();
    GlueValues g;
    ASSERT_TRUE (writeTuningFile (file, glueObject (g)).wasOk());   // the Desktop folder is made when missing
    g.mode = 1;
    ASSERT_TRUE (writeTuningFile (file, glueObject (g)).wasOk());
    GlueValues read;
    ASSERT_TRUE (applyGlueObject (*readTuningObject (file), read));
    EXPECT_EQ (read.mode, 1);
    // No temporary file is left beside it.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A folder in the file's place, and a Desktop that cannot be a folder.
    const auto eyes = eyesTuningFile();
    eyes.createDirectory();
    // A folder where the file should be makes the write fail, and the folder is left as it was.
    EXPECT_TRUE (writeTuningFile (eyes, tuningObject (eyesRows(), builtInEyesBox().data())).failed());
    EXPECT_TRUE (eyes.isDirectory());

    UserFolders::desktop().deleteRecursively();
    // With a plain file in the Desktop's place, no folder can be made there.
    UserFolders::desktop().replaceWithText ("not a folder");
    const auto result = writeTuningFile (glueTuningFile(), glueObject (g));
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
    // The failed write leaves the blocking file's text unchanged.
    EXPECT_EQ (UserFolders::desktop().loadFileAsString(), "not a folder");
}

TEST (TuningFiles, LiveBarHoldsThenEasesBack)
{
    // Each `feed` takes a reduction in dB and the frame's length in ms.
    AirReductionFollower f;
    // A value deeper than the held one is taken at once and starts a 320 ms hold.
    f.feed (-4.0f, 16.0);
    EXPECT_EQ (f.heldDb, -4.0f);   // at once
    double t = 0.0;
    // Frames are fed until 304 ms have passed. Through all of them the held value stays at -4 even
    // though 0 is fed.
    while (t < 320.0 - 16.0)
    {
        f.feed (0.0f, 16.0);
        t += 16.0;
        EXPECT_EQ (f.heldDb, -4.0f) << t;
    }
    // This frame brings the total to 320 ms, so the hold ends here.
    f.feed (0.0f, 16.0);   // hold ends
    f.feed (0.0f, 16.0);
    // The easing has a 95 ms time constant. One 16 ms frame gives -4 times exp(-16/95), about
    // -3.38.
    EXPECT_NEAR (f.heldDb, -4.0f * std::exp (-16.0f / 95.0f), 1e-4f);
    // A deeper reduction during the easing shows at once and holds again.
    f.feed (-6.0f, 16.0);
    EXPECT_EQ (f.heldDb, -6.0f);
    EXPECT_EQ (f.holdMs, 320.0f);
    // After 400 frames the easing has come so close to 0 that the follower sets it to exactly 0.
    for (int i = 0; i < 400; ++i)
        f.feed (0.0f, 16.0);
    EXPECT_EQ (f.heldDb, 0.0f);   // snapped

    // The frame time counts at most 200 ms and at least 1 ms.
    AirReductionFollower a, b;
    a.feed (-3.0f, 16.0);
    b.feed (-3.0f, 16.0);
    // A 5000 ms frame is counted as 200 ms, so both followers' holds run down by the same amount.
    a.feed (0.0f, 5000.0);
    b.feed (0.0f, 200.0);
    EXPECT_EQ (a.holdMs, b.holdMs);
    // A 0 ms frame is counted as 1 ms.
    a.feed (0.0f, 0.0);
    b.feed (0.0f, 1.0);
    EXPECT_EQ (a.holdMs, b.holdMs);
}

//==============================================================================
// The windows, with the real processor.

TEST (FineTuneWindowTest, RowsAttachmentsAndSize)
{
    TempHome home;
    OpenEditor w;
    auto& dev = w.dev();
    ASSERT_NE (dev.fineTuneView, nullptr);
    auto& view = *dev.fineTuneView;
    // The view is 390 wide, while the window's content component, checked below, is 400 wide.
    EXPECT_EQ (view.getWidth(), 390);
    EXPECT_EQ (view.getHeight(), 2376);
    EXPECT_EQ (view.rows.size(), 100u);
    // The slider and toggle rows add up to 63 + 19 = 82. So every slider and toggle row has an
    // attachment, and the header and button rows have none.
    EXPECT_EQ (view.sliderAttachments.size() + view.buttonAttachments.size(), 82);
    int headers = 0, sliders = 0, toggles = 0, buttons = 0;
    for (const auto& r : view.rows)
        (r.isHeader ? headers : r.slider != nullptr ? sliders : r.toggle != nullptr ? toggles : buttons)++;
    EXPECT_EQ (headers, 13);
    EXPECT_EQ (sliders, 63);
    EXPECT_EQ (toggles, 19);
    EXPECT_EQ (buttons, 5);
    // The window is built hidden and shown only on request.
    EXPECT_FALSE (dev.fineTuneWindow->isVisible());
    EXPECT_EQ (dev.fineTuneWindow->getName(), "Fine-tuning (dev)");
    EXPECT_EQ (dev.fineTuneWindow->getContentComponent()->getWidth(), 400);

    // Rows are told apart by their parameter: double-clicking the air
    // compressor's "Knee (dB)" returns "eqAirCompKnee" to 24.
    auto* knee = dynamic_cast<juce::RangedAudioParameter*> (w.processor.parameters.getParameter ("eqAirCompKnee"));
    // The parameter is cast to `RangedAudioParameter` so that real values can be converted to and
    // from the 0..1 range.
    ASSERT_NE (knee, nullptr);
    knee->setValueNotifyingHost (knee->convertTo0to1 (6.0f));
    // The attachment moves the slider through messages, so the loop is pumped before the slider is
    // read.
    pump (20);
    const FineTuneView::Row* kneeRow = nullptr;
    // Rows are found by parameter id, not by label. The label is checked separately just after.
    for (const auto& r : view.rows)
        if (r.parameterId == "eqAirCompKnee")
            kneeRow = &r;
    ASSERT_NE (kneeRow, nullptr);
    EXPECT_EQ (kneeRow->label->getText(), "Knee (dB)");
    EXPECT_NEAR (kneeRow->slider->getValue(), 6.0, 1e-6);
    const auto now = juce::Time::getCurrentTime();
    // The event names the slider as both source and target and carries a click count of 2.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  kneeRow->slider, kneeRow->slider, now, {}, now, 2, false);
    kneeRow->slider->mouseDoubleClick (click);
    // The reset goes through the attachment, so the parameter's own real value is checked, not
    // only the slider's.
    EXPECT_NEAR (knee->convertFrom0to1 (knee->getValue()), 24.0f, 1e-4f);

    // A toggle row and its parameter follow each other, the window hidden or not.
    for (const auto& r : view.rows)
        if (r.parameterId == "limClean")
        {
            // Flipping twice checks both directions and leaves the toggle as it started.
            for (int i = 0; i < 2; ++i)
            {
                // A synchronous notification lets the attachment write the parameter before the
                // check that follows.
                r.toggle->setToggleState (! r.toggle->getToggleState(), juce::sendNotificationSync);
                EXPECT_EQ (w.processor.parameters.getRawParameterValue ("limClean")->load() > 0.5f, r.toggle->getToggleState());
            }
        }

    // The live bar reads the air compressor while the window is shown.
    w.processor.getFeeds().holds.airCompGrDb.store (-3.24f);
    // While the window is hidden, `tick` leaves the live readout as it was, which here is empty.
    dev.tick (1000.0);
    EXPECT_EQ (view.liveValue.getText(), "");   // hidden: not fed
    dev.showFineTuneWindow();
    dev.tick (1016.0);
    // The text shows one decimal place, -3.2, while the bar keeps the full -3.24.
    EXPECT_EQ (view.liveValue.getText(), "-3.2 dB GR");
    EXPECT_FLOAT_EQ (view.liveBar.value, -3.24f);

}

TEST (FineTuneWindowTest, ARowWhoseParameterIsMissingIsLeftOut)
{
    // A processor whose only parameter is "eqAirCompKnee". It is used to check which rows the
    // window builds when the others are missing.
    struct Few : juce::AudioProcessor
    {
        // The range is 0..24 with a default of 24.
        Few() : tree (*this, nullptr, "P", { std::make_unique<juce::AudioParameterFloat> ("eqAirCompKnee", "Knee", 0.0f, 24.0f, 24.0f) }) {}
        const juce::String getName() const override { return "few"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
        juce::AudioProcessorValueTreeState tree;
    } few;
    FineTuneView* view = nullptr;
    // `view` is an out-argument that the builder sets to the view inside the window it returns.
    auto window = buildFineTuneWindow (few.tree, {}, view);
    ASSERT_NE (view, nullptr);
    // The 13 headers and 5 buttons are kept, and only the slider row whose parameter exists
    // survives.
    EXPECT_EQ (view->rows.size(), 13u + 5u + 1u);
    EXPECT_EQ (view->sliderAttachments.size(), 1);
    // The rows sum to 594 px: 16, then 13 headers at 26 and 5 buttons at 28, then 22 and 78.
    EXPECT_EQ (view->getHeight(), 16 + 13 * 26 + 5 * 28 + 22 + 78);
    // Buttons without a target do nothing.
    for (const auto& r : view->rows)
        if (r.button != nullptr)
            r.button->onClick();
    // The window, and with it the attachment that refers to `few.tree`, is destroyed while `few`
    // still exists.
    window.reset();
}

TEST (FineTuneWindowTest, EachTunerButtonOpensItsWindow)
{
    TempHome home;
    OpenEditor w;
    auto& dev = w.dev();
    struct Case { const char* button; juce::Component* window; const char* title; };
    // The window pointers are taken from the developer windows before any button is pressed.
    const Case cases[] {
        { "Open placement tuner (LEDs / LL-HQ / Type I-II)", dev.placementTunerWindow.get(), "Orvelle \xe2\x80\x94 Placement Tuner" },
        { "Open Eyes tuner (reposition the eyes video)", dev.eyesTunerWindow.get(), "Eyes tuner" },
        { "Eyes gaze tuner\xe2\x80\xa6", dev.gazeTunerWindow.get(), "Eyes gaze tuner (dev)" },
        { "Intro popup hover tuner\xe2\x80\xa6", dev.introTunerWindow.get(), "Intro popup hover (dev)" },
    };
    for (const auto& c : cases)
    {
        ASSERT_NE (c.window, nullptr) << c.button;
        EXPECT_FALSE (c.window->isVisible()) << c.button;
        // The titles and button texts use UTF-8 escapes, so they are compared through `fromUTF8`.
        EXPECT_EQ (c.window->getName(), juce::String::fromUTF8 (c.title));
        juce::TextButton* button = nullptr;
        // The button is found by its text. If two rows had the same text, the later one would be
        // used.
        for (const auto& r : dev.fineTuneView->rows)
            if (r.button != nullptr && r.button->getButtonText() == juce::String::fromUTF8 (c.button))
                button = r.button;
        ASSERT_NE (button, nullptr) << c.button;
        // `onClick` is called directly, with no mouse event.
        button->onClick();
        EXPECT_TRUE (c.window->isVisible()) << c.button;
        // Its close button hides it again.
        if (auto* dw = dynamic_cast<juce::DocumentWindow*> (c.window))
            dw->closeButtonPressed();
        // Only a `DocumentWindow` gets the close call. A tuner window of any other kind would stay
        // visible and fail this check.
        EXPECT_FALSE (c.window->isVisible()) << c.button;
    }
    // Nothing in the product shows the Auto Glue window; the developer chord does.
    EXPECT_FALSE (dev.glueTunerWindow->isVisible());
    // Ctrl+Alt+Shift+G is handled: `keyPressed` returns true and the Auto Glue window is shown.
    EXPECT_TRUE (dev.keyPressed (juce::KeyPress ('g', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier, 0), nullptr));
    EXPECT_TRUE (dev.glueTunerWindow->isVisible());
    // Ctrl+D is not handled, returns false, and the fine-tune window stays hidden.
    EXPECT_FALSE (dev.keyPressed (juce::KeyPress ('d', juce::ModifierKeys::ctrlModifier, 0), nullptr));
    EXPECT_FALSE (dev.fineTuneWindow->isVisible());

    // Sizes: the intro hover tuner 360 x 322, the gaze tuner 360 x 1186, the placement panel 340 x 1346.
    EXPECT_EQ (dev.introTuner->getBounds(), juce::Rectangle<int> (0, 0, 360, 322));
    EXPECT_EQ (dev.gazeTuner->getHeight(), 1186);
    EXPECT_EQ (dev.placementTuner->getBounds().getHeight(), 1346);
    // The first placement slider starts 120 px in and 10 px down, and is 210 by 20.
    EXPECT_EQ (dev.placementTuner->sliders[0]->getBounds(), juce::Rectangle<int> (120, 10, 210, 20));
    EXPECT_EQ (dev.placementTuner->saveButton.getBounds(), juce::Rectangle<int> (173, 1310, 156, 28));
}

TEST (FineTuneWindowTest, GazeResetSkipsTheThreeDizzyRows)
{
    TempHome home;
    OpenEditor w;
    auto& dev = w.dev();
    auto& tuner = *dev.gazeTuner;
    // There is one slider per gaze row, in row order.
    ASSERT_EQ (tuner.sliders.size(), numGazeRows);
    for (int i = 0; i < numGazeRows; ++i)
        tuner.sliders[i]->setValue (tuner.sliders[i]->getMaximum(), juce::sendNotificationSync);
    for (int i = 0; i < numGazeRows; ++i)
        EXPECT_EQ (*dev.gazeFields[(size_t) i], (float) tuner.sliders[i]->getMaximum()) << i;
    int resetCalls = 0;
    // The reset hook should run once per press.
    dev.hooks.gazeReset = [&] { ++resetCalls; };
    tuner.resetButton.onClick();
    EXPECT_EQ (resetCalls, 1);
    for (int i = 0; i < numGazeRows; ++i)
    {
        const auto& row = gazeRows()[(size_t) i];
        // Rows marked not to reset keep the maximum set above. All others return to their built-in
        // values.
        const float expected = row.reset ? row.builtIn : row.maximum;
        EXPECT_EQ (*dev.gazeFields[(size_t) i], expected) << row.field;
        // The tolerance is about half a step because the slider shows the nearest value on its
        // step.
        EXPECT_NEAR (tuner.sliders[i]->getValue(), expected, row.step * 0.51) << row.field;   // the sliders follow, on their steps
    }
    // Rebound to other floats (the animation's own), the rows write there.
    std::array<float, numGazeRows> other {};
    // Each pointer refers to one of the zeroed floats in `other`.
    std::array<float*, numGazeRows> fields {};
    for (size_t i = 0; i < other.size(); ++i)
        fields[i] = &other[i];
    // Rebinding makes the sliders read and write through the new pointers.
    dev.bindGazeFields (fields);
    // The new field holds 0, and the slider shows its minimum for it.
    EXPECT_NEAR (tuner.sliders[0]->getValue(), tuner.sliders[0]->getMinimum(), 1e-6);   // shows the new field
    tuner.sliders[0]->setValue (6000.0, juce::sendNotificationSync);
    EXPECT_EQ (other[0], 6000.0f);

    dev.openGazeTuner();
    // The loop is pumped so that the shown tuner is laid out before the picture is taken.
    pump (30);
    savePicture (tuner, "orvelle-gaze-tuner.png");
    // Row 43, "dizzyMs", is one of the rows that reset leaves alone, while row 42 is reset.
    EXPECT_STREQ (gazeRows()[43].field, "dizzyMs");
    EXPECT_FALSE (gazeRows()[43].reset);
    EXPECT_TRUE (gazeRows()[42].reset);
}

TEST (DevTunerFiles, GlueFileAppliesAtEveryOpeningAndSavesSafely)
{
    TempHome home;
    {
        // No file: the processor keeps its law and the tuner shows it.
        OpenEditor w;
        // With no file, the processor's law stays at mode 0 with crestFloor 6.
        EXPECT_EQ (w.processor.getAutoMaster().glueLaw.mode.load(), 0);
        EXPECT_EQ (w.processor.getAutoMaster().glueLaw.crestFloor.load(), 6.0f);
        EXPECT_EQ (w.dev().glueTuner->infoLabel.getText(), GlueTuner::lawAText());
    }
    // Worked members: crestFloor 20 is held to 16, adaptB 0.257 snaps to 0.26, the text "1e30" is
    // held to capB's 100, and null leaves capA at 80.
    desktopFile ("orvelle_beta7_glue.json").replaceWithText ("{\"mode\": 1, \"crestFloor\": 20, \"adaptB\": 0.257, \"capB\": \"1e30\", \"capA\": null}");
    {
        OpenEditor w;
        EXPECT_EQ (w.processor.getAutoMaster().glueLaw.mode.load(), 1);
        EXPECT_EQ (w.processor.getAutoMaster().glueLaw.crestFloor.load(), 16.0f);
        EXPECT_NEAR (w.processor.getAutoMaster().glueLaw.adaptB.load(), 0.26f, 1e-6f);
        EXPECT_EQ (w.processor.getAutoMaster().glueLaw.capB.load(), 100.0f);
        EXPECT_EQ (w.processor.getAutoMaster().glueLaw.capA.load(), 80.0f);
        auto& tuner = *w.dev().glueTuner;
        EXPECT_EQ (tuner.infoLabel.getText(), GlueTuner::lawBText());
        // Law B disables the slopeA slider and enables targetGR.
        EXPECT_FALSE (tuner.slopeASlider.isEnabled());
        EXPECT_TRUE (tuner.targetGRSlider.isEnabled());

        // A slider change reaches the processor at once; Reset restores law A without touching the file.
        tuner.capASlider.setValue (50.0, juce::sendNotificationSync);
        EXPECT_EQ (w.processor.getAutoMaster().glueLaw.capA.load(), 50.0f);
        tuner.resetButton.onClick();
        EXPECT_EQ (w.processor.getAutoMaster().glueLaw.mode.load(), 0);
        EXPECT_EQ (w.processor.getAutoMaster().glueLaw.crestFloor.load(), 6.0f);
        // Reset changes the processor and the tuner only. The file still holds mode 1.
        EXPECT_TRUE (desktopFile ("orvelle_beta7_glue.json").loadFileAsString().contains ("\"mode\": 1"));
    }
    {
        // A malformed file changes nothing: the law the processor holds stays.
        OpenEditor w;
        // The first editor is destroyed so that the law can be set on the processor and a
        // malformed file written before the next editor opens and reads it.
        w.editor.reset();
        w.processor.getAutoMaster().glueLaw.mode = 1;
        w.processor.getAutoMaster().glueLaw.slopeA = 12.0f;
        desktopFile ("orvelle_beta7_glue.json").replaceWithText ("{\"mode\": 0, \"slopeA\": 3");
        // The file's text is missing its closing brace, so the new editor's read is refused and
        // the law set above stays.
        w.editor = std::make_unique<OrvelleBeta3Editor> (w.processor);
        EXPECT_EQ (w.processor.getAutoMaster().glueLaw.mode.load(), 1);
        EXPECT_EQ (w.processor.getAutoMaster().glueLaw.slopeA.load(), 12.0f);

        // Save: the seven members in order; a save that cannot be written says so on its button.
        auto& tuner = *w.dev().glueTuner;
        // After a successful save the button still reads "Save".
        tuner.saveButton.onClick();
        EXPECT_EQ (tuner.saveButton.getButtonText(), "Save");
        const auto saved = readTuningObject (glueTuningFile());
        ASSERT_TRUE (saved.has_value());
        EXPECT_EQ (memberNames (*saved), (juce::Array<juce::Identifier> { "mode", "crestFloor", "slopeA", "capA", "targetGR", "adaptB", "capB" }));
        // The saved mode is 1, taken from the law the processor holds.
        EXPECT_EQ ((int) saved->getProperty ("mode", -1), 1);

        UserFolders::desktop().deleteRecursively();
        // The Desktop is replaced by a plain file, so the save cannot be written.
        UserFolders::desktop().replaceWithText ("x");
        tuner.saveButton.onClick();
        EXPECT_EQ (tuner.saveButton.getButtonText(), "Save failed");
        EXPECT_TRUE (tuner.saveButton.getTooltip().isNotEmpty());
        // Once the blocking file is gone, the next save succeeds and the button reads "Save"
        // again.
        UserFolders::desktop().deleteFile();
        tuner.saveButton.onClick();
        EXPECT_EQ (tuner.saveButton.getButtonText(), "Save");

        // The window is shown so that the tuner's parent is laid out for the picture.
        w.dev().glueTunerWindow->setVisible (true);
        pump (30);
        savePicture (*tuner.getParentComponent(), "orvelle-glue-tuner.png");
    }
}

TEST (DevTunerFiles, PlacementTunerMovesResetsAndSaves)
{
    TempHome home;
    // The file is written before the editor opens, so it applies at the opening.
    desktopFile ("orvelle_beta7_place.json").replaceWithText ("{\"ledSpecX\": 50, \"offStSY\": 2}");
    OpenEditor w;
    auto& dev = w.dev();
    EXPECT_EQ (Probe::spectralSwitch (*w.editor).getX(), 44);
    auto& sliders = dev.placementTuner->sliders;
    // Slider 53 shows "offStSY" held to 1.71, and slider 8 shows "ledSpecX" at 50.
    EXPECT_NEAR (sliders[53]->getValue(), 1.71, 1e-4);
    EXPECT_NEAR (sliders[8]->getValue(), 50.0, 1e-4);

    // A slider moves its element at once.
    sliders[8]->setValue (60.0, juce::sendNotificationSync);
    // Changing "ledSpecX" from 50 to 60 moves the switch from 44 to 54 without a separate layout
    // call.
    EXPECT_EQ (Probe::spectralSwitch (*w.editor).getX(), 54);
    // Reset: every built-in value and the layout, the file untouched.
    dev.placementTuner->resetButton.onClick();
    EXPECT_EQ (Probe::placement (*w.editor), builtInPlacement());
    EXPECT_EQ (Probe::spectralSwitch (*w.editor).getX(), 25);
    // The built-in "ledSpecX" is 31.2, which puts the switch at 25.
    EXPECT_NEAR (sliders[8]->getValue(), 31.2, 1e-4);
    // Reset leaves the file as written, with its 50 still in it.
    EXPECT_TRUE (placementFile().loadFileAsString().contains ("50"));

    // Save: one line, 54 members in row order.
    sliders[0]->setValue (650.0, juce::sendNotificationSync);
    dev.placementTuner->saveButton.onClick();
    EXPECT_EQ (dev.placementTuner->saveButton.getButtonText(), "Save");
    const auto text = placementFile().loadFileAsString();
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("{\"llX\": 650")) << text;
    // The file holds the 54 saved rows, not the longer value array.
    EXPECT_EQ (memberNames (parse (text)).size(), 54);

    savePicture (*dev.placementTuner, "orvelle-placement-tuner.png");

    // The close button hides the placement window.
    dev.openPlacementTuner();
    EXPECT_TRUE (dev.placementTunerWindow->isVisible());
    dev.placementTunerWindow->closeButtonPressed();
    EXPECT_FALSE (dev.placementTunerWindow->isVisible());
}

TEST (DevTunerFiles, EyesAndIntroFilesApplyAtOpeningAndSave)
{
    TempHome home;
    // "w" 1e30 is held to the row's top of 2000, and "x" 0 lies inside its row.
    desktopFile ("orvelle_beta7_eyes.json").replaceWithText ("{\"x\": 0, \"w\": 1e30}");
    // "opacity" -3 is held to 0, and "mx" "bad" reads as 0. These are rows 0 and 2, with "radius"
    // at row 1.
    desktopFile ("orvelle_beta7_intro.json").replaceWithText ("{\"radius\": 4, \"opacity\": -3, \"mx\": \"bad\"}");
    OpenEditor w;
    auto& dev = w.dev();
    const auto b = builtInEyesBox();
    EXPECT_EQ (dev.eyesBoxValues(), (EyesBox { 0.0f, b[1], 2000.0f, b[3] }));
    EXPECT_NEAR (dev.eyesTuner->xSlider.getValue(), 0.0, 1e-6);
    auto hover = builtInIntroHover();
    hover[0] = 0.0f;
    hover[1] = 4.0f;
    hover[2] = 0.0f;
    EXPECT_EQ (dev.introHoverValues(), hover);

    // The eyes tuner: a locked W change sets H by the ratio; Reset returns to the built-in box.
    EyesBox moved {};
    int moves = 0;
    dev.hooks.eyesMoved = [&] (const EyesBox& box) { moved = box; ++moves; };
    auto& eyes = *dev.eyesTuner;
    // Reset sends the built-in box through the `eyesMoved` hook.
    eyes.resetButton.onClick();
    EXPECT_EQ (moved, builtInEyesBox());
    // The state is set with no notification and `onClick` is then called by hand, so the lock's
    // handler runs exactly once.
    eyes.lockToggle.setToggleState (true, juce::dontSendNotification);
    eyes.lockToggle.onClick();
    moves = 0;
    // With the lock on, H follows as 455 times the box's height-to-width ratio, which gives 115.22
    // within 0.006. All of this is sent as a single move.
    eyes.wSlider.setValue (455.0, juce::sendNotificationSync);
    EXPECT_EQ (moves, 1);
    EXPECT_NEAR (eyes.hSlider.getValue(), 115.22, 0.006);
    eyes.saveButton.onClick();
    const auto saved = readTuningObject (eyesTuningFile());
    ASSERT_TRUE (saved.has_value());
    // The eyes file is saved with its four members in the order x, y, w, h.
    EXPECT_EQ (memberNames (*saved), (juce::Array<juce::Identifier> { "x", "y", "w", "h" }));
    EXPECT_NEAR ((double) saved->getProperty ("w", 0), 455.0, 1e-4);

    // The intro hover tuner: a row change goes to the overlay; Reset gives the built-in values back.
    IntroHoverValues sent {};
    dev.hooks.introHoverChanged = [&] (const IntroHoverValues& v) { sent = v; };
    // Slider 2 is "mx", and its change is sent to the overlay's hook at once.
    dev.introTuner->sliders[2]->setValue (100.0, juce::sendNotificationSync);
    EXPECT_EQ (sent[2], 100.0f);
    dev.introTuner->resetButton.onClick();
    EXPECT_EQ (sent, builtInIntroHover());
    // Reset brings the radius slider back to its built-in value of 10.
    EXPECT_NEAR (dev.introTuner->sliders[1]->getValue(), 10.0, 1e-6);
    // The intro tuner's `testButton` is labelled "Save".
    EXPECT_EQ (dev.introTuner->testButton.getButtonText(), "Save");

    dev.eyesTunerWindow->setVisible (true);
    pump (30);
    savePicture (*dev.eyesTunerWindow->getContentComponent(), "orvelle-eyes-tuner.png");
}

TEST (DevTunerFiles, TunersDriveTheEyesTheGazeAndTheIntroLive)
{
    // This test needs the display that was prepared above.
    ASSERT_TRUE (displayReady);
    TempHome home;
    // The text "NaN" for "h" is ignored, so only "x" changes from the built-in box.
    desktopFile ("orvelle_beta7_eyes.json").replaceWithText ("{\"x\": 0, \"h\": \"NaN\"}");
    desktopFile ("orvelle_beta7_intro.json").replaceWithText ("{\"radius\": 4, \"ax\": 1e30}");
    OpenEditor w;
    auto& e = *w.editor;
    auto& dev = w.dev();

    // The files apply at the opening: the sprite's box, the overlay's highlights.
    EXPECT_EQ (Probe::eyes (e).getBounds(), juce::Rectangle<int> (0, 21, 910, 230));
    EXPECT_EQ (Probe::intro (e).hoverRadius, 4.0f);
    // "ax" 1e30 is held to its row's limit, which puts the automatic highlight at x 736.
    EXPECT_EQ (Probe::intro (e).automaticHoverBox.getX(), 736.0f);

    // The eyes tuner moves the sprite.
    dev.eyesTuner->xSlider.setValue (-50.0, juce::sendNotificationSync);
    EXPECT_EQ (Probe::eyes (e).getX(), -50);

    // The gaze tuner edits the animation's own timings; its reset keeps the
    // dizzy rows and restores the pupils' fade time.
    auto& gaze = Probe::gaze (e);
    // Slider 0 writes the animation's `driftMs`, and slider 45 writes `dizzySpins`.
    dev.gazeTuner->sliders[0]->setValue (7000.0, juce::sendNotificationSync);
    EXPECT_EQ (gaze.tuning.driftMs, 7000.0f);
    dev.gazeTuner->sliders[45]->setValue (5.0, juce::sendNotificationSync);
    // The fade time is set on the animation directly, not through a slider, to show that reset
    // restores it anyway.
    gaze.bypassFadeMs = 50.0f;
    dev.gazeTuner->resetButton.onClick();
    // Reset brings `driftMs` back to 5000, keeps `dizzySpins` at 5, and sets the fade to 220.
    EXPECT_EQ (gaze.tuning.driftMs, 5000.0f);
    EXPECT_EQ (gaze.tuning.dizzySpins, 5.0f);
    EXPECT_EQ (gaze.bypassFadeMs, 220.0f);

    // The intro hover tuner: opening it holds the overlay in its preview;
    // a row moves the highlight; hiding it ends the preview.
    auto& overlay = Probe::intro (e);
    ASSERT_FALSE (overlay.preview);
    // The button is found by the start of its text.
    for (const auto& r : dev.fineTuneView->rows)
        if (r.button != nullptr && r.button->getButtonText().startsWith ("Intro popup hover"))
            r.button->onClick();
    EXPECT_TRUE (dev.introTunerWindow->isVisible());
    // Opening the tuner puts the overlay into preview with forced hover, at the mode choice state,
    // and makes it visible.
    EXPECT_TRUE (overlay.preview);
    EXPECT_TRUE (overlay.forceHover);
    EXPECT_EQ (overlay.state, (int) orvelle::ui::IntroOverlay::modeChoice);
    EXPECT_TRUE (overlay.isVisible());
    dev.introTuner->sliders[2]->setValue (100.0, juce::sendNotificationSync);
    // Slider 2 ("mx") moves the manual highlight's x to 100.
    EXPECT_EQ (overlay.manualHoverBox.getX(), 100.0f);
    // While the tuner window is shown, a refresh tick keeps the preview.
    e.refreshTick();
    EXPECT_TRUE (overlay.preview);
    dev.introTunerWindow->closeButtonPressed();
    // After the window is hidden, the next refresh tick ends the preview and hides the overlay.
    e.refreshTick();
    EXPECT_FALSE (overlay.preview);
    EXPECT_FALSE (overlay.isVisible());
}
