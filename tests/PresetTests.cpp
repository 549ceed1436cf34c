/*
 * Checks the preset library against a real processor: where presets live, the exact text a save
 * writes, round trips of every value and the target, how the list is built and matched to the
 * current name, failed saves, refusal of malformed or oversized files, and what a load or
 * initialise does to A/B slots, undo and the host. Each test gets its own TempHome, so the preset
 * folder under Documents/Harnwick/Orvelle starts absent and nothing leaks between tests. Preset
 * and target files are built here as text, so the reader is checked against the format itself and
 * not only against the writer. Library calls report an Outcome of done, nothing or failed, and
 * getCurrentIndex ties the processor's preset name to a place in the sorted list.
 */
#include <gtest/gtest.h>

#include "OrvelleBeta3Processor.h"
#include "Presets.h"
#include "SettingsFiles.h"
#include "TempHome.h"

#include <cmath>
#include <map>

using orvelle::presets::PresetLibrary;
using Outcome = PresetLibrary::Outcome;

namespace
{
    // Takes a value in the parameter's own units and converts it through its range to 0..1, then
    // sets it notifying the host so listeners and undo see an ordinary change. A fatal assertion
    // here only returns from this helper, so the calling test carries on.
    void setParam (OrvelleBeta3Processor& p, const char* id, float value)
    {
        auto* param = p.parameters.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // Reads the denormalised value from the tree, so tests compare in plain units such as 40 for
    // drive rather than normalised positions.
    float valueOf (const OrvelleBeta3Processor& p, const char* id)
    {
        return p.parameters.getRawParameterValue (id)->load();
    }

    // Normalised values in the processor's parameter order; tests compare whole vectors with ==,
    // so any change in any parameter shows.
    std::vector<float> allValues (const OrvelleBeta3Processor& p)
    {
        std::vector<float> values;
        for (auto* param : p.getParameters())
            values.push_back (param->getValue());
        return values;
    }

    // The name stored on the tree's root; an empty String when the property is absent.
    juce::String presetName (const OrvelleBeta3Processor& p)
    {
        return p.parameters.state["presetName"].toString();
    }

    // The value goes in as raw text, so tests can feed numbers that do not parse or are out of
    // range.
    juce::String entry (const char* id, const juce::String& value)
    {
        return juce::String ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
    }

    // Same header and CR LF endings as a saved file; attributes must begin with a space, as in "
    // presetName=\"X\"". Empty entries give a Parameters element with no children.
    juce::String presetXml (const juce::String& entries, const juce::String& attributes = {})
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Parameters" + attributes + ">"
               + entries + "</Parameters>\r\n";
    }

    // 31 comma-separated band values rising in 0.5 steps: k = 0 gives -3.0, k = 30 gives 0.5 * 30
    // - 3 = 12.0.
    juce::String spectrumText()
    {
        juce::StringArray items;
        for (int k = 0; k < 31; ++k)
            items.add (juce::String (0.5f * (float) k - 3.0f, 3));
        return items.joinIntoString (",");
    }

    // A complete target file whose loudness is the only part that varies; crest and width are
    // fixed.
    juce::String targetXml (float lufs)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<ORVELLE_TARGET lufs=\"" + juce::String (lufs)
               + "\" crestDb=\"9\" widthPct=\"40\" spectrum31=\"" + spectrumText() + "\"/>\r\n";
    }

    // Written with the .orvelle_target extension into the targets folder, where the processor's
    // loadTarget finds it by its plain name.
    void writeTarget (const juce::String& name, float lufs)
    {
        ASSERT_TRUE (getTargetsFolder().getChildFile (name + ".orvelle_target").replaceWithText (targetXml (lufs)));
    }

    // A value for every parameter, away from its default and on its step.
    void setEveryParameterAwayFromDefault (OrvelleBeta3Processor& p)
    {
        for (auto* parameter : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            const auto def = ranged->getDefaultValue();
            // Picks a normalised point far from the default: defaults below half go to 0.8, the
            // rest to 0.2.
            const auto wished = def < 0.5f ? 0.8f : 0.2f;
            // Converting out to real units and back snaps the value to the parameter's step, so
            // choices and switches land on an allowed value; the check below fails for any
            // parameter whose snapped value falls back on its default.
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (wished)));
            ASSERT_NE (ranged->getValue(), def) << ranged->getParameterID();
        }
    }

    // The fixture's folder() is where the library is expected to keep presets inside the temporary
    // home; preset() adds the preset extension to a bare name.
    class Presets : public ::testing::Test
    {
    protected:
        TempHome home;
        juce::File folder() const { return home.path().getChildFile ("Documents/Harnwick/Orvelle"); }
        juce::File preset (const juce::String& name) const { return folder().getChildFile (name + ".orvelle_preset"); }

        juce::File write (const juce::String& name, const juce::String& text) const
        {
            // The folder may not exist yet in a fresh home, so it is made before writing.
            folder().createDirectory();
            const auto file = preset (name);
            EXPECT_TRUE (file.replaceWithText (text));
            return file;
        }
    };
}

