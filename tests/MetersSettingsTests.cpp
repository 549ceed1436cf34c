// The meter settings file both plug-ins share: where it lives, the one-time
// copy of the legacy Desktop file, what is read (clamped, hostile values
// refused) and what is written (exact bytes, other keys kept, nothing lost).

#include <gtest/gtest.h>

#include "TempHome.h"
#include "meters/ui/MetersPanel.h"
#include "meters/ui/MetersSettings.h"
#include "platform/UserFolders.h"

#include <cmath>
#include <string>

using namespace kestrum;

namespace
{
// The expected path is built here from UserFolders, apart from getMetersSettingsFile, so the first
// test can compare the two. Every other test reads and writes this path directly.
juce::File settingsPath()  { return UserFolders::applicationSupport().getChildFile ("Harnwick/kestrum.json"); }
// getMetersSettingsFile copies this Desktop file only while no settings file exists, as the two
// legacy tests check.
juce::File legacyPath()    { return UserFolders::desktop().getChildFile ("orvelle_beta7_kestrum.json"); }

// Writes text as the file's whole content, so a test can lay down any file before reading or
// saving.
void write (const juce::File& file, const juce::String& text)
{
    // The parent folder is made first so the write also works in a fresh home where no folder
    // exists yet.
    file.getParentDirectory().createDirectory();
    // The arguments false, false, nullptr give plain UTF-8 with no byte-order mark and the text's
    // own line endings, so the reader gets exactly the characters given. The ASSERT ends only this
    // helper on failure, not the calling test.
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
}

// Writes the text as the settings file and reads it into a default-built MetersSettings. The
// read's result is dropped, so callers check only the fields, which is how a refused file is seen
// to leave the defaults.
MetersSettings readText (const juce::String& text)
{
    write (settingsPath(), text);
    MetersSettings s;
    readMetersSettings (getMetersSettingsFile(), s);
    return s;
}

// Every byte of a literal, zeros included.
template <size_t n>
std::string bytesOf (const char (&literal)[n])
{
    // n counts the zero that ends every string literal, so n - 1 keeps every byte before it,
    // including any zeros inside. For a literal written as a, a zero and b, n is 4 and the string
    // holds 3 bytes; a const char* constructor would stop at the first zero.
    return std::string (literal, n - 1);
}

juce::var parse (const juce::File& file)
{
    // JUCE's own JSON parser reads the file back, so key order and values can be checked apart
    // from readMetersSettings.
    return juce::JSON::parse (file.loadFileAsString());
}
} // namespace

// Asking for the file's location makes its folder but never the file, so a fresh home shows a
// folder with no file in it.
TEST (MetersSettings, LivesInTheMakersApplicationSupportFolder)
{
    TempHome home;
    const auto file = getMetersSettingsFile();
    EXPECT_EQ (file, settingsPath());
    EXPECT_TRUE (file.getParentDirectory().isDirectory());
    EXPECT_FALSE (file.exists());
}

TEST (MetersSettings, MissingOrUnusableFilesLeaveEveryDefault)
{
    TempHome home;
    const MetersSettings defaults;

    MetersSettings s;
    // With no file at all the read reports false.
    EXPECT_FALSE (readMetersSettings (getMetersSettingsFile(), s));

    // Each text is empty, blank, not JSON, cut short, or valid JSON whose top level is not an
    // object: an array, a number, a string or null. All must leave every field at its default.
    for (const char* text : { "", "   ", "not json", "[1, 2, 3]", "42", "\"accentId\"", "{\"accentId\": 3", "null" })
    {
        const auto r = readText (text);
        EXPECT_EQ (r.accentId, defaults.accentId) << text;
        // The defaults are spelled out as numbers here, so changing one in MetersSettings fails
        // this test, unlike accentId, which is compared against a default-built object.
        EXPECT_EQ (r.spectrumStyle, 1) << text;
        EXPECT_FLOAT_EQ (r.spectrumTopDb, 3.0f) << text;
        EXPECT_FLOAT_EQ (r.spectrumBottomDb, -78.0f) << text;
        EXPECT_FLOAT_EQ (r.spectrumSmoothing, 0.8f) << text;
        EXPECT_FLOAT_EQ (r.spectrumSlope, 3.0f) << text;
        EXPECT_FLOAT_EQ (r.panSpread, 1.0f) << text;
        EXPECT_FLOAT_EQ (r.panCloud, 10.0f) << text;
        EXPECT_FALSE (r.spectrumTarget) << text;
    }
}

