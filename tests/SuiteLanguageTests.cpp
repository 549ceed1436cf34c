/*
 * Tests the suite-wide language choice: 0 for English and 1 for French. It is read from a JSON
 * settings file under the user's data folder or, without a usable file, from LANGUAGE, LC_ALL,
 * LC_MESSAGES and LANG. The fixture gives each test its own HOME and locale, and drops the cached
 * language before and after so getSuiteLanguage recomputes from what the test set up. The tests
 * cover where the file lives, which files readLanguageFile accepts (-1 for any other), caching,
 * how setSuiteLanguage writes the file or keeps an unreadable one aside, and the order and timing
 * of listener calls.
 */
#include <gtest/gtest.h>

#include "SuiteLanguage.h"
#include "platform/UserFolders.h"

#include <array>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace
{
    // A fresh HOME and a controlled locale for each test; everything is put back
    // afterwards, and the plug-in's cached language is forgotten both ways.
    class SuiteLanguageTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Saves all six variables before touching any, so TearDown can restore them; a
            // variable that was unset stays an empty optional.
            for (size_t i = 0; i < saved.size(); ++i)
                if (const char* value = std::getenv (variables[i]))
                    saved[i] = value;

            // createTempFile only picks an unused name; createDirectory turns it into the home
            // folder.
            home = juce::File::createTempFile ("suite-home");
            home.createDirectory();
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            // With XDG_DATA_HOME unset, the data folder falls under HOME; settingsFile's path,
            // checked by the first test, relies on this.
            unsetenv ("XDG_DATA_HOME");
            // Sets LANG alone to en_GB, so the default is English unless a test says otherwise.
            setLocale ("", "", "", "en_GB.UTF-8");
            // Drops any language cached by an earlier test.
            suitelanguage::forgetCachedLanguage();
        }

        void TearDown() override
        {
            // Forgets the cache again so the language this test settled on does not carry over
            // once the environment is put back.
            suitelanguage::forgetCachedLanguage();
            for (size_t i = 0; i < saved.size(); ++i)
            {
                if (saved[i])
                    setenv (variables[i], saved[i]->c_str(), 1);
                else
                    unsetenv (variables[i]);
            }
            // Removes the temporary home along with any settings and kept-aside files in it.
            home.deleteRecursively();
        }

        static void setVariable (const char* name, const char* value)
        {
            // An empty value unsets the variable rather than setting it to an empty string, so ""
            // in the case tables means absent.
            if (value[0] == 0)
                unsetenv (name);
            else
                setenv (name, value, 1);
        }

        static void setLocale (const char* language, const char* all, const char* messages, const char* lang)
        {
            setVariable ("LANGUAGE", language);
            setVariable ("LC_ALL", all);
            setVariable ("LC_MESSAGES", messages);
            setVariable ("LANG", lang);
        }

        juce::File settingsFile() const
        {
            // The path the first test checks getSuiteSettingsFile against.
            return home.getChildFile (".local/share/HARNWICK Plugins/suite_settings.json");
        }

        void writeSettings (const juce::String& text) const
        {
            settingsFile().getParentDirectory().createDirectory();
            // An ASSERT here ends only this helper, not the calling test.
            ASSERT_TRUE (settingsFile().replaceWithText (text, false, false, nullptr));
        }

        // Changes the language with one listener registered; how often it ran.
        static int setLanguageCountingCalls (int language)
        {
            // The listener captures calls by reference and is removed before returning, so it can
            // never run after calls is gone.
            int calls = 0;
            const int id = addSuiteLanguageListener ([&] { ++calls; });
            setSuiteLanguage (language);
            removeSuiteLanguageListener (id);
            return calls;
        }

        juce::File home;

    private:
        // Same order and count as saved: saved[i] holds the value of variables[i].
        static constexpr const char* variables[] = { "HOME", "XDG_DATA_HOME", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
        std::array<std::optional<std::string>, 6> saved;
    };
}

TEST_F (SuiteLanguageTest, SettingsFileLivesInTheSuiteFolderOfTheLibrary)
{
    const auto file = getSuiteSettingsFile();
    // With this fixture, UserFolders::library resolves under the temporary home's .local/share.
    EXPECT_EQ (file, UserFolders::library().getChildFile ("HARNWICK Plugins/suite_settings.json"));
    EXPECT_EQ (file, settingsFile());
    // Asking for the file creates its folder but not the file itself.
    EXPECT_TRUE (file.getParentDirectory().isDirectory());
    EXPECT_FALSE (file.exists());
}

