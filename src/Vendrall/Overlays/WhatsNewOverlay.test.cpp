/*
 * Drives the what's-new overlay in a real window by simulated clicks and key presses, and checks
 * which page is up, the option row, the stored setting and the count of on-hide calls. Overlays
 * shown through showCounted add to hidden when they go, and shown() finds the one that is up.
 * Hiding ends in the message loop, so the tests pump before they look at the result. The links are
 * tested against a recording opener, and a notes page is also tried outside the overlay.
 */
#include "OverlaysTestSupport.h"
#include "WhatsNewOverlay.h"

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using Vendrall::InstallChordProOnMacOSOverlay;
using Vendrall::OverlayFrame;
using Vendrall::WhatsNew_1_3_0;
using Vendrall::WhatsNewOverlay;

struct WhatsNewOverlays : Vendrall::testing::OverlayTest
{
    WhatsNewOverlays() { openWindow (1200, 700); }

    // An overlay still up calls its on-hide function when it goes: while this fixture still exists.
    ~WhatsNewOverlays() override
    {
        // The on-hide lambda counts in a member of this struct, so the closing has to happen here:
        // in the base destructor that member would be gone. The pump lets hides that are still
        // under way finish.
        application->closeAllOverlays();
        pump (10);
    }

    // Null stands for no overlay and also for two or more, so a test that asserts a non-null
    // result also proves there is exactly one.
    WhatsNewOverlay* shown()
    {
        const auto overlays = findOverlays<WhatsNewOverlay>();
        return overlays.size() == 1 ? overlays.front() : nullptr;
    }

    // The lambda keeps a pointer to the fixture, which therefore has to outlive the overlay.
    OverlayPlacer::HideToken showCounted()
    {
        return WhatsNewOverlay::show (*application, [this] { ++hidden; });
    }

    ModelProperty<bool>& option() { return model().settings.showWhatsNewScreenOnStartup; }

    // The cast is not checked here: call it only while the notes are the current page, not the
    // installation steps.
    static WhatsNew_1_3_0& notesOf (WhatsNewOverlay& overlay)
    {
        return *dynamic_cast<WhatsNew_1_3_0*> (overlay.getPage());
    }

    // A failed ASSERT leaves just this helper; the calling test runs on.
    void expectNotesWithOptionRow (WhatsNewOverlay& overlay)
    {
        ASSERT_NE (dynamic_cast<WhatsNew_1_3_0*> (overlay.getPage()), nullptr);
        EXPECT_TRUE (overlay.getPage()->isVisible());
        EXPECT_TRUE (overlay.getOptionLabel().isVisible());
        EXPECT_TRUE (overlay.getOptionToggle().isVisible());
    }

    // On-hide calls since the fixture was made or since a test last set it to 0.
    int hidden = 0;
};

TEST_F (WhatsNewOverlays, TheSubPageHidesTheOptionRowAndCloseLeadsBackThenHidesOnce)
{
    ASSERT_TRUE (hasDisplay);
    showCounted();
    auto* overlay = shown();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (registered.size(), 1u);
    // With false the focus must lie on the overlay itself; a focused child would not count.
    EXPECT_TRUE (overlay->hasKeyboardFocus (false));
    expectNotesWithOptionRow (*overlay);
    EXPECT_EQ (notesOf (*overlay).getTitleLabel().getText(), "What's new in Vendrall 1.3");
    EXPECT_EQ (overlay->getOptionLabel().getText(), "Show this screen on startup");
    auto picture = render (*window().getContentComponent());
    Vendrall::testing::keepScreenshot (
        picture, juce::File (VENDRALL_OVERLAYS_SCREENSHOTS).getChildFile ("whats-new.png"));
    expectMatchesReference (picture, juce::File (VENDRALL_OVERLAYS_TESTDATA).getChildFile ("whats-new.png"));

    // "Get ChordPro": the installation steps replace the notes; the option row keeps its place, hidden.
    const auto optionRow = overlay->getOptionToggle().getBounds();
    // The click replaces the page this link belongs to, so no reference to the notes is kept
    // across it, and the page is fetched again below.
    click (peer(), centreOf (notesOf (*overlay).getChordProLink()));
    auto* steps = dynamic_cast<InstallChordProOnMacOSOverlay*> (overlay->getPage());
    ASSERT_NE (steps, nullptr);
    EXPECT_TRUE (overlay->isShowingSubPage());
    EXPECT_FALSE (overlay->getOptionLabel().isVisible());
    EXPECT_FALSE (overlay->getOptionToggle().isVisible());
    EXPECT_EQ (overlay->getOptionToggle().getBounds(), optionRow);
    EXPECT_EQ (overlay->getCloseButton().getButtonText(), "Close");
    EXPECT_TRUE (steps->getStepsLabel().getText().startsWith ("1. Open the Terminal app.\n"));
    picture = render (*window().getContentComponent());
    Vendrall::testing::keepScreenshot (
        picture, juce::File (VENDRALL_OVERLAYS_SCREENSHOTS).getChildFile ("whats-new-chordpro.png"));
    expectMatchesReference (picture,
                            juce::File (VENDRALL_OVERLAYS_TESTDATA).getChildFile ("whats-new-chordpro.png"));

    // Close leads back to the notes, with the row.
    click (peer(), centreOf (overlay->getCloseButton()));
    // Gives a hide started by mistake the time to finish, so that the checks below would notice
    // it.
    pump (20);
    // Comparing pointers proves that the same overlay stayed up and was not closed and shown anew.
    ASSERT_EQ (shown(), overlay);
    EXPECT_FALSE (overlay->isShowingSubPage());
    expectNotesWithOptionRow (*overlay);
    EXPECT_EQ (hidden, 0);

    // A second Close hides and tells once.
    click (peer(), centreOf (overlay->getCloseButton()));
    EXPECT_TRUE (pumpUntil ([this] { return shown() == nullptr; }));
    // Pumps on after the overlay has gone, so that a late second on-hide call would still be
    // counted.
    pump (20);
    EXPECT_EQ (hidden, 1);
}