//==============================================================================
TEST_F (Presets, LiveInTheDocumentsFolderAndComeBackWhenDeleted)
{
    EXPECT_EQ (orvelle::presets::getPresetFolder(), folder());
    // Asking for the folder leaves it in place as a directory, as this check shows.
    EXPECT_TRUE (folder().isDirectory());

    // With the folder gone, refresh must make it again, list nothing, match no file and offer "My
    // Preset" inside it as the place for a first save.
    ASSERT_TRUE (folder().deleteRecursively());
    OrvelleBeta3Processor p;
    PresetLibrary library (p);
    library.refresh();
    EXPECT_TRUE (folder().isDirectory());
    EXPECT_TRUE (library.getFiles().isEmpty());
    EXPECT_EQ (library.getCurrentIndex(), -1);
    EXPECT_EQ (library.getDefaultSaveLocation(), preset ("My Preset"));

    // The desktop's own documents folder, wherever it is.
    const auto config = home.path().getChildFile (".config");
    // An XDG user-dirs file naming a localised documents folder with $HOME in it; the preset
    // folder must follow it, expanded against the temporary home, and be created there.
    ASSERT_TRUE (config.createDirectory());
    ASSERT_TRUE (config.getChildFile ("user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
    EXPECT_EQ (orvelle::presets::getPresetFolder(), home.path().getChildFile ("Dokumente/Harnwick/Orvelle"));
    EXPECT_TRUE (home.path().getChildFile ("Dokumente/Harnwick/Orvelle").isDirectory());
}

TEST_F (Presets, SavedFileHasTheExactFormat)
{
    OrvelleBeta3Processor p;
    setParam (p, "inputGain", 5.5f);
    setParam (p, "listenMode", 3.0f);
    setParam (p, "limOn", 0.0f);
    PresetLibrary library (p);

    // The chosen ".txt" extension is replaced by the preset one, and the processor takes the
    // file's base name as its preset name.
    ASSERT_EQ (library.save (folder().getChildFile ("Live.txt")), Outcome::done);
    EXPECT_FALSE (folder().getChildFile ("Live.txt").exists());
    ASSERT_TRUE (preset ("Live").existsAsFile());
    EXPECT_EQ (presetName (p), "Live");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (preset ("Live").loadFileAsData (bytes));
    const auto text = bytes.toString();

    const juce::String head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Parameters presetName=\"Live\">\r\n";
    ASSERT_TRUE (text.startsWith (head)) << text.substring (0, 120);
    ASSERT_TRUE (text.endsWith ("</Parameters>\r\n"));
    // Once every CR LF pair is removed, no lone CR or LF may remain.
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n")); // every line ends in CR LF

    // One line per parameter, in the tree's order, each value the live one.
    juce::StringArray lines;
    // The body between the header and the closing tag, split on CR and LF; removing empty tokens
    // leaves exactly one line per parameter.
    lines.addTokens (text.fromFirstOccurrenceOf (head, false, false).upToLastOccurrenceOf ("</Parameters>", false, false),
                     "\r\n", {});
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), orvelle::numParameters);

    const auto state = p.parameters.copyState();
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        // The i-th child of the state tree gives the expected id, so lines must follow the tree's
        // order.
        const auto id = state.getChild (i)["id"].toString();
        ASSERT_TRUE (line.startsWith ("  <PARAM id=\"" + id + "\" value=\"") && line.endsWith ("\"/>")) << line;
        const auto value = line.fromFirstOccurrenceOf ("value=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        EXPECT_FLOAT_EQ (value.getFloatValue(), valueOf (p, id.toRawUTF8())) << line;
    }

    // Whole numbers are written with one decimal place, choices included, as in "3.0"; drive was
    // not touched, so its line shows its default.
    for (const char* line : { "  <PARAM id=\"inputGain\" value=\"5.5\"/>\r\n", "  <PARAM id=\"listenMode\" value=\"3.0\"/>\r\n",
                              "  <PARAM id=\"limOn\" value=\"0.0\"/>\r\n", "  <PARAM id=\"drive\" value=\"10.0\"/>\r\n" })
        EXPECT_TRUE (text.contains (line)) << line;

    // A loaded user target is named in the root; attributes wrap after 60 columns.
    writeTarget ("Club", -6.0f);
    // With a user target loaded, its name is written as a second root attribute after presetName.
    ASSERT_TRUE (p.loadTarget ("Club"));
    ASSERT_EQ (library.save (folder().getChildFile ("My Preset")), Outcome::done);
    EXPECT_TRUE (preset ("My Preset").loadFileAsString().contains ("\r\n\r\n<Parameters presetName=\"My Preset\" amTargetName=\"Club\">\r\n  <PARAM "));

    // When the root tag would pass 60 columns, amTargetName moves to its own line indented 12
    // spaces, the width of "<Parameters ", so it lines up under presetName.
    const juce::String longName ("The long preset for Saturday night at the club, louder");
    ASSERT_EQ (library.save (folder().getChildFile (longName)), Outcome::done);
    const auto wrapped = preset (longName).loadFileAsString();
    EXPECT_TRUE (wrapped.contains ("\r\n\r\n<Parameters presetName=\"" + longName + "\"\r\n            amTargetName=\"Club\">\r\n  <PARAM "))
        << wrapped.substring (0, 200);
}