TEST (MetersSettings, AccentAndStyleAreMappedAndClamped)
{
    TempHome home;
    struct Case { const char* json; int accent; int style; };
    // accentId drops its fraction and is clamped to 0..4: 9 gives 4, -2 gives 0, 2.9 gives 2.
    // specStyle is stored one above spectrumStyle, so the file's value minus 1 is clamped to 0..2:
    // 3 gives 2, 0 gives -1 and clamps to 0, 77 gives 2. A value that is not finite, such as
    // 1e999, counts as missing, and the default stays.
    const Case cases[] = {
        { "{\"accentId\": 2}", 2, 1 },
        { "{\"accentId\": 9}", 4, 1 },
        { "{\"accentId\": -2}", 0, 1 },
        { "{\"accentId\": 2.9}", 2, 1 },
        { "{\"accentId\": 1e300}", 4, 1 },
        { "{\"accentId\": -1e300}", 0, 1 },
        { "{\"accentId\": \"x\"}", 0, 1 },         // a string without a number converts to 0
        { "{\"accentId\": \"3\"}", 3, 1 },
        { "{\"specStyle\": 0}", 1, 0 },
        { "{\"specStyle\": 1}", 1, 0 },
        { "{\"specStyle\": 2}", 1, 1 },
        { "{\"specStyle\": 3}", 1, 2 },
        { "{\"specStyle\": 77}", 1, 2 },
        { "{\"specStyle\": -5}", 1, 0 },
        { "{\"specStyle\": 1e308}", 1, 2 },
        { "{\"specStyle\": 1e999}", 1, 1 },        // not a finite number: missing
        { "{\"accentId\": 1e999, \"specStyle\": -1e999}", 1, 1 },
        { "{\"accentId\": 1e3900000000, \"specStyle\": -1e3900000000}", 1, 1 },   // not read as 0
        { "{\"accentId\": 1.5e4294967298}", 1, 1 },                                 // nor wrapped round to 1.5
        { "{\"accentId\": 18446744073709551619}", 4, 1 },                           // nor wrapped to 3
    };

    for (const auto& c : cases)
    {
        const auto s = readText (c.json);
        EXPECT_EQ (s.accentId, c.accent) << c.json;
        EXPECT_EQ (s.spectrumStyle, c.style) << c.json;
    }
}

