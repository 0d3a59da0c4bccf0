/*
 * Runs the checker against a local HTTP server and a temporary data folder, both put in place
 * through environment variables. One test writes cache files by hand and checks how each is read
 * and compared with the running version. The other sends real requests and follows the answer from
 * the server through the pool and the message queue to the callback.
 */
#include "VersionChecker.h"

#include <Vendrall/Model/ApplicationVersion.h>
#include <app/testing/LocalHttpServer.h>
#include <app/testing/ScopedEnvironment.h>
#include <model/ModelTestSupport.h>
#include <ui/async/JoiningThreadPool.h>

#include <gtest/gtest.h>

#include <optional>

namespace
{

using ostrel::testing::LocalHttpServer;
using ostrel::testing::ScopedEnvironment;
using ostrel::Vendrall::VersionChecker;
using Answer = LocalHttpServer::Answer;

/** The application's own checker over a data folder of its own, its requests going to a local server. */
struct VersionCheckerTest : ::testing::Test
{
    VersionCheckerTest()
    {
        // The answer is put together at each request, so a test can change served between two
        // requests without a new server.
        server = std::make_unique<LocalHttpServer> (
            [this] (const LocalHttpServer::Request&)
            {
                return Answer{Answer::Kind::reply, 200,
                              R"({"status": "ok", "key": "VendrallLatestVersion", "value": )" + served + "}"};
            });
        // Set only once the server exists, as its address is not known before.
        serverAddress = std::make_unique<ScopedEnvironment> ("VENDRALL_CONTENT_SERVER",
                                                             server->getAddress().toString (false));
    }

    ~VersionCheckerTest() override
    {
        // The order matters: running jobs are stopped and waited for without a time limit, so that
        // none still talks to the server or writes to the folder when these go.
        pool.removeAllJobs (true, -1);
        server.reset();
        root.deleteRecursively();
    }

    juce::File cacheFile() const
    {
        return root.getChildFile ("ostrel/Vendrall/Dynamic Content/VendrallLatestVersion.json");
    }

    void seed (const juce::String& text) const
    {
        cacheFile().getParentDirectory().createDirectory();
        cacheFile().replaceWithText (text);
    }