TEST_F (Presets, EveryValueTheNameAndTheTargetRoundTrip)
{
    writeTarget ("Club", -7.0f);

    OrvelleBeta3Processor p;
    setEveryParameterAwayFromDefault (p);
    ASSERT_TRUE (p.loadTarget ("Club"));
    const auto saved = allValues (p);
    PresetLibrary library (p);
    ASSERT_EQ (library.save (preset ("Everything")), Outcome::done);

    // Initialise moves every value off the saved ones, so the loads below must really restore
    // them.
    library.initialise();
    ASSERT_NE (allValues (p), saved);

    // Loads once into the processor that saved and once into a new one; both must end with
    // identical values, name and target, and index 0 because the folder holds only this file.
    for (int instance = 0; instance < 2; ++instance)
    {
        OrvelleBeta3Processor fresh;
        auto& target = instance == 0 ? p : fresh;
        PresetLibrary lib (target);
        EXPECT_EQ (lib.load (preset ("Everything")), Outcome::done);
        EXPECT_EQ (allValues (target), saved);
        EXPECT_EQ (presetName (target), "Everything");
        EXPECT_TRUE (target.getAutoMaster().getTarget().hasTarget);
        EXPECT_FLOAT_EQ (target.getAutoMaster().getTarget().lufs, -7.0f);
        EXPECT_EQ (target.getAutoMaster().getTargetName(), "Club");
        EXPECT_EQ (lib.getCurrentIndex(), 0);
    }
}

TEST_F (Presets, LoadedPresetIsNamedAfterItsFileOnlyWhenItHasNoName)
{
    write ("Unnamed", presetXml (entry ("drive", "40")));
    write ("Renamed file", presetXml (entry ("drive", "60"), " presetName=\"Original\""));

    OrvelleBeta3Processor p;
    PresetLibrary library (p);

    EXPECT_EQ (library.load (preset ("Unnamed")), Outcome::done);
    EXPECT_EQ (presetName (p), "Unnamed");
    EXPECT_FLOAT_EQ (valueOf (p, "drive"), 40.0f);
    // Index 1 because the sorted list is "Renamed file" then "Unnamed".
    EXPECT_EQ (library.getCurrentIndex(), 1);

    EXPECT_EQ (library.load (preset ("Renamed file")), Outcome::done);
    EXPECT_EQ (presetName (p), "Original");
    EXPECT_FLOAT_EQ (valueOf (p, "drive"), 60.0f);
    // The stored name "Original" wins over the file name, yet the index still follows the chosen
    // file.
    EXPECT_EQ (library.getCurrentIndex(), 0); // the chosen file, whatever its stored name

    // A file outside the folder loads but has no place in the list.
    const auto elsewhere = home.path().getChildFile ("Elsewhere.orvelle_preset");
    ASSERT_TRUE (elsewhere.replaceWithText (presetXml (entry ("drive", "70"))));
    EXPECT_EQ (library.load (elsewhere), Outcome::done);
    EXPECT_EQ (presetName (p), "Elsewhere");
    EXPECT_EQ (library.getCurrentIndex(), -1);

    // No file, a folder: nothing happens.
    EXPECT_EQ (library.load ({}), Outcome::nothing);
    EXPECT_EQ (library.load (preset ("Gone")), Outcome::nothing);
    EXPECT_EQ (library.load (folder()), Outcome::nothing);
    EXPECT_FLOAT_EQ (valueOf (p, "drive"), 70.0f);
}