TEST (MetersSettings, EveryNumberIsKeptInItsRangeAndNonFiniteCountsAsMissing)
{
    TempHome home;
    // Each case holds a key, the raw JSON text of its value and a pointer to the float member it
    // must set, so one loop checks every field.
    struct Case { const char* key; const char* value; float MetersSettings::* field; float expected; };
    // The ranges these cases show are specTop -24..36, specBot -120..-24, specSmooth 0..0.97,
    // specSlope 0..6, panSpread 0.3..3 and panCloud 0..30. Non-finite or unholdable values keep
    // the defaults 3 and -78. true reads as 1, the string "12" as 12, and an object as 0.
    const Case cases[] = {
        { "specTop", "12.5", &MetersSettings::spectrumTopDb, 12.5f },
        { "specTop", "1e300", &MetersSettings::spectrumTopDb, 36.0f },        // froze the grid loop before
        { "specTop", "-1e300", &MetersSettings::spectrumTopDb, -24.0f },
        { "specTop", "1e999", &MetersSettings::spectrumTopDb, 3.0f },
        { "specTop", "1e3900000000", &MetersSettings::spectrumTopDb, 3.0f },
        { "specTop", "-1e-3900000000", &MetersSettings::spectrumTopDb, 3.0f },
        { "specBot", "-1e300", &MetersSettings::spectrumBottomDb, -120.0f },
        { "specBot", "5", &MetersSettings::spectrumBottomDb, -24.0f },
        { "specBot", "-1e999", &MetersSettings::spectrumBottomDb, -78.0f },
        { "specSmooth", "1.5", &MetersSettings::spectrumSmoothing, 0.97f },   // diverged above 1 before
        { "specSmooth", "-3", &MetersSettings::spectrumSmoothing, 0.0f },
        { "specSmooth", "0.5", &MetersSettings::spectrumSmoothing, 0.5f },
        { "specSlope", "100", &MetersSettings::spectrumSlope, 6.0f },
        { "specSlope", "-4.5", &MetersSettings::spectrumSlope, 0.0f },
        { "panSpread", "0", &MetersSettings::panSpread, 0.3f },
        { "panSpread", "1e30", &MetersSettings::panSpread, 3.0f },
        { "panCloud", "-1", &MetersSettings::panCloud, 0.0f },
        { "panCloud", "99", &MetersSettings::panCloud, 30.0f },
        { "panCloud", "7", &MetersSettings::panCloud, 7.0f },
        { "panCloud", "true", &MetersSettings::panCloud, 1.0f },
        { "panCloud", "\"12\"", &MetersSettings::panCloud, 12.0f },
        { "panCloud", "{}", &MetersSettings::panCloud, 0.0f },
    };

    for (const auto& c : cases)
    {
        // Builds a one-key object such as {"specTop": 1e300} from the case.
        const auto s = readText (juce::String ("{\"") + c.key + "\": " + c.value + "}");
        EXPECT_FLOAT_EQ (s.*(c.field), c.expected) << c.key << " = " << c.value;
        // The field must end finite in every case, including the ones read as missing.
        EXPECT_TRUE (std::isfinite (s.*(c.field)));
    }

    // specTarget takes true or 1 as on and false as off.
    EXPECT_TRUE (readText ("{\"specTarget\": true}").spectrumTarget);
    EXPECT_TRUE (readText ("{\"specTarget\": 1}").spectrumTarget);
    EXPECT_FALSE (readText ("{\"specTarget\": false}").spectrumTarget);
}

