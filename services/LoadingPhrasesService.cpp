/*
 * Fetches short loading phrases from a tips server, keeps them in a JSON cache file and hands out
 * one at random. A caller holds a State through a shared_ptr: requestRefresh reloads the cache,
 * drops phrases of another locale or category and, when a base address is set and no fetch is
 * running, starts the State's single FetchThread. The thread requests the phrases (checking every
 * redirect), cleans the reply, stores it under the State's lock, saves the cache and posts the
 * State's callback to the message thread through a weak pointer. shutdown clears the callback,
 * marks the State dead and joins the thread before dropping the caller's reference.
 */
#include "LoadingPhrasesService.h"

#include "meters/SuiteLanguage.h"

#include <juce_events/juce_events.h>
#include <cmath>
#include "platform/UntrustedText.h"
#include "platform/UserFolders.h"
#include "platform/AnimationClock.h"

#ifndef ORVELLE_TIPS_BASE_URL
 // An empty default gives no base address, so no fetch happens until setBaseAddress stores an
 // accepted one.
 #define ORVELLE_TIPS_BASE_URL ""
#endif

namespace
{
    const char* const categoryName = "bienvenue";
    const char* const requestPath = "/api/produit/orvelle/phrases";

    // Guards the base address store, which getBaseAddress and setBaseAddress read and write.
    juce::CriticalSection& addressLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    juce::String& baseAddressStore()
    {
        // Built once on first use; the compiled-in address is kept only when isAcceptableAddress
        // accepts it, otherwise the store starts empty.
        static juce::String address = [] {
            const juce::String built (ORVELLE_TIPS_BASE_URL);
            return LoadingPhrasesService::isAcceptableAddress (juce::URL (built.trim())) ? built.trim() : juce::String();
        }();
        return address;
    }

    struct AddressParts
    {
        juce::String scheme, host;
    };

    // scheme://host[:port][/path][?query], strictly: no user part, no white
    // space or control characters anywhere.
    std::optional<AddressParts> splitAddress (const juce::String& text)
    {
        for (auto c : text)
            if (c <= 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0))
                return std::nullopt;

        const int schemeEnd = text.indexOf ("://");
        // Also refuses "://host", where the scheme would be empty.
        if (schemeEnd <= 0)
            return std::nullopt;

        AddressParts parts;
        parts.scheme = text.substring (0, schemeEnd).toLowerCase();
        auto rest = text.substring (schemeEnd + 3);
        // The authority ends at the first '/', '?' or '#': for "h:8443/api?x" it is "h:8443".
        const int authorityEnd = [&] {
            int end = rest.length();
            for (auto stop : { '/', '?', '#' })
            {
                const int i = rest.indexOfChar (stop);
                if (i >= 0)
                    end = juce::jmin (end, i);
            }
            return end;
        }();
        const auto authority = rest.substring (0, authorityEnd);
        // With no user part allowed, the host is always the text directly after "://".
        if (authority.isEmpty() || authority.containsChar ('@'))
            return std::nullopt;