TEST_F (Presets, ListIsTheFolderPresetsSortedWithoutRegardToCase)
{
    // A dot file still counts as a preset; the text file, the .bak file and the preset inside a
    // subfolder below must all be left out.
    for (const char* name : { "beta", "Alpha", "alpha2", ".hidden", "Zed" })
        write (name, presetXml ({}));
    ASSERT_TRUE (folder().getChildFile ("notes.txt").replaceWithText ("x"));
    ASSERT_TRUE (folder().getChildFile ("Old.orvelle_preset.bak").replaceWithText ("x"));
    ASSERT_TRUE (folder().getChildFile ("Sub").createDirectory());
    ASSERT_TRUE (folder().getChildFile ("Sub/Inner.orvelle_preset").replaceWithText (presetXml ({})));

    OrvelleBeta3Processor p;
    PresetLibrary library (p);
    library.refresh();

    juce::StringArray expected;
    // Order ignores case, so "Alpha" comes before "alpha2" and "beta" before "Zed"; the dot sorts
    // before letters.
    for (const char* name : { ".hidden", "Alpha", "alpha2", "beta", "Zed" })
        expected.add (preset (name).getFullPathName());
    EXPECT_EQ (library.getFiles(), expected);
    EXPECT_EQ (library.getCurrentIndex(), -1); // "Default" has no file

    struct Case { const char* name; int index; };
    // Names match files without regard to case, and a name that goes up through the parent and
    // back into the same folder still finds Zed.
    for (const auto& c : { Case { "beta", 3 }, Case { "ZED", 4 }, Case { "Default", -1 }, Case { "../Orvelle/Zed", 4 } })
    {
        p.setPresetName (c.name);
        library.refresh();
        EXPECT_EQ (library.getCurrentIndex(), c.index) << c.name;
    }

    // A new preset takes its place in the order; one saved elsewhere has none.
    ASSERT_EQ (library.save (folder().getChildFile ("Bass.orvelle_preset")), Outcome::done);
    EXPECT_EQ (library.getFiles()[3], preset ("Bass").getFullPathName());
    EXPECT_EQ (library.getCurrentIndex(), 3);

    // Saved outside the folder: it matches no entry, and the list keeps its six folder presets.
    ASSERT_EQ (library.save (home.path().getChildFile ("Zed")), Outcome::done);
    EXPECT_EQ (library.getCurrentIndex(), -1);
    EXPECT_EQ (library.getFiles().size(), 6);
}

