// The welcome overlay over a window of the main window's first size, its dynamic content from seeded
// cache files and a local server, input through the window's peer; and the help mode's tutorials button
// that leads to it.

#include "HelpOverlaysTestSupport.h"
#include "StepByStepTutorial.h"
#include "WelcomeOverlay.h"

#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Overlays/WhatsNewOverlay.h>
#include <app/testing/LocalHttpServer.h>
#include <app/testing/ScopedEnvironment.h>

#include <gtest/gtest.h>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using ostrel::testing::LocalHttpServer;
using Vendrall::OverlayFrame;
using Vendrall::WelcomeOverlay;

/** What the welcome tests share: a server that never answers well, and the cache files to seed. */
struct WelcomeContent
{
    ~WelcomeContent()
    {
        // A stalled request ends when the server goes.
        server = nullptr;
    }

    // The key is the file's name without its extension: "VendrallLatestVersion" gives "Dynamic
    // Content/VendrallLatestVersion.json" in the application data folder.
    static juce::File cacheFile (const char* key)
    {
        return Vendrall::getApplicationDataDirectory()
            .getChildFile ("Dynamic Content")
            .getChildFile (juce::String (key) + ".json");
    }

    static void seed (const char* key, const juce::String& text)
    {
        // A new data folder may not have this subfolder yet, and the file could not be written
        // without it.
        cacheFile (key).getParentDirectory().createDirectory();
        cacheFile (key).replaceWithText (text);
    }

    // The version is pasted unescaped into both the record and its address, so it must not contain
    // quotes. The address is what the click on the version line is later expected to open.
    static void seedLatestVersion (const juce::String& version)
    {
        seed ("VendrallLatestVersion", R"({"version": ")" + version +
                                           R"(", "url": "https://example.org/download?v=)" + version + "\"}");
    }

    // Declared before server, whose handler copies it for each request. A test changes it to alter
    // the replies that follow, and it outlives the server.
    LocalHttpServer::Answer answer{LocalHttpServer::Answer::Kind::reply, 500, "no"};
    std::unique_ptr<LocalHttpServer> server =
        std::make_unique<LocalHttpServer> ([this] (const LocalHttpServer::Request&) { return answer; });
    // Takes the address from the running server, so it has to stay declared after it.
    ostrel::testing::ScopedEnvironment serverAddress{"VENDRALL_CONTENT_SERVER",
                                                     server->getAddress().toString (false)};
};

// Puts the overlay in a window of 1320 by 800 with the content server behind it. The token of the
// last overlay shown by showWelcome is kept, so that a test can close it from outside.
struct Welcome : Vendrall::testing::OverlayTest, WelcomeContent
{
    Welcome() { openWindow (1320, 800); }

    ~Welcome() override
    {
        // The order matters. With -1 the wait for the pool has no time limit, so a request the
        // server still holds has to be ended first. The messages those jobs posted run last, while
        // the application is still there.
        server = nullptr;
        application->getThreadPool().removeAllJobs (true, -1);
        modeltest::serveQueuedMessages();
    }

    // Finds a hidden overlay as well. It gives null for none and also for more than one, so a
    // doubled overlay fails a test just as a missing one does.
    WelcomeOverlay* shown()
    {
        const auto overlays = findOverlays<WelcomeOverlay>();
        return overlays.size() == 1 ? overlays.front() : nullptr;
    }

    /** Shows the overlay and waits until it has the focus. */
    WelcomeOverlay::Impl* showWelcome()
    {
        token = WelcomeOverlay::show (*application);
        auto* overlay = shown();
        if (overlay == nullptr)
            return nullptr;
        pumpUntil ([overlay] { return overlay->hasKeyboardFocus (false); });
        return &overlay->getImpl();
    }

    // Pumping runs the posted message that asks for the lists as well as the delivery that fills
    // them. Sections without links do not count, so a test that expects none has to wait for
    // something else.
    static bool waitForLists (WelcomeOverlay::Impl& impl)
    {
        return pumpUntil ([&impl] { return !impl.getShownLists().empty(); });
    }

    OverlayPlacer::HideToken token;
};