        juce::String port;
        // A bracketed literal keeps its brackets: "[::1]:8080" gives host "[::1]" and port text
        // ":8080"; any text after ']' not starting with ':' then fails the port check.
        if (authority.startsWithChar ('['))
        {
            const int close = authority.indexOfChar (']');
            if (close < 0)
                return std::nullopt;
            parts.host = authority.substring (0, close + 1);
            port = authority.substring (close + 1);
        }
        else
        {
            const int colon = authority.indexOfChar (':');
            // Only the first colon splits, so "h:1:2" leaves port text ":1:2", refused for its
            // non-digit.
            parts.host = colon < 0 ? authority : authority.substring (0, colon);
            port = colon < 0 ? juce::String() : authority.substring (colon);
        }
        if (port.isNotEmpty())
        {
            port = port.substring (1);
            // The port must be one to five digits and at most 65535; "h:" (empty) and "h:99999"
            // are refused, and the length check keeps long digit runs away from getIntValue.
            if (port.isEmpty() || ! port.containsOnly ("0123456789") || port.length() > 5 || port.getIntValue() > 65535)
                return std::nullopt;
        }
        if (parts.host.isEmpty())
            return std::nullopt;
        // Lowercased so the loopback comparison and the https character check see one case.
        parts.host = parts.host.toLowerCase();
        return parts;
    }

    bool isLoopbackHost (const juce::String& host)
    {
        return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
    }

    // "scheme://authority" of an address.
    juce::String originOf (const juce::String& address)
    {
        const int start = address.indexOf ("://");
        if (start < 0)
            return {};
        const int slash = address.indexOfChar (start + 3, '/');
        const int query = address.indexOfChar (start + 3, '?');
        int end = address.length();
        for (int i : { slash, query })
            if (i >= 0)
                end = juce::jmin (end, i);
        return address.substring (0, end);
    }

    juce::int64 nowSeconds()
    {
        return juce::Time::currentTimeMillis() / 1000;
    }

    // A time in seconds as a 64-bit integer, as the framework's variant
    // converts it but without its number reader or an overflowing cast: an
    // integer as it is, any other number (text included) truncated when a
    // 64-bit integer can hold it; 0 otherwise.
    juce::int64 secondsFrom (const juce::var& value)
    {
        if (value.isInt() || value.isInt64())
            return (juce::int64) value;

        // Below 2^63 (about 9.223e18), so the cast cannot overflow; NaN fails the comparison and
        // gives 0.
        const double limit = 9.2e18;   // just inside the range of a 64-bit integer
        const auto number = numberFromJsonValue (value);
        return number && std::abs (*number) < limit ? (juce::int64) *number : 0;
    }

    // Loads the cache file into the State (lock held). Nothing changes when
    // the file is missing, too large, unreadable or not an object.
    void loadCache (LoadingPhrasesService::State& s)
    {
        // getCacheFile creates the folder when missing.
        const auto file = LoadingPhrasesService::getCacheFile();
        if (! file.existsAsFile())
            return;
        // The cache is read with the same byte limit as a network reply.
        const auto text = readUntrustedTextFile (file, LoadingPhrasesService::maxReplyBytes);
        if (! text)
            return;
        juce::var parsed;
        if (parseUntrustedJson (*text, parsed).failed() || ! parsed.isObject())
            return;

        // A missing property reads as an empty string, which requestRefresh treats as matching any
        // locale or category.
        s.locale = parsed.getProperty ("locale", {}).toString();
        s.category = parsed.getProperty ("category", {}).toString();
        s.fetchedAt = secondsFrom (parsed.getProperty ("fetchedAt", {}));
        s.phrases.clear();
        // The in-memory list is cleared even when the file has no array, so such a cache leaves no
        // phrases; entries are cleaned like network phrases and capped at maxPhrases.
        if (auto* list = parsed.getProperty ("phrases", {}).getArray())
        {
            for (const auto& item : *list)
            {
                if (s.phrases.size() >= LoadingPhrasesService::maxPhrases)
                    break;
                if (! item.isString())
                    continue;
                const auto phrase = LoadingPhrasesService::cleanPhrase (item.toString());
                if (phrase.isNotEmpty())
                    s.phrases.add (phrase);
            }
        }
    }
}

//==============================================================================
// The fetch job. One object per State, restarted for each request; it holds
// only a plain pointer to its State, which stops it before going away.
class LoadingPhrasesService::FetchThread : public juce::Thread
{
public:
    explicit FetchThread (State& s) : juce::Thread ("Orvelle tips"), state (s) {}

    // Stops and joins, so the thread never runs after its object is gone.
    ~FetchThread() override { stop(); }

    void begin (const juce::String& localeCode, const juce::String& base)
    {
        // A previous job has cleared its in-flight flag and is leaving run().
        waitForThreadToExit (1000);
        jobLocale = localeCode;
        jobBase = base;
        if (! startThread())
            state.fetchInFlight.store (false);
    }

