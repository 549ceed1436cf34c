#include "SuiteLanguage.h"

#include "platform/UntrustedText.h"
#include "platform/UserFolders.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace
{
    std::atomic<int> suiteLanguageCache { -1 };
    std::atomic<int> nextListenerId { 1 };

    std::mutex& suiteLanguageListenersLock()
    {
        static std::mutex lock;
        return lock;
    }

    std::map<int, std::function<void()>>& suiteLanguageListeners()
    {
        static std::map<int, std::function<void()>> listeners;
        return listeners;
    }

    enum class FileContent { missing, empty, object, unusable };

    // Reads the file and says what it holds; object receives a well-formed JSON
    // object. Text after the object, or anything but an object, is unusable.
    FileContent readSettings (const juce::File& file, juce::var& object)
    {
        if (! file.existsAsFile())
            return FileContent::missing;

        const auto read = readUntrustedTextFile (file);
        if (! read)
            return FileContent::unusable;

        const auto text = read->trim();
        if (text.isEmpty())
            return FileContent::empty;

        if (! text.startsWithChar ('{') || ! text.endsWithChar ('}'))
            return FileContent::unusable;

        juce::var parsed;
        if (parseUntrustedJson (text, parsed).failed() || parsed.getDynamicObject() == nullptr)
            return FileContent::unusable;

        object = parsed;
        return FileContent::object;
    }

    juce::String environment (const char* name)
    {
        if (const char* value = std::getenv (name))
            return juce::String::fromUTF8 (value).trim();
        return {};
    }

    // The first preferred language tag (fr-CA, en_US.UTF-8, ...), else empty.
    juce::String preferredLanguageTag()
    {
       #if JUCE_MAC
        return juce::SystemStats::getDisplayLanguage();
       #else
        // LANGUAGE is a priority list ("fr_CA:en"); the others hold one locale.
        const auto list = environment ("LANGUAGE");
        const auto first = list.upToFirstOccurrenceOf (":", false, false).trim();
        if (first.isNotEmpty())
            return first;

        for (auto* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        {
            const auto value = environment (name);
            if (value.isNotEmpty())
                return value;
        }
        return {};
       #endif
    }

    // Writes through a temporary file in the same folder and a rename, so the
    // other plug-in never reads half a file. Failure is silent.
    void writeSettings (const juce::File& file, const juce::var& object)
    {
        auto text = juce::JSON::toString (object, false);
        text = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
        if (! text.endsWith ("\r\n"))
            text << "\r\n";

        juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
        if (temporary.getFile().replaceWithText (text, false, false, nullptr))
            temporary.overwriteTargetFileWithTemporary();
    }
}

juce::File getSuiteSettingsFile()
{
    const auto folder = UserFolders::library().getChildFile ("HARNWICK Plugins");
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder.getChildFile ("suite_settings.json");
}

namespace suitelanguage
{
    int systemDefault()
    {
        auto tag = preferredLanguageTag();
        if (tag.isEmpty())
            tag = juce::SystemStats::getUserLanguage();
        return tag.toLowerCase().startsWith ("fr") ? suiteLanguageFrench : suiteLanguageEnglish;
    }

    int readLanguageFile (const juce::File& file)
    {
        juce::var object;
        if (readSettings (file, object) != FileContent::object)
            return -1;

        const auto lang = object.getProperty ("lang", juce::var()).toString();
        if (lang == "fr")
            return suiteLanguageFrench;
        if (lang == "en")
            return suiteLanguageEnglish;
        return -1;
    }

    void forgetCachedLanguage()
    {
        suiteLanguageCache.store (-1);
    }
}

int getSuiteLanguage()
{
    const int cached = suiteLanguageCache.load();
    if (cached >= 0)
        return cached;

    int result = suitelanguage::readLanguageFile (getSuiteSettingsFile());
    if (result < 0)
        result = suitelanguage::systemDefault();

    int expected = -1;
    suiteLanguageCache.compare_exchange_strong (expected, result);
    return suiteLanguageCache.load();
}

void setSuiteLanguage (int language)
{
    if (language != suiteLanguageEnglish && language != suiteLanguageFrench)
        return;
    if (language == getSuiteLanguage())
        return;

    suiteLanguageCache.store (language);

    const auto file = getSuiteSettingsFile();
    juce::var object;
    const auto content = readSettings (file, object);

    // A file we cannot use (damaged, not an object, not UTF-8 text, far too
    // large) is kept aside rather than overwritten, and a new one takes its
    // place; when it cannot be moved it stays, and only the cache has the
    // choice.
    bool writable = true;
    if (content == FileContent::unusable)
        writable = file.moveFileTo (file.getParentDirectory().getNonexistentChildFile ("suite_settings.unreadable", ".json", false));

    if (content != FileContent::object)
        object = juce::var (new juce::DynamicObject());

    if (writable)
    {
        object.getDynamicObject()->setProperty ("lang", language == suiteLanguageFrench ? "fr" : "en");
        writeSettings (file, object);
    }

    std::vector<std::function<void()>> callbacks;
    {
        const std::lock_guard<std::mutex> lock (suiteLanguageListenersLock());
        for (const auto& entry : suiteLanguageListeners())   // ascending ids
            callbacks.push_back (entry.second);
    }
    for (auto& callback : callbacks)
        if (callback)
            callback();
}

int addSuiteLanguageListener (std::function<void()> callback)
{
    const int id = nextListenerId.fetch_add (1);
    const std::lock_guard<std::mutex> lock (suiteLanguageListenersLock());
    suiteLanguageListeners()[id] = std::move (callback);
    return id;
}

void removeSuiteLanguageListener (int listenerId)
{
    const std::lock_guard<std::mutex> lock (suiteLanguageListenersLock());
    suiteLanguageListeners().erase (listenerId);
}