TEST_F (Welcome, TheStatusLineShowsUntilTheShippedListsArriveSideBySideInTheirRow)
{
    ASSERT_TRUE (hasDisplay);
    // Older than the running version, so the version line stays out of the layout that is measured
    // below.
    seedLatestVersion ("1.0.0");
    auto* impl = showWelcome();
    ASSERT_NE (impl, nullptr);
    EXPECT_EQ (registered.size(), 1u);

    // The lists are asked for from the message loop: before that, the status line.
    EXPECT_EQ (impl->titleLabel.getText(), "WELCOME TO");
    EXPECT_EQ (impl->tutorialsLabel.getText(), "TUTORIALS");
    EXPECT_TRUE (impl->statusLabel.isVisible());
    EXPECT_EQ (impl->statusLabel.getText(), "Updating tutorial list...");
    EXPECT_FALSE (impl->newVersionLink.isVisible());
    EXPECT_EQ (impl->showOnStartupLabel.getText(), "Show tutorial screen on startup");
    EXPECT_EQ (impl->closeButton.getButtonText(), "Close");
    EXPECT_EQ (impl->firstStepsButton.getButtonText(), "First steps");
    EXPECT_EQ (impl->whatsNewButton.getButtonText(), "What's new");

    // The server fails and nothing is cached: the built-in copy.
    ASSERT_TRUE (waitForLists (*impl));
    EXPECT_FALSE (impl->statusLabel.isVisible());
    const auto lists = impl->getShownLists();
    ASSERT_EQ (lists.size(), 3u);
    EXPECT_EQ (lists[0]->getTitleLabel().getText(), "GETTING STARTED");
    EXPECT_EQ (lists[1]->getTitleLabel().getText(), "ADVANCED TECHNIQUES");
    EXPECT_EQ (lists[2]->getTitleLabel().getText(), "MORE STUFF");
    EXPECT_EQ (lists[0]->getNumLinks(), 7);
    EXPECT_EQ (lists[1]->getNumLinks(), 6);
    EXPECT_EQ (lists[2]->getNumLinks(), 6);
    // The guide is the last of the seven links, hence index 6.
    const auto& guide = lists[0]->getLink (6).getDescriptor();
    EXPECT_EQ (guide.title, "Quick Reference Guide PDF");
    EXPECT_EQ (guide.url, juce::URL (Vendrall::TutorialVideos::getQuickReferenceGuide()));
    EXPECT_EQ (lists[0]->getLink (0).getTitleLabel().findColour (juce::Label::textColourId),
               lookAndFeel.findColour (WelcomeOverlay::Impl::textColourId));

    // Each list as wide as its widest link, 20 pixels apart, the whole centred, under the heading.
    const auto& overlay = impl->owner;
    for (size_t i = 0; i < lists.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (lists[i]->isVisible());
        EXPECT_EQ (lists[i]->getParentComponent(), &overlay);
        EXPECT_EQ (lists[i]->getWidth(), lists[i]->getMaxItemWidth());
        // The row starts 15 below the heading, the small gap of the column.
        EXPECT_EQ (lists[i]->getY(), impl->tutorialsLabel.getBottom() + 15);
        if (i > 0)
        {
            // Each list has a margin of 10 on both sides, and neighbouring margins add up instead
            // of collapsing.
            EXPECT_EQ (lists[i]->getX(), lists[i - 1]->getRight() + 20);
        }
    }
    // The outer margins are equal before the places are rounded to whole pixels, so the two sides
    // may differ by one.
    EXPECT_LE (std::abs (lists[0]->getX() - (overlay.getWidth() - lists[2]->getRight())), 1);
}

TEST (WelcomeLayout, TheTutorialRowCentresItsListsWithTwentyPixelsBetweenNeighbours)
{
    // The lists take 200 + 250 + 180 and six margins of 10, 690 in all. The springs get (1280 -
    // 690) / 2 = 295 each, so the first list starts at 305, the second at 305 + 200 + 20 = 525 and
    // the third at 525 + 250 + 20 = 795.
    const auto places =
        WelcomeOverlay::Impl::layoutTutorialRow ({0.0f, 100.0f, 1280.0f, 300.0f}, {200, 250, 180});
    const std::vector<juce::Rectangle<int>> expected{
        {305, 100, 200, 300}, {525, 100, 250, 300}, {795, 100, 180, 300}};
    EXPECT_EQ (places, expected);

    // Without lists the status line takes ten twelfths of the row, in the middle.
    EXPECT_EQ (WelcomeOverlay::Impl::layoutTutorialRow ({0.0f, 0.0f, 1200.0f, 50.0f}, {}),
               (std::vector<juce::Rectangle<int>>{{100, 0, 1000, 50}}));
}

