// The tutorial list: how a delivered value becomes sections (one table), and the request through the
// dynamic content, from a local server or the seeded cache, including deliveries for a list that has
// gone meanwhile.

#include "TutorialVideos.h"

#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Model/DataFolders.h>
#include <app/testing/LocalHttpServer.h>
#include <app/testing/ScopedEnvironment.h>
#include <ui/async/JoiningThreadPool.h>
#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

namespace
{

using namespace ostrel;
using ostrel::testing::LocalHttpServer;
using Vendrall::TutorialVideos;

/** Sections as one line: "Title{item title|address|type|length;...}" per section, joined by " / ". */
juce::String describe (const std::vector<TutorialVideos::Section>& sections)
{
    juce::StringArray parts;
    for (const auto& section : sections)
    {
        juce::StringArray items;
        for (const auto& item : section.items)
            items.add (item.title + "|" + item.url.toString (true) + "|" + item.type + "|" + item.length);
        parts.add (section.title + "{" + items.joinIntoString (";") + "}");
    }
    return parts.joinIntoString (" / ");
}

const juce::File guide ("/opt/guides/Vendrall_quick_reference.pdf");

TEST (TutorialVideosParse, DeliveredValuesBecomeSectionsOfWebPagesAndTheGuide)
{
    const auto guideAddress = juce::URL (guide).toString (true);
    struct Case
    {
        const char* name;
        const char* json;
        juce::String expected;
    };
    const Case cases[]{
        {"empty array", "[]", ""},
        {"one section, every member text",
         R"j([{"title": "Start", "items": [{"title": "Intro", "url": "https://example.org/v/1", "type": "Video",
             "length": "1:02"}]}])j",
         "Start{Intro|https://example.org/v/1|Video|1:02}"},
        {"members of other types read as text, a missing one as empty",
         R"j([{"title": 7, "items": [{"title": 12, "url": "http://example.org/v", "type": "Video", "length": 62},
             {"title": "No length", "url": "https://example.org/w", "type": "PDF"}]}])j",
         "7{12|http://example.org/v|Video|62;No length|https://example.org/w|PDF|}"},
        {"the type keeps its case",
         R"j([{"title": "S", "items": [{"title": "a", "url": "https://example.org/a", "type": "video"}]}])j",
         "S{a|https://example.org/a|video|}"},
        {"a section without a title keeps no items, one without an items array neither",
         R"j([{"items": [{"title": "a", "url": "https://example.org/a"}]}, {"title": "T", "items": {}},
             42, {"title": "U", "items": [{"title": "b", "url": "https://example.org/b"}]}])j",
         "{} / T{} / {} / U{b|https://example.org/b||}"},
        {"the marker names the installed guide",
         R"j([{"title": "S", "items": [{"title": "Guide", "url": "<<quick-reference>>", "type": "PDF"}]}])j",
         "S{Guide|" + guideAddress + "|PDF|}"},
        {"items without a title or an address, and addresses that are no web page, are left out",
         R"j([{"title": "S", "items": [
             {"title": "", "url": "https://example.org/a"}, {"title": "no address"},
             {"title": "empty address", "url": ""}, "not an object",
             {"title": "file", "url": "file:///etc/passwd"}, {"title": "script", "url": "javascript:alert(1)"},
             {"title": "ftp", "url": "ftp://example.org/f"}, {"title": "no scheme", "url": "www.example.org/x"},
             {"title": "marker in other case", "url": "<<Quick-Reference>>"},
             {"title": "capitals", "url": "HTTPS://example.org/C"}]}])j",
         "S{capitals|HTTPS://example.org/C||}"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (describe (TutorialVideos::parse (juce::JSON::parse (c.json), guide)), c.expected);
    }

    // Anything but an array gives the built-in copy: three sections of 7, 6 and 6 links, the guide last
    // in the first.
    for (const auto& value : {juce::var(), juce::JSON::parse (R"({"title": "S"})"), juce::var ("text")})
    {
        const auto sections = TutorialVideos::parse (value, guide);
        ASSERT_EQ (sections.size(), 3u);
        EXPECT_EQ (sections[0].title, "Getting started");
        EXPECT_EQ (sections[0].items.size(), 7u);
        EXPECT_EQ (sections[1].items.size(), 6u);
        EXPECT_EQ (sections[2].items.size(), 6u);
        EXPECT_EQ (sections[0].items.back().url, juce::URL (guide));
        EXPECT_EQ (sections[0].items.back().type, "PDF");
        EXPECT_EQ (sections[2].items.back().length, "-");
    }
}

