/*
 * These tests run the new-version check over a cache file written to disk and a local server that
 * takes its background requests. They watch what the check leaves behind: the overlay, the stored
 * setting, the registered tokens, the server's request list and the number of pending requests.
 * Answers arrive through the message loop, so a test pumps until that number is zero before it
 * judges what a refresh did.
 */
#include "NewVersionOverlay.h"
#include "OverlaysTestSupport.h"

#include <Vendrall/Model/ApplicationVersion.h>
#include <Vendrall/Model/DataFolders.h>
#include <app/testing/LocalHttpServer.h>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using ostrel::testing::LocalHttpServer;
using Vendrall::NewVersionOverlay;
using Vendrall::OverlayFrame;
using Answer = LocalHttpServer::Answer;

/** The check over a cache of the test's own, its background requests going to a local server. */
struct NewVersionChecks : Vendrall::testing::OverlayTest
{
    NewVersionChecks() { openWindow (1200, 700); }

    // The body runs while the server, the answer and the application still exist; the members go
    // only after it.
    ~NewVersionChecks() override
    {
        // The background requests end before the server goes.
        application->getThreadPool().removeAllJobs (true, -1);
        // A job ended above may have left its answer in the message queue. Serving the queue now
        // lets the pending requests delete themselves here and not in the middle of a later test.
        modeltest::serveQueuedMessages();
    }

    juce::File cacheFile() const
    {
        return Vendrall::getApplicationDataDirectory().getChildFile (
            "Dynamic Content/VendrallLatestVersion.json");
    }

    // Writing the text needs the folder to exist; creating one that is already there changes
    // nothing. The file just written also counts as fresh, which keeps a check from asking the
    // server.
    void seed (const juce::String& text) const
    {
        cacheFile().getParentDirectory().createDirectory();
        cacheFile().replaceWithText (text);
    }

    juce::String lastShown() { return model().settings.lastShownLatestVersion.get(); }

    // Null stands for no overlay and also for more than one, so a pointer proves that exactly one
    // is there.
    NewVersionOverlay* shown()
    {
        const auto overlays = findOverlays<NewVersionOverlay>();
        return overlays.size() == 1 ? overlays.front() : nullptr;
    }

    // This reaches the overlay because its show registers it with the main window. The pump then
    // runs what is still queued before the test looks again.
    void closeAll()
    {
        application->closeAllOverlays();
        pump (10);
    }

    /** What the server answers; a stall leaves the request hanging until the server goes. */
    Answer answer{Answer::Kind::reply, 200,
                  R"({"status": "ok", "key": "VendrallLatestVersion", "value": {"version": "1.4.0",)"
                  R"( "url": "https://example.org/download"}})"};
    // The handler reads the answer anew for each request, so a test can change it up to the moment
    // it starts a check. The answer is declared before the server and so outlives it.
    LocalHttpServer server{[this] (const LocalHttpServer::Request&) { return answer; }};
    ostrel::testing::ScopedEnvironment serverAddress{"VENDRALL_CONTENT_SERVER",
                                                     server.getAddress().toString (false)};
};

TEST_F (NewVersionChecks, ANewerCachedVersionIsAnnouncedOnceAndRemembered)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        const char* cachedVersion;
        const char* lastShown;
        bool announced;
        const char* lastShownAfter;
    };
    // A row announces when its version is newer than the running 1.3.2 and differs from the stored
    // one. 1.4.1 after 1.4.0 passes both tests and is stored; 1.4.0 after 1.4.0 fails the second;
    // 1.3.2-rc.1 fails the first, since a pre-release ranks below its release, and leaves the
    // setting empty.
    const Case cases[]{
        {"1.4.0", "", true, "1.4.0"},
        {"1.4.0", "1.4.0", false, "1.4.0"},
        {"1.4.1", "1.4.0", true, "1.4.1"},
        {"1.4.0-beta.2", "", true, "1.4.0-beta.2"},
        {"1.3.2-rc.1", "", false, ""},
        // The running version, with or without its build part: the reader keeps none of it.
        {"1.3.2", "", false, ""},
        {"1.3.1", "", false, ""},
        {"2.0.0", "1.4.0", true, "2.0.0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.cachedVersion) + " after " + c.lastShown);
        seed (juce::String (R"({"version": ")") + c.cachedVersion +
              R"(", "url": "https://example.org/get"})");
        model().settings.lastShownLatestVersion.set (c.lastShown);
        // Tokens of earlier rows must not count in the size expected below.
        registered.clear();

        const auto token = Vendrall::checkForNewVersion (*application);
        EXPECT_EQ (!token.isEmpty(), c.announced);
        EXPECT_EQ (shown() != nullptr, c.announced);
        EXPECT_EQ (registered.size(), c.announced ? 1u : 0u);
        EXPECT_EQ (lastShown(), c.lastShownAfter);

        // Announced once: the next check keeps quiet.
        closeAll();
        EXPECT_TRUE (Vendrall::checkForNewVersion (*application).isEmpty());
        EXPECT_EQ (shown(), nullptr);
    }

    // The running version's own text is not newer either.
    seed (R"({"version": ")" + Vendrall::getApplicationVersionText() + R"("})");
    // With the setting empty, only the comparison with the running version can keep the overlay
    // away.
    model().settings.lastShownLatestVersion.set ({});
    EXPECT_TRUE (Vendrall::checkForNewVersion (*application).isEmpty());
    EXPECT_EQ (lastShown(), "");
    // A fresh cache is not asked for again.
    ASSERT_TRUE (pumpUntil ([] { return Vendrall::getNumPendingVersionRequests() == 0; }));
    EXPECT_TRUE (server.getRequests().empty());
}

