/*
 * Runs the content client against an in-process HTTP server, a temporary cache folder and a fixed
 * clock, and checks what reaches the server, the callback and the disk. A test starts a server
 * with a canned answer, builds the client, which takes the server's address at that moment, and
 * may plant a cache file of a chosen age. A fetch then goes through a pool job and comes back as a
 * posted call, so the tests have to run the message loop before they look at a result. Draining
 * both the pool and the message queue is what lets a test conclude that a callback will not come.
 */
#include "DynamicContentClient.h"

#include "testing/LocalHttpServer.h"

#include <ui/async/JoiningThreadPool.h>
#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace
{

using ostrel::DynamicContentClient;
using ostrel::testing::LocalHttpServer;
using Answer = LocalHttpServer::Answer;

// The expected body in the form post test spells this text out, so the two have to change
// together.
constexpr auto productId = "3f2a9c4e-1b7d-4e8a-9c21-5d6e7f8a9b0c";
// Several rows of the invalid reply table spell this text out. If it changed only here, a row such
// as "status in capitals" would still be refused, but for its key, and would no longer test the
// status.
constexpr auto key = "VendrallLatestVersion";
constexpr juce::int64 hourMs = 3600 * 1000;
// The 64-bit type matters for the larger ages: 40 days are 3,456,000,000 ms, more than a 32-bit
// int can hold.
constexpr juce::int64 dayMs = 24 * hourMs;

// The test clock: a whole second, since file times are kept to the second on some file systems.
const juce::Time testNow (juce::int64 (1'700'000'000) * 1000);

// The body goes through a juce::String and leaves as UTF-8, so a reply with malformed bytes has to
// be built as an Answer directly, as the "not UTF-8" row does.
Answer replyWith (const juce::String& body, int status = 200)
{
    return {Answer::Kind::reply, status, body.toStdString()};
}

// The value is pasted in unescaped, so it must already be JSON text: "1" gives the number 1, and a
// string value needs its own quotes.
juce::String envelope (const juce::String& valueJson)
{
    return R"({"status": "ok", "key": ")" + juce::String (key) + R"(", "value": )" + valueJson + "}";
}

/** What one fetch delivered, and whether it came inside the fetch call. */
struct Delivery
{
    // A count rather than a flag, so that a second delivery shows up as a failure.
    int calls = 0;
    bool fetchReturned = false;
    bool calledInsideFetch = false;
    juce::var value;
};

class DynamicContentClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This picks an unused name and creates nothing. Creating the cache folder below makes
        // this parent along with it.
        folder = juce::File::createTempFile ("content");
        // The cache sits one level down so that a key starting with "../" would land in the test's
        // own folder, where it can be detected and is deleted afterwards.
        cacheFolder = folder.getChildFile ("Dynamic Content");
        ASSERT_TRUE (cacheFolder.createDirectory());
    }

    void TearDown() override
    {
        // The client goes before the pool is emptied, so completions still queued find it gone.
        // The wait of -1 has no time limit: no job is left running when the folder is deleted.
        client.reset();
        pool.removeAllJobs (true, -1);
        folder.deleteRecursively();
    }

    /** Serves every request with the responder (or no server at all: a closed port). */
    void startServer (LocalHttpServer::Responder responder)
    {
        // A client built earlier keeps the address of the server replaced here, so makeClient has
        // to be called again after this.
        server = std::make_unique<LocalHttpServer> (responder);
    }

    // Replaces the previous client, whose undelivered callbacks are dropped with it. The returned
    // reference is valid until the next call or until the client is reset.
    DynamicContentClient& makeClient (int stallTimeoutMs = 10000, const juce::String& product = "Vendrall")
    {
        DynamicContentClient::Connection connection;
        connection.serverAddress = server != nullptr ? server->getAddress() : closedPortAddress();
        connection.stallTimeoutMs = stallTimeoutMs;
        // With a running clock, the cache file aged exactly one day would be past the limit by the
        // time the client looked at it.
        connection.now = [] { return testNow; };
        client = std::make_unique<DynamicContentClient> (pool, product, productId, cacheFolder, connection);
        return *client;
    }

    /** An address on which nothing listens: a port that was free a moment ago. */
    static juce::URL closedPortAddress()
    {
        // Port 0 lets the system choose a free port. The number has to be read while the socket is
        // still bound, and closing the socket then leaves the port without a listener.
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        const auto port = probe.getBoundPort();
        probe.close();
        return juce::URL ("http://127.0.0.1:" + juce::String (port));
    }

    // Built here without asking the client, so the tests also check the name the client gives its
    // file.
    juce::File cacheFile() const { return cacheFolder.getChildFile (juce::String (key) + ".json"); }

    // A negative age puts the file in the future: -hourMs gives a time one hour after testNow. The
    // time is set after the text because writing the file would change it again. A failed ASSERT
    // here leaves this helper but not the calling test.
    void writeCacheAged (const juce::String& json, juce::int64 ageMs)
    {
        ASSERT_TRUE (cacheFile().replaceWithText (json));
        ASSERT_TRUE (cacheFile().setLastModificationTime (juce::Time (testNow.toMilliseconds() - ageMs)));
    }

    /** Fetches and records what arrives; the recorder outlives the test body. */
    std::shared_ptr<Delivery> fetch (const juce::String& keyText = key)
    {
        // Shared with the callback, so a delivery that comes after the test has dropped its own
        // pointer still writes to live memory.
        auto delivery = std::make_shared<Delivery>();
        client->fetch (keyText,
                       [delivery] (const juce::var& value)
                       {
                           ++delivery->calls;
                           // Once true, this stays true: a later, properly posted call cannot hide
                           // an earlier one that came too soon.
                           delivery->calledInsideFetch =
                               delivery->calledInsideFetch || !delivery->fetchReturned;
                           delivery->value = value;
                       });
        // Set after the client's fetch has returned, so a callback run inside that call still sees
        // false.
        delivery->fetchReturned = true;
        return delivery;
    }

    /** Runs the message loop until the condition holds or a limit generous for local requests passes. */
    static bool dispatchUntil (const std::function<bool()>& done, double limitMs = 30000.0)
    {
        return ostrel::uitest::pumpUntil (done, limitMs);
    }

    /** Lets every pool job end and every call they posted run. */
    void settle()
    {
        // A job leaves the count after it has finished, so whatever it posted is already in the
        // queue when the marker below is added behind it.
        ASSERT_TRUE (dispatchUntil ([this] { return pool.getNumJobs() == 0; }));
        bool markerRan = false; // posted after the jobs' own calls, so it runs after them
        juce::MessageManager::callAsync ([&markerRan] { markerRan = true; });
        ASSERT_TRUE (dispatchUntil ([&markerRan] { return markerRan; }));
    }

    // Settling after the first delivery gives a wrong second one the chance to arrive and be
    // counted, and leaves the pool idle for the next fetch. The check is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    std::shared_ptr<Delivery> fetchAndWait (const juce::String& keyText = key)
    {
        auto delivery = fetch (keyText);
        EXPECT_TRUE (dispatchUntil ([&] { return delivery->calls > 0; }));
        settle();
        return delivery;
    }

    // Values are compared as one-line JSON text because two juce::var objects are equal only when
    // they hold the same instance, not when their contents match.
    static juce::String toJson (const juce::var& v) { return juce::JSON::toString (v, true); }

    // Declared first and therefore destroyed last: the message system has to outlive the pool and
    // the client, which post calls to it.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ostrel::JoiningThreadPool pool{2};
    juce::File folder, cacheFolder;
    std::unique_ptr<LocalHttpServer> server;
    // Declared after the pool because the client keeps a reference to it and so has to be
    // destroyed first.
    std::unique_ptr<DynamicContentClient> client;
};

TEST_F (DynamicContentClientTest, CacheAgeDecidesBetweenTheCacheAndTheServer)
{
    // The served text differs from the cached one, so the delivered value itself shows where it
    // came from.
    startServer ([] (const auto&) { return replyWith (envelope (R"(["from server"])")); });
    makeClient();

    struct Case
    {
        const char* name;
        std::optional<juce::int64> ageMs; // none: no cache file
        bool asks;
    };
    // The limit is inclusive: 86,400,000 ms old is still fresh and 86,401,000 ms is not. The step
    // is a full second because a smaller one could be lost in the file time. A file from the
    // future has a negative age and so counts as fresh.
    const Case cases[] = {
        {"23 hours", 23 * hourMs, false},
        {"exactly one day", dayMs, false},
        {"one day and a second", dayMs + 1000, true},
        {"25 hours", 25 * hourMs, true},
        {"modified in the future", -hourMs, false},
        {"no cache file", std::nullopt, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A row that asked the server leaves a cache file behind, which would answer the next row.
        cacheFile().deleteFile();
        if (c.ageMs)
            writeCacheAged (R"(["cached"])", *c.ageMs);
        // One server serves all the rows, so requests are counted as the difference from here.
        const auto before = server->getRequests().size();

        const auto delivery = fetchAndWait();

        EXPECT_EQ (server->getRequests().size() - before, c.asks ? 1u : 0u);
        EXPECT_EQ (delivery->calls, 1);
        EXPECT_FALSE (delivery->calledInsideFetch);
        EXPECT_EQ (toJson (delivery->value), c.asks ? R"(["from server"])" : R"(["cached"])");
    }
}

TEST_F (DynamicContentClientTest, RequestIsOneFormPostWithTheFieldsInOrder)
{
    startServer ([] (const auto&) { return replyWith (envelope ("1")); });
    makeClient (10000, "Vendrall Pro & Co"); // a product word that needs escaping

    fetchAndWait();

    const auto requests = server->getRequests();
    ASSERT_EQ (requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ (r.method, "POST");
    EXPECT_EQ (r.target, "/");
    EXPECT_TRUE (r.headers.containsIgnoreCase ("Content-Type: application/x-www-form-urlencoded"))
        << r.headers;
    // Spaces are sent as %20, not as a plus sign, and the ampersand as %26, since a bare one would
    // end the product field after "Pro ". The language field is added by the client, as the test
    // passes none.
    EXPECT_EQ (r.body, "prod=Vendrall%20Pro%20%26%20Co&prodId=3f2a9c4e-1b7d-4e8a-9c21-5d6e7f8a9b0c"
                       "&key=VendrallLatestVersion&language=en");
}

TEST_F (DynamicContentClientTest, ValidReplyIsDeliveredAndCachedAsTheValueAloneWithCrLf)
{
    // The fraction has 19 digits after the point and must be accepted, unlike an integer of 19
    // digits, which is refused.
    const juce::String served = R"([{"title": "Start", "items": [{"title": "Loops", "length": "1:02"}]},)"
                                R"( {"title": "More", "items": []}, 0.1234567890123456789])";
    startServer ([served] (const auto&) { return replyWith (envelope (served)); });
    makeClient();
    writeCacheAged (R"(["old"])", 25 * hourMs);

    const auto delivery = fetchAndWait();

    // The expected value takes the same route through the parser and the writer as the delivered
    // one, so spacing and number rounding cannot make them differ.
    const auto expected = juce::JSON::parse (served);
    EXPECT_EQ (toJson (delivery->value), toJson (expected));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (cacheFile().loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_FALSE (text.contains ("status"));                   // the value, not the envelope
    EXPECT_GT (juce::StringArray::fromLines (text).size(), 3); // the multi-line layout
    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] == '\n')
        {
            ASSERT_TRUE (i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
        }
    }
    EXPECT_EQ (toJson (client->getCachedContent (key)), toJson (expected));
}

TEST_F (DynamicContentClientTest, EveryInvalidReplyDeliversTheOldCacheOrNothing)
{
    // At 100,000 bytes this stays below the default reply limit of 1,048,576, so the reply is
    // refused for its nesting and not for its size.
    const auto deep = juce::String::repeatedString ("[", 100000);
    // The framework's parser also reads single-quoted strings: a double quote inside one must not
    // hide the brackets after it from the nesting count.
    const auto quoteConfused = "['\"'," + deep;

    struct Case
    {
        const char* name;
        Answer answer;
    };
    // The status and key rows show that both are compared exactly, without trimming or ignoring
    // case. The integer row holds 2 to the power of 63, one more than a signed 64-bit integer can
    // hold.
    const Case cases[] = {
        {"server error page", replyWith ("<html><body>Internal error</body></html>", 500)},
        {"not JSON", replyWith ("ok")},
        {"empty body", replyWith ("")},
        {"array instead of object", replyWith ("[" + envelope ("1") + "]")},
        {"no status", replyWith (R"({"key": "VendrallLatestVersion", "value": 1})")},
        {"no key", replyWith (R"({"status": "ok", "value": 1})")},
        {"no value", replyWith (R"({"status": "ok", "key": "VendrallLatestVersion"})")},
        {"status in capitals", replyWith (R"({"status": "OK", "key": "VendrallLatestVersion", "value": 1})")},
        {"status with a space",
         replyWith (R"({"status": "ok ", "key": "VendrallLatestVersion", "value": 1})")},
        {"another key", replyWith (R"({"status": "ok", "key": "VendrallFullTutorialVideos", "value": 1})")},
        {"key in other case", replyWith (R"({"status": "ok", "key": "vendralllatestversion", "value": 1})")},
        {"nesting deeper than the parser can follow", replyWith (deep)},
        {"deep nesting after a double quote in single quotes", replyWith (quoteConfused)},
        {"an integer of 19 digits", replyWith (envelope ("[9223372036854775808]"))},
        {"not UTF-8", {Answer::Kind::reply, 200, "[\"\xff\xfe\xc3\"]"}},
        {"connection closed without a reply", {Answer::Kind::hangUp, 0, {}}},
    };

    // The two passes cover both fallbacks: an outdated copy is delivered as it is, and without one
    // the callback gets a void value.
    for (const bool withCache : {true, false})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (withCache ? ", with a cache" : ", without a cache"));
            // A new server for the row starts its request count at zero, so the check below can
            // expect exactly one.
            startServer ([answer = c.answer] (const auto&) { return answer; });
            makeClient();
            cacheFile().deleteFile();
            if (withCache)
                writeCacheAged (R"(["old"])", 25 * hourMs);

            const auto delivery = fetchAndWait();

            EXPECT_EQ (server->getRequests().size(), 1u);
            EXPECT_EQ (delivery->calls, 1);
            if (withCache)
            {
                EXPECT_EQ (toJson (delivery->value), R"(["old"])");
                EXPECT_EQ (cacheFile().loadFileAsString(), R"(["old"])"); // left as it was
            }
            else
            {
                EXPECT_TRUE (delivery->value.isVoid()) << toJson (delivery->value);
                // A refused reply must not create a cache file, or the next day's fetches would be
                // answered from it.
                EXPECT_FALSE (cacheFile().exists());
            }
        }
    }
}