TEST_F (Presets, AFailedSaveIsReportedAndKeepsTheName)
{
    OrvelleBeta3Processor p;
    PresetLibrary library (p);
    ASSERT_EQ (library.save (preset ("Kept")), Outcome::done);
    const auto keptText = preset ("Kept").loadFileAsString();
    // Changes drive so that any save that did write would differ from the kept file.
    setParam (p, "drive", 77.0f);

    // Three saves that must fail: a parent that is a file, parent folders that do not exist, and a
    // target path that is a directory named Folder.orvelle_preset.
    const auto notAFolder = home.path().getChildFile ("file");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    ASSERT_TRUE (folder().getChildFile ("Folder.orvelle_preset/inside").createDirectory());

    for (const auto& chosen : { notAFolder.getChildFile ("Inside.orvelle_preset"),
                                home.path().getChildFile ("missing/folder/New"),
                                folder().getChildFile ("Folder") })
    {
        EXPECT_EQ (library.save (chosen), Outcome::failed) << chosen.getFullPathName();
        EXPECT_EQ (presetName (p), "Kept");
        EXPECT_EQ (library.getCurrentIndex(), 0);
        EXPECT_FALSE (chosen.withFileExtension (".orvelle_preset").existsAsFile());
        // Only Kept.orvelle_preset remains as a file in the folder; the Folder.orvelle_preset
        // directory is not counted, so any leftover temporary file would show here.
        EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, false).size(), 1); // no temporary file left
    }
    EXPECT_EQ (preset ("Kept").loadFileAsString(), keptText);
    EXPECT_STREQ (orvelle::presets::saveFailedMessage, "Could not save the preset file.");

    // An empty File is not a failure, only nothing, and the name stays.
    EXPECT_EQ (library.save ({}), Outcome::nothing);
    EXPECT_EQ (presetName (p), "Kept");
}