TEST_F (NewVersionChecks, WithoutAReadableCacheNothingShowsAndTheRefreshFeedsTheNextStart)
{
    ASSERT_TRUE (hasDisplay);
    // The three texts fail at different depths: no JSON at all, JSON that is not an object, and an
    // object without a version.
    for (const auto* broken : {"not JSON", "[\"1.4.0\"]", "{}"})
    {
        SCOPED_TRACE (broken);
        seed (broken);
        EXPECT_TRUE (Vendrall::checkForNewVersion (*application).isEmpty());
        EXPECT_EQ (shown(), nullptr);
        EXPECT_EQ (lastShown(), "");
        // Each request is waited for, so that none left over from one text overlaps the next or
        // spoils the pending count checked further down.
        ASSERT_TRUE (pumpUntil ([] { return Vendrall::getNumPendingVersionRequests() == 0; }));
    }
    // A folder in the file's place.
    cacheFile().deleteFile();
    cacheFile().createDirectory();
    EXPECT_TRUE (Vendrall::checkForNewVersion (*application).isEmpty());
    ASSERT_TRUE (pumpUntil ([] { return Vendrall::getNumPendingVersionRequests() == 0; }));
    cacheFile().deleteRecursively();
    EXPECT_TRUE (errorMessages.empty());

    // No cache: nothing shown now; the refresh stores the document and its checker goes.
    const auto requestsBefore = server.getRequests().size();
    // The request count taken just before leaves out whatever the unreadable caches caused, so the
    // one request added below belongs to the missing cache.
    EXPECT_TRUE (Vendrall::checkForNewVersion (*application).isEmpty());
    // The answer needs the message loop, which has not run since the check, so the request is
    // still pending here.
    EXPECT_EQ (Vendrall::getNumPendingVersionRequests(), 1);
    ASSERT_TRUE (pumpUntil ([] { return Vendrall::getNumPendingVersionRequests() == 0; }));
    EXPECT_EQ (server.getRequests().size(), requestsBefore + 1);
    EXPECT_TRUE (cacheFile().existsAsFile());
    // The late answer is thrown away by the request; it fills the cache but never raises an
    // overlay in the running session.
    EXPECT_EQ (shown(), nullptr);

    // The next start announces it, the one after does not.
    EXPECT_FALSE (Vendrall::checkForNewVersion (*application).isEmpty());
    // This version was only ever in the server's answer, so it travelled through the stored file
    // into this check.
    EXPECT_EQ (lastShown(), "1.4.0");
    closeAll();
    EXPECT_TRUE (Vendrall::checkForNewVersion (*application).isEmpty());
    ASSERT_TRUE (pumpUntil ([] { return Vendrall::getNumPendingVersionRequests() == 0; }));
}