// Numbers the framework's readers overflow on (a long exponent, 19 digits or
// more before the point, such numbers in text) are read exactly, or as
// missing when no double holds them.
TEST (MetersSettings, NumbersTheFrameworkWouldOverflowOnAreReadSafely)
{
    TempHome home;
    struct Case { const char* key; const char* value; float MetersSettings::* field; float expected; };
    // Values with 20 integer digits clamp like any large value, to 36 or -24. A zero with a huge
    // exponent reads as 0, but a non-zero value with one is missing, so specTop keeps 3. 1e-310
    // for specBot is also missing and leaves -78. A string is read by its leading number, so "4.5
    // dB" gives 4.5.
    const Case cases[] = {
        { "specTop", "12345678901234567890.5", &MetersSettings::spectrumTopDb, 36.0f },
        { "specTop", "-12345678901234567890.5", &MetersSettings::spectrumTopDb, -24.0f },
        { "specTop", "12345678901234567890e5", &MetersSettings::spectrumTopDb, 36.0f },
        { "specTop", "0e9999999999", &MetersSettings::spectrumTopDb, 0.0f },
        { "specTop", "\"0e9999999999\"", &MetersSettings::spectrumTopDb, 0.0f },
        { "specTop", "\"1e9999999999\"", &MetersSettings::spectrumTopDb, 3.0f },
        { "specTop", "\"-1e9999999999\"", &MetersSettings::spectrumTopDb, 3.0f },
        { "specTop", "\"12345678901234567890.5\"", &MetersSettings::spectrumTopDb, 36.0f },
        { "specBot", "-0e9999999999", &MetersSettings::spectrumBottomDb, -24.0f },
        { "specBot", "1e-310", &MetersSettings::spectrumBottomDb, -78.0f },
        { "specSmooth", "0.5000000000000000000000001", &MetersSettings::spectrumSmoothing, 0.5f },
        { "specSlope", "\"4.5 dB\"", &MetersSettings::spectrumSlope, 4.5f },
        { "panSpread", "\"1.25e0000000000000000000\"", &MetersSettings::panSpread, 1.25f },
        { "panCloud", "- 12", &MetersSettings::panCloud, 0.0f },
        { "panCloud", "00000000000000000000012", &MetersSettings::panCloud, 12.0f },
    };

    for (const auto& c : cases)
    {
        const auto s = readText (juce::String ("{\"") + c.key + "\": " + c.value + "}");
        EXPECT_FLOAT_EQ (s.*(c.field), c.expected) << c.key << " = " << c.value;
    }

    struct Whole { const char* json; int accent; int style; };
    // A 20-digit string clamps to 4 instead of wrapping, and int64's extremes clamp specStyle to 2
    // and 0. 2.0000000000000000000001 drops its fraction, and 2 maps to style 1.
    const Whole wholes[] = {
        { "{\"accentId\": \"99999999999999999999\"}", 4, 1 },
        { "{\"accentId\": \"-2147483648\"}", 0, 1 },
        { "{\"accentId\": \"0e9999999999\"}", 0, 1 },
        { "{\"accentId\": \"1e9999999999\"}", 1, 1 },       // not a number a double holds: missing
        { "{\"specStyle\": 9223372036854775807}", 1, 2 },
        { "{\"specStyle\": -9223372036854775808}", 1, 0 },
        { "{\"specStyle\": 2.0000000000000000000001}", 1, 1 },
    };
    for (const auto& c : wholes)
    {
        const auto s = readText (c.json);
        EXPECT_EQ (s.accentId, c.accent) << c.json;
        EXPECT_EQ (s.spectrumStyle, c.style) << c.json;
    }

    // A string zero with a huge exponent is off, a 20-digit string is on, and a zero with a huge
    // negative exponent is off.
    EXPECT_FALSE (readText ("{\"specTarget\": \"0e9999999999\"}").spectrumTarget);
    EXPECT_TRUE (readText ("{\"specTarget\": \"99999999999999999999\"}").spectrumTarget);
    EXPECT_FALSE (readText ("{\"specTarget\": 0e-9999999999}").spectrumTarget);

    // Number characters that do not make a number: the file is not one of ours.
    for (const char* json : { "{\"accentId\": 2, \"specTop\": -x99999999999999999999}",
                              "{\"accentId\": 2, \"specTop\": --99999999999999999999}",
                              "{\"accentId\": 2, \"specTop\": 0e9999999999.5}" })
    {
        MetersSettings s;
        write (settingsPath(), json);
        EXPECT_FALSE (readMetersSettings (getMetersSettingsFile(), s)) << json;
        EXPECT_EQ (s.accentId, 1) << json;
    }
}

