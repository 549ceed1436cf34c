// User target files: their exact bytes, the names they are saved under, the
// list, malformed files, and the processor's save, delete and clear.

#include "OrvelleBeta3Processor.h"
#include "SettingsFiles.h"
#include "TempHome.h"
#include "TargetFiles.h"

#include <gtest/gtest.h>

namespace
{
    // Each test gets its own TempHome as a member, so it is built before the test body and
    // destroyed after it; every helper below reaches files through getTargetsFolder().
    class AutoMasterTargets : public ::testing::Test
    {
    protected:
        TempHome home;

        // Sets hasTarget with fixed crest and width and leaves spectrum31 at AutoMasterTarget's
        // default, which FileBytesAreExact expects to be written as 31 "0.000" items. The default
        // lufs of -8.4 is also what a file without lufs loads as, and what clearTarget restores.
        static AutoMasterTarget flatTarget (float lufs = -8.4f)
        {
            AutoMasterTarget t;
            t.hasTarget = true;
            t.lufs = lufs;
            t.crestDb = 10.6f;
            t.widthPct = 50.0f;
            return t;
        }

        // Builds the path a target of this name is expected to be saved under: the targets folder
        // plus the .orvelle_target extension. Tests check existence here to confirm which name a
        // save actually used.
        static juce::File fileOf (const juce::String& name)
        {
            return getTargetsFolder().getChildFile (name + ".orvelle_target");
        }

        // Reads the file as raw data, so the comparison also covers the XML header, CRLF line
        // endings and indentation, not just the parsed values.
        static juce::String bytesOf (const juce::File& f)
        {
            juce::MemoryBlock m;
            f.loadFileAsData (m);
            return m.toString();
        }
    };
}

TEST_F (AutoMasterTargets, FileBytesAreExact)
{
    OrvelleBeta3Processor p;
    p.getAutoMaster().setTarget (flatTarget(), p.getAutoMaster().getTargetName());
    juce::String name ("Flat");
    // saveCurrentTarget takes the name by reference and writes back the name it used; with no Flat
    // file yet, it comes back unchanged.
    ASSERT_TRUE (p.saveCurrentTarget (name));
    EXPECT_EQ (name, "Flat");

    juce::StringArray zeros;
    for (int k = 0; k < 31; ++k)
        zeros.add ("0.000");

    // lufs and crestDb are written as the double expansion of their float values (-8.4f prints as
    // -8.399999618530273), while widthPct 50 prints as 50.0. The attributes wrap onto a second
    // line that is indented under the element name.
    const juce::String expected = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n")
        + "<ORVELLE_TARGET name=\"Flat\" lufs=\"-8.399999618530273\" crestDb=\"10.60000038146973\"\r\n"
        + "                widthPct=\"50.0\" spectrum31=\"" + zeros.joinIntoString (",") + "\"/>\r\n";
    EXPECT_EQ (bytesOf (fileOf ("Flat")), expected);

    // Three decimals, negative values, names that need escaping.
    AutoMasterTarget t = flatTarget (-11.0f);
    // The items run from -3.25 in steps of 0.5, so the first three are -3.250, -2.750 and -2.250.
    // Each is a multiple of 0.25, which three decimals hold exactly.
    for (int k = 0; k < 31; ++k)
        t.spectrum31[k] = -3.25f + 0.5f * (float) k;
    // An ampersand and quotes in the name must come out as entities. A lufs of -11 prints here as
    // -11.0.
    EXPECT_TRUE (automaster::targetFileText ("A & \"B\"", t).contains ("name=\"A &amp; &quot;B&quot;\" lufs=\"-11.0\""));
    EXPECT_TRUE (automaster::targetFileText ("x", t).contains ("spectrum31=\"-3.250,-2.750,-2.250,"));

    // What is written reads back exactly.
    p.getAutoMaster().setTarget (t, p.getAutoMaster().getTargetName());
    name = "Round";
    ASSERT_TRUE (p.saveCurrentTarget (name));
    // Reading back must give bit-identical floats. The full-precision lufs and crestDb allow this,
    // and so do spectrum values that are multiples of 0.25.
    const auto back = automaster::readTargetFile (fileOf ("Round"));
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->lufs, t.lufs);
    EXPECT_EQ (back->crestDb, t.crestDb);
    for (int k = 0; k < 31; ++k)
        EXPECT_EQ (back->spectrum31[k], t.spectrum31[k]);
}