TEST_F (DynamicContentClientTest, NoServerDeliversTheOldCacheOrNothing)
{
    makeClient(); // nothing listens
    auto delivery = fetchAndWait();
    EXPECT_EQ (delivery->calls, 1);
    EXPECT_TRUE (delivery->value.isVoid());

    // The fallback has no age limit: a copy 40 days old is still better than nothing when the
    // server cannot be reached.
    writeCacheAged (R"({"version": "1.0.0"})", 40 * dayMs);
    delivery = fetchAndWait();
    EXPECT_EQ (toJson (delivery->value), R"({"version": "1.0.0"})");
}

TEST_F (DynamicContentClientTest, FolderInPlaceOfTheCacheFileAsksEveryTimeAndStillDelivers)
{
    startServer ([] (const auto&) { return replyWith (envelope (R"(["fresh"])")); });
    makeClient();
    ASSERT_TRUE (cacheFile().createDirectory()); // empty: the easiest one to replace by mistake

    // The second round shows that a folder counts as outdated even right after a successful reply,
    // so the request count goes from 1 to 2.
    for (int round = 1; round <= 2; ++round)
    {
        const auto delivery = fetchAndWait();
        EXPECT_EQ (server->getRequests().size(), (size_t)round);
        EXPECT_EQ (toJson (delivery->value), R"(["fresh"])");
        EXPECT_TRUE (cacheFile().isDirectory());
    }
    EXPECT_TRUE (client->getCachedContent (key).isVoid());
}