    // Cancels the request in progress and joins, waiting a bounded time.
    void stop()
    {
        // Signalled before the cancel, so open() and the read loop see the exit request even when
        // no stream is published yet.
        signalThreadShouldExit();
        {
            const juce::ScopedLock sl (streamLock);
            if (stream != nullptr)
                stream->cancel();
        }
        // The cancel above makes a blocking connect or read return, so this join does not wait on
        // the network.
        stopThread (shutdownWaitMs);
    }

    void run() override
    {
        fetch();
        // Cleared whatever fetch() did, which lets requestRefresh start the next job.
        state.fetchInFlight.store (false);
    }

private:
    struct Reply
    {
        int status = 0;
        juce::MemoryBlock body;
    };

    bool pastDeadline() const
    {
        // The deadline covers the whole job: every redirect hop and every read.
        return juce::Time::getMillisecondCounterHiRes() >= deadlineMs;
    }

    // Opens one request; its stream can be cancelled from another thread.
    std::unique_ptr<juce::WebInputStream> open (const juce::URL& address)
    {
        auto s = std::make_unique<juce::WebInputStream> (address, false);
        // Redirects are followed by request() itself, so each hop is checked before it is opened.
        s->withConnectionTimeout (connectTimeoutMs).withNumRedirectsToFollow (0);
        {
            const juce::ScopedLock sl (streamLock);
            // Checked under streamLock: a stop() that ran before the stream was published found
            // nothing to cancel, so the job ends here.
            if (threadShouldExit())
                return nullptr;
            stream = s.get();
        }
        const bool ok = s->connect (nullptr);
        {
            const juce::ScopedLock sl (streamLock);
            // Unpublished before the stream can be destroyed, so stop() never cancels a freed
            // stream.
            stream = nullptr;
        }
        if (! ok || threadShouldExit() || pastDeadline())
            return nullptr;
        return s;
    }

    // The request, following at most maxRedirects redirects, none of which
    // may leave https (or, for a loopback address, the accepted forms).
    std::optional<Reply> request (juce::URL address)
    {
        // hop runs from 0 to maxRedirects, so up to maxRedirects + 1 requests; a redirect on the
        // last hop leaves the loop and gives nothing.
        for (int hop = 0; hop <= maxRedirects; ++hop)
        {
            auto s = open (address);
            if (s == nullptr)
                return std::nullopt;

            const int status = s->getStatusCode();
            if (status >= 300 && status < 400)
            {
                auto location = s->getResponseHeaders()["Location"].trim();
                // Only a path starting with a single '/' is resolved; "//host/x" or "a/b" has no
                // "://" and fails isAcceptableAddress below.
                if (location.startsWithChar ('/') && ! location.startsWith ("//"))
                    location = originOf (address.toString (false)) + location;
                juce::URL next (location);
                const bool fromHttps = address.getScheme().equalsIgnoreCase ("https");
                // A hop from https to http is refused even to a loopback host.
                if (! isAcceptableAddress (next) || (fromHttps && ! next.getScheme().equalsIgnoreCase ("https")))
                    return std::nullopt;
                // Moved, not copied: the framework's copy of an address copies
                // its empty post data through a null pointer.
                address = std::move (next);
                continue;
            }

            Reply reply;
            reply.status = status;
            {
                const juce::ScopedLock sl (streamLock);
                if (threadShouldExit())
                    return std::nullopt;
                // Published so stop() can cancel a blocking read.
                stream = s.get();
            }
            // Small reads: a read returns only once its buffer is full (or the
            // transfer ends), and the deadline is checked between reads. A
            // transfer slower than the connection's floor (100 bytes a second
            // over the connection time-out) is cut by the connection itself.
            char buffer[128];
            bool refused = false;
            while (! s->isExhausted())
            {
                if (threadShouldExit() || pastDeadline())
                {
                    refused = true;
                    break;
                }
                const int n = s->read (buffer, (int) sizeof (buffer));
                if (n < 0)
                {
                    refused = true;
                    break;
                }
                if (n == 0)
                {
                    if (s->isError())
                        refused = true;
                    if (s->isExhausted() || s->isError())
                        break;
                    continue;
                }
                reply.body.append (buffer, (size_t) n);
                // Checked after appending, so the body is refused once it passes maxReplyBytes.
                if (reply.body.getSize() > maxReplyBytes)
                {
                    refused = true;
                    break;
                }
            }
            {
                const juce::ScopedLock sl (streamLock);
                stream = nullptr;
            }
            // A transfer cut short (an error, a stall, fewer bytes than
            // announced) is not a reply.
            const auto announced = s->getTotalLength();
            // getTotalLength is -1 when no length was announced, and then only the error state
            // decides.
            if (s->isError() || (announced >= 0 && (juce::int64) reply.body.getSize() != announced))
                refused = true;
            // The deadline is checked again: a reply finished after it is still dropped.
            if (refused || threadShouldExit() || pastDeadline())
                return std::nullopt;
            return reply;
        }
        return std::nullopt;
    }

