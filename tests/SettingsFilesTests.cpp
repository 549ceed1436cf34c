/*
 * Checks the helpers that place settings files under Documents/Harnwick/Orvelle in the home
 * directory given by TempHome. The tests cover which getters create that folder, how loadUiScale
 * reads and range-checks the stored text, how saveUiScale clamps, formats and skips small moves,
 * that a new processor picks up the saved scale, and which target names map to files. saveUiScale
 * keeps its last written value for the whole process, so one test runs in a child process of its
 * own.
 */
#include <gtest/gtest.h>

#include "SettingsFiles.h"
#include "TempHome.h"
#include "OrvelleBeta3Processor.h"

#include <cmath>
#include <cstdlib>

namespace
{
    // Each test gets its own TempHome member, so every helper resolves paths under that test's
    // home directory.
    class SettingsFiles : public ::testing::Test
    {
    protected:
        TempHome home;
        // The expected folder is built here from the home path, not through the code under test,
        // so the comparisons below check the real location.
        juce::File folder() const { return home.path().getChildFile ("Documents/Harnwick/Orvelle"); }
    };
}

TEST_F (SettingsFiles, LiveInHarnwickOrvelleUnderDocumentsAndCreateTheFolder)
{
    EXPECT_EQ (getSettingsFolder(), folder());
    EXPECT_FALSE (folder().exists()); // asking for the folder itself creates nothing

    // Asking for a file inside the folder creates the folder, unlike asking for the folder itself.
    EXPECT_EQ (getUiScaleFile(), folder().getChildFile ("UiScale.settings"));
    EXPECT_TRUE (folder().isDirectory());

    // The folder is deleted between getters, so each getter must recreate it on its own and cannot
    // rely on an earlier call.
    ASSERT_TRUE (folder().deleteRecursively());
    EXPECT_EQ (getUserDefaultPresetFile(), folder().getChildFile ("UserDefault.orvelle_default"));
    EXPECT_TRUE (folder().isDirectory());

    EXPECT_EQ (getTargetsFolder(), folder().getChildFile ("Targets"));
    EXPECT_TRUE (folder().getChildFile ("Targets").isDirectory());
}

TEST_F (SettingsFiles, LoadUiScaleAcceptsOnlyALeadingNumberInRange)
{
    struct Case { const char* text; float expected; };
    // Text is accepted only when it starts with a number in [0.5, 2.0]; anything else falls back
    // to 0.9. Surrounding spaces, trailing words and a leading plus sign are allowed. For example
    // "2.0001" lies just above the top, "0.49" just below the floor, and the huge exponents must
    // be rejected rather than read as 0 or as a wrapped exponent.
    const Case cases[] = {
        { "  1.5  ", 1.5f },
        { "1.2500", 1.25f },
        { "1.25 and words", 1.25f },
        { "2.0", 2.0f },
        { "0.5", 0.5f },
        { "2.0001", 0.9f },
        { "0.49", 0.9f },
        { "letters", 0.9f },
        { "", 0.9f },
        { "-1", 0.9f },
        { "nan", 0.9f },
        { "inf", 0.9f },
        { "1e40", 0.9f },
        { "1e3900000000", 0.9f },      // beyond a double: not read as 0 ...
        { "1.5e4294967296", 0.9f },    // ... nor with its exponent wrapped round to 1.5
        { "1.5e-4294967296", 0.9f },
        { "1.25e0", 1.25f },
        { "+1.5", 1.5f },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (getUiScaleFile().replaceWithText (c.text));
        EXPECT_FLOAT_EQ (loadUiScale(), c.expected) << "\"" << c.text << "\"";
    }

    // A file far longer than a number is not read.
    ASSERT_TRUE (getUiScaleFile().replaceWithText ("1.5" + juce::String::repeatedString (" ", 4096)));
    EXPECT_FLOAT_EQ (loadUiScale(), 0.9f) << "oversized file";

    ASSERT_TRUE (getUiScaleFile().deleteFile());
    EXPECT_FLOAT_EQ (loadUiScale(), 0.9f) << "missing file";
}