TEST_F (NewVersionChecks, ARequestStillRunningWhenTheApplicationGoesIsDroppedCleanly)
{
    // The stall must be set before the check, because the handler copies the answer when the
    // request comes in.
    answer.kind = Answer::Kind::stall;
    EXPECT_TRUE (Vendrall::checkForNewVersion (*application).isEmpty());
    EXPECT_EQ (Vendrall::getNumPendingVersionRequests(), 1);
    // Waiting for the server to see the request makes sure it is in flight and not merely queued
    // in the pool.
    ASSERT_TRUE (pumpUntil ([this] { return server.getRequests().size() == 1u; }));

    // The application goes with the request in flight: its pool stops the request, which then answers
    // as a failed one, from the cache (none here), and the check's checker goes with the answer. Had the
    // message loop ended first, the framework's shutdown would take it.
    application->closeAllOverlays();
    application->setMainWindow (nullptr);
    application->destroyControllers();
    application = nullptr;
    EXPECT_TRUE (pumpUntil ([] { return Vendrall::getNumPendingVersionRequests() == 0; }));
    // A failed request must not leave a cache file behind.
    EXPECT_FALSE (cacheFile().exists());
    // The fixture's destructor uses the application's thread pool, so it needs an application
    // again.
    application = Vendrall::testing::makeApplication();
}

TEST_F (NewVersionChecks, TheLinkShowsTheVersionAndOpensOnlyAWebAddress)
{
    ASSERT_TRUE (hasDisplay);
    Vendrall::testing::RecordingOpener opener;
    struct Case
    {
        const char* url;
        bool opens;
    };
    // Only the first address, an https one, may reach the opener; the other three schemes must
    // leave the record empty although the link still shows its text.
    for (const auto& c :
         {Case{"https://example.org/get?v=1.4.0&os=linux", true}, Case{"ftp://example.org/get", false},
          Case{"javascript:alert(1)", false}, Case{"file:///usr/bin/xterm", false}})
    {
        SCOPED_TRACE (c.url);
        // The record of the row before would otherwise pass for this row's click.
        opener.record.deleteFile();
        seed (juce::String (R"({"version": "1.4.0", "url": ")") + c.url + "\"}");
        // Showing the overlay directly skips the comparison with the stored version, so the same
        // 1.4.0 can appear in every row, and no background request starts.
        const auto token = NewVersionOverlay::show (*application);
        auto* overlay = shown();
        ASSERT_NE (overlay, nullptr);
        EXPECT_TRUE (overlay->hasKeyboardFocus (false));
        EXPECT_EQ (overlay->getLink().getButtonText(), "Vendrall 1.4.0 is available!");
        EXPECT_EQ (overlay->getCloseButton().getButtonText(), "Close");
        click (peer(), centreOf (overlay->getLink()));
        EXPECT_EQ (opener.arguments(), c.opens ? juce::StringArray (c.url) : juce::StringArray());
        // A click on the link leaves the overlay up.
        EXPECT_EQ (shown(), overlay);
        // The overlay must be gone before the next row, since two at once would make shown return
        // null.
        OverlayFrame::hideThrough (token, false, true);
    }
}

TEST_F (NewVersionChecks, CloseEscapeAndQuittingHide)
{
    ASSERT_TRUE (hasDisplay);
    seed (R"({"version": "1.4.0", "url": "https://example.org/get"})");
    // Each way gets the fixture and the overlay as arguments, so one loop can run them all, each
    // on a new overlay.
    const std::function<void (NewVersionChecks&, NewVersionOverlay&)> ways[]{
        [] (NewVersionChecks& t, NewVersionOverlay& o) { click (t.peer(), t.centreOf (o.getCloseButton())); },
        [] (NewVersionChecks& t, NewVersionOverlay&)
        { EXPECT_TRUE (pressKey (t.peer(), juce::KeyPress (juce::KeyPress::escapeKey))); },
        [] (NewVersionChecks& t, NewVersionOverlay&) {
            // Only the quitting notice is sent; the application itself keeps running for the code
            // that follows.
            t.application->callListeners ([] (Vendrall::Application::Listener& l)
                                          { l.applicationQuitting(); });
        },
    };
    for (const auto& hide : ways)
    {
        NewVersionOverlay::show (*application);
        auto* overlay = shown();
        ASSERT_NE (overlay, nullptr);
        if (&hide == &ways[0])
            Vendrall::testing::keepScreenshot (
                render (*window().getContentComponent()),
                juce::File (VENDRALL_OVERLAYS_SCREENSHOTS).getChildFile ("new-version.png"));
        hide (*this, *overlay);
        // None of the three asks for an immediate hide, so the overlay is given time to go.
        EXPECT_TRUE (pumpUntil ([this] { return shown() == nullptr; }));
    }
    // Showing and closing never write the setting; only the check does, after it has shown the
    // overlay.
    EXPECT_EQ (lastShown(), "");
}

} // namespace