TEST (MetersSettings, ViewFramesAreClampedAndIndexesChecked)
{
    // The expected results below show the clamps: mT and mB to ±200, zoom at most 1.8, tx and ty
    // to ±80. The non-finite cx is skipped, the string "x" for cy converts to 0, and the absent mR
    // stays 0.
    const auto object = juce::JSON::parse (R"({"mT": 1e300, "mB": -5000, "mL": 12, "zoom": 40, "cx": -1e999, "cy": "x", "tx": 81, "ty": -81})");
    ViewFrame f;
    // centreX starts at 4 so the test can tell a value that was kept from one that was reset.
    f.centreX = 4.0f;
    readViewFrame (object, f);
    EXPECT_FLOAT_EQ (f.maskTop, 200.0f);
    EXPECT_FLOAT_EQ (f.maskBottom, -200.0f);
    EXPECT_FLOAT_EQ (f.maskLeft, 12.0f);
    EXPECT_FLOAT_EQ (f.maskRight, 0.0f);
    EXPECT_FLOAT_EQ (f.zoom, 1.8f);
    EXPECT_FLOAT_EQ (f.centreX, 4.0f);      // not finite: kept
    EXPECT_FLOAT_EQ (f.centreY, 0.0f);
    EXPECT_FLOAT_EQ (f.titleX, 80.0f);
    EXPECT_FLOAT_EQ (f.titleY, -80.0f);

    ViewFrame untouched;
    // An array is not an object, so nothing is read and zoom keeps its default 1.
    readViewFrame (juce::JSON::parse ("[1, 2]"), untouched);
    EXPECT_FLOAT_EQ (untouched.zoom, 1.0f);

    // Indexes 0 and 5 give the first and last frame names, the same keys the full file below
    // starts with. Any index outside 0..5, large or negative, gives nullptr.
    EXPECT_STREQ (viewFrameKey (0), "measures");
    EXPECT_STREQ (viewFrameKey (5), "barvu");
    EXPECT_EQ (viewFrameKey (6), nullptr);
    EXPECT_EQ (viewFrameKey (-1), nullptr);
    EXPECT_EQ (viewFrameKey (1 << 30), nullptr);
}

TEST (MetersSettings, AHostileRangeStillDrawsAFewGridLines)
{
    // The view itself also refuses to loop without end when driven from elsewhere.
    EXPECT_LE (SpectrumView::gridLinesDb (1.0e30f, -1.0e30f).size(), 64u);
    // A NaN top gives no lines, and a ±1e30 dB range is capped at 64 lines instead of counting its
    // way down.
    EXPECT_TRUE (SpectrumView::gridLinesDb (std::nanf (""), -78.0f).empty());
}