TEST_F (SettingsFiles, SaveUiScaleClampsAndWritesFourDecimals)
{
    // The last saved value is shared by the whole process: start from a known one.
    saveUiScale (1.0f);

    // 3.0 is clamped to the 2.0 top and written with four decimals; 0.1 below is raised to the 0.5
    // floor.
    saveUiScale (3.0f);
    EXPECT_EQ (getUiScaleFile().loadFileAsString(), "2.0000");

    saveUiScale (0.1f);
    EXPECT_EQ (getUiScaleFile().loadFileAsString(), "0.5000");

    saveUiScale (1.25f);
    EXPECT_EQ (getUiScaleFile().loadFileAsString(), "1.2500");
    EXPECT_FLOAT_EQ (loadUiScale(), 1.25f);

    // A move below 0.001 is not written; NaN never is.
    saveUiScale (1.2505f);
    EXPECT_EQ (getUiScaleFile().loadFileAsString(), "1.2500");
    saveUiScale (std::nanf (""));
    EXPECT_EQ (getUiScaleFile().loadFileAsString(), "1.2500");
}

// The first call of saveUiScale in a process starts from the file's value, so
// this runs in a process of its own.
TEST_F (SettingsFiles, FirstSaveInAProcessComparesWithTheStoredScale)
{
    // With the threadsafe style the death test re-runs the test binary for the child, so the child
    // starts with no saved scale remembered from earlier tests.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // In the child the first save compares with the file's 1.0000: 1.0005 is within 0.001 and is
    // not written, while 1.002 is written as "1.0020". std::_Exit ends the child without
    // destructors, so only the exit code carries the result.
    EXPECT_EXIT (
        {
            TempHome ownHome;
            getUiScaleFile().replaceWithText ("1.0000");

            saveUiScale (1.0005f);
            const bool unchanged = getUiScaleFile().loadFileAsString() == "1.0000";

            saveUiScale (1.002f);
            const bool written = getUiScaleFile().loadFileAsString() == "1.0020";

            std::_Exit (unchanged && written ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST_F (SettingsFiles, ANewInstanceReadsTheSavedScale)
{
    ASSERT_TRUE (getUiScaleFile().replaceWithText ("1.3000"));
    // The processor is built after the file is written, so the 1.3 it reports must come from
    // reading the file during construction.
    OrvelleBeta3Processor p;
    EXPECT_FLOAT_EQ (p.getSession().uiScale, 1.3f);
}

TEST_F (SettingsFiles, TargetNamesMustBePlainNames)
{
    struct Case { const char* name; bool plain; };
    // A plain name may hold spaces, brackets and a leading ".." inside a longer name; empty text,
    // "." and "..", path separators of either kind, a leading tilde, a drive-style colon and
    // control characters are all refused.
    const Case cases[] = {
        { "Song", true },
        { "My Target 2", true },
        { "..hidden", true },
        { "Rock (loud)", true },
        { "", false },
        { ".", false },
        { "..", false },
        { "../Song", false },
        { "a/b", false },
        { "a\\b", false },
        { "/etc/passwd", false },
        { "~root", false },
        { "C:Song", false },
        { "tab\tname", false },
        { "line\nbreak", false },
    };

    const auto targets = getTargetsFolder();
    for (const auto& c : cases)
    {
        EXPECT_EQ (isPlainTargetName (c.name), c.plain) << c.name;
        // A refused name maps to a default-constructed File, not to a path, so a caller has to
        // check for that before writing.
        const auto file = getTargetFile (c.name);
        if (c.plain)
            EXPECT_EQ (file, targets.getChildFile (juce::String (c.name) + ".orvelle_target")) << c.name;
        else
            EXPECT_EQ (file, juce::File()) << c.name;
    }
}