TEST_F (SuiteLanguageTest, DefaultComesFromThePreferredLanguageThenTheLocale)
{
    // LANGUAGE is read first, then LC_ALL, LC_MESSAGES and LANG, and the first one set decides.
    // French wins when that value starts with "fr" in any case; "C" and German give English.
    struct Case { const char* language; const char* all; const char* messages; const char* lang; int expected; };
    const Case cases[] = {
        { "fr_CA:en", "", "", "en_US.UTF-8", 1 },      // the priority list comes first
        { "de_DE:fr", "", "", "fr_FR.UTF-8", 0 },      // only its first entry counts
        { "", "fr_FR.UTF-8", "en_US", "en_US", 1 },
        { "", "", "fr_BE.UTF-8", "de_DE", 1 },
        { "", "", "", "de_DE.UTF-8", 0 },
        { "", "", "", "FR_fr", 1 },                    // compared in lower case
        { "", "", "", "C", 0 },
        { "", "", "", "fresh", 1 },                    // a prefix, as the rule says
    };

    for (const auto& c : cases)
    {
        setLocale (c.language, c.all, c.messages, c.lang);
        EXPECT_EQ (suitelanguage::systemDefault(), c.expected)
            << c.language << " | " << c.all << " | " << c.messages << " | " << c.lang;

        // With no settings file, the freshly computed language must equal the system default.
        suitelanguage::forgetCachedLanguage();
        EXPECT_EQ (getSuiteLanguage(), c.expected) << "without a file";
    }
}

TEST_F (SuiteLanguageTest, ReadsOnlyAWellFormedObjectWithEnOrFr)
{
    // Deep enough to exhaust the stack of a recursive reader.
    const auto deep = "{ \"lang\": \"fr\", \"x\": " + std::string (200000, '[') + std::string (200000, ']') + " }";
    // Over 3 MiB of string content, which must be turned down whatever it holds.
    const auto huge = "{ \"lang\": \"fr\", \"x\": \"" + std::string (3 * 1024 * 1024, 'x') + "\" }";

    struct Case { const char* name; const char* text; int expected; };
    // Only an object whose "lang" is exactly the text "en" or "fr" gives 0 or 1. Anything else
    // gives -1, including "FR", text after the object and malformed numbers. Valid numbers with
    // huge exponents or many digits elsewhere must not stop the read.
    const Case cases[] = {
        { "french", "{ \"lang\": \"fr\" }", 1 },
        { "english with other keys", "{\r\n  \"x\": 5,\r\n  \"lang\": \"en\"\r\n}\r\n", 0 },
        { "upper case", "{ \"lang\": \"FR\" }", -1 },
        { "other language", "{ \"lang\": \"de\" }", -1 },
        { "no key", "{ \"x\": 5 }", -1 },
        { "not text", "{ \"lang\": 1 }", -1 },
        { "array", "[ \"fr\" ]", -1 },
        { "truncated", "{ \"lang\": \"fr\"", -1 },
        { "text after the object", "{ \"lang\": \"fr\" } and more", -1 },
        { "garbage", "\x01\x02 not json", -1 },
        { "a zero with a long exponent", "{ \"x\": 0e9999999999, \"lang\": \"fr\" }", 1 },
        { "twenty digits before the point", "{ \"x\": [12345678901234567890.5, -1e9999999999], \"lang\": \"fr\" }", 1 },
        { "a minus before no number", "{ \"x\": -x99999999999999999999, \"lang\": \"fr\" }", -1 },
        { "broken number", "{ \"x\": 1.2.3, \"lang\": \"fr\" }", -1 },
        { "empty", "", -1 },
        { "nested far too deep", deep.c_str(), -1 },
        { "larger than any settings file", huge.c_str(), -1 },
    };

    for (const auto& c : cases)
    {
        writeSettings (c.text);
        EXPECT_EQ (suitelanguage::readLanguageFile (settingsFile()), c.expected) << c.name;
    }

    settingsFile().deleteFile();
    EXPECT_EQ (suitelanguage::readLanguageFile (settingsFile()), -1) << "missing";
    // A path that is a folder also reads as -1.
    EXPECT_EQ (suitelanguage::readLanguageFile (home), -1) << "a folder";
}

TEST_F (SuiteLanguageTest, FileDecidesOnceAndIsCached)
{
    // The file says French while the locale says English, so a result of 1 shows the file won.
    setLocale ("", "", "", "en_US.UTF-8");
    writeSettings ("{ \"lang\": \"fr\" }");
    EXPECT_EQ (getSuiteLanguage(), 1);

    // Another plug-in's later change is seen only after a reload.
    writeSettings ("{ \"lang\": \"en\" }");
    // The cached 1 stands although the file now says English.
    EXPECT_EQ (getSuiteLanguage(), 1);
    suitelanguage::forgetCachedLanguage();
    EXPECT_EQ (getSuiteLanguage(), 0);
}

