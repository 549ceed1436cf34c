#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The suite-wide language shared by both plug-ins: 0 English, 1 French. It is
// kept in "suite_settings.json" (key "lang", "en" or "fr") in the suite folder
// "HARNWICK Plugins" under the user's Library folder; without a usable file the
// system's preferred language decides. Each plug-in decides once and caches
// the answer for as long as it stays loaded.

enum SuiteLanguageValue { suiteLanguageEnglish = 0, suiteLanguageFrench = 1 };

// The suite settings file; creates its folder when missing (failure ignored).
juce::File getSuiteSettingsFile();

// The language (0 or 1). Any thread.
int getSuiteLanguage();

// Changes the language, writes the file and calls the listeners (message
// thread). A value other than 0 or 1, or the current language, changes nothing.
// When the file exists but is not a JSON object (damaged, or written by
// something else) it is moved aside, as "suite_settings.unreadable.json" (with
// a number when that name is taken), and a new file holding only "lang" takes
// its place; when it cannot be moved nothing is written. Either way the new
// language holds here.
void setSuiteLanguage (int language);

// Listeners called after every change, in the order of their ids, outside the
// registry's lock (a listener may add or remove listeners). Returns the id.
int addSuiteLanguageListener (std::function<void()> callback);
void removeSuiteLanguageListener (int listenerId);

namespace suitelanguage
{
    // The language the system prefers: the first preferred language, else the
    // locale's language (on Linux LANGUAGE, then LC_ALL, LC_MESSAGES, LANG).
    int systemDefault();

    // 0 or 1 from the file's "lang", or -1 when the file is missing, is not a
    // JSON object or holds no "en" / "fr".
    int readLanguageFile (const juce::File& file);

    // Forgets the cached language so the next question decides again. The
    // plug-ins never call it; it exists for the tests.
    void forgetCachedLanguage();
}