TEST_F (AutoMasterTargets, NamesAreSanitisedAndNumbered)
{
    OrvelleBeta3Processor p;
    p.getAutoMaster().setTarget (flatTarget(), p.getAutoMaster().getTargetName());

    struct Case { const char* wished; const char* saved; };
    // The cases run in order against one folder, so each sees the files the earlier ones left.
    // "Song" is saved as Song, then as Song 2, and " Song " trims to Song and becomes Song 3.
    // Slashes, backslashes, colons, question marks and line breaks are dropped. A name that is
    // blank, or only "..", falls back to "Custom target", which is numbered the same way.
    const Case cases[] = {
        { "My/Target?", "MyTarget" },
        { "  ", "Custom target" },
        { "", "Custom target 2" },
        { "Song", "Song" },
        { "Song", "Song 2" },
        { " Song ", "Song 3" },
        { "..", "Custom target 3" },
        { "../../Escape", "....Escape" },
        { "Line\nbreak", "Linebreak" },
        { "C:\\Music\\Mix", "CMusicMix" },
    };

    for (const auto& c : cases)
    {
        juce::String name (c.wished);
        // Each successful save must also make the saved name current, both on the engine and in
        // the parameter state under amTargetName.
        ASSERT_TRUE (p.saveCurrentTarget (name)) << c.wished;
        EXPECT_EQ (name, c.saved) << c.wished;
        EXPECT_TRUE (fileOf (c.saved).existsAsFile()) << c.wished;
        EXPECT_EQ (p.getAutoMaster().getTargetName(), c.saved);
        EXPECT_EQ (p.parameters.state["amTargetName"].toString(), c.saved);
    }

    // Every file lies directly in the targets folder.
    for (const auto& f : getTargetsFolder().findChildFiles (juce::File::findFilesAndDirectories, true))
        EXPECT_EQ (f.getParentDirectory(), getTargetsFolder()) << f.getFullPathName();

    // A free base name is used even when a numbered one exists.
    fileOf ("Song").deleteFile();
    // Song 2 and Song 3 still exist, but with Song deleted the base name is free again, so it is
    // used instead of Song 4.
    juce::String song ("Song");
    ASSERT_TRUE (p.saveCurrentTarget (song));
    EXPECT_EQ (song, "Song");

    // A folder of the same name counts as taken.
    ASSERT_TRUE (getTargetsFolder().getChildFile ("Dir.orvelle_target").createDirectory());
    // The directory Dir.orvelle_target occupies the name Dir, so the save moves on to Dir 2.
    juce::String dir ("Dir");
    ASSERT_TRUE (p.saveCurrentTarget (dir));
    EXPECT_EQ (dir, "Dir 2");
}

TEST_F (AutoMasterTargets, SavingNeedsAUserTargetAndAWritableFolder)
{
    OrvelleBeta3Processor p;
    // A fresh processor holds no user target, so the save fails and leaves both the name and the
    // disk untouched.
    juce::String name ("Nothing");
    EXPECT_FALSE (p.saveCurrentTarget (name));
    EXPECT_EQ (name, "Nothing");
    EXPECT_FALSE (fileOf ("Nothing").exists());

    // The targets folder replaced by a file: nothing can be written, nothing changes.
    p.getAutoMaster().setTarget (flatTarget(), p.getAutoMaster().getTargetName());
    getTargetsFolder().deleteRecursively();
    // A plain file named Targets stands where the targets folder was, so no target file can be
    // created under it.
    ASSERT_TRUE (getSettingsFolder().getChildFile ("Targets").replaceWithText ("not a folder"));
    name = "Blocked";
    EXPECT_FALSE (p.saveCurrentTarget (name));
    EXPECT_EQ (name, "Blocked");
    // A failed save must not set the name on the engine or in the state. Listing must cope with
    // the folder being a file and return nothing.
    EXPECT_TRUE (p.getAutoMaster().getTargetName().isEmpty());
    EXPECT_FALSE (p.parameters.state.hasProperty ("amTargetName"));
    EXPECT_TRUE (automaster::listUserTargets().isEmpty());
}