    void fetch()
    {
        if (! state.alive.load())
            return;
        deadlineMs = juce::Time::getMillisecondCounterHiRes() + overallDeadlineMs;

        const auto address = requestAddress (jobBase, jobLocale);
        // The base was accepted when stored; the full address with path and parameters is checked
        // again here.
        if (! isAcceptableAddress (address))
            return;

        const auto reply = request (address);
        // Only status 200 is used; any other status, including other 2xx codes, leaves the State
        // unchanged.
        if (! reply || ! state.alive.load() || reply->status != 200)
            return;
        const auto phrases = phrasesFromReply (reply->body);
        // Nothing only for an unusable body; a readable body without phrases gives an empty list,
        // which replaces the stored phrases.
        if (! phrases)
            return;

        {
            const juce::ScopedLock sl (state.lock);
            // Re-checked under the lock, so a State being shut down or destroyed keeps its phrases
            // and no cache is written.
            if (! state.alive.load() || threadShouldExit())
                return;
            state.phrases = *phrases;
            state.locale = jobLocale;
            state.category = categoryName;
            state.fetchedAt = nowSeconds();
            // The cache file is written on this thread, with the lock held.
            saveCache (state);
        }

        // The notification holds the State only weakly: the processor may go
        // before the message thread gets to it.
        std::weak_ptr<State> weak = selfReference;
        juce::MessageManager::callAsync ([weak]
        {
            auto s = weak.lock();
            if (s == nullptr || ! s->alive.load())
                return;
            std::function<void()> callback;
            {
                const juce::ScopedLock sl (s->lock);
                // Copied under the lock and called outside it, so the lock is not held while the
                // callback runs.
                callback = s->callback;
            }
            if (callback)
                callback();
        });
    }

public:
    // Set by requestRefresh right after construction; weak, so the job never keeps its State
    // alive.
    std::weak_ptr<State> selfReference;

private:
    // A plain reference: valid because the State's destructor stops this thread first.
    State& state;
    juce::CriticalSection streamLock;
    // The stream blocking in connect or read, read and written only under streamLock.
    juce::WebInputStream* stream = nullptr;
    juce::String jobLocale, jobBase;
    // A value of the high-resolution millisecond counter.
    double deadlineMs = 0.0;
};

//==============================================================================
LoadingPhrasesService::State::State() = default;

LoadingPhrasesService::State::~State()
{
    // Set before the join, so a fetch finishing meanwhile drops its result.
    alive.store (false);
    if (fetch != nullptr)
        fetch->stop();
}

juce::String LoadingPhrasesService::currentLocaleCode()
{
    // Only "fr" or "en" is ever requested.
    return getSuiteLanguage() == suiteLanguageFrench ? "fr" : "en";
}

juce::String LoadingPhrasesService::getBaseAddress()
{
    const juce::ScopedLock sl (addressLock());
    return baseAddressStore();
}

bool LoadingPhrasesService::setBaseAddress (const juce::String& address)
{
    const auto trimmed = address.trim();
    // Validated before the lock is taken.
    const bool ok = isAcceptableAddress (juce::URL (trimmed));
    const juce::ScopedLock sl (addressLock());
    // A refused address clears the store, which turns fetching off.
    baseAddressStore() = ok ? trimmed : juce::String();
    return ok;
}