TEST (MetersSettings, MenuChoiceWritesExactlyTwoKeysWithCrlf)
{
    TempHome home;
    // Accent 1 and zero-based style 2 are saved with no file present. The style is written one
    // higher, as specStyle 3.
    ASSERT_TRUE (saveMenuChoices (getMetersSettingsFile(), 1, 2));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (settingsPath().loadFileAsData (bytes));
    // The bytes must match exactly: a two-space indent, CRLF after every line including the last,
    // and only the two keys.
    EXPECT_EQ (bytes.toString(), juce::String ("{\r\n  \"accentId\": 1,\r\n  \"specStyle\": 3\r\n}\r\n"));

    // No temporary file is left beside it.
    EXPECT_EQ (settingsPath().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                            | juce::File::ignoreHiddenFiles, "*"), 1);
    // The folder is counted once without hidden files and once with them, so a hidden temporary
    // file left over would also fail. One child means only the settings file.
    EXPECT_EQ (settingsPath().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (MetersSettings, RoundTripThroughThePanel)
{
    TempHome home;
    // Writes each non-menu key the panel reads, all inside their ranges so none is clamped.
    write (settingsPath(), R"({"specTarget": true, "specTop": 6, "specBot": -90, "specSmooth": 0.5, "specSlope": 4.5, "panSpread": 1.4, "panCloud": 15})");

    MetersPanel panel;
    MetersSettings s;
    ASSERT_TRUE (readMetersSettings (getMetersSettingsFile(), s));
    // The read values go into the panel's spectrum view and pan scope, which the checks below
    // compare against the file.
    applyMetersSettings (s, panel);
    EXPECT_TRUE (panel.spectrumView.showTarget);
    EXPECT_FLOAT_EQ (panel.spectrumView.topDb, 6.0f);
    EXPECT_FLOAT_EQ (panel.spectrumView.bottomDb, -90.0f);
    EXPECT_FLOAT_EQ (panel.spectrumView.smoothing, 0.5f);
    EXPECT_FLOAT_EQ (panel.spectrumView.slope, 4.5f);
    EXPECT_FLOAT_EQ (panel.panScope.spread, 1.4f);
    EXPECT_FLOAT_EQ (panel.panScope.cloud, 15.0f);

    // Each accent and style written comes back.
    for (int accent = 0; accent < 5; ++accent)
        for (int style = 0; style < 3; ++style)
        {
            // All 15 accent and style pairs are saved over the same file. Each save must leave
            // specTarget and specTop from the first write untouched.
            ASSERT_TRUE (saveMenuChoices (getMetersSettingsFile(), accent, style));
            MetersSettings back;
            ASSERT_TRUE (readMetersSettings (getMetersSettingsFile(), back));
            EXPECT_EQ (back.accentId, accent);
            EXPECT_EQ (back.spectrumStyle, style);
            EXPECT_TRUE (back.spectrumTarget);            // Orvelle's keys stay
            EXPECT_FLOAT_EQ (back.spectrumTopDb, 6.0f);
        }
}

TEST (MetersSettings, SaveKeepsEveryKeyOrvelleWroteInPlace)
{
    TempHome home;
    // The full file the other plug-in writes: six nested view frames, every setting, and keys this
    // code does not read, such as winOnTop and unknown.
    juce::String orvelle = "{\"measures\": {\"mT\": 0, \"mB\": 7.5, \"mL\": 0, \"mR\": 0, \"zoom\": 0.93, \"cx\": 0, \"cy\": 0, \"tx\": 0, \"ty\": 0}, "
                           "\"history\": {}, \"spectrum\": {}, \"vu\": {}, \"gonio\": {}, \"barvu\": {}, "
                           "\"specStyle\": 3, \"specTarget\": false, \"specTop\": 0, \"specBot\": -97, \"specSmooth\": 0.57, "
                           "\"specSlope\": 3.5, \"panSpread\": 1.4, \"panCloud\": 15, \"accentId\": 3, \"winOnTop\": true, \"unknown\": [1, 2]}";
    write (settingsPath(), orvelle);

    // Accent 4 and style 1 become accentId 4 and specStyle 2, each in the slot it already held.
    ASSERT_TRUE (saveMenuChoices (getMetersSettingsFile(), 4, 1));
    const auto after = parse (settingsPath());
    auto* object = after.getDynamicObject();
    ASSERT_NE (object, nullptr);

    const auto& props = object->getProperties();
    const char* order[] = { "measures", "history", "spectrum", "vu", "gonio", "barvu", "specStyle", "specTarget", "specTop",
                            "specBot", "specSmooth", "specSlope", "panSpread", "panCloud", "accentId", "winOnTop", "unknown" };
    // Key count and order must match exactly, so the save may not add, drop or move any key.
    ASSERT_EQ (props.size(), (int) std::size (order));
    for (int i = 0; i < props.size(); ++i)
        EXPECT_EQ (props.getName (i).toString(), juce::String (order[i]));

    EXPECT_EQ ((int) after["accentId"], 4);
    EXPECT_EQ ((int) after["specStyle"], 2);
    EXPECT_TRUE ((bool) after["winOnTop"]);
    EXPECT_DOUBLE_EQ ((double) after["measures"]["zoom"], 0.93);
    // The file is CRLF throughout: with every CRLF removed, no lone LF remains.
    EXPECT_TRUE (settingsPath().loadFileAsString().contains ("\r\n"));
    EXPECT_FALSE (settingsPath().loadFileAsString().replace ("\r\n", "").containsChar ('\n'));
}

TEST (MetersSettings, AnUnreadableFileIsKeptAsideNotOverwritten)
{
    TempHome home;
    const juce::String damaged = "{\"accentId\": 3, \"measures\": {\"mT\": 4, \"mB\"";   // cut short
    write (settingsPath(), damaged);

    // The save cannot parse the damaged file, so it keeps it byte for byte as
    // kestrum.unreadable.json and writes a new file with style 2 as specStyle 3.
    ASSERT_TRUE (saveMenuChoices (getMetersSettingsFile(), 0, 2));
    const auto aside = settingsPath().getSiblingFile ("kestrum.unreadable.json");
    ASSERT_TRUE (aside.existsAsFile());
    EXPECT_EQ (aside.loadFileAsString(), damaged);
    EXPECT_EQ ((int) parse (settingsPath())["specStyle"], 3);

    // A second damaged file does not replace the first one kept aside.
    write (settingsPath(), "[\"not\", \"settings\"]");
    // That name is already taken, so the second damaged file goes under another name matching
    // kestrum.unreadable*.json, and the first copy is left as it was.
    ASSERT_TRUE (saveMenuChoices (getMetersSettingsFile(), 0, 2));
    EXPECT_EQ (aside.loadFileAsString(), damaged);
    const auto folder = settingsPath().getParentDirectory();
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "kestrum.unreadable*.json").size(), 2);

    // An empty file held nothing: it is simply replaced.
    write (settingsPath(), "");
    // The empty file is overwritten without a copy, so the count stays at two.
    ASSERT_TRUE (saveMenuChoices (getMetersSettingsFile(), 2, 0));
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "kestrum.unreadable*.json").size(), 2);
    EXPECT_EQ ((int) parse (settingsPath())["accentId"], 2);
}