// Whatever a file holds, a load takes only checked values of known parameters
// and a target from the targets folder, or nothing at all.
TEST_F (Presets, HostileFilesRestoreNothingUnsafe)
{
    // Two targets in the targets folder and one in the settings folder outside it, which a preset
    // must never reach.
    writeTarget ("Kept", -9.0f);
    writeTarget ("Club", -5.0f);
    const auto outside = getSettingsFolder().getChildFile ("Evil.orvelle_target");
    ASSERT_TRUE (outside.replaceWithText (targetXml (-1.0f)));

    // Far beyond any preset of ours: refused before it is parsed.
    std::string many;
    const auto oneEntry = entry ("drive", "90").toStdString();
    many.reserve (17 * 1024 * 1024 + oneEntry.size());
    while (many.size() < 17 * 1024 * 1024)
        many += oneEntry;

    // One hundred nested, unclosed PARAM elements.
    juce::String deep;
    for (int i = 0; i < 100; ++i)
        deep << "<PARAM>";

    struct Case
    {
        const char* what;
        std::string bytes;
    };
    auto text = [] (const juce::String& t) { return t.toStdString(); };

    // Each case must fail as a whole: text that is not XML, a zero-byte file, cut-off documents,
    // entity definitions in a DOCTYPE, a different root, a valid Parameters element nested inside
    // another root, a root differing only in case, the huge and deep inputs, and bytes that are
    // not UTF-8.
    const Case refused[] = {
        { "not xml", "drive = 90" },
        { "empty", "" },
        { "truncated", "<?xml version=\"1.0\"?><Parameters presetName=\"Cut\"><PARAM id=\"drive\" value=\"90\"/>" },
        { "truncated entry", "<Parameters><PARAM id=\"drive\" value=\"90\"" },
        { "entity expansion", "<?xml version=\"1.0\"?><!DOCTYPE Parameters [<!ENTITY a \"90\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                              "<Parameters><PARAM id=\"drive\" value=\"&b;\"/></Parameters>" },
        { "target file", text (targetXml (-3.0f)) },
        { "session", text ("<ORVELLE_SESSION><ACTIVE>" + presetXml (entry ("drive", "90")).fromFirstOccurrenceOf ("\r\n\r\n", false, false)
                           + "</ACTIVE></ORVELLE_SESSION>") },
        { "lower-case root", "<parameters><PARAM id=\"drive\" value=\"90\"/></parameters>" },
        { "huge", text (presetXml ({})).replace (text (presetXml ({})).find ("</Parameters>"), 0, many) },
        { "deep", text ("<Parameters>" + deep + "</Parameters>") },
        { "not utf-8", "<Parameters presetName=\"\xff\xfe\"><PARAM id=\"drive\" value=\"90\"/></Parameters>" },
    };

    // Moves several values off their defaults, names the preset "Before" and loads the Kept
    // target, so any partial load would change something visible.
    auto fresh = [] (OrvelleBeta3Processor& p)
    {
        setParam (p, "drive", 30.0f);
        setParam (p, "eqBass", -2.0f);
        setParam (p, "stereoWidth", 70.0f);
        setParam (p, "limGain", -1.0f);
        setParam (p, "eqAir", -3.0f);
        setParam (p, "compGlue", 25.0f);
        p.setPresetName ("Before");
        ASSERT_TRUE (p.loadTarget ("Kept"));
    };

    for (const auto& c : refused)
    {
        OrvelleBeta3Processor p;
        fresh (p);
        const auto before = allValues (p);
        const auto file = folder().getChildFile ("Hostile.orvelle_preset");
        folder().createDirectory();
        // Deleting then creating leaves a zero-byte file, which is the whole content of the
        // "empty" case since appending no bytes adds nothing.
        ASSERT_TRUE (file.deleteFile() && file.create()); // an empty file too
        ASSERT_TRUE (file.appendData (c.bytes.data(), c.bytes.size())) << c.what;

        PresetLibrary library (p);
        EXPECT_EQ (library.load (file), Outcome::failed) << c.what;
        EXPECT_EQ (allValues (p), before) << c.what;
        EXPECT_EQ (presetName (p), "Before") << c.what;
        EXPECT_EQ (p.getAutoMaster().getTargetName(), "Kept") << c.what;
        // Expects the index to stay at the refused file's own place in the list.
        EXPECT_EQ (library.getCurrentIndex(), library.getFiles().indexOf (file.getFullPathName())) << c.what;
    }

    // Values: clamped, or left as they were when they are not finite numbers.
    {
        OrvelleBeta3Processor p;
        fresh (p);
        const auto file = write ("Values", presetXml (entry ("inputGain", "1e300") + entry ("limGain", "-1e999")
                                                      + entry ("drive", "nan") + entry ("eqBass", "inf")
                                                      + entry ("stereoWidth", "12 apples") + entry ("listenMode", "99")
                                                      + entry ("compGlue", "")
                                                      + entry ("clipGain", "2.5") + entry ("clipGain", "-7")
                                                      + entry ("noSuchParameter", "5") + "<EXTRA id=\"limGain\" value=\"3\"/>",
                                                      " presetName=\"Values\" somethingElse=\"x\""));
        PresetLibrary library (p);
        EXPECT_EQ (library.load (file), Outcome::done);
        // 1e300 is clamped to the top of inputGain's range, 12.
        EXPECT_FLOAT_EQ (valueOf (p, "inputGain"), 12.0f);
        // -1e999 overflows a double, so it is treated as not finite and the old -1 stays; nan,
        // inf, "12 apples" and an empty value are likewise ignored below.
        EXPECT_FLOAT_EQ (valueOf (p, "limGain"), -1.0f);      // beyond a double: kept
        EXPECT_FLOAT_EQ (valueOf (p, "drive"), 30.0f);
        EXPECT_FLOAT_EQ (valueOf (p, "eqBass"), -2.0f);
        EXPECT_FLOAT_EQ (valueOf (p, "stereoWidth"), 70.0f);
        // 99 is clamped to the highest listen mode, 11.
        EXPECT_FLOAT_EQ (valueOf (p, "listenMode"), 11.0f);
        EXPECT_FLOAT_EQ (valueOf (p, "compGlue"), 25.0f);
        EXPECT_FLOAT_EQ (valueOf (p, "clipGain"), 2.5f);      // the first of two entries
        // Whatever the file held, every normalised value ends finite and inside 0..1.
        for (auto* param : p.getParameters())
            EXPECT_TRUE (std::isfinite (param->getValue()) && param->getValue() >= 0.0f && param->getValue() <= 1.0f);

        // Nothing of the file but its name and known values is carried on.
        const auto state = p.parameters.copyState();
        // The tree keeps exactly one child per parameter: the unknown id, the EXTRA element and
        // the unknown root attribute are all dropped.
        EXPECT_EQ (state.getNumChildren(), orvelle::numParameters);
        EXPECT_FALSE (state.getChildWithProperty ("id", "noSuchParameter").isValid());
        EXPECT_FALSE (state.getChildWithName ("EXTRA").isValid());
        EXPECT_FALSE (state.hasProperty ("somethingElse"));
        EXPECT_EQ (presetName (p), "Values");
        // The target loaded before is cleared because this preset names none.
        EXPECT_FALSE (p.getAutoMaster().getTarget().hasTarget); // the preset names none
    }

    // Targets: only a plain name of a file in the targets folder.
    struct TargetCase { juce::String name; bool loads; };
    // Only a plain name of a file in the targets folder loads; relative climbs, home-relative,
    // drive-style, nested and absolute paths are refused. Dropping 15 characters removes
    // ".orvelle_target" from the outside file's full path.
    const TargetCase targets[] = {
        { "Club", true },
        { "../Evil", false },
        { outside.getFullPathName().dropLastCharacters (15), false },
        { "Targets/../../Evil", false },
        { "..", false },
        { "~/Evil", false },
        { "Sub/Club", false },
        { "C:\\Evil", false },
        { "Not on this machine", false },
    };

    for (const auto& c : targets)
    {
        OrvelleBeta3Processor p;
        fresh (p);
        const auto file = write ("Target", presetXml (entry ("drive", "45"), " amTargetName=\"" + c.name + "\""));
        PresetLibrary library (p);
        EXPECT_EQ (library.load (file), Outcome::done) << c.name;
        EXPECT_FLOAT_EQ (valueOf (p, "drive"), 45.0f) << c.name;
        EXPECT_EQ (p.getAutoMaster().getTarget().hasTarget, c.loads) << c.name;
        // A refused name still lets the values load, but clears the target to its empty state with
        // loudness -8.4 and no name, instead of keeping Kept.
        EXPECT_FLOAT_EQ (p.getAutoMaster().getTarget().lufs, c.loads ? -5.0f : -8.4f) << c.name;
        EXPECT_EQ (p.getAutoMaster().getTargetName(), c.loads ? c.name : juce::String()) << c.name;
    }
}