TEST_F (AutoMasterTargets, ListIsSortedWithoutRegardToCase)
{
    // The files contain only "x": listing goes by file name and extension, not by content.
    for (auto n : { "Song", "Banana", "Song 2", "apple" })
        ASSERT_TRUE (fileOf (n).replaceWithText ("x"));
    // notes.txt has another extension and Folder.orvelle_target is a directory, so neither may
    // appear in the list.
    ASSERT_TRUE (getTargetsFolder().getChildFile ("notes.txt").replaceWithText ("x"));
    ASSERT_TRUE (getTargetsFolder().getChildFile ("Folder.orvelle_target").createDirectory());

    // "apple" before "Banana" shows the order ignores case. "Song 2" before "Song" matches
    // comparing whole file names, where the space sorts before the dot of the extension.
    EXPECT_EQ (automaster::listUserTargets(), juce::StringArray ({ "apple", "Banana", "Song 2", "Song" }));
}

TEST_F (AutoMasterTargets, MalformedOrOutOfRangeFilesDoNotLoadAndTheTargetStays)
{
    OrvelleBeta3Processor p;
    // Kept, with lufs -7, is the baseline that every rejected load must leave in place.
    p.getAutoMaster().setTarget (flatTarget (-7.0f), p.getAutoMaster().getTargetName());
    juce::String kept ("Kept");
    ASSERT_TRUE (p.saveCurrentTarget (kept));

    juce::StringArray items;
    for (int k = 0; k < 31; ++k)
        items.add ("1.5");
    const auto spectrum = items.joinIntoString (",");

    struct Case { const char* what; juce::String text; bool loads; };
    // Missing attributes take their defaults and a non-numeric number reads as 0. A spectrum that
    // is not exactly 31 items is refused, and so are widthPct above 100, non-finite or far
    // out-of-range values, a DOCTYPE and non-XML bytes. The "spectrum out of range" case replaces
    // the first item with 1e9 and keeps the other 30.
    const Case cases[] = {
        { "no lufs: default", "<ORVELLE_TARGET spectrum31=\"" + spectrum + "\"/>", true },
        { "32 items", "<ORVELLE_TARGET spectrum31=\"" + spectrum + ",1\"/>", false },
        { "empty spectrum", "<ORVELLE_TARGET spectrum31=\"\"/>", false },
        { "width above 100", "<ORVELLE_TARGET widthPct=\"150\" spectrum31=\"" + spectrum + "\"/>", false },
        { "huge loudness", "<ORVELLE_TARGET lufs=\"1e30\" spectrum31=\"" + spectrum + "\"/>", false },
        { "spectrum out of range", "<ORVELLE_TARGET spectrum31=\"1e9" + spectrum.fromFirstOccurrenceOf (",", true, false) + "\"/>", false },
        { "inf crest", "<ORVELLE_TARGET crestDb=\"inf\" spectrum31=\"" + spectrum + "\"/>", false },
        { "text number reads 0", "<ORVELLE_TARGET widthPct=\"wide\" spectrum31=\"" + spectrum + "\"/>", true },
        { "doctype", "<!DOCTYPE x [<!ENTITY a \"b\">]><ORVELLE_TARGET spectrum31=\"" + spectrum + "\"/>", false },
        { "binary", juce::String::fromUTF8 ("\x01\x02\x03"), false },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (fileOf ("Test").replaceWithText (c.text));
        EXPECT_EQ (p.loadTarget ("Test"), c.loads) << c.what;
        // A successful load makes Test current, so Kept is loaded again before the shared checks
        // below.
        if (c.loads)
        {
            EXPECT_EQ (p.getAutoMaster().getTargetName(), "Test") << c.what;
            ASSERT_TRUE (p.loadTarget ("Kept"));
        }
        EXPECT_EQ (p.getAutoMaster().getTargetName(), "Kept") << c.what;
        EXPECT_FLOAT_EQ (p.getAutoMaster().getTarget().lufs, -7.0f) << c.what;
    }

    // A file with only a spectrum takes the defaults -8.4 LUFS, 10.6 dB crest and 50 % width, the
    // same figures flatTarget uses. The last item reading 1.5 shows that all 31 items were parsed.
    ASSERT_TRUE (fileOf ("Test").replaceWithText ("<ORVELLE_TARGET spectrum31=\"" + spectrum + "\"/>"));
    ASSERT_TRUE (p.loadTarget ("Test"));
    EXPECT_FLOAT_EQ (p.getAutoMaster().getTarget().lufs, -8.4f);
    EXPECT_FLOAT_EQ (p.getAutoMaster().getTarget().crestDb, 10.6f);
    EXPECT_FLOAT_EQ (p.getAutoMaster().getTarget().widthPct, 50.0f);
    EXPECT_FLOAT_EQ (p.getAutoMaster().getTarget().spectrum31[30], 1.5f);
}

