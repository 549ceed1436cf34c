// The tips service against a loopback HTTP server started by each test: what
// it asks for, which replies it takes, what it keeps in its cache file, and how
// it behaves when the server is slow or hostile and when the processor goes.

#include <gtest/gtest.h>

#include "OrvelleBeta3Processor.h"
#include "services/LoadingPhrasesService.h"
#include "meters/SuiteLanguage.h"
#include "TempHome.h"

#include <atomic>
#include <csignal>
#include <map>
#include <thread>

namespace
{
    using Service = LoadingPhrasesService;

    // One connection at a time; the handler writes the reply. A handler that
    // stalls waits for release() (or the server's end).
    class LoopbackServer : private juce::Thread
    {
    public:
        using Handler = std::function<void (juce::StreamingSocket&, const juce::String& requestLine, LoopbackServer&)>;

        explicit LoopbackServer (Handler h) : juce::Thread ("loopback server"), handler (std::move (h))
        {
            // The client may hang up while a handler still writes (a reply it
            // refused): a write then fails instead of ending the process.
            std::signal (SIGPIPE, SIG_IGN);
            // Port 0 lets the system pick a free port, so servers in parallel test processes never
            // clash, and getBoundPort reads the chosen one back. If listening fails, port stays 0
            // and base() names port 0.
            if (listener.createListener (0, "127.0.0.1"))
                port = listener.getBoundPort();
            // Started only after the listener exists, because run() polls it from the first
            // moment.
            startThread();
        }

        // The order matters. Releasing first lets a stalled handler leave stall(). Closing the
        // listener makes a pending wait return. stopThread then gives the thread up to 8 s to
        // finish.
        ~LoopbackServer() override
        {
            released = true;
            signalThreadShouldExit();
            listener.close();
            stopThread (8000);
        }

        juce::String base() const { return "http://127.0.0.1:" + juce::String (port); }
        int requestCount() const { return requests.load(); }
        juce::StringArray requestLines() const
        {
            const juce::ScopedLock sl (linesLock);
            return lines;
        }
        void release() { released = true; }
        // Also true once the thread is asked to exit, so a handler stalling in stall() or dripping
        // a reply ends when the server is destroyed, even without release().
        bool isReleased() const { return released.load() || threadShouldExit(); }

        // Waits (stalls) until released, in small steps.
        void stall()
        {
            // Polled every 10 ms, so a release() from the test thread is seen within about that
            // time.
            while (! isReleased())
                juce::Thread::sleep (10);
        }