TEST_F (Welcome, WithoutLinksNoListShowsAndTheStatusLineSaysWhetherAnyIsComing)
{
    ASSERT_TRUE (hasDisplay);
    // Sections whose items are all refused: the lists stay out and the line keeps waiting.
    seed ("VendrallFullTutorialVideos",
          R"([{"title": "Local", "items": [{"title": "a", "url": "file:///etc/passwd"}]},)"
          R"( {"title": "", "items": [{"title": "b", "url": "https://example.org/b"}]}])");
    auto* impl = showWelcome();
    ASSERT_NE (impl, nullptr);
    // waitForLists would not end here, as both lists stay empty. The count of built lists shows
    // that the delivery has come.
    ASSERT_TRUE (pumpUntil ([impl] { return impl->tutorialLists.size() == 2u; }));
    EXPECT_TRUE (impl->getShownLists().empty());
    // Only lists with links are added to the overlay, so these two exist without a parent.
    for (const auto& list : impl->tutorialLists)
        EXPECT_EQ (list->getParentComponent(), nullptr);
    EXPECT_TRUE (impl->statusLabel.isVisible());
    EXPECT_EQ (impl->statusLabel.getText(), "Updating tutorial list...");
    // The status line fills the row between its springs instead of shrinking to its text.
    EXPECT_GT (impl->statusLabel.getWidth(), impl->owner.getWidth() / 2);

    // No section at all: there are none to come.
    impl->tutorialVideos->sections.clear();
    impl->refreshTutorialLists();
    EXPECT_TRUE (impl->tutorialLists.empty());
    EXPECT_TRUE (impl->statusLabel.isVisible());
    EXPECT_EQ (impl->statusLabel.getText(), "Currently no tutorials are available.");
}

TEST_F (Welcome, TheNewVersionLineShowsForANewerVersionOnlyTakesItsRoomAndOpensItsPage)
{
    ASSERT_TRUE (hasDisplay);
    Vendrall::testing::RecordingOpener opener;
    struct Case
    {
        const char* cached;
        bool shown;
    };
    // The running version is 1.3.2.
    for (const auto& c : {Case{"1.4.0", true}, Case{"1.3.2", false}, Case{"1.2.9", false}, Case{"", false},
                          Case{"2.0.0-beta.1", true}})
    {
        // The running version itself is not newer, while 2.0.0-beta.1 is: its higher major number
        // counts although it is a pre-release.
        SCOPED_TRACE (c.cached);
        // What an earlier case opened must not be taken for this one's click.
        opener.record.deleteFile();
        // An empty string stands for no cached record. The file has to be deleted, because the
        // case before left its own version in it.
        if (*c.cached != 0)
            seedLatestVersion (c.cached);
        else
            cacheFile ("VendrallLatestVersion").deleteFile();
        auto* impl = showWelcome();
        ASSERT_NE (impl, nullptr);
        ASSERT_TRUE (waitForLists (*impl));
        // The cached record is delivered from the message loop, before the lists' request was even made.
        EXPECT_EQ (impl->newVersionLink.isVisible(), c.shown);

        if (c.shown)
        {
            EXPECT_EQ (impl->newVersionLink.getButtonText(),
                       "Vendrall " + juce::String (c.cached) + " is available!");
            EXPECT_EQ (impl->newVersionLink.getWidth(), 500);
            EXPECT_EQ (impl->newVersionLink.getHeight(), 35);
            EXPECT_EQ (impl->newVersionLink.getX(), (impl->owner.getWidth() - 500) / 2);
            // The 35 pixels between logo and line are the line's top margin, which exists only
            // while the line shows.
            EXPECT_EQ (impl->newVersionLink.getY(), impl->logo.getBottom() + 35);
            // The reference picture contains this version's text, so the other newer version is
            // not compared with it.
            if (juce::String (c.cached) == "1.4.0")
            {
                pump (50);
                const auto picture = render (*window().getContentComponent());
                Vendrall::testing::keepScreenshot (
                    picture, juce::File (VENDRALL_HELPOVERLAYS_SCREENSHOTS).getChildFile ("welcome.png"));
                expectMatchesReference (
                    picture, juce::File (VENDRALL_HELPOVERLAYS_TESTDATA).getChildFile ("welcome.png"));
            }
            click (peer(), centreOf (impl->newVersionLink));
            EXPECT_EQ (opener.arguments(),
                       juce::StringArray ("https://example.org/download?v=" + juce::String (c.cached)));
        }
        else
        {
            // The line's 70 pixels (35 above it, 35 its own) come out of the three springs (1, 3 and 1).
            const int headingBefore = impl->tutorialsLabel.getY();
            // Both positions are taken while the line is hidden, to measure how far it pushes the
            // items below it.
            const int buttonsBefore = impl->closeButton.getY();
            impl->showLatestVersion (
                {SemanticVersion::fromString ("9.0.0"), juce::URL ("https://example.org/nine"), true});
            EXPECT_TRUE (impl->newVersionLink.isVisible());
            // The spring above the heading gives up a fifth of the 70 pixels, 14, so the heading
            // moves down by 56. The tolerance of 1 covers rounding.
            EXPECT_NEAR (impl->tutorialsLabel.getY() - headingBefore, 70 - 70 / 5, 1);
            // Above the buttons the tutorial row gives up another three fifths, 42, so they move
            // down by only 70 - 14 - 42 = 14.
            EXPECT_NEAR (impl->closeButton.getY() - buttonsBefore, 70 - 70 / 5 - 3 * 70 / 5, 1);
            // A record that is not newer is ignored as a whole: the line stays visible and keeps
            // the text of 9.0.0.
            impl->showLatestVersion ({SemanticVersion::fromString ("9.0.1"), {}, false});
            EXPECT_EQ (impl->newVersionLink.getButtonText(), "Vendrall 9.0.0 is available!");
        }
        // The next case shows an overlay of its own, and shown gives null if this one is still
        // there.
        OverlayFrame::hideThrough (token, false, true);
        pump (5);
    }
}

TEST_F (Welcome, WhatsNewHidesItUntilItClosesAndOneClosedMeanwhileStaysClosed)
{
    ASSERT_TRUE (hasDisplay);
    auto* impl = showWelcome();
    ASSERT_NE (impl, nullptr);
    auto& welcome = impl->owner;

    click (peer(), centreOf (impl->whatsNewButton));
    const auto whatsNew = findOverlays<Vendrall::WhatsNewOverlay>();
    ASSERT_EQ (whatsNew.size(), 1u);
    EXPECT_FALSE (welcome.isVisible());
    // Hidden is not closed: the overlay is still found and still registered, next to the
    // what's-new overlay.
    EXPECT_EQ (shown(), &welcome);
    EXPECT_EQ (registered.size(), 2u);

    // Its Close brings the welcome overlay back, with the keys.
    click (peer(), centreOf (whatsNew.front()->getCloseButton()));
    // The callback that shows the welcome overlay again comes with the other one's closing, so its
    // visibility is checked only after that.
    ASSERT_TRUE (pumpUntil ([this] { return findOverlays<Vendrall::WhatsNewOverlay>().empty(); }));
    EXPECT_TRUE (welcome.isVisible());
    EXPECT_TRUE (pumpUntil ([&welcome] { return welcome.hasKeyboardFocus (false); }));

    // Hidden again, and closed while the other one is open: the other's closing shows nothing.
    click (peer(), centreOf (impl->whatsNewButton));
    ASSERT_EQ (findOverlays<Vendrall::WhatsNewOverlay>().size(), 1u);
    // Destroys the overlay at once, as the next line checks without pumping. From here on welcome
    // and impl dangle and must not be used.
    OverlayFrame::hideThrough (token, false, true);
    EXPECT_EQ (shown(), nullptr);
    EXPECT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (pumpUntil ([this] { return findOverlays<Vendrall::WhatsNewOverlay>().empty(); }));
    // The what's-new overlay's callback has run with a SafePointer that is null by now, so nothing
    // came back.
    EXPECT_EQ (shown(), nullptr);
}

TEST_F (Welcome, CloseEscapeAndQuittingHideItAndEachClickOnTheOptionWritesIt)
{
    ASSERT_TRUE (hasDisplay);
    auto& option = model().settings.showWelcomeScreenOnStartup;
    // Each way takes the fixture and the Impl as arguments, since these lambdas capture nothing.
    // The third tells the application's listeners that it is quitting, without any input to the
    // window.
    const std::function<void (Welcome&, WelcomeOverlay::Impl&)> ways[]{
        [] (Welcome& t, WelcomeOverlay::Impl& i) { click (t.peer(), t.centreOf (i.closeButton)); },
        [] (Welcome& t, WelcomeOverlay::Impl&)
        { EXPECT_TRUE (pressKey (t.peer(), juce::KeyPress (juce::KeyPress::escapeKey))); },
        [] (Welcome& t, WelcomeOverlay::Impl&) {
            t.application->callListeners ([] (Vendrall::Application::Listener& l)
                                          { l.applicationQuitting(); });
        },
    };
    for (const auto& hide : ways)
    {
        auto* impl = showWelcome();
        ASSERT_NE (impl, nullptr);
        // The switch shows what is stored; each click writes the other value.
        EXPECT_EQ (impl->showOnStartupButton.getToggleState(), option.get());
        // Three clicks leave the setting at the opposite of its first value. Every way of closing
        // therefore starts from the other stored state than the one before, and the check of the
        // switch above sees both on and off.
        const bool before = option.get();
        click (peer(), centreOf (impl->showOnStartupButton));
        EXPECT_EQ (option.get(), !before);
        click (peer(), centreOf (impl->showOnStartupButton));
        EXPECT_EQ (option.get(), before);
        click (peer(), centreOf (impl->showOnStartupButton));
        EXPECT_EQ (option.get(), !before);
        EXPECT_EQ (impl->showOnStartupButton.getToggleState(), !before);

        hide (*this, *impl);
        // The overlay may need the message loop to go away, so this waits. After it impl is
        // invalid, and the next round shows a new overlay.
        EXPECT_TRUE (pumpUntil ([this] { return shown() == nullptr; }));
    }
}

TEST_F (Welcome, DeliveriesForAClosedOverlayDoNothing)
{
    ASSERT_TRUE (hasDisplay);
    // Closed before the lists were asked for.
    showWelcome();
    application->closeAllOverlays();
    // Runs what the closed overlay left in the queue; its weak references are null by now.
    modeltest::serveQueuedMessages();

    // Closed while the server holds the lists' request and the version's answer waits in the queue.
    seedLatestVersion ("1.4.0");
    // The server reads the answer for each request, so those that come from here on are held
    // instead of refused.
    answer.kind = LocalHttpServer::Answer::Kind::stall;
    showWelcome();
    const auto requests = server->getRequests().size();
    // Compared with a count taken just before, because the first half of the test may have made
    // requests of its own.
    ASSERT_TRUE (pumpUntil ([this, requests] { return server->getRequests().size() > requests; }));
    // Nothing is pumped between this show and the closing, so what this overlay posted is still
    // queued when it goes.
    WelcomeOverlay::show (*application);
    application->closeAllOverlays();
    // Letting the server go ends the held request, and the wait makes sure its job has finished.
    // The pump then runs any delivery it posted, with no overlay left to take it.
    server = nullptr;
    application->getThreadPool().removeAllJobs (true, -1);
    pump (50);
    EXPECT_EQ (shown(), nullptr);
}

//==============================================================================
struct TutorialsButtonTest : Vendrall::testing::HelpTest, WelcomeContent
{
    ~TutorialsButtonTest() override
    {
        server = nullptr;
        application->getThreadPool().removeAllJobs (true, -1);
        // The tests here keep no token for the welcome overlay, so one that is still open is
        // closed through its own, before the remaining messages run.
        for (auto* overlay : findOverlays<WelcomeOverlay>())
            OverlayFrame::hideThrough (overlay->getHideToken(), false, true);
        modeltest::serveQueuedMessages();
    }
};

TEST_F (TutorialsButtonTest, ItShowsInHelpModeOnlyCentredAtTheTopAlsoOverANarrowOverlay)
{
    ASSERT_TRUE (hasDisplay);
    auto* tooltips = showHelp (Vendrall::Model::HelpMode::onlyAutoTooltips);
    ASSERT_NE (tooltips, nullptr);
    auto& hidden = tooltips->getImpl().getTutorialsButton();
    // In this mode the button exists but has no parent, so it cannot show or take a press.
    EXPECT_EQ (hidden.getParentComponent(), nullptr);
    EXPECT_FALSE (hidden.isShowing());

    auto* overlay = showHelp (Vendrall::Model::HelpMode::overlay);
    ASSERT_NE (overlay, nullptr);
    auto& button = overlay->getImpl().getTutorialsButton();
    EXPECT_TRUE (button.isShowing());
    EXPECT_EQ (button.label.getText(), "SHOW TUTORIALS");
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (500, 2, 200, 27));

    struct Case
    {
        // 203 gives -1 / 2 = 0 and so 2, and 201 gives -3 / 2 = -1 and so 1; rounding down would
        // give 1 and 0. Below a width of 4 the difference is held at 0, so 4 and 0 both give -98.
        int width, x;
    };
    // (max (0, width - 4) - 200) / 2 + 2, truncated toward zero.
    for (const auto& c : {Case{1200, 500}, Case{204, 2}, Case{203, 2}, Case{201, 1}, Case{100, -50},
                          Case{4, -98}, Case{0, -98}})
    {
        SCOPED_TRACE (c.width);
        // Resizing the overlay has to move the button by itself; the test does not ask for a
        // layout.
        overlay->setSize (c.width, 300);
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (c.x, 2, 200, 27));
    }
}