// A file the language cannot be read from gives the system default; a change
// of language keeps it aside, byte for byte, as "suite_settings.unreadable.json"
// (numbered when that is taken) and writes a new file holding only "lang", so
// the choice is still there when the plug-in is loaded again. Damaged text, a
// JSON value that is not an object, text that is not UTF-8 (UTF-16, zeros,
// binary) and a file far too large are all such files.
TEST_F (SuiteLanguageTest, AnUnusableFileIsKeptAsideAndReplacedByALanguageChange)
{
    // Turns ASCII text into UTF-16 by pairing each byte with a zero byte, the zero first for
    // big-endian.
    const auto utf16 = [] (const std::string& text, bool bigEndian)
    {
        std::string bytes;
        for (char c : text)
            bytes += bigEndian ? std::string ({ '\0', c }) : std::string ({ c, '\0' });
        return bytes;
    };

    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        { "damaged", "{ \"lang\": \"en\", \"presets\": [1, 2" },
        { "an array", "[ 1, 2, 3 ]" },
        { "a string", "\"en\"" },
        { "UTF-16 big-endian", utf16 ("{\"lang\":\"en\"}", true) },
        { "UTF-16 little-endian with its mark", "\xff\xfe" + utf16 ("{\"lang\":\"en\"}", false) },
        { "zeros", std::string (32, '\0') },
        { "binary", std::string ("\0\x01\x02", 3) + "binary\xfe" },
        { "larger than any settings file", "{ \"lang\": \"en\", \"x\": \"" + std::string (3 * 1024 * 1024, 'x') + "\" }" },
    };

    // The locale says French while every damaged file says English, so a result of 1 shows the
    // file was not used.
    setLocale ("", "", "", "fr_FR.UTF-8");
    const auto folder = settingsFile().getParentDirectory();
    const auto aside = folder.getChildFile ("suite_settings.unreadable.json");

    for (const auto& c : cases)
    {
        // Each case starts from an empty folder and no cached language, so no earlier kept-aside
        // file shifts the numbering.
        folder.deleteRecursively();
        suitelanguage::forgetCachedLanguage();
        folder.createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithData (c.bytes.data(), c.bytes.size())) << c.name;

        EXPECT_EQ (getSuiteLanguage(), 1) << c.name << ": the system default decides";
        // English is a change from the French default, so the listener runs exactly once.
        EXPECT_EQ (setLanguageCountingCalls (0), 1) << c.name;
        EXPECT_EQ (getSuiteLanguage(), 0) << c.name;

        juce::MemoryBlock kept;
        ASSERT_TRUE (aside.loadFileAsData (kept)) << c.name;
        // The kept file must match the original bytes exactly, zeros included.
        EXPECT_EQ (kept, juce::MemoryBlock (c.bytes.data(), c.bytes.size())) << c.name;

        const auto parsed = juce::JSON::parse (settingsFile().loadFileAsString());
        ASSERT_NE (parsed.getDynamicObject(), nullptr) << c.name;
        EXPECT_EQ (parsed["lang"].toString(), "en") << c.name;
        // The rewritten file holds "lang" and nothing carried over from the damaged one.
        EXPECT_EQ (parsed.getDynamicObject()->getProperties().size(), 1) << c.name;

        // Loaded again, the plug-in finds the language chosen.
        suitelanguage::forgetCachedLanguage();
        EXPECT_EQ (getSuiteLanguage(), 0) << c.name;
    }

    // A second unusable file does not replace the one already kept aside.
    const std::string first = cases[std::size (cases) - 1].bytes;
    writeSettings ("[ \"second\" ]");
    suitelanguage::forgetCachedLanguage();
    // With the cache forgotten, the unreadable file gives French again, so English is a change and
    // the file is kept aside once more.
    setSuiteLanguage (0);
    juce::MemoryBlock kept;
    ASSERT_TRUE (aside.loadFileAsData (kept));
    EXPECT_EQ (kept, juce::MemoryBlock (first.data(), first.size()));
    const auto keptFiles = folder.findChildFiles (juce::File::findFiles, false, "suite_settings.unreadable*.json", juce::File::FollowSymlinks::no);
    // Two kept files: the original aside file and one numbered copy holding the second file.
    ASSERT_EQ (keptFiles.size(), 2);
    for (const auto& file : keptFiles)
    {
        if (file != aside)
            EXPECT_EQ (file.loadFileAsString(), "[ \"second\" ]");
    }
    // The rewritten settings file now reads as English.
    EXPECT_EQ (suitelanguage::readLanguageFile (settingsFile()), 0);
}