bool LoadingPhrasesService::isAcceptableAddress (const juce::URL& address)
{
    // toString (true) includes any parameters, so they are checked for spaces and controls too.
    const auto parts = splitAddress (address.toString (true));
    if (! parts)
        return false;
    if (parts->scheme == "https")
        return parts->host.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789.-[]:") && ! parts->host.startsWithChar ('.');
    // Plain http is accepted only for a loopback host.
    return parts->scheme == "http" && isLoopbackHost (parts->host);
}

juce::URL LoadingPhrasesService::requestAddress (const juce::String& base, const juce::String& localeCode)
{
    auto root = base.trim();
    while (root.endsWithChar ('/'))
        root = root.dropLastCharacters (1);
    return juce::URL (root + requestPath)
        .withParameter ("locale", localeCode)
        .withParameter ("categorie", categoryName);
}

juce::String LoadingPhrasesService::cleanPhrase (const juce::String& text)
{
    // Nothing this long can clean down to a phrase that is kept; it is not
    // looked at further.
    if (text.getNumBytesAsUTF8() > maxRawPhraseBytes)
        return {};

    // One pass, each character written once: the result stops being a
    // phrase as soon as it grows past the limit.
    juce::MemoryOutputStream out (text.getNumBytesAsUTF8() + 1);
    int length = 0;
    bool pendingSpace = false;
    for (auto c : text)
    {
        // Line and paragraph separators count as controls and are dropped.
        const bool control = c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029;
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xa0;
        if (space)
        {
            // A space is pending only after some text, so leading spaces vanish; trailing ones
            // vanish because a pending space is written only before a following character: "  a \t
            // b " gives "a b".
            pendingSpace = length > 0;
            continue;
        }
        if (control)
            continue;
        if (pendingSpace)
        {
            out.writeByte (' ');
            ++length;
        }
        pendingSpace = false;
        out.appendUTF8Char (c);
        // length counts characters, the written space included, not bytes.
        if (++length > maxPhraseLength)
            return {};
    }
    return out.toUTF8();
}

std::optional<juce::StringArray> LoadingPhrasesService::phrasesFromReply (const juce::MemoryBlock& body)
{
    // An empty body, or one over the byte limit, is refused.
    if (body.isEmpty() || body.getSize() > maxReplyBytes)
        return std::nullopt;
    const auto text = textFromUntrustedBytes (body.getData(), body.getSize());
    if (! text || text->isEmpty())
        return std::nullopt;
    // A body starting with '<' or holding "<html" anywhere, even inside a phrase, is refused
    // whole.
    if (text->trimStart().startsWithChar ('<') || text->containsIgnoreCase ("<html"))
        return std::nullopt;

    juce::StringArray phrases;
    juce::var parsed;
    if (parseUntrustedJson (*text, parsed).wasOk() && parsed.isObject())
    {
        if (auto* list = parsed.getProperty ("phrases", {}).getArray())
        {
            for (const auto& item : *list)
            {
                if (phrases.size() >= maxPhrases)
                    break;
                // Each entry must be an object with a string "text"; others are skipped, and the
                // list stops at maxPhrases.
                if (! item.isObject())
                    continue;
                const auto t = item.getProperty ("text", {});
                if (! t.isString())
                    continue;
                const auto phrase = cleanPhrase (t.toString());
                if (phrase.isNotEmpty())
                    phrases.add (phrase);
            }
        }
    }
    // A body that is not a JSON object, or has no "phrases" array, gives an empty list.
    return phrases;
}

juce::File LoadingPhrasesService::getCacheFile()
{
    // The cache lives under the user's library folder, apart from the settings folder.
    const auto folder = UserFolders::library().getChildFile ("HARNWICK Plugins");
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder.getChildFile ("orvelle_phrases.json");
}