TEST_F (DynamicContentClientTest, CachedContentIsTheParsedFileOrNothing)
{
    makeClient();
    struct Case
    {
        const char* name;
        std::optional<juce::String> fileText;
        juce::String expected; // JSON text; empty for a void value
    };
    // Expected texts are in the writer's own form, not the file's: 0.5e-3 comes back as 0.0005,
    // and an escaped slash comes back as a plain one.
    const Case cases[] = {
        {"missing", std::nullopt, ""},
        {"empty", juce::String(), ""},
        {"not JSON", "{\"version\": ", ""},
        {"object", "{\r\n  \"version\": \"1.4.0\"\r\n}", R"({"version": "1.4.0"})"},
        {"a plain string value", "\"text\"", "\"text\""},
        // What the framework writes: numbers of up to 18 integer digits, exponents, its "\a".
        {"numbers", "[-123456789012345678, 0.5e-3, 1.5E+300]", "[-123456789012345678, 0.0005, 1.5e300]"},
        {"escapes", R"(["\u00e9\a\t\"\\\/"])", R"(["\u00e9\a\t\"\\/"])"},
        // Refused, since the framework's parser overflows or recurses without bound on them, or
        // they are not JSON.
        {"deep nesting after a double quote in single quotes",
         "['\"'," + juce::String::repeatedString ("[", 100000), ""},
        {"deep nesting in a string's escaped quote",
         "[\"\\\"\"," + juce::String::repeatedString ("[", 100000), ""},
        {"an integer of 19 digits", "[1234567890123456789]", ""},
        {"a negative integer of 19 digits", "[-1234567890123456789]", ""},
        {"19 digits before a fraction", "[1234567890123456789.5]", ""},
        {"an exponent of 10 digits", "[1e1000000000]", ""},
        {"a single-quoted string", "['text']", ""},
        {"a minus before no digit", "[-x123456789012]", ""},
        {"text after the value", "[1] [", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        cacheFile().deleteFile();
        if (c.fileText)
        {
            ASSERT_TRUE (cacheFile().replaceWithText (*c.fileText));
        }
        const auto value = client->getCachedContent (key);
        // An empty expectation stands for void. A JSON empty string would be written as two
        // quotes, so the two cannot be confused.
        if (c.expected.isEmpty())
            EXPECT_TRUE (value.isVoid()) << toJson (value);
        else
            EXPECT_EQ (toJson (value), c.expected);
    }
}