// A file the reader cannot take as UTF-8 text (UTF-16 with or without its
// mark, zeros, binary) is neither read as empty nor overwritten: a menu
// choice keeps it aside, byte for byte.
TEST (MetersSettings, AFileThatIsNotUtf8TextIsKeptAsideByAMenuChoice)
{
    // Builds UTF-16 bytes from ASCII text by pairing each character with a zero byte, the zero
    // first for big-endian. mark puts the byte-order mark in front, in the same byte order.
    const auto utf16 = [] (const char* text, bool bigEndian, bool mark)
    {
        std::string bytes;
        if (mark)
            bytes += bigEndian ? "\xfe\xff" : "\xff\xfe";
        for (const char* c = text; *c != 0; ++c)
            bytes += bigEndian ? std::string ({ '\0', *c }) : std::string ({ *c, '\0' });
        return bytes;
    };

    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        { "UTF-16 big-endian, no mark", utf16 ("{\"accentId\": 2}", true, false) },
        { "UTF-16 little-endian, no mark", utf16 ("{\"accentId\": 2}", false, false) },
        { "UTF-16 little-endian with its mark", utf16 ("{\"accentId\": 2}", false, true) },
        { "zeros", std::string (64, '\0') },
        { "binary", bytesOf ("\0\x01\x02\x03 settings\xff") },
        { "text and a zero", bytesOf ("{\"accentId\": 2}\0\"specTop\": 4}") },
    };

    for (const auto& c : cases)
    {
        // A TempHome per case, so each case starts with no file and no copy, and the copy always
        // gets the first name.
        TempHome home;
        settingsPath().getParentDirectory().createDirectory();
        // replaceWithData writes the raw bytes, where write() would encode the text.
        ASSERT_TRUE (settingsPath().replaceWithData (c.bytes.data(), c.bytes.size())) << c.name;

        MetersSettings s;
        EXPECT_FALSE (readMetersSettings (getMetersSettingsFile(), s)) << c.name;
        // A refused read leaves the default accent 1, though each text asks for 2.
        EXPECT_EQ (s.accentId, 1) << c.name;

        ASSERT_TRUE (saveMenuChoices (getMetersSettingsFile(), 0, 2)) << c.name;
        juce::MemoryBlock aside;
        ASSERT_TRUE (settingsPath().getSiblingFile ("kestrum.unreadable.json").loadFileAsData (aside)) << c.name;
        EXPECT_EQ (aside, juce::MemoryBlock (c.bytes.data(), c.bytes.size())) << c.name;
        // The new file holds only the two menu keys; nothing from the unreadable file is carried
        // over.
        EXPECT_EQ (settingsPath().loadFileAsString(), "{\r\n  \"accentId\": 0,\r\n  \"specStyle\": 3\r\n}\r\n") << c.name;
    }
}