TEST_F (TutorialsButtonTest, AClickEndsTheHelpAndShowsTheWelcomeOverlay)
{
    ASSERT_TRUE (hasDisplay);
    auto* overlay = showHelp (Vendrall::Model::HelpMode::overlay);
    ASSERT_NE (overlay, nullptr);
    click (peer(), centreOf (overlay->getImpl().getTutorialsButton()));

    // The help mode is already off when the click returns, while the help's overlay may take the
    // message loop to go, hence the wait after it.
    EXPECT_EQ (viewState().helpMode.get(), Vendrall::Model::HelpMode::none);
    ASSERT_TRUE (pumpUntil (
        [this] { return findOverlays<Vendrall::Features::HelpOverlays::TooltipOverlay>().empty(); }));
    const auto welcome = findOverlays<WelcomeOverlay>();
    ASSERT_EQ (welcome.size(), 1u);
    EXPECT_TRUE (pumpUntil ([&welcome] { return welcome.front()->hasKeyboardFocus (false); }));
    // Only the welcome overlay is left in the register; the help's has been taken out.
    EXPECT_EQ (registered.size(), 1u);
}

TEST_F (TutorialsButtonTest, FirstStepsOverARunningLessonOnlyClosesTheWelcomeOverlay)
{
    ASSERT_TRUE (hasDisplay);
    // The help, and the welcome overlay through it, can be reached while a lesson runs.
    feature->setTutorialRunning (true);
    WelcomeOverlay::show (*application);
    const auto welcome = findOverlays<WelcomeOverlay>();
    ASSERT_EQ (welcome.size(), 1u);
    click (peer(), centreOf (welcome.front()->getImpl().firstStepsButton));
    EXPECT_TRUE (pumpUntil ([this] { return findOverlays<WelcomeOverlay>().empty(); }));
    // No second lesson was started, and the flag below shows that the running one was not ended
    // either.
    EXPECT_TRUE (findOverlays<Vendrall::Features::HelpOverlays::StepByStepTutorial>().empty());
    EXPECT_TRUE (feature->isTutorialRunning());
    // The flag was set by hand, with no lesson behind it to clear it, so the test puts it back
    // itself.
    feature->setTutorialRunning (false);
}

} // namespace