// A cache file far larger than any this client writes is not loaded whole: it counts as none.
TEST_F (DynamicContentClientTest, AnOversizedCacheFileIsNotRead)
{
    makeClient();
    {
        // The stream lives in its own block so that it is flushed and closed before the client
        // reads the file.
        juce::FileOutputStream out (cacheFile());
        ASSERT_TRUE (out.openedOk());
        out.writeText ("[1]", false, false, nullptr);
        // 64 << 20 is 67,108,864 bytes; the single space written there gives the file its full
        // length.
        ASSERT_TRUE (out.setPosition (64 << 20)); // a sparse gap: the file is not written out
        out.writeText (" ", false, false, nullptr);
    }
    EXPECT_TRUE (client->getCachedContent (key).isVoid());
    // The counter-check: the same text in a small file at the same path is read, so it was the
    // size that made the client refuse.
    ASSERT_TRUE (cacheFile().replaceWithText ("[1]"));
    EXPECT_EQ (toJson (client->getCachedContent (key)), "[1]");
}

TEST_F (DynamicContentClientTest, CallbackNeverRunsOnceTheClientIsGone)
{
    // A request under way: the server holds its answer until released.
    juce::WaitableEvent release;
    startServer (
        [&release] (const auto&)
        {
            // The wait is bounded so that a test failing before the signal does not block the
            // server for good. Its 20 seconds are shorter than the 30 that dispatchUntil allows by
            // default.
            release.wait (20000);
            return replyWith (envelope (R"(["late"])"));
        });
    makeClient();
    const auto inFlight = fetch();
    // The client may go only after the request has reached the server; otherwise the test might
    // not cover a request under way.
    ASSERT_TRUE (dispatchUntil ([this] { return server->getRequests().size() == 1; }));
    client.reset();
    release.signal();
    settle();
    EXPECT_EQ (inFlight->calls, 0);
    EXPECT_FALSE (cacheFile().exists()); // nothing was cached for a client that is gone

    // An answer from a fresh cache, posted but not yet run.
    makeClient();
    writeCacheAged (R"(["cached"])", hourMs);
    const auto posted = fetch();
    // No message loop has run since the fetch, so the posted answer is still in the queue when the
    // client goes. Settling then runs past it, which makes a count of zero mean dropped and not
    // merely late.
    client.reset();
    settle();
    EXPECT_EQ (posted->calls, 0);
}