    // Members are built in this order and destroyed in reverse. JUCE therefore starts before
    // everything that uses it, and the folder exists before the variable that names it.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::File root = ostrel::modeltest::createTemporaryFolder ("version-check");
    ScopedEnvironment dataFolder{"XDG_CONFIG_HOME", root.getFullPathName()};
    std::string served = R"({"version": "1.4.0", "url": "https://example.org/download"})";
    std::unique_ptr<LocalHttpServer> server;
    std::unique_ptr<ScopedEnvironment> serverAddress;
    ostrel::JoiningThreadPool pool{1};
};

TEST_F (VersionCheckerTest, TheCachedDocumentIsJudgedAgainstTheRunningVersion)
{
    // The newer column below is written for exactly this running version. When the version is
    // raised, this line fails first and shows that the table needs new values.
    ASSERT_EQ (ostrel::Vendrall::getApplicationVersion().toString(), "1.3.2");

    struct Case
    {
        const char* cached; // null: no cache file
        const char* version;
        bool newer;
    };
    // The numbers are compared before the pre-release part: 1.4.0-beta.2 is newer than 1.3.2
    // because 4 is more than 3, while 1.3.2-rc.1 comes before 1.3.2 itself.
    const Case cases[]{
        {R"({"version": "1.4.0", "url": "https://example.org/download"})", "1.4.0", true},
        {R"({"version": "1.3.3"})", "1.3.3", true},
        {R"({"version": "2.0.0"})", "2.0.0", true},
        // The reader keeps no build part without a pre-release: these are the running version itself.
        {R"({"version": "1.3.2"})", "1.3.2", false},
        {R"({"version": "1.3.2+abc"})", "1.3.2", false},
        {R"({"version": "1.3.2-rc.1"})", "1.3.2-rc.1", false},
        {R"({"version": "1.3.1"})", "1.3.1", false},
        {R"({"version": "1.2.9"})", "1.2.9", false},
        {R"({"version": "1.4.0-beta.2"})", "1.4.0-beta.2", true},
        // Partial and unreadable texts: what was read stays, nothing read is 0.0.0.
        {R"({"version": "1.4"})", "1.4.0", true},
        {R"({"version": 1.4})", "1.4.0", true},
        {R"({"version": "x.y"})", "0.0.0", false},
        {R"({"version": ""})", "0.0.0", false},
        {R"({"url": "https://example.org/download"})", "0.0.0", false},
        {"not JSON at all", "0.0.0", false},
        {"[1, 2]", "0.0.0", false},
        {nullptr, "0.0.0", false},
    };
    // One checker serves all the cases, so the table also shows that each call reads the file
    // again and keeps nothing from the call before.
    VersionChecker checker (&pool);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cached != nullptr ? c.cached : "no file");
        // Removed in every round, so that the case without a file does not find the document of
        // the case before it.
        cacheFile().deleteFile();
        if (c.cached != nullptr)
            seed (c.cached);
        const auto latest = checker.getLatestVersion();
        EXPECT_EQ (latest.version.toString(), c.version);
        EXPECT_EQ (latest.isNewer, c.newer);
    }

    // A folder in the file's place reads as no document.
    cacheFile().deleteFile();
    cacheFile().createDirectory();
    EXPECT_EQ (checker.getLatestVersion().version.toString(), "0.0.0");
    cacheFile().deleteRecursively();

    // Only web addresses are kept for the link.
    seed (R"({"version": "1.4.0", "url": "file:///usr/bin/xterm"})");
    EXPECT_TRUE (checker.getLatestVersion().url.isEmpty());
    seed (R"({"version": "1.4.0", "url": "https://example.org/download"})");
    EXPECT_EQ (checker.getLatestVersion().url.toString (false), "https://example.org/download");
}

TEST_F (VersionCheckerTest, ARequestRefreshesAMissingCacheAndAnswersOnceOnlyWhileTheCheckerLives)
{
    // Held by pointer so that it can be destroyed below while its request is still under way.
    auto checker = std::make_unique<VersionChecker> (&pool);
    std::optional<VersionChecker::LatestVersion> received;
    int calls = 0;
    checker->requestLatestVersion (
        [&] (VersionChecker::LatestVersion latest)
        {
            ++calls;
            received = std::move (latest);
        });
    ASSERT_TRUE (ostrel::modeltest::dispatchUntil ([&] { return received.has_value(); }));
    EXPECT_EQ (received->version.toString(), "1.4.0");
    EXPECT_TRUE (received->isNewer);
    EXPECT_EQ (received->url.toString (false), "https://example.org/download");
    // The request has also written its answer to the cache, which was empty before, so the plain
    // look-up now finds the same version.
    EXPECT_EQ (checker->getLatestVersion().version.toString(), "1.4.0");
    EXPECT_EQ (server->getRequests().size(), 1u);

    // An outdated cache is asked for again; a checker gone before the answer hears nothing.
    served = R"({"version": "1.5.0"})";
    cacheFile().setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (2));
    checker->requestLatestVersion ([&] (VersionChecker::LatestVersion) { ++calls; });
    checker.reset();
    // The checker is already gone here, yet its request still reaches the server. This makes sure
    // that there is an answer that could wrongly be delivered.
    ASSERT_TRUE (ostrel::modeltest::dispatchUntil ([&] { return server->getRequests().size() == 2u; }));
    // The running job may finish and the queued messages are then delivered, so a late callback
    // would have raised the count to 2.
    pool.removeAllJobs (false, -1);
    ostrel::modeltest::serveQueuedMessages();
    EXPECT_EQ (calls, 1);
}

} // namespace