TEST (MetersSettings, AFolderInTheWayIsNeverReplaced)
{
    TempHome home;
    // A folder holding a file of its own sits where the settings file belongs.
    ASSERT_TRUE (settingsPath().createDirectory());
    ASSERT_TRUE (settingsPath().getChildFile ("keep.txt").replaceWithText ("mine"));

    MetersSettings s;
    EXPECT_FALSE (readMetersSettings (getMetersSettingsFile(), s));
    // Reading and saving both refuse the folder. The save returns false and leaves the folder and
    // its file untouched.
    EXPECT_FALSE (saveMenuChoices (getMetersSettingsFile(), 2, 2));
    EXPECT_EQ (settingsPath().getChildFile ("keep.txt").loadFileAsString(), "mine");
}

TEST (MetersSettings, AnOversizedFileIsNeitherParsedNorLost)
{
    TempHome home;
    juce::String big = "{\"accentId\": 2, \"pad\": \"";
    // The padding alone is maxSettingsFileBytes long, so with the rest of the JSON the file is
    // over the limit and is refused without parsing.
    big << juce::String::repeatedString ("x", (int) maxSettingsFileBytes) << "\"}";
    write (settingsPath(), big);

    MetersSettings s;
    EXPECT_FALSE (readMetersSettings (getMetersSettingsFile(), s));
    EXPECT_EQ (s.accentId, 1);
    ASSERT_TRUE (saveMenuChoices (getMetersSettingsFile(), 3, 1));
    // The copy kept aside is as large as the written UTF-8 text, so nothing was cut off.
    EXPECT_EQ (settingsPath().getSiblingFile ("kestrum.unreadable.json").getSize(), (juce::int64) big.getNumBytesAsUTF8());
}

TEST (MetersSettings, LegacyDesktopFileIsCopiedOnceAndLeftAlone)
{
    TempHome home;
    const juce::String legacyText = "{\"accentId\": 2, \"specStyle\": 3}";
    // The legacy file is written before anything asks for the settings file, so the first call
    // below finds no new file and copies it unchanged.
    write (legacyPath(), legacyText);

    const auto file = getMetersSettingsFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.loadFileAsString(), legacyText);
    MetersSettings s;
    ASSERT_TRUE (readMetersSettings (file, s));
    EXPECT_EQ (s.accentId, 2);
    // specStyle 3 in the copy reads as style 2, the same mapping as in the new file.
    EXPECT_EQ (s.spectrumStyle, 2);

    // Once the new file exists the legacy one is never looked at again.
    ASSERT_TRUE (saveMenuChoices (getMetersSettingsFile(), 4, 0));
    // The legacy file changes after the new file exists. The read must still see the saved 4, and
    // the legacy file keeps what was written to it.
    write (legacyPath(), "{\"accentId\": 0}");
    MetersSettings again;
    ASSERT_TRUE (readMetersSettings (getMetersSettingsFile(), again));
    EXPECT_EQ (again.accentId, 4);
    EXPECT_EQ (legacyPath().loadFileAsString(), "{\"accentId\": 0}");
}

TEST (MetersSettings, LegacyCopyReplacesOnlyAnEmptyFolderOfThatName)
{
    TempHome home;
    write (legacyPath(), "{\"accentId\": 3}");

    // An empty folder at the settings path is replaced by the copied legacy file.
    ASSERT_TRUE (settingsPath().createDirectory());
    EXPECT_TRUE (getMetersSettingsFile().existsAsFile());
    EXPECT_EQ (getMetersSettingsFile().loadFileAsString(), "{\"accentId\": 3}");

    // The copy made above is deleted and a folder with a file inside put in its place. Now nothing
    // is copied, the path stays a folder and the read fails.
    ASSERT_TRUE (settingsPath().deleteFile());
    ASSERT_TRUE (settingsPath().createDirectory());
    ASSERT_TRUE (settingsPath().getChildFile ("x").replaceWithText ("y"));
    EXPECT_TRUE (getMetersSettingsFile().isDirectory());
    MetersSettings s;
    EXPECT_FALSE (readMetersSettings (getMetersSettingsFile(), s));
}