TEST_F (AutoMasterTargets, DeletingAndClearing)
{
    OrvelleBeta3Processor p;
    p.getAutoMaster().setTarget (flatTarget(), p.getAutoMaster().getTargetName());
    juce::String a ("A"), b ("B");
    ASSERT_TRUE (p.saveCurrentTarget (a));
    ASSERT_TRUE (p.saveCurrentTarget (b));
    // Loading A makes it the current target, so the deletions below can tell deleting another
    // target apart from deleting the loaded one.
    ASSERT_TRUE (p.loadTarget ("A"));

    // Another target: the loaded one stays.
    p.deleteUserTarget ("B");
    EXPECT_FALSE (fileOf ("B").exists());
    EXPECT_TRUE (p.getAutoMaster().getTarget().hasTarget);
    EXPECT_EQ (p.getAutoMaster().getTargetName(), "A");

    // Names are compared exactly; names that are not plain delete nothing.
    p.deleteUserTarget ("a");
    p.deleteUserTarget ("../Targets/A");
    EXPECT_TRUE (fileOf ("A").existsAsFile());
    EXPECT_TRUE (p.getAutoMaster().getTarget().hasTarget);

    // Deleting the loaded target also clears it: hasTarget becomes false, the name leaves both the
    // engine and the state, and widthPct returns to its default of 50.
    p.deleteUserTarget ("A");
    EXPECT_FALSE (fileOf ("A").exists());
    EXPECT_FALSE (p.getAutoMaster().getTarget().hasTarget);
    EXPECT_FLOAT_EQ (p.getAutoMaster().getTarget().widthPct, 50.0f);
    EXPECT_TRUE (p.getAutoMaster().getTargetName().isEmpty());
    EXPECT_FALSE (p.parameters.state.hasProperty ("amTargetName"));

    p.getAutoMaster().setTarget (flatTarget (-6.0f), p.getAutoMaster().getTargetName());
    juce::String c ("C");
    ASSERT_TRUE (p.saveCurrentTarget (c));
    // clearTarget resets the values (lufs goes from -6 back to -8.4) and forgets the name, but
    // unlike deleteUserTarget it leaves the file on disk.
    p.clearTarget();
    EXPECT_FALSE (p.getAutoMaster().getTarget().hasTarget);
    EXPECT_FLOAT_EQ (p.getAutoMaster().getTarget().lufs, -8.4f);
    EXPECT_FALSE (p.parameters.state.hasProperty ("amTargetName"));
    EXPECT_TRUE (fileOf ("C").existsAsFile());
}