TEST_F (SuiteLanguageTest, WritingKeepsOtherKeysAndLeavesNoTemporaryFile)
{
    // Other keys, including a nested object, must survive the rewrite.
    writeSettings ("{ \"lang\": \"fr\", \"x\": 5, \"nested\": { \"a\": [1, 2] } }");
    ASSERT_EQ (getSuiteLanguage(), 1);

    setSuiteLanguage (0);

    const auto text = settingsFile().loadFileAsString();
    const auto parsed = juce::JSON::parse (text);
    ASSERT_NE (parsed.getDynamicObject(), nullptr) << text;
    EXPECT_EQ (parsed["lang"].toString(), "en");
    EXPECT_EQ ((int) parsed["x"], 5);
    EXPECT_EQ ((int) parsed["nested"]["a"][1], 2);

    // CRLF line ends only.
    EXPECT_TRUE (text.contains ("\r\n"));
    // Once every CRLF is removed, no bare line feed is left, so every line ends in CRLF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    const auto siblings = settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    // Any temporary file used for the write must be gone.
    EXPECT_EQ (siblings.size(), 1) << "only the settings file remains";

    // Reloaded, the plug-in reads what was written.
    suitelanguage::forgetCachedLanguage();
    EXPECT_EQ (getSuiteLanguage(), 0);
}

TEST_F (SuiteLanguageTest, WritingCreatesTheFileWhenMissingOrEmpty)
{
    // nullptr means no file at all; the other two give an empty file and a whitespace-only one.
    for (const char* initial : { (const char*) nullptr, "", "  \r\n" })
    {
        suitelanguage::forgetCachedLanguage();
        settingsFile().deleteFile();
        if (initial != nullptr)
            writeSettings (initial);

        setLocale ("", "", "", "en_US.UTF-8");
        // With an English locale, French is a change, so the file has to be written.
        setSuiteLanguage (1);

        const auto parsed = juce::JSON::parse (settingsFile().loadFileAsString());
        ASSERT_NE (parsed.getDynamicObject(), nullptr);
        EXPECT_EQ (parsed["lang"].toString(), "fr");
        EXPECT_EQ (parsed.getDynamicObject()->getProperties().size(), 1);
    }
}

TEST_F (SuiteLanguageTest, ListenersRunInIdOrderOnlyOnAChange)
{
    setLocale ("", "", "", "en_US.UTF-8");
    ASSERT_EQ (getSuiteLanguage(), 0);

    std::vector<int> order;
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i)
    {
        const int index = i;
        // index is copied so each listener pushes its own number.
        ids.push_back (addSuiteLanguageListener ([&order, index] { order.push_back (index); }));
    }
    // Ids grow in the order listeners are added.
    EXPECT_LT (ids[0], ids[1]);
    EXPECT_LT (ids[1], ids[2]);

    setSuiteLanguage (1);
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2 }));

    // The same language again, or a value that is no language: nothing happens.
    const auto written = settingsFile().getLastModificationTime();
    order.clear();
    setSuiteLanguage (1);
    // 7 and -1 are neither 0 nor 1, so they change nothing.
    setSuiteLanguage (7);
    setSuiteLanguage (-1);
    EXPECT_TRUE (order.empty());
    EXPECT_EQ (getSuiteLanguage(), 1);
    EXPECT_EQ (settingsFile().getLastModificationTime(), written);

    // A listener may change the registry while it is called, without deadlock.
    int added = 0;
    std::vector<int> addedIds;
    // Listener 1 is removed before the next change and must not run.
    removeSuiteLanguageListener (ids[1]);
    // This listener has the highest id, so it runs after listeners 0 and 2. Each time it runs, it
    // removes listener 0 and adds a new listener.
    const int selfRemoving = addSuiteLanguageListener ([&]
    {
        removeSuiteLanguageListener (ids[0]);
        addedIds.push_back (addSuiteLanguageListener ([&] { ++added; }));
    });
    setSuiteLanguage (0);
    EXPECT_EQ (order, (std::vector<int> { 0, 2 }));   // the removed listener ran from the copy once
    EXPECT_EQ (added, 0);                             // one added during the call waits for the next

    order.clear();
    // On this change listener 0 is gone and the listener added last time runs once. selfRemoving
    // adds another listener, which does not run.
    setSuiteLanguage (1);
    EXPECT_EQ (order, (std::vector<int> { 2 }));
    EXPECT_EQ (added, 1);

    // Removes every listener left, including both added by selfRemoving, so none outlives the
    // locals it captures.
    removeSuiteLanguageListener (ids[2]);
    removeSuiteLanguageListener (selfRemoving);
    for (int id : addedIds)
        removeSuiteLanguageListener (id);
}