        static void send (juce::StreamingSocket& s, const juce::String& text)
        {
            // The write result is ignored: when the client has already hung up, the write simply
            // fails, because SIGPIPE is ignored.
            s.write (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
        }

        static void reply (juce::StreamingSocket& s, int status, const juce::String& body, const juce::String& extraHeaders = {})
        {
            // Content-Length counts UTF-8 bytes, not characters, so a body of "[]" sends 2. The
            // reason phrase is a fixed "X". Each line of extraHeaders must end in \r\n, because
            // the blank line that ends the head follows it directly.
            send (s, "HTTP/1.1 " + juce::String (status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
                         + juce::String ((int) body.getNumBytesAsUTF8()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
        }

        int port = 0;

    private:
        // Connections are handled one at a time to the end, so a stalled handler keeps every later
        // client waiting.
        void run() override
        {
            while (! threadShouldExit())
            {
                // Waiting 50 ms at a time lets threadShouldExit be checked often. Both a timeout
                // (0) and an error (-1) loop back.
                if (listener.waitUntilReady (true, 50) != 1)
                    continue;
                std::unique_ptr<juce::StreamingSocket> c (listener.waitForNextConnection());
                if (c == nullptr)
                    continue;
                juce::String head;
                char ch = 0;
                // Reads the request head one byte at a time. It stops at the blank line, at 8192
                // characters, after 2 s with nothing to read, or on a failed read. Bytes are taken
                // as single characters through unsigned char. Any request body is never read.
                while (! head.endsWith ("\r\n\r\n") && head.length() < 8192 && c->waitUntilReady (true, 2000) == 1 && c->read (&ch, 1, false) == 1)
                    head += juce::String::charToString ((juce::juce_wchar) (unsigned char) ch);
                // Only the first line is kept, for example "GET /path?query HTTP/1.1".
                const auto line = head.upToFirstOccurrenceOf ("\r\n", false, false);
                {
                    const juce::ScopedLock sl (linesLock);
                    lines.add (line);
                }
                // Counted before the handler runs, so a request whose handler is still stalling
                // already shows in requestCount().
                ++requests;
                // Runs on the server thread. The connection is closed only after the handler
                // returns.
                handler (*c, line, *this);
                c->close();
            }
        }

        Handler handler;
        juce::StreamingSocket listener;
        // Atomic because the test thread reads the count while the server thread raises it.
        std::atomic<int> requests { 0 };
        std::atomic<bool> released { false };
        juce::CriticalSection linesLock;
        // Guarded by linesLock, since the server thread appends lines while the test thread copies
        // them.
        juce::StringArray lines;
    };

    // Texts go through juce::JSON::toString, so quotes and controls are escaped, and ids count
    // from 0. For example { "A" } gives {"phrases": [{"text": "A", "id": 0}]}.
    juce::String phrasesJson (const juce::StringArray& texts)
    {
        juce::String s = "{\"phrases\": [";
        for (int i = 0; i < texts.size(); ++i)
            s << (i > 0 ? ", " : "") << "{\"text\": " << juce::JSON::toString (texts[i]) << ", \"id\": " << i << "}";
        return s + "]}";
    }

    void pump (int ms = 20)
    {
        // The service posts its notifications to the message thread, so tests must run the
        // dispatch loop for callbacks to arrive.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    // Waits (pumping messages) until the fetch for this State has ended.
    bool waitForFetch (const std::shared_ptr<Service::State>& s, int timeoutMs = 12000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        // Pumps in 10 ms steps until the in-flight flag clears or the deadline passes. One more 30
        // ms pump then lets the posted callback run. The result is false only on timeout.
        while (s->fetchInFlight.load() && juce::Time::getMillisecondCounter() < end)
            pump (10);
        pump (30);   // the posted notification
        return ! s->fetchInFlight.load();
    }

    juce::StringArray phrasesOf (const std::shared_ptr<Service::State>& s)
    {
        // Copied under the state's lock because the fetch thread may replace the phrases at any
        // time.
        const juce::ScopedLock sl (s->lock);
        return s->phrases;
    }

    // A clean home, English, and the server as the base address.
    struct Fixture
    {
        // Declared first, so it is built before the state and destroyed after it. Cache files then
        // land in the fresh folder.
        TempHome home;
        std::shared_ptr<Service::State> state = std::make_shared<Service::State>();
        int callbacks = 0;

        explicit Fixture (int language = suiteLanguageEnglish)
        {
            // The cached language is forgotten first, so setSuiteLanguage is read anew rather than
            // served from a previous test.
            suitelanguage::forgetCachedLanguage();
            setSuiteLanguage (language);
            Service::setCallback (state, [this] { ++callbacks; });
        }

        ~Fixture()
        {
            // The base address is static and shared by every test, so it is cleared after the
            // fetch is shut down, leaving the next test with no address.
            Service::shutdown (state);
            Service::setBaseAddress ({});
            suitelanguage::forgetCachedLanguage();
        }

        void writeCache (const juce::String& text)
        {
            Service::getCacheFile().replaceWithText (text);
        }
    };

    bool threadNamedExists (const juce::String& name)
    {
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            if (task.getChildFile ("comm").loadFileAsString().trim() == name)
                return true;
        return false;
    }
}

//==============================================================================
TEST (TipsService, AcceptsOnlyHttpsOrALoopbackAddress)
{
    struct Case { const char* address; bool accepted; };
    const Case cases[] {
        { "https://tips.harnwick.com", true },
        { "https://tips.harnwick.com:8443/base/", true },
        { "http://127.0.0.1:8080", true },
        { "http://localhost:9000", true },
        { "http://[::1]:9000", true },
        { "http://tips.harnwick.com", false },
        { "http://127.0.0.1.evil.example", false },
        { "https://user@tips.harnwick.com", false },
        { "https://", false },
        { "ftp://tips.harnwick.com", false },
        { "file:///etc/passwd", false },
        { "https://tips harnwick.com", false },
        { "https://tips.harnwick.com:99999", false },
        { "", false },
    };
    // A refused address must leave the getter empty even right after an accepted one. So the
    // stored address never outlives a refused setting.
    for (const auto& c : cases)
    {
        EXPECT_EQ (Service::setBaseAddress (c.address), c.accepted) << c.address;
        EXPECT_EQ (Service::getBaseAddress().isNotEmpty(), c.accepted) << c.address;
    }
    Service::setBaseAddress ({});
}

TEST (TipsService, WithNoAddressNoRequestIsMadeAndTheCacheIsUsed)
{
    // The server would answer, but with no address set it must stay unasked.
    LoopbackServer server ([] (auto& s, auto&, auto&) { LoopbackServer::reply (s, 200, phrasesJson ({ "Fetched" })); });
    Fixture f;
    Service::setBaseAddress ({});
    // Cached phrases are cleaned as they load: "  Other tip  " is trimmed to "Other tip" and the
    // empty one is dropped.
    f.writeCache (R"({"locale": "en", "category": "bienvenue", "fetchedAt": 12, "phrases": ["Cached tip", "  Other tip  ", ""]})");
    Service::requestRefresh (f.state);
    // With no address, the refresh reads the cache at once and never marks a fetch in flight. No
    // notification is posted, so callbacks stay 0.
    EXPECT_FALSE (f.state->fetchInFlight.load());
    pump (200);
    EXPECT_EQ (server.requestCount(), 0);
    EXPECT_EQ (phrasesOf (f.state), juce::StringArray ({ "Cached tip", "Other tip" }));
    EXPECT_EQ (f.callbacks, 0);
}

TEST (TipsService, RequestPathAndQueryPerLanguageAndTheCacheFilesOneLine)
{
    struct Case { int language; const char* code; };
    for (const auto& c : { Case { suiteLanguageEnglish, "en" }, Case { suiteLanguageFrench, "fr" } })
    {
        LoopbackServer server ([] (auto& s, auto&, auto&)
            { LoopbackServer::reply (s, 200, phrasesJson ({ "  First tip ", "Second\ttip", "" }) ); });
        Fixture f (c.language);
        ASSERT_TRUE (Service::setBaseAddress (server.base()));
        Service::requestRefresh (f.state);
        ASSERT_TRUE (waitForFetch (f.state));

        ASSERT_EQ (server.requestCount(), 1);
        EXPECT_EQ (server.requestLines()[0],
                   juce::String ("GET /api/produit/orvelle/phrases?locale=") + c.code + "&categorie=bienvenue HTTP/1.1");
        EXPECT_EQ (phrasesOf (f.state), juce::StringArray ({ "First tip", "Second tip" }));
        EXPECT_EQ (f.callbacks, 1);

        juce::int64 fetchedAt = 0;
        {
            const juce::ScopedLock sl (f.state->lock);
            fetchedAt = f.state->fetchedAt;
            EXPECT_EQ (f.state->locale, c.code);
        }
        // fetchedAt is in seconds since the epoch, expected within 30 s of now.
        EXPECT_NEAR ((double) fetchedAt, (double) (juce::Time::currentTimeMillis() / 1000), 30.0);
        const auto text = Service::getCacheFile().loadFileAsString();
        // The exact single-line layout the service writes, with keys in this order and the cleaned
        // phrases only.
        EXPECT_EQ (text, juce::String ("{\"locale\": \"") + c.code + "\", \"category\": \"bienvenue\", \"fetchedAt\": "
                             + juce::String (fetchedAt) + ", \"phrases\": [\"First tip\", \"Second tip\"]}");
        // Written through a temporary file: nothing else is left in the folder.
        EXPECT_EQ (Service::getCacheFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*phrases*").size(), 1);
    }
}

TEST (TipsService, RepliesAcceptedAndRefused)
{
    // A 70 KiB phrase makes the whole reply larger than the 64 KiB limit the case names describe.
    const juce::String oversized = phrasesJson ({ juce::String::repeatedString ("x", 70 * 1024) });
    juce::StringArray many;
    for (int i = 0; i < 500; ++i)
        many.add ("Tip " + juce::String (i));
    juce::StringArray expectedMany;
    // Of the 500 phrases served, only the first maxPhrases are expected, in order.
    for (int i = 0; i < Service::maxPhrases; ++i)
        expectedMany.add ("Tip " + juce::String (i));

    struct Case
    {
        const char* what;
        std::function<void (juce::StreamingSocket&, LoopbackServer&)> reply;
        bool accepted;
        juce::StringArray phrases;   // when accepted
    };
    // Refused replies must leave the old phrases, the cache file and the callback count untouched.
    // Accepted ones replace them even when nothing is left: "[]" and non-JSON replies are
    // accepted, with no phrases.
    const Case cases[] {
        { "404", [] (auto& s, auto&) { LoopbackServer::reply (s, 404, phrasesJson ({ "Nope" })); }, false, {} },
        { "empty body", [] (auto& s, auto&) { LoopbackServer::reply (s, 200, {}); }, false, {} },
        { "HTML page", [] (auto& s, auto&) { LoopbackServer::reply (s, 200, "<!doctype html><p>hi</p>"); }, false, {} },
        { "HTML later in the body", [] (auto& s, auto&) { LoopbackServer::reply (s, 200, " {\"phrases\": []} <HTML>"); }, false, {} },
        { "[] (no phrases array)", [] (auto& s, auto&) { LoopbackServer::reply (s, 200, "[]"); }, true, {} },
        { "not JSON", [] (auto& s, auto&) { LoopbackServer::reply (s, 200, "tips!"); }, true, {} },
        { "over 64 KiB", [oversized] (auto& s, auto&) { LoopbackServer::reply (s, 200, oversized); }, false, {} },
        { "no length, over 64 KiB", [oversized] (auto& s, auto&)
            { LoopbackServer::send (s, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + oversized); }, false, {} },
        { "control characters", [] (auto& s, auto&)
            { LoopbackServer::reply (s, 200, "{\"phrases\": [{\"text\": \"Mix\\u0007 \\u001bloud\\u009b\\nand\\r\\nclear\\u007f\"}, {\"text\": \"\\u0001\\u0002\"}]}"); },
          true, { "Mix loud and clear" } },
        { "too many phrases", [many] (auto& s, auto&) { LoopbackServer::reply (s, 200, phrasesJson (many)); }, true, expectedMany },
        { "over-long phrase dropped", [] (auto& s, auto&)
            { LoopbackServer::reply (s, 200, phrasesJson ({ juce::String::repeatedString ("y", 500), "Short" })); }, true, { "Short" } },
        { "items that are not objects", [] (auto& s, auto&)
            { LoopbackServer::reply (s, 200, "{\"phrases\": [\"bare\", 3, {\"text\": 4}, {\"text\": \"Kept\"}]}"); }, true, { "Kept" } },
        { "numbers the framework's reader overflows on", [] (auto& s, auto&)
            { LoopbackServer::reply (s, 200, R"({"phrases": [{"text": "Kept", "id": 0e9999999999}, {"text": "Also", "id": 12345678901234567890.5},
                                                            {"text": "Third", "id": "1e9999999999"}], "total": -1e9999999999})"); },
          true, { "Kept", "Also", "Third" } },
        { "a minus before no number", [] (auto& s, auto&)
            { LoopbackServer::reply (s, 200, R"({"phrases": [{"text": "Lost"}], "id": -x99999999999999999999})"); }, true, {} },
        { "a 60,000-character phrase", [] (auto& s, auto&)
            { LoopbackServer::reply (s, 200, phrasesJson ({ juce::String::repeatedString ("word ", 12000), "Short" })); }, true, { "Short" } },
        { "a long run of space in a short phrase", [] (auto& s, auto&)
            { LoopbackServer::reply (s, 200, phrasesJson ({ "Mix" + juce::String::repeatedString (" ", 3000) + "well" })); }, true, { "Mix well" } },
        { "redirect leaving for plain http", [] (auto& s, auto&)
            { LoopbackServer::reply (s, 302, {}, "Location: http://tips.example.invalid/api\r\n"); }, false, {} },
        { "redirect to a user part", [] (auto& s, auto&)
            { LoopbackServer::reply (s, 302, {}, "Location: http://x@127.0.0.1:1/api\r\n"); }, false, {} },
        { "endless redirects", [] (auto& s, auto&)
            { LoopbackServer::reply (s, 302, {}, "Location: /again\r\n"); }, false, {} },
    };

    for (const auto& c : cases)
    {
        // Copied so the server's handler owns its own copy of the reply function while it runs on
        // the server thread.
        auto reply = c.reply;
        LoopbackServer server ([reply] (auto& s, auto&, auto& srv) { reply (s, srv); });
        Fixture f;
        // Seeded so that a refused reply can be checked to leave the file byte for byte as it was.
        const juce::String cached = R"({"locale": "en", "category": "bienvenue", "fetchedAt": 5, "phrases": ["Old tip"]})";
        f.writeCache (cached);
        ASSERT_TRUE (Service::setBaseAddress (server.base()));
        Service::requestRefresh (f.state);
        ASSERT_TRUE (waitForFetch (f.state)) << c.what;

        if (c.accepted)
        {
            EXPECT_EQ (phrasesOf (f.state), c.phrases) << c.what;
            EXPECT_EQ (f.callbacks, 1) << c.what;
            juce::var saved;
            ASSERT_TRUE (juce::JSON::parse (Service::getCacheFile().loadFileAsString(), saved).wasOk()) << c.what;
            // The saved file must parse and hold exactly the phrases kept, so 0 for the
            // accepted-but-empty replies.
            EXPECT_EQ (saved["phrases"].size(), c.phrases.size()) << c.what;
        }
        else
        {
            EXPECT_EQ (phrasesOf (f.state), juce::StringArray ({ "Old tip" })) << c.what;
            EXPECT_EQ (f.callbacks, 0) << c.what;
            EXPECT_EQ (Service::getCacheFile().loadFileAsString(), cached) << c.what;
        }
        // The first request and each followed redirect all reach this server, so the count is one
        // more than maxRedirects.
        if (juce::String (c.what) == "endless redirects")
        {
            EXPECT_EQ (server.requestCount(), 1 + Service::maxRedirects);
        }
    }
}

TEST (TipsService, ARedirectWithinTheAcceptedFormsIsFollowed)
{
    // The relative Location is resolved against the server's address, so the second request asks
    // for /moved/here.
    LoopbackServer server ([] (auto& s, const juce::String& line, auto&)
    {
        if (line.contains ("/moved"))
            LoopbackServer::reply (s, 200, phrasesJson ({ "After the move" }));
        else
            LoopbackServer::reply (s, 301, {}, "Location: /moved/here\r\n");
    });
    Fixture f;
    ASSERT_TRUE (Service::setBaseAddress (server.base()));
    Service::requestRefresh (f.state);
    ASSERT_TRUE (waitForFetch (f.state));
    EXPECT_EQ (server.requestCount(), 2);
    EXPECT_EQ (phrasesOf (f.state), juce::StringArray ({ "After the move" }));
}

TEST (TipsService, CachesOfAnotherLanguageOrCategoryAreDropped)
{
    struct Case { const char* cache; int language; juce::StringArray kept; };
    // A cache is dropped when its locale or category differs from the current one. Missing keys do
    // not drop it, and neither does age. A non-object or unparsable file gives nothing.
    const Case cases[] {
        { R"({"locale": "fr", "category": "bienvenue", "phrases": ["Astuce"]})", suiteLanguageEnglish, {} },
        { R"({"locale": "fr", "category": "bienvenue", "phrases": ["Astuce"]})", suiteLanguageFrench, { "Astuce" } },
        { R"({"locale": "en", "category": "autre", "phrases": ["Other"]})", suiteLanguageEnglish, {} },
        { R"({"phrases": ["No locale or category"]})", suiteLanguageFrench, { "No locale or category" } },
        { R"({"locale": "en", "fetchedAt": 1, "phrases": ["Very old, still kept"]})", suiteLanguageEnglish, { "Very old, still kept" } },
        { R"(["not an object"])", suiteLanguageEnglish, {} },
        { "{ broken", suiteLanguageEnglish, {} },
    };
    for (const auto& c : cases)
    {
        Fixture f (c.language);
        f.writeCache (c.cache);
        // No address is set here, so the cache is read during the call and the phrases can be
        // checked without pumping.
        Service::requestRefresh (f.state);
        EXPECT_EQ (phrasesOf (f.state), c.kept) << c.cache;
        const juce::ScopedLock sl (f.state->lock);
        // The state's locale follows the current language whatever the cache held.
        EXPECT_EQ (f.state->locale, c.language == suiteLanguageFrench ? "fr" : "en");
    }

    // A cache file grown past the reply limit is not read at all.
    Fixture f;
    // The phrases in it are valid, but the 70 KiB padding puts the file past the limit, so nothing
    // is taken from it.
    f.writeCache ("{\"locale\": \"en\", \"phrases\": [\"Big\"], \"pad\": \"" + juce::String::repeatedString ("z", 70 * 1024) + "\"}");
    Service::requestRefresh (f.state);
    EXPECT_TRUE (phrasesOf (f.state).isEmpty());
}

// The cache file is read as safely as the reply: its time whatever number
// it holds, and a phrase far too long dropped before it is cleaned.
TEST (TipsService, CacheNumbersAndOverlongPhrasesAreReadSafely)
{
    struct Case { const char* fetchedAt; juce::int64 expected; };
    // Fractions are cut ("1700000000.9" gives 1700000000), and quoted numbers are read. Values
    // that overflow, are out of range or are null give 0, while the largest 64-bit value is kept
    // whole.
    const Case cases[] {
        { "1700000000", 1700000000 },
        { "1700000000.9", 1700000000 },
        { "\"1700000000\"", 1700000000 },
        { "0e9999999999", 0 },
        { "12345678901234567890.5", 0 },     // beyond a 64-bit integer
        { "-12345678901234567890", 0 },
        { "9223372036854775807", 9223372036854775807 },
        { "1e300", 0 },
        { "\"1e9999999999\"", 0 },
        { "null", 0 },
    };

    // About 60,000 characters, so far past the raw limit: that phrase is dropped and "Cached tip"
    // after it survives.
    const auto huge = juce::JSON::toString (juce::String::repeatedString ("word ", 12000));
    for (const auto& c : cases)
    {
        Fixture f;
        f.writeCache (juce::String ("{\"locale\": \"en\", \"fetchedAt\": ") + c.fetchedAt
                      + ", \"phrases\": [" + huge + ", \"Cached tip\"]}");
        Service::requestRefresh (f.state);
        EXPECT_EQ (phrasesOf (f.state), juce::StringArray ({ "Cached tip" })) << c.fetchedAt;
        const juce::ScopedLock sl (f.state->lock);
        EXPECT_EQ (f.state->fetchedAt, c.expected) << c.fetchedAt;
    }

    // Number characters that make no number: the file is not read.
    Fixture f;
    // Two minus signs make no number, so the whole file is refused, not just its time.
    f.writeCache (R"({"locale": "en", "fetchedAt": --99999999999999999999, "phrases": ["Not read"]})");
    Service::requestRefresh (f.state);
    EXPECT_TRUE (phrasesOf (f.state).isEmpty());

    // The cleaner itself: bounded before it starts, and whole up to its limit.
    EXPECT_EQ (Service::cleanPhrase (juce::String::repeatedString ("x", 60000)), "");
    // maxRawPhraseBytes - 2 spaces plus "ok" is exactly maxRawPhraseBytes bytes and is cleaned to
    // "ok". One more space in the next line makes it "", so the raw limit includes its own size.
    EXPECT_EQ (Service::cleanPhrase (juce::String::repeatedString (" ", (int) Service::maxRawPhraseBytes - 2) + "ok"), "ok");
    EXPECT_EQ (Service::cleanPhrase (juce::String::repeatedString (" ", (int) Service::maxRawPhraseBytes - 1) + "ok"), "");
    const auto longest = juce::String::repeatedString ("y", Service::maxPhraseLength);
    // Trimming comes before the length check, so surrounding whitespace does not count against
    // maxPhraseLength, while one character more is refused.
    EXPECT_EQ (Service::cleanPhrase (" \t" + longest + "\r\n"), longest);
    EXPECT_EQ (Service::cleanPhrase (longest + "z"), "");
}

TEST (TipsService, ASecondRefreshDuringASlowReplyStartsNoSecondRequest)
{
    LoopbackServer server ([] (auto& s, auto&, auto& srv)
    {
        // Holds the fetch in flight until the test calls release().
        srv.stall();
        LoopbackServer::reply (s, 200, phrasesJson ({ "Late tip" }));
    });
    Fixture f;
    ASSERT_TRUE (Service::setBaseAddress (server.base()));
    Service::requestRefresh (f.state);
    // Waits up to about 500 ms for the first request to reach the server before asking again.
    for (int i = 0; i < 50 && server.requestCount() == 0; ++i)
        pump (10);
    // Both refreshes come while the first fetch is in flight, so neither may add a request.
    Service::requestRefresh (f.state);
    Service::requestRefresh (f.state);
    pump (100);
    EXPECT_TRUE (f.state->fetchInFlight.load());
    EXPECT_EQ (server.requestCount(), 1);
    server.release();
    ASSERT_TRUE (waitForFetch (f.state));
    EXPECT_EQ (server.requestCount(), 1);
    EXPECT_EQ (phrasesOf (f.state), juce::StringArray ({ "Late tip" }));
    EXPECT_EQ (f.callbacks, 1);
}

TEST (TipsService, SlowRepliesAreDropped)
{
    // A stall (under the transfer's low-speed floor) and a steady drip too
    // slow to finish before the overall deadline.
    struct Case { const char* what; int chunk; int pauseMs; };
    // The stall sends 1 byte every 40 ms. The drip sends 30 bytes every 100 ms: the body of about
    // 3,240 bytes would take roughly 11 s.
    for (const auto& c : { Case { "stall", 1, 40 }, Case { "drip past the deadline", 30, 100 } })
    {
        LoopbackServer server ([c] (auto& s, auto&, auto& srv)
        {
            const auto body = phrasesJson ({ juce::String::repeatedString ("drip ", 40) }) + juce::String::repeatedString (" ", 3000);
            // Content-Length is declared in full, so the client keeps waiting for the rest of the
            // body rather than ending early.
            LoopbackServer::send (s, "HTTP/1.1 200 OK\r\nContent-Length: " + juce::String ((int) body.getNumBytesAsUTF8()) + "\r\n\r\n");
            // Stops once released or once the server shuts down, so the server's destructor is not
            // held by the drip.
            for (int i = 0; i < body.length() && ! srv.isReleased(); i += c.chunk)
            {
                LoopbackServer::send (s, body.substring (i, i + c.chunk));
                juce::Thread::sleep (c.pauseMs);
            }
        });
        Fixture f;
        ASSERT_TRUE (Service::setBaseAddress (server.base()));
        const auto start = juce::Time::getMillisecondCounterHiRes();
        Service::requestRefresh (f.state);
        ASSERT_TRUE (waitForFetch (f.state)) << c.what;
        const double took = juce::Time::getMillisecondCounterHiRes() - start;
        // 3.5 s of slack covers pumping and thread scheduling beyond the service's own deadline.
        EXPECT_LT (took, Service::overallDeadlineMs + 3500.0) << c.what;
        EXPECT_TRUE (phrasesOf (f.state).isEmpty()) << c.what;
        EXPECT_EQ (f.callbacks, 0) << c.what;
        // The home is fresh and nothing was accepted, so no cache file may appear.
        EXPECT_FALSE (Service::getCacheFile().existsAsFile()) << c.what;
        server.release();
    }
}

TEST (TipsService, TheProcessorStartsNoFetchAndItsDestructionEndsAStalledOne)
{
    LoopbackServer server ([] (auto& s, auto&, auto& srv)
    {
        srv.stall();
        LoopbackServer::reply (s, 200, phrasesJson ({ "Too late" }));
    });
    TempHome home;
    ASSERT_TRUE (Service::setBaseAddress (server.base()));

    std::weak_ptr<Service::State> weak;
    std::atomic<int> callbacks { 0 };
    double destroyMs = 0.0;
    {
        OrvelleBeta3Processor p;
        pump (200);
        // A host scanning plug-ins builds processors without windows: no request.
        EXPECT_EQ (server.requestCount(), 0);
        // Building the processor alone, as a host scanning plug-ins does, must start no fetch
        // within 200 ms.
        EXPECT_FALSE (p.getFeeds().phrasesState->fetchInFlight.load());

        weak = p.getFeeds().phrasesState;
        Service::setCallback (p.getFeeds().phrasesState, [&callbacks] { ++callbacks; });
        Service::requestRefresh (p.getFeeds().phrasesState);   // what an opening window does
        for (int i = 0; i < 100 && server.requestCount() == 0; ++i)
            pump (10);
        ASSERT_EQ (server.requestCount(), 1);
        // The fetch runs on a thread found by its name in /proc.
        EXPECT_TRUE (threadNamedExists ("Orvelle tips"));

        // The processor goes while the server stalls.
        destroyMs = juce::Time::getMillisecondCounterHiRes();
    }
    destroyMs = juce::Time::getMillisecondCounterHiRes() - destroyMs;
    // Destroying the processor while the server stalls must not wait out shutdownWaitMs. It must
    // also free the state and end the fetch thread.
    EXPECT_LT (destroyMs, (double) Service::shutdownWaitMs);
    EXPECT_TRUE (weak.expired());
    EXPECT_FALSE (threadNamedExists ("Orvelle tips"));
    server.release();
    // Once released, the late reply has nowhere to go. No callback runs and no cache file is
    // written.
    pump (300);
    EXPECT_EQ (callbacks.load(), 0);
    EXPECT_FALSE (Service::getCacheFile().existsAsFile());
    Service::setBaseAddress ({});
}

TEST (TipsService, PickPhraseCases)
{
    auto state = std::make_shared<Service::State>();
    juce::Random random (1234);
    auto setPhrases = [&] (juce::StringArray p)
    {
        const juce::ScopedLock sl (state->lock);
        state->phrases = p;
    };

    // None: empty, and the last phrase is left alone.
    {
        const juce::ScopedLock sl (state->lock);
        state->lastPhrase = "kept";
    }
    // With no phrases, the result is empty and lastPhrase is left as it was.
    EXPECT_EQ (Service::pickPhrase (state, random), "");
    EXPECT_EQ (state->lastPhrase, "kept");

    // One: that phrase every time, even when it was the last.
    setPhrases ({ "Only" });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (Service::pickPhrase (state, random), "Only");

    // Two or more: never the same twice in a row with a fair generator, and every phrase comes up.
    setPhrases ({ "A", "B", "C" });
    // With three phrases, 300 picks are checked against the one before: no phrase may repeat at
    // once, and all three must appear.
    juce::String previous = Service::pickPhrase (state, random);
    std::map<juce::String, int> seen;
    for (int i = 0; i < 300; ++i)
    {
        const auto next = Service::pickPhrase (state, random);
        EXPECT_NE (next, previous);
        ++seen[next];
        previous = next;
    }
    EXPECT_EQ (seen.size(), 3u);

    // The same seed gives the same order.
    auto orderFor = [&] (juce::int64 seed)
    {
        juce::Random r (seed);
        juce::StringArray order;
        for (int i = 0; i < 10; ++i)
            order.add (Service::pickPhrase (state, r));
        return order;
    };
    {
        const juce::ScopedLock sl (state->lock);
        // lastPhrase is cleared before each run, because picks avoid it. A leftover value would
        // change the first draw and break the comparison of the two runs.
        state->lastPhrase = {};
    }
    const auto first = orderFor (99);
    {
        const juce::ScopedLock sl (state->lock);
        state->lastPhrase = {};
    }
    EXPECT_EQ (orderFor (99), first);

    // An empty pointer gives nothing.
    EXPECT_EQ (Service::pickPhrase (nullptr, random), "");
}
