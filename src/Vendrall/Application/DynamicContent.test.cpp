/*
 * Tests the conversion of version values, the filtering of links, and fetching with its cache and
 * shutdown. Conversion tests pass values straight to toLatestVersion, while fetch tests talk to a
 * local HTTP server or to a closed port. Answers arrive through the message loop, so those tests
 * must pump it with dispatchUntil before they check anything. The fixture points the configuration
 * folder at a temporary one, which keeps cache files apart from the user's.
 */
#include "DynamicContent.h"

#include <app/testing/LocalHttpServer.h>
#include <ui/async/JoiningThreadPool.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace
{

using ostrel::testing::LocalHttpServer;
using ostrel::Vendrall::DynamicContent;
using ostrel::Vendrall::VersionChecker;
using Answer = LocalHttpServer::Answer;
using Key = DynamicContent::ContentKey;

constexpr auto productId = "3f2a9c4e-1b7d-4e8a-9c21-5d6e7f8a9b0c";

// Holds the message system, a one-thread pool and the object under test. The initialiser is
// declared first, so it exists before the pool and is destroyed after it.
class DynamicContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name, so the folder still has to be created.
        root = juce::File::createTempFile ("data");
        ASSERT_TRUE (root.createDirectory());
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
            previousConfigHome = old;
        // This must happen before makeContent, because the default cache folder is worked out when
        // the object is constructed.
        setenv ("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // The order matters: the content goes first so that pending answers are dropped, then the
        // pool is emptied, with -1 waiting as long as it takes. Only after that are the variable
        // restored and the folder deleted, when no job can still be writing there.
        content.reset();
        pool.removeAllJobs (true, -1);
        if (previousConfigHome)
            setenv ("XDG_CONFIG_HOME", previousConfigHome->c_str(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
        root.deleteRecursively();
    }

    /** Content on the shared pool (or its own when asked), with the cache in the default folder. */
    DynamicContent& makeContent (juce::URL address, const juce::String& runningVersion = "1.3.2+abc123",
                                 bool ownPool = false, int stallTimeoutMs = 10000)
    {
        DynamicContent::Setup setup;
        setup.productId = productId;
        setup.runningVersionText = runningVersion;
        setup.connection.serverAddress = std::move (address);
        setup.connection.stallTimeoutMs = stallTimeoutMs;
        // A null pool makes the object create its own. On a repeated call the new object is built
        // before the previous one is destroyed, and references to the previous one become invalid.
        content = std::make_unique<DynamicContent> (ownPool ? nullptr : &pool, std::move (setup));
        return *content;
    }

    // Listening on port 0 lets the system choose a free port. Once the probe is closed nobody
    // listens there, so a request fails quickly without leaving the machine.
    static juce::URL closedPortAddress()
    {
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        const auto port = probe.getBoundPort();
        probe.close();
        return juce::URL ("http://127.0.0.1:" + juce::String (port));
    }

    // Spelled out instead of asking the code under test, so a changed default location makes the
    // cache checks fail.
    juce::File cacheFolder() const { return root.getChildFile ("ostrel/Vendrall/Dynamic Content"); }

    // Runs the message loop in slices of 2 ms and tests the condition between them. It returns
    // false after the limit, so a missing answer fails the test instead of hanging it.
    static bool dispatchUntil (const std::function<bool()>& done)
    {
        constexpr double limitMs = 30000.0; // far beyond the local requests' needs
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (!done())
        {
            if (juce::Time::getMillisecondCounterHiRes() - start > limitMs)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
        return true;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ostrel::JoiningThreadPool pool{1};
    juce::File root;
    std::optional<std::string> previousConfigHome;
    std::unique_ptr<DynamicContent> content;
};

TEST_F (DynamicContentTest, KeysHaveTheirServerTexts)
{
    EXPECT_EQ (DynamicContent::getKeyText (Key::FullTutorialVideos), "VendrallFullTutorialVideos");
    EXPECT_EQ (DynamicContent::getKeyText (Key::LatestVersion), "VendrallLatestVersion");
}

TEST_F (DynamicContentTest, NewerFlagFollowsTheVersionOrder)
{
    struct Case
    {
        const char* running;
        const char* latestJson; // the "version" member's JSON value; null for a value without it
        const char* expectedVersion;
        bool newer;
    };
    // Pre-release parts decide the close cases. Against a running 1.3.2, 1.3.2-rc.1 ranks lower
    // and is not newer. Against 1.3.2-beta.1, rc.1 ranks higher because "rc" sorts after "beta",
    // and the plain 1.3.2 ranks above all its pre-releases.
    const Case cases[] = {
        {"1.3.2+abc123", R"("1.3.2")", "1.3.2", false},
        {"1.3.2+abc123", R"("1.3.2+abc123")", "1.3.2", false}, // a build part alone is not read
        {"1.3.2+abc123", R"("1.3.2+zzz")", "1.3.2", false},
        {"1.3.2+abc123", R"("1.3.1")", "1.3.1", false},
        {"1.3.2+abc123", R"("1.2.9")", "1.2.9", false},
        {"1.3.2+abc123", R"("0.9.12")", "0.9.12", false},
        {"1.3.2+abc123", R"("1.3.3")", "1.3.3", true},
        {"1.3.2+abc123", R"("1.4.0")", "1.4.0", true},
        {"1.3.2+abc123", R"("2.0.0")", "2.0.0", true},
        {"1.3.2+abc123", R"("1.3.2-rc.1")", "1.3.2-rc.1", false},
        {"1.3.2+abc123", R"("1.3.2-rc.1+b7")", "1.3.2-rc.1+b7", false},
        {"1.3.2+abc123", R"("1.3.3-beta")", "1.3.3-beta", true},
        {"1.3.2+abc123", "1.4", "1.4.0", true}, // a number is read as its text
        {"1.3.2+abc123", R"("")", "0.0.0", false},
        {"1.3.2+abc123", R"("abc")", "0.0.0", false},
        {"1.3.2+abc123", nullptr, "0.0.0", false},
        {"1.3.2-beta.1", R"("1.3.2-rc.1")", "1.3.2-rc.1", true},
        {"1.3.2-beta.1", R"("1.3.2-beta.2")", "1.3.2-beta.2", true},
        {"1.3.2-beta.1", R"("1.3.2-beta.1")", "1.3.2-beta.1", false},
        {"1.3.2-beta.1", R"("1.3.2-alpha.5")", "1.3.2-alpha.5", false},
        {"1.3.2-beta.1", R"("1.3.2")", "1.3.2", true},
        {"1.3.2-beta.1", R"("1.3.2-beta.1+x")", "1.3.2-beta.1+x", true}, // differs, and not older
        {"1.3.2-beta.1", R"("1.3.1")", "1.3.1", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.running) + " running, latest " +
                      (c.latestJson ? c.latestJson : "missing"));
        makeContent (closedPortAddress(), c.running);
        // The table's version texts are already JSON and go in as they are: 1.4 without quotes
        // becomes a number, R"("1.4.0")" a string. A null entry leaves the member out altogether.
        const auto value =
            juce::JSON::parse (juce::String (R"({"url": "https://example.org/download")") +
                               (c.latestJson ? juce::String (R"(, "version": )") + c.latestJson : "") + "}");
        const auto record = content->toLatestVersion (value);
        EXPECT_EQ (record.version.toString(), c.expectedVersion);
        EXPECT_EQ (record.isNewer, c.newer);
        EXPECT_EQ (record.url.toString (false), "https://example.org/download");
    }

    // A void value stands for no answer and must give the same result as an empty record.
    const auto fromVoid = content->toLatestVersion (juce::var());
    EXPECT_EQ (fromVoid.version.toString(), "0.0.0");
    EXPECT_FALSE (fromVoid.isNewer);
    EXPECT_TRUE (fromVoid.url.isEmpty());
}

TEST_F (DynamicContentTest, OnlyWebLinksAreKept)
{
    makeContent (closedPortAddress());
    struct Case
    {
        const char* url;
        bool kept;
    };
    // The scheme is compared without regard to case, so "HTTPS" passes. The plain path and the
    // empty text have no scheme and are dropped like the foreign ones.
    const Case cases[] = {
        {"https://example.org/download?x=1", true},
        {"http://example.org/", true},
        {"HTTPS://example.org/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/home/user/setup.sh", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        juce::DynamicObject::Ptr object (new juce::DynamicObject());
        object->setProperty ("version", "9.0.0");
        object->setProperty ("url", c.url);
        const auto record = content->toLatestVersion (juce::var (object.get()));
        // Passing true includes the query, so "?x=1" has to survive the conversion.
        EXPECT_EQ (record.url.toString (true), c.kept ? juce::String (c.url) : juce::String()) << c.url;
        // Dropping a link does not touch the version: 9.0.0 still counts as newer.
        EXPECT_TRUE (record.isNewer) << c.url;
    }
}

TEST_F (DynamicContentTest, LatestVersionWithoutCacheOrServerIsTheEmptyRecord)
{
    makeContent (closedPortAddress());
    int calls = 0;
    VersionChecker::LatestVersion received;
    // The record starts with values the empty record does not have, so the checks below prove that
    // the callback replaced them.
    received.isNewer = true;
    received.url = juce::URL ("https://example.org/");
    content->fetchLatestVersion (
        [&] (VersionChecker::LatestVersion record)
        {
            ++calls;
            received = std::move (record);
        });
    EXPECT_EQ (calls, 0); // never inside the call
    // Waiting for the pool to empty as well means the request's job has ended before the calls are
    // counted.
    ASSERT_TRUE (dispatchUntil ([&] { return calls > 0 && pool.getNumJobs() == 0; }));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (received.version.toString(), "0.0.0");
    EXPECT_TRUE (received.url.isEmpty());
    EXPECT_FALSE (received.isNewer);
}

TEST_F (DynamicContentTest, FetchedLatestVersionIsCachedInTheDataFolder)
{
    // The handler cuts the key out of the form body, between "key=" and the next "&" or the end.
    // It answers the version key with a full record and any other key with that key and the list
    // [3].
    LocalHttpServer server (
        [] (const LocalHttpServer::Request& request)
        {
            const auto key = request.body.fromFirstOccurrenceOf ("key=", false, false)
                                 .upToFirstOccurrenceOf ("&", false, false);
            if (key == "VendrallLatestVersion")
                return Answer{Answer::Kind::reply, 200,
                              R"({"status": "ok", "key": "VendrallLatestVersion",)"
                              R"( "value": {"version": "1.4.0", "url": "https://example.org/get"}})"};
            return Answer{Answer::Kind::reply, 200,
                          R"({"status": "ok", "key": ")" + key.toStdString() + R"(", "value": [3]})"};
        });
    makeContent (server.getAddress());

    std::optional<VersionChecker::LatestVersion> latest;
    juce::var tutorials;
    content->fetchLatestVersion ([&] (VersionChecker::LatestVersion record) { latest = std::move (record); });
    content->fetch (Key::FullTutorialVideos, [&] (const juce::var& value) { tutorials = value; });
    // Both answers are awaited, in whichever order they come; tutorials stays void until its
    // callback has run.
    ASSERT_TRUE (dispatchUntil ([&] { return latest.has_value() && !tutorials.isVoid(); }));

    EXPECT_EQ (latest->version.toString(), "1.4.0");
    EXPECT_TRUE (latest->isNewer);
    EXPECT_EQ (latest->url.toString (false), "https://example.org/get");
    EXPECT_EQ (juce::JSON::toString (tutorials, true), "[3]");

    const auto requests = server.getRequests();
    // The cache folder starts out empty, so each of the two fetches has to reach the server once.
    ASSERT_EQ (requests.size(), 2u);
    for (const auto& r : requests)
        EXPECT_TRUE (r.body.startsWith (juce::String ("prod=Vendrall&prodId=") + productId + "&key=Vendrall"))
            << r.body;

    EXPECT_TRUE (cacheFolder().getChildFile ("VendrallLatestVersion.json").existsAsFile());
    EXPECT_TRUE (cacheFolder().getChildFile ("VendrallFullTutorialVideos.json").existsAsFile());
    // Read directly, without a callback or the message loop. The newer flag is worked out again on
    // reading: 1.4.0 against the running 1.3.2.
    const auto cached = content->getCachedLatestVersion();
    EXPECT_EQ (cached.version.toString(), "1.4.0");
    EXPECT_TRUE (cached.isNewer);
    EXPECT_EQ (cached.url.toString (false), "https://example.org/get");

    // A fresh cache answers the next request without the server.
    latest.reset();
    content->fetchLatestVersion ([&] (VersionChecker::LatestVersion record) { latest = std::move (record); });
    ASSERT_TRUE (dispatchUntil ([&] { return latest.has_value(); }));
    EXPECT_EQ (latest->version.toString(), "1.4.0");
    EXPECT_EQ (server.getRequests().size(), 2u);
}

TEST_F (DynamicContentTest, DestroyingContentWithItsOwnPoolEndsAStalledRequestAtOnce)
{
    LocalHttpServer server ([] (const auto&) { return Answer{Answer::Kind::stall, 0, {}}; });
    makeContent (server.getAddress(), "1.3.2", true, 600000); // the stall limit alone: ten minutes
    int calls = 0;
    content->fetch (Key::LatestVersion, [&] (const juce::var&) { ++calls; });
    // The object is destroyed only after the server has the request, so the job is known to be
    // waiting for a reply at that moment.
    ASSERT_TRUE (dispatchUntil ([&] { return server.getRequests().size() == 1; }));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    content.reset();
    // The owned pool gives a running job 5 s before it gives up on it; the request must end first.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 4000.0);

    bool markerRan = false;
    // Messages are delivered in the order they were posted. Once the marker has run, an answer
    // posted before it would have run too, so a count of zero shows that none was delivered.
    juce::MessageManager::callAsync ([&markerRan] { markerRan = true; });
    ASSERT_TRUE (dispatchUntil ([&markerRan] { return markerRan; }));
    EXPECT_EQ (calls, 0);
}

} // namespace
