#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The tips service: a short list of tip phrases in the user's language for the
// intro's text panel. It refreshes the list from the maker's web service on a
// background thread of its own, keeps a copy in a cache file in the suite
// folder, and hands out one phrase at a time.
//
// All its data lives in one shared State that the processor owns. The fetch
// thread belongs to the State: it is joined (with a bounded wait, after its
// request has been cancelled) when the processor shuts the service down, so no
// thread of ours outlives the plug-in's code. The thread never holds the State
// alive; the message-thread notification holds it only weakly.
//
// The web service's base address is a build setting (ORVELLE_TIPS_BASE_URL),
// empty by default: with no address no request is ever made and the cached or
// built-in phrases are all there is. Only https addresses are accepted, and a
// loopback http address, which the tests use.
struct LoadingPhrasesService
{
    class FetchThread;

    struct State
    {
        State();
        ~State();   // stops a fetch still running (bounded wait)

        std::atomic<bool> alive { true };
        juce::CriticalSection lock;          // guards the fields below except fetchInFlight and fetch
        juce::StringArray phrases;
        juce::String locale;
        juce::String category;
        juce::int64 fetchedAt = 0;
        juce::String lastPhrase;
        std::atomic<bool> fetchInFlight { false };
        std::function<void()> callback;

        std::unique_ptr<FetchThread> fetch;  // created once, restarted for each request

        JUCE_DECLARE_NON_COPYABLE (State)
    };

    // Limits on what comes from outside (the reply and the cache file).
    static constexpr size_t maxReplyBytes = 64 * 1024;
    static constexpr int maxPhrases = 32;
    static constexpr int maxPhraseLength = 240;      // characters, after cleaning
    static constexpr size_t maxRawPhraseBytes = 4096; // before cleaning: longer ones are dropped unread
    static constexpr int maxRedirects = 5;
    static constexpr int connectTimeoutMs = 2500;
    static constexpr int overallDeadlineMs = 6000;   // connection, redirects and body together
    static constexpr int shutdownWaitMs = 3000;      // bounded join when the processor goes

    // Reloads the cache, drops phrases of another language or category, and
    // starts a fetch unless one is running for this State or no address is
    // set. Never blocks on the network. Message thread.
    static void requestRefresh (std::shared_ptr<State> state);

    // One phrase (empty when there are none), not the same as the last one
    // when that can be helped. Draws from the given generator.
    static juce::String pickPhrase (std::shared_ptr<State> state, juce::Random& random);
    static juce::String pickPhrase (std::shared_ptr<State> state);

    // Replaces the phrases-updated callback (an empty function clears it). The
    // callback runs on the message thread, never with the lock held.
    static void setCallback (const std::shared_ptr<State>& state, std::function<void()> callback);

    // The processor's teardown: the callback is destroyed, the State marked
    // dead, a running request cancelled and its thread joined, and the
    // owner's reference released.
    static void shutdown (std::shared_ptr<State>& state);

    // "orvelle_phrases.json" in the suite folder (created when missing).
    static juce::File getCacheFile();

    // Writes the cache file from the State through a temporary file and a
    // rename. Called with the lock held.
    static void saveCache (const State& state);

    // The base address in use: the build setting, or what setBaseAddress
    // accepted. Empty when none.
    static juce::String getBaseAddress();

    // Replaces the base address. An https address, or an http address on the
    // loopback interface, is taken; anything else leaves no address (no
    // request is made) and returns false.
    static bool setBaseAddress (const juce::String& address);

    // The address of a request for the language code ("en" or "fr").
    static juce::URL requestAddress (const juce::String& base, const juce::String& localeCode);

    // True for an address a request may go to: https with a host, or http on
    // the loopback interface.
    static bool isAcceptableAddress (const juce::URL& address);

    // The phrases of a reply body or cache list, cleaned and bounded: control
    // characters removed, white space runs made single spaces, trimmed; empty
    // and over-long phrases (before or after cleaning) dropped; at most
    // maxPhrases kept. Takes time in proportion to the text's length.
    static juce::String cleanPhrase (const juce::String& text);

    // Parses an accepted reply body: the "text" of each object in the
    // "phrases" array. Nothing (not even an empty list) when the body is to
    // be refused: empty, larger than maxReplyBytes, not UTF-8 text, or HTML.
    static std::optional<juce::StringArray> phrasesFromReply (const juce::MemoryBlock& body);

    // The language code of the suite language: "fr" or "en".
    static juce::String currentLocaleCode();
};
