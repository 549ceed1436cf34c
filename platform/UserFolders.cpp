/*
 * Resolves the user's home, documents, desktop, configuration and data folders from the process
 * environment each time one is asked for. home() takes HOME when it is an absolute path and
 * otherwise asks the framework. On macOS the other folders are fixed children of home(). Elsewhere
 * xdgBase takes an absolute XDG base variable, and xdgUserDir looks its key up in user-dirs.dirs
 * below the configuration base; both fall back to a folder below home(). Nothing is cached, so a
 * changed HOME or XDG variable shows at the next call.
 */
#include "UserFolders.h"

#include <cstdlib>

namespace
{
    juce::String environment (const char* name)
    {
        // getenv gives null for an unset variable, which becomes empty text here, so callers treat
        // unset and empty alike.
        if (const char* value = std::getenv (name))
            return juce::String::fromUTF8 (value);
        return {};
    }

   #if ! JUCE_MAC
    // An absolute XDG variable is used as it stands; anything else falls back.
    juce::File xdgBase (const char* variable, const juce::String& fallbackBelowHome)
    {
        // A relative value such as "cfg" is passed over and falls back exactly as an unset one
        // does.
        const auto value = environment (variable);
        if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
            return juce::File (value);
        return UserFolders::home().getChildFile (fallbackBelowHome);
    }

    // Reads XDG_<KEY>_DIR from user-dirs.dirs ("$HOME/..." or an absolute path).
    juce::File xdgUserDir (const char* key, const juce::String& fallbackName)
    {
        const auto home = UserFolders::home();
        const auto dirsFile = xdgBase ("XDG_CONFIG_HOME", ".config").getChildFile ("user-dirs.dirs");
        // For the key "DOCUMENTS" this is "XDG_DOCUMENTS_DIR".
        const juce::String wanted = juce::String ("XDG_") + key + "_DIR";

        if (dirsFile.existsAsFile())
        {
            juce::StringArray lines;
            dirsFile.readLines (lines);

            for (auto line : lines)
            {
                line = line.trim();
                // Comment lines and other keys are skipped; the first accepted line wins because
                // it returns at once.
                if (line.startsWithChar ('#') || ! line.startsWith (wanted + "="))
                    continue;

                // A line such as XDG_DOCUMENTS_DIR="$HOME/Docs" yields $HOME/Docs once the quotes
                // are removed.
                auto value = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
                if (value.startsWith ("$HOME"))
                {
                    // substring (5) drops "$HOME", then the leading slashes go, so "$HOME/Docs"
                    // gives "Docs", which is joined to home() and not to the text written in the
                    // file.
                    const auto rest = value.substring (5).trimCharactersAtStart ("/");
                    // "$HOME/" alone means the home folder itself, which is never used
                    // as documents or desktop by the desktop environments either.
                    if (rest.isNotEmpty() && ! rest.contains (".."))
                        return home.getChildFile (rest);
                }
                else if (juce::File::isAbsolutePath (value) && ! value.contains (".."))
                {
                    return juce::File (value);
                }
            }
        }

        // Reached when the file is missing, no line has the key, or every matching line was
        // refused.
        return home.getChildFile (fallbackName);
    }
   #endif
}

namespace UserFolders
{
    juce::File home()
    {
        const auto value = environment ("HOME");
        // The same rule as xdgBase: a relative or empty HOME is passed over.
        if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
            return juce::File (value);
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

   #if JUCE_MAC
    juce::File documents()          { return home().getChildFile ("Documents"); }
    juce::File applicationSupport() { return home().getChildFile ("Library/Application Support"); }
    juce::File library()            { return home().getChildFile ("Library"); }
    juce::File desktop()            { return home().getChildFile ("Desktop"); }
   #else
    juce::File documents()          { return xdgUserDir ("DOCUMENTS", "Documents"); }
    juce::File applicationSupport() { return xdgBase ("XDG_CONFIG_HOME", ".config"); }
    juce::File library()            { return xdgBase ("XDG_DATA_HOME", ".local/share"); }
    juce::File desktop()            { return xdgUserDir ("DESKTOP", "Desktop"); }
   #endif
}
