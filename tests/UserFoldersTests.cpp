/*
 * Checks that UserFolders resolves the user's folders from the environment. Each test points HOME
 * at a fresh temporary directory and sets or clears the XDG variables through ScopedEnvironment.
 * It then compares each queried folder with a path built under that home. The environment must be
 * in place before the first UserFolders call in a test, and it is put back when the
 * ScopedEnvironment goes out of scope.
 */
#include <gtest/gtest.h>

#include "platform/UserFolders.h"

#include <cstdlib>

namespace
{
    // Points HOME (and optionally the XDG variables) somewhere for one test.
    struct ScopedEnvironment
    {
        // Each variable's earlier value, in the order the variables were set; nullopt marks one
        // that was unset, so the destructor unsets it again instead of setting it to an empty
        // string.
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;

        void set (const char* name, const char* value)
        {
            // The old value is copied into the optional before setenv runs, because setenv may
            // change the storage that getenv's pointer refers to.
            const char* old = std::getenv (name);
            saved.emplace_back (name, old ? std::optional<std::string> (old) : std::nullopt);
            // A null value unsets the variable, which is how a test forces the fallbacks under
            // HOME.
            if (value != nullptr)
                setenv (name, value, 1);
            else
                unsetenv (name);
        }

        ~ScopedEnvironment()
        {
            // Restored newest first, so a variable set twice ends with the value it had before the
            // first set.
            for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            {
                if (it->second)
                    setenv (it->first.c_str(), it->second->c_str(), 1);
                else
                    unsetenv (it->first.c_str());
            }
        }
    };
}

TEST (UserFolders, FollowHomeWithXdgFallbacks)
{
    juce::TemporaryFile tempHome;
    const auto home = tempHome.getFile();
    // The unique temporary path is made into a directory that serves as HOME, and it is deleted by
    // hand at the end of the test.
    ASSERT_TRUE (home.createDirectory());

    ScopedEnvironment env;
    env.set ("HOME", home.getFullPathName().toRawUTF8());
    env.set ("XDG_CONFIG_HOME", nullptr);
    env.set ("XDG_DATA_HOME", nullptr);

    EXPECT_EQ (UserFolders::home(), home);
    EXPECT_EQ (UserFolders::documents(), home.getChildFile ("Documents"));
    EXPECT_EQ (UserFolders::desktop(), home.getChildFile ("Desktop"));
    EXPECT_EQ (UserFolders::applicationSupport(), home.getChildFile (".config"));
    EXPECT_EQ (UserFolders::library(), home.getChildFile (".local/share"));

    home.deleteRecursively();
}

TEST (UserFolders, ReadXdgVariablesAndUserDirs)
{
    juce::TemporaryFile tempHome;
    const auto home = tempHome.getFile();
    ASSERT_TRUE (home.createDirectory());
    const auto config = home.getChildFile ("cfg");
    ASSERT_TRUE (config.createDirectory());

    // The user-dirs file is read from XDG_CONFIG_HOME, and $HOME expands to the test home, so the
    // Bureau entry is taken.
    config.getChildFile ("user-dirs.dirs").replaceWithText (
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/../escape\"\n");

    ScopedEnvironment env;
    env.set ("HOME", home.getFullPathName().toRawUTF8());
    env.set ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
    env.set ("XDG_DATA_HOME", "relative/not/used");

    EXPECT_EQ (UserFolders::applicationSupport(), config);
    EXPECT_EQ (UserFolders::desktop(), home.getChildFile ("Bureau"));
    // A path that climbs out of the home folder is not taken.
    EXPECT_EQ (UserFolders::documents(), home.getChildFile ("Documents"));
    // A relative XDG variable is ignored, as the XDG rules say.
    EXPECT_EQ (UserFolders::library(), home.getChildFile (".local/share"));

    home.deleteRecursively();
}