TEST_F (Presets, ALoadReplacesTheActiveSlotClearsUndoAndTellsTheHost)
{
    // Records the last value the host was told for each parameter index.
    struct Host : juce::AudioProcessorListener
    {
        std::map<int, float> told;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { told[index] = value; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    const auto file = write ("Loud", presetXml (entry ("drive", "88") + entry ("limGain", "3") + entry ("eqAir", "4"),
                                                " presetName=\"Loud\""));

    for (const auto wrapper : { juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3 })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (wrapper));
        // The wrapper type applies to the next processor made, so it is reset right after to keep
        // later processors undefined.
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        OrvelleBeta3Processor p;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        // Drive 20 goes into slot A; after selecting slot 1, the following changes go into slot B.
        setParam (p, "drive", 20.0f);     // slot A
        p.selectAbSlot (1);
        setParam (p, "drive", 30.0f);     // slot B, active
        setParam (p, "stereoWidth", 65.0f);
        p.undoManager.beginNewTransaction();
        setParam (p, "compGlue", 40.0f);
        // Per the comment, copying the state is what flushes the pending change into the undo
        // manager, so canUndo becomes true.
        p.parameters.copyState();         // the change reaches the undo manager
        ASSERT_TRUE (p.undoManager.canUndo());

        Host host;
        p.addListener (&host);
        const auto before = allValues (p);
        PresetLibrary library (p);
        ASSERT_EQ (library.load (file), Outcome::done);
        p.removeListener (&host);

        // A load clears undo history and stays in the active slot, 1.
        EXPECT_FALSE (p.undoManager.canUndo());
        EXPECT_EQ (p.getSession().abActive.load(), 1);
        EXPECT_FLOAT_EQ (valueOf (p, "drive"), 88.0f);
        EXPECT_FLOAT_EQ (valueOf (p, "stereoWidth"), 65.0f); // not in the file: kept

        // Every value that moved, or every value for LV2, whose host knows only what it is told.
        const auto now = allValues (p);
        size_t moved = 0;
        for (size_t i = 0; i < now.size(); ++i)
        {
            if (wrapper != juce::AudioProcessor::wrapperType_LV2 && now[i] == before[i])
                continue;
            ++moved;
            const auto it = host.told.find ((int) i);
            ASSERT_NE (it, host.told.end()) << p.getParameters()[(int) i]->getName (100);
            EXPECT_EQ (it->second, now[i]);
        }
        // At least the three values named in the file must have been counted.
        EXPECT_GE (moved, 3u);

        // Slot A keeps its own drive and carries no preset name.
        p.selectAbSlot (0);               // slot A was not touched
        EXPECT_FLOAT_EQ (valueOf (p, "drive"), 20.0f);
        EXPECT_FALSE (p.parameters.state.hasProperty ("presetName"));
        p.selectAbSlot (1);
        EXPECT_FLOAT_EQ (valueOf (p, "drive"), 88.0f);
        EXPECT_EQ (presetName (p), "Loud");
    }
}