// Two pages times two ways of closing give four rounds, each with a new overlay and a count that
// starts at 0.
TEST_F (WhatsNewOverlays, EscapeAndQuittingHideFromEitherPage)
{
    ASSERT_TRUE (hasDisplay);
    for (const bool fromSubPage : {true, false})
        for (const bool byEscape : {true, false})
        {
            SCOPED_TRACE (juce::String (fromSubPage ? "sub-page, " : "notes, ") +
                          (byEscape ? "escape" : "quitting"));
            hidden = 0;
            showCounted();
            auto* overlay = shown();
            ASSERT_NE (overlay, nullptr);
            if (fromSubPage)
                click (peer(), centreOf (notesOf (*overlay).getChordProLink()));
            // Checks both starting points: true after the click on the link, false where the notes
            // were left as they came up.
            EXPECT_EQ (overlay->isShowingSubPage(), fromSubPage);
            // Quitting is played by telling the application's listeners; the test process itself
            // goes on.
            if (byEscape)
                EXPECT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
            else
                application->callListeners ([] (Vendrall::Application::Listener& l)
                                            { l.applicationQuitting(); });
            EXPECT_TRUE (pumpUntil ([this] { return shown() == nullptr; }));
            pump (20);
            EXPECT_EQ (hidden, 1);
            // Empties the list before the next round shows another overlay.
            registered.clear();
        }

    // No on-hide function: hiding calls nothing.
    WhatsNewOverlay::show (*application, {});
    ASSERT_NE (shown(), nullptr);
    // Calling an empty std::function throws, so this hide succeeds only if the missing function is
    // passed over.
    EXPECT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (pumpUntil ([this] { return shown() == nullptr; }));
}

TEST_F (WhatsNewOverlays, TheOptionWritesItsSettingAtEveryClickAndShowsTheStoredValue)
{
    ASSERT_TRUE (hasDisplay);
    // Stored before the overlay is made, so the first check shows that the toggle starts from the
    // setting and not from a value of its own.
    option().set (false);
    const auto token = showCounted();
    auto* overlay = shown();
    ASSERT_NE (overlay, nullptr);
    auto& toggle = overlay->getOptionToggle();
    EXPECT_FALSE (toggle.getToggleState());

    // Three clicks take the setting from false to true, false and true again, so writes in both
    // directions are covered.
    click (peer(), centreOf (toggle));
    EXPECT_TRUE (option().get());
    EXPECT_TRUE (toggle.getToggleState());
    click (peer(), centreOf (toggle));
    EXPECT_FALSE (option().get());
    click (peer(), centreOf (toggle));
    EXPECT_TRUE (option().get());

    // A change of the setting from elsewhere shows at once.
    option().set (false);
    // Nothing is pumped between the write and this check, so the toggle's state has to come
    // straight from the shared value, not from a later notification.
    EXPECT_FALSE (toggle.getToggleState());

    // Closing writes nothing.
    OverlayFrame::hideThrough (token, false, true);
    EXPECT_FALSE (option().get());
}

TEST_F (WhatsNewOverlays, TheLinksOpenOnlyWhatTheyShould)
{
    ASSERT_TRUE (hasDisplay);
    // Made before the first click on a link, so that addresses are recorded from then on.
    Vendrall::testing::RecordingOpener opener;

    // Without a sub-page function "Get ChordPro" does nothing; it has no address to open either.
    juce::Component holder;
    window().getContentComponent()->addAndMakeVisible (holder);
    holder.setBounds (0, 0, 1200, 700);
    // Declared after its parent, so it is destroyed first. The empty braces pass an empty sub-page
    // function.
    WhatsNew_1_3_0 page ({});
    holder.addAndMakeVisible (page);
    page.setBounds (holder.getLocalBounds());
    pump (10);
    click (peer(), centreOf (page.getChordProLink()));
    EXPECT_TRUE (page.isShowing());
    EXPECT_TRUE (opener.arguments().isEmpty());
    // Both leave the window here, so the overlay shown next does not share it with this second
    // notes page.
    holder.removeChildComponent (&page);
    window().getContentComponent()->removeChildComponent (&holder);

    // The steps' website link opens the project's page through the opener.
    showCounted();
    auto* overlay = shown();
    ASSERT_NE (overlay, nullptr);
    click (peer(), centreOf (notesOf (*overlay).getChordProLink()));
    EXPECT_TRUE (opener.arguments().isEmpty());
    auto* steps = dynamic_cast<InstallChordProOnMacOSOverlay*> (overlay->getPage());
    ASSERT_NE (steps, nullptr);
    click (peer(), centreOf (steps->getWebsiteLink()));
    // Compares the whole list: one entry, the address, so a second opening would fail as well.
    EXPECT_EQ (opener.arguments(), juce::StringArray (InstallChordProOnMacOSOverlay::websiteAddress));
    EXPECT_EQ (shown(), overlay);
    EXPECT_EQ (hidden, 0);
}

} // namespace