void LoadingPhrasesService::saveCache (const State& s)
{
    // The DynamicObject is reference-counted and owned by the var made from it below.
    auto* object = new juce::DynamicObject();
    object->setProperty ("locale", s.locale);
    object->setProperty ("category", categoryName);
    object->setProperty ("fetchedAt", s.fetchedAt);
    juce::Array<juce::var> list;
    for (const auto& p : s.phrases)
        list.add (p);
    object->setProperty ("phrases", list);

    // Written on one line, numbers with up to 15 decimals.
    const auto text = juce::JSON::toString (juce::var (object), true, 15);
    const auto file = getCacheFile();
    // The text goes to a hidden temporary file next to the cache and replaces it only after a full
    // write; a failed write leaves the old cache.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    if (temporary.getFile().replaceWithText (text, false, false, "\r\n"))
        temporary.overwriteTargetFileWithTemporary();
}

void LoadingPhrasesService::requestRefresh (std::shared_ptr<State> state)
{
    if (state == nullptr)
        return;

    const auto code = currentLocaleCode();
    {
        const juce::ScopedLock sl (state->lock);
        // The cache is reloaded on every refresh and replaces the phrases held in memory.
        loadCache (*state);
        // Phrases of another category or locale are dropped; an empty field matches anything and
        // keeps them.
        if (state->category.isNotEmpty() && state->category != categoryName)
            state->phrases.clear();
        if (state->locale.isNotEmpty() && state->locale != code)
            state->phrases.clear();
        state->locale = code;
    }

    const auto base = getBaseAddress();
    if (base.isEmpty() || ! state->alive.load())
        return;   // no address: the cached or built-in phrases are all there is

    bool expected = false;
    // One fetch at a time: a request while one is running returns here; run() or a failed start
    // clears the flag.
    if (! state->fetchInFlight.compare_exchange_strong (expected, true))
        return;

    // Created once per State and reused by every later request.
    if (state->fetch == nullptr)
    {
        state->fetch = std::make_unique<FetchThread> (*state);
        state->fetch->selfReference = state;
    }
    state->fetch->begin (code, base);
}

juce::String LoadingPhrasesService::pickPhrase (std::shared_ptr<State> state)
{
    return pickPhrase (std::move (state), orvelle::ui::sharedRandom());
}

juce::String LoadingPhrasesService::pickPhrase (std::shared_ptr<State> state, juce::Random& random)
{
    if (state == nullptr)
        return {};

    juce::StringArray phrases;
    juce::String last;
    {
        const juce::ScopedLock sl (state->lock);
        phrases = state->phrases;
        last = state->lastPhrase;
    }
    if (phrases.isEmpty())
        return {};

    // With a single phrase it is returned even when it was the last one.
    juce::String result = phrases[0];
    if (phrases.size() > 1)
    {
        // Up to eight draws to avoid repeating the last phrase; with two phrases the repeat still
        // comes back with chance (1/2)^8 = 1/256.
        for (int draw = 0; draw < 8; ++draw)
        {
            result = phrases[random.nextInt (phrases.size())];
            if (result != last)
                break;
        }
    }

    // The copy above lets the draws run without the lock; the lock is taken again only to record
    // the result.
    const juce::ScopedLock sl (state->lock);
    state->lastPhrase = result;
    return result;
}

void LoadingPhrasesService::setCallback (const std::shared_ptr<State>& state, std::function<void()> callback)
{
    if (state == nullptr)
        return;
    std::function<void()> old;
    {
        const juce::ScopedLock sl (state->lock);
        // The old callback is moved out and destroyed after the lock is released, so whatever it
        // captured is freed outside the lock.
        old = std::move (state->callback);
        state->callback = std::move (callback);
    }
}

void LoadingPhrasesService::shutdown (std::shared_ptr<State>& state)
{
    if (state == nullptr)
        return;

    {
        const juce::ScopedLock sl (state->lock);
        // Cleared first, so a notification already queued finds no callback.
        state->callback = nullptr;
    }
    state->alive.store (false);

    // No thread of ours may outlive the plug-in's code: cancel and join.
    if (state->fetch != nullptr)
        state->fetch->stop();

    // Drops only the caller's reference; queued notifications hold the State weakly.
    state.reset();
}