TEST_F (Presets, InitialiseReturnsEveryParameterToItsDefault)
{
    writeTarget ("Club", -5.0f);
    // A preset file named Default exists so that the name "Default" matches index 0.
    write ("Default", presetXml ({}));

    OrvelleBeta3Processor reference;
    const auto defaults = allValues (reference);

    OrvelleBeta3Processor p;
    setEveryParameterAwayFromDefault (p);
    ASSERT_TRUE (p.loadTarget ("Club"));
    PresetLibrary library (p);
    p.setPresetName ("Default");
    library.refresh();
    ASSERT_EQ (library.getCurrentIndex(), 0);

    struct Host : juce::AudioProcessorListener
    {
        std::map<int, float> told;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { told[index] = value; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;
    p.addListener (&host);
    library.initialise();
    p.removeListener (&host);

    EXPECT_EQ (allValues (p), defaults);
    // The host hears about every parameter during initialise.
    EXPECT_EQ (host.told.size(), defaults.size());
    // Initialise also drops the loaded target, both in the processor and on the tree.
    EXPECT_FALSE (p.getAutoMaster().getTarget().hasTarget);
    EXPECT_TRUE (p.getAutoMaster().getTargetName().isEmpty());
    EXPECT_FALSE (p.parameters.state.hasProperty ("amTargetName"));
    EXPECT_EQ (presetName (p), "Default");
    // The index stays -1 until refresh rematches "Default" to its file.
    EXPECT_EQ (library.getCurrentIndex(), -1); // until the next rescan
    library.refresh();
    EXPECT_EQ (library.getCurrentIndex(), 0);
}

TEST_F (Presets, TheUserDefaultIsSetForNewInstancesAndCanBeCleared)
{
    // The message texts shown to the user are fixed here word for word.
    EXPECT_STREQ (orvelle::presets::defaultSavedMessage,
                  "Saved. New instances of Orvelle will now open with these settings.\n\n"
                  "To go back to the stock default: \"Initialize preset\", then \"Save current preset as default\" again.");
    EXPECT_STREQ (orvelle::presets::defaultFailedMessage, "Could not write the default preset file.");
    EXPECT_STREQ (orvelle::presets::defaultPresetTitle, "Default preset");

    writeTarget ("Club", -5.0f);
    OrvelleBeta3Processor stock;
    const auto defaults = allValues (stock);

    OrvelleBeta3Processor p;
    setEveryParameterAwayFromDefault (p);
    ASSERT_TRUE (p.loadTarget ("Club"));
    p.setPresetName ("House");
    const auto mine = allValues (p);
    PresetLibrary library (p);
    ASSERT_TRUE (library.saveAsDefault());

    // The same format as a preset.
    const auto file = folder().getChildFile ("UserDefault.orvelle_default");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Parameters "));
    EXPECT_TRUE (text.contains (" presetName=\"House\"") && text.contains (" amTargetName=\"Club\""));
    // The last PARAM line is followed directly by the closing tag, as in a preset.
    EXPECT_TRUE (text.endsWith ("\"/>\r\n</Parameters>\r\n"));
    library.refresh();
    EXPECT_TRUE (library.getFiles().isEmpty()); // not a preset of the list

    {
        // A new instance opens with the saved values, name and target, and with no undo history.
        OrvelleBeta3Processor next;
        EXPECT_EQ (allValues (next), mine);
        EXPECT_EQ (presetName (next), "House");
        EXPECT_EQ (next.getAutoMaster().getTargetName(), "Club");
        EXPECT_FALSE (next.undoManager.canUndo());
    }

    // Back to the stock default: initialise, then save as default again.
    library.initialise();
    ASSERT_TRUE (library.saveAsDefault());
    {
        OrvelleBeta3Processor next;
        EXPECT_EQ (allValues (next), defaults);
        EXPECT_FALSE (next.getAutoMaster().getTarget().hasTarget);
    }

    // A default that cannot be written is reported and leaves the old one.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.getChildFile ("inside").createDirectory());
    EXPECT_FALSE (library.saveAsDefault());
    {
        OrvelleBeta3Processor next;
        EXPECT_EQ (allValues (next), defaults);
    }
}