TEST_F (DynamicContentClientTest, UnsafeKeyTextHasNoCacheFileOutsideTheFolder)
{
    const juce::String escaping = "../VendrallLatestVersion";
    // The reply repeats the unsafe key so that it passes as valid. A refused reply would not be a
    // candidate for caching, and the test would prove nothing about the write.
    startServer ([escaping] (const auto&)
                 { return replyWith (R"({"status": "ok", "key": ")" + escaping + R"(", "value": [1]})"); });
    makeClient();

    const auto delivery = fetchAndWait (escaping);

    EXPECT_EQ (toJson (delivery->value), "[1]");
    EXPECT_EQ (client->getCacheFile (escaping), juce::File());
    EXPECT_FALSE (folder.getChildFile ("VendrallLatestVersion.json").exists());
    EXPECT_EQ (cacheFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    // The backslash is refused on every platform, including those where it is legal in a file
    // name.
    for (const auto* bad : {"", ".hidden", "a/b", "a\\b", "..", "key\nline"})
        EXPECT_EQ (client->getCacheFile (bad), juce::File()) << bad;
}

TEST_F (DynamicContentClientTest, StalledServerEndsTheRequestAfterTheStallTime)
{
    startServer ([] (const auto&) { return Answer{Answer::Kind::stall, 0, {}}; });
    makeClient (1000);
    writeCacheAged (R"(["old"])", 25 * hourMs);

    // The plain fetch is used because fetchAndWait would allow 30 seconds, too long to show that
    // the stall limit of one second ended the request.
    const auto delivery = fetch();
    // Far less than the stalled server would wait (it holds the connection until it stops).
    EXPECT_TRUE (dispatchUntil ([&] { return delivery->calls > 0; }, 15000.0));
    EXPECT_EQ (toJson (delivery->value), R"(["old"])");
}

TEST_F (DynamicContentClientTest, EndlessReplyIsCutOffAndCountsAsNone)
{
    startServer ([] (const auto&) { return Answer{Answer::Kind::flood, 0, {}}; });
    // Uses the default limit of 1 << 20 bytes, which is what has to cut the flood off: data keeps
    // arriving, so the stall limit does not apply.
    makeClient();
    writeCacheAged (R"(["old"])", 25 * hourMs);

    const auto delivery = fetchAndWait();

    EXPECT_EQ (toJson (delivery->value), R"(["old"])");
    EXPECT_LT (server->getFloodBytesSent(), LocalHttpServer::floodLimitBytes); // the client hung up first
}

TEST_F (DynamicContentClientTest, StoppingThePoolEndsARequestThatWaitsForAStalledServer)
{
    startServer ([] (const auto&) { return Answer{Answer::Kind::stall, 0, {}}; });
    makeClient (600000); // the stall limit alone would hold the pool for ten minutes
    const auto delivery = fetch();
    // The job has to be running before the pool is stopped, since one still in the queue would
    // simply be removed and no waiting request would be interrupted.
    ASSERT_TRUE (dispatchUntil ([this] { return server->getRequests().size() == 1; }));

    EXPECT_TRUE (pool.removeAllJobs (true, 5000)); // false when a job outlives the wait
    settle();
    // The client is still alive here, so an interrupted request is completed like a failed one: a
    // single call, void because there is no cached copy.
    EXPECT_EQ (delivery->calls, 1);
    EXPECT_TRUE (delivery->value.isVoid());
}

TEST_F (DynamicContentClientTest, NothingIsLogged)
{
    struct RecordingLogger : juce::Logger
    {
        void logMessage (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    } logger;
    // The logger is not owned, only pointed to. Avoid ASSERT in this body until it is unset below:
    // an early return would leave JUCE pointing at a destroyed local.
    juce::Logger::setCurrentLogger (&logger);

    startServer (
        [] (const auto& request)
        {
            // The two keys cover an accepted and a refused reply. The closed port further down
            // adds the failed connection.
            return request.body.contains ("VendrallLatestVersion") ? replyWith (envelope ("[2]"))
                                                                   : replyWith ("no");
        });
    makeClient();
    fetchAndWait();
    fetchAndWait ("OtherKey");
    server.reset(); // and once with nothing listening
    makeClient();
    // Without this, the value cached by the first fetch could answer and no connection would be
    // tried.
    cacheFile().deleteFile();
    fetchAndWait();

    juce::Logger::setCurrentLogger (nullptr);
    EXPECT_TRUE (logger.messages.isEmpty()) << logger.messages.joinIntoString ("\n");
}

} // namespace