TEST (TutorialVideosParse, TheGuideIsLookedForInTheInstallationsDataFolder)
{
    const auto expected = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                              .getParentDirectory()
                              .getSiblingFile ("share/ostrel/Vendrall/Vendrall_quick_reference.pdf");
    EXPECT_EQ (TutorialVideos::getQuickReferenceGuide(), expected);
}

/** Requests to a local server, under a data folder of the test's own. */
struct TutorialVideosRequest : uitest::GuiTest
{
    ~TutorialVideosRequest() override
    {
        // A stalled request ends when the server goes.
        server = nullptr;
        pool.removeAllJobs (true, -1);
        modeltest::serveQueuedMessages();
    }

    juce::File cacheFile() const
    {
        return Vendrall::getApplicationDataDirectory().getChildFile (
            "Dynamic Content/VendrallFullTutorialVideos.json");
    }

    std::unique_ptr<TutorialVideos> make()
    {
        return std::make_unique<TutorialVideos> (&pool, [this] { ++changes; });
    }

    Vendrall::testing::ScopedDataFolder dataFolder;
    LocalHttpServer::Answer answer{LocalHttpServer::Answer::Kind::reply, 500, "no"};
    std::unique_ptr<LocalHttpServer> server =
        std::make_unique<LocalHttpServer> ([this] (const LocalHttpServer::Request&) { return answer; });
    ostrel::testing::ScopedEnvironment serverAddress{"VENDRALL_CONTENT_SERVER",
                                                     server->getAddress().toString (false)};
    ostrel::JoiningThreadPool pool{1};
    int changes = 0;
};

TEST_F (TutorialVideosRequest,
        TheServersListIsTakenAndCachedAFreshCacheIsNotAskedAgainAndNothingGivesTheBuiltInCopy)
{
    // No server answer and no cache: the built-in copy.
    {
        auto videos = make();
        videos->update();
        ASSERT_TRUE (uitest::pumpUntil ([this] { return changes == 1; }));
        EXPECT_EQ (videos->sections.size(), 3u);
        EXPECT_EQ (server->getRequests().size(), 1u);
        EXPECT_FALSE (cacheFile().exists());
    }

    // The server's list replaces it and goes into the cache.
    answer = {LocalHttpServer::Answer::Kind::reply, 200,
              R"({"status": "ok", "key": "VendrallFullTutorialVideos", "value": [{"title": "Served",)"
              R"( "items": [{"title": "One", "url": "https://example.org/1", "type": "Video"}]}]})"};
    {
        auto videos = make();
        videos->update();
        ASSERT_TRUE (uitest::pumpUntil ([this] { return changes == 2; }));
        EXPECT_EQ (describe (videos->sections), "Served{One|https://example.org/1|Video|}");
        EXPECT_EQ (server->getRequests().size(), 2u);
        EXPECT_TRUE (cacheFile().existsAsFile());
    }

    // Within the day the cache answers; a cached empty list changes nothing, not even the first time.
    cacheFile().replaceWithText (R"([{"title": "Cached", "items": []}])");
    auto videos = make();
    videos->update();
    ASSERT_TRUE (uitest::pumpUntil ([this] { return changes == 3; }));
    EXPECT_EQ (describe (videos->sections), "Cached{}");
    cacheFile().replaceWithText ("[]");
    videos->update();
    uitest::pump (50);
    modeltest::serveQueuedMessages();
    EXPECT_EQ (changes, 3);
    EXPECT_EQ (describe (videos->sections), "Cached{}");
    EXPECT_EQ (server->getRequests().size(), 2u);
}

TEST_F (TutorialVideosRequest, DeliveriesForAListThatHasGoneDoNothing)
{
    // Gone before its posted request ran.
    make()->update();
    modeltest::serveQueuedMessages();

    // Gone while the server holds the request: the answer, when the server lets go, finds nothing.
    answer.kind = LocalHttpServer::Answer::Kind::stall;
    {
        auto videos = make();
        videos->update();
        ASSERT_TRUE (uitest::pumpUntil ([this] { return server->getRequests().size() == 1u; }));
    }
    answer.kind = LocalHttpServer::Answer::Kind::hangUp;

    // Gone while the cache's answer waits in the message queue.
    cacheFile().getParentDirectory().createDirectory();
    cacheFile().replaceWithText (R"([{"title": "Cached", "items": []}])");
    auto videos = make();
    videos->update();
    // Behind the posted request, which posts the cache's answer behind this.
    juce::MessageManager::callAsync ([&videos] { videos = nullptr; });
    ASSERT_TRUE (uitest::pumpUntil ([&videos] { return videos == nullptr; }));
    uitest::pump (50);
    EXPECT_EQ (changes, 0);
}

} // namespace
