/*
 * Runs the result overlay through its three outcomes and checks texts, layout, stored settings and
 * the number of on-hide calls. showFromWorker posts the show from another thread and pumps until
 * the overlay is up; waitUntilClosed pumps until it has gone and the token is empty. A test must
 * wait for one overlay to close before it shows the next, since the lookup takes the first one it
 * finds. The last test calls show directly, for the cases in which no overlay appears.
 */
#include <Vendrall/Plugins/AmplitubeScanResultOverlay.h>

#include <Vendrall/Overlays/OverlaysTestSupport.h>

#include <thread>

namespace ostrel::Vendrall
{
namespace
{
using namespace ostrel::uitest;
using ResultOverlay = AmplitubeScanResultOverlay;

// The same fixed values at every call, so a test can compare the stored default with a freshly
// made description.
juce::PluginDescription amplitube()
{
    juce::PluginDescription d;
    d.name = d.descriptiveName = "AmpliTube 5";
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "/plugins/AmpliTube 5.vst3";
    d.uniqueId = d.deprecatedUid = 0x41540005;
    return d;
}

// Only the found outcome carries a description; for the others it stays as constructed.
AmplitubeScanResult resultOf (int outcome)
{
    AmplitubeScanResult result;
    result.outcome = outcome;
    if (outcome == AmplitubeScanResult::installed)
        result.description = amplitube();
    return result;
}

struct AmplitubeOverlayTest : testing::OverlayTest
{
    AmplitubeOverlayTest()
    {
        openWindow();
        // Without this, show would hold back the not-installed outcome and showFromWorker would
        // return null for it.
        setMissingAmplitubeReported (true);
    }
    // Ends the reporting that the constructor turned on, so it does not carry over into later
    // tests.
    ~AmplitubeOverlayTest() override { setMissingAmplitubeReported (false); }

    /** Shown as the start-up sequence shows it: posted from its thread, which then waits for the close. */
    ResultOverlay* showFromWorker (int outcome)
    {
        // The worker queues the call and ends without waiting for it, so join cannot block on the
        // message loop that this thread is yet to run. The overlay is made during the pumping
        // below.
        std::thread worker (
            [this, outcome]
            {
                juce::MessageManager::callAsync (
                    [this, outcome] {
                        // Runs on the message thread, the only one to touch token and hidden.
                        token = ResultOverlay::show (*application, resultOf (outcome), [this] { ++hidden; });
                    });
            });
        worker.join();
        pumpUntil ([&] { return !findOverlays<ResultOverlay>().empty(); });
        // Looked up again after the pumping: if the wait ran out, the list is empty and the caller
        // gets null.
        const auto shown = findOverlays<ResultOverlay>();
        return shown.empty() ? nullptr : shown.front();
    }

    // Waits for both signs of the end, the overlay gone and the token empty, and returns false if
    // the time runs out first.
    bool waitUntilClosed()
    {
        return pumpUntil ([&] { return findOverlays<ResultOverlay>().empty() && token.isEmpty(); });
    }

    // Lists the parts in the fixed order of the calls below, not by their place on screen. Close
    // comes before Yes, so the found page ends in "[No]|[Yes]".
    static juce::StringArray visibleParts (ResultOverlay& overlay)
    {
        juce::StringArray parts;
        const auto add = [&] (juce::Component& c, const juce::String& text)
        {
            // isVisible reports the component's own flag, even without a parent, so the parent is
            // checked as well.
            if (c.isVisible() && c.getParentComponent() == &overlay)
                parts.add (text);
        };
        add (overlay.getTitleLabel(), overlay.getTitleLabel().getText());
        add (overlay.getMessageLabel(), overlay.getMessageLabel().getText());
        add (overlay.getAmplitubeLink(), "link " + overlay.getAmplitubeLink().getButtonText());
        add (overlay.getShowOnStartupLabel(), overlay.getShowOnStartupLabel().getText());
        add (overlay.getShowOnStartupButton(), "switch");
        add (overlay.getCloseButton(), "[" + overlay.getCloseButton().getButtonText() + "]");
        add (overlay.getYesButton(), "[" + overlay.getYesButton().getButtonText() + "]");
        return parts;
    }

    Model::Settings& settings() { return model().settings; }

    // Written by show and read by waitUntilClosed to tell that the hide is complete.
    OverlayPlacer::HideToken token;
    int hidden = 0;
};

TEST_F (AmplitubeOverlayTest, EachOutcomeShowsItsTextsAndButtons)
{
    ASSERT_TRUE (hasDisplay);
    const struct
    {
        // The expected texts are in the order of visibleParts and joined with "|", so a part too
        // many or missing fails the comparison too.
        int outcome;
        const char* parts;
        const char* screenshot;
    } cases[] = {
        {AmplitubeScanResult::notInstalled,
         "Amplitube is not installed|link Get Amplitube|Search for Amplitube on startup|switch|[Close]",
         "amplitube-not-installed.png"},
        {AmplitubeScanResult::installed,
         "Amplitube was found|Use as default plug-in in new projects?|[No]|[Yes]", "amplitube-found.png"},
        {AmplitubeScanResult::installationDefect,
         "Amplitube installation seems to be defective|Try to re-install amplitube or turn off the startup "
         "check.|Search for Amplitube on startup|switch|[Close]",
         "amplitube-defective.png"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.screenshot);
        hidden = 0;
        auto* overlay = showFromWorker (c.outcome);
        ASSERT_NE (overlay, nullptr);
        EXPECT_EQ (visibleParts (*overlay).joinIntoString ("|"), c.parts);
        EXPECT_EQ (overlay->getBounds(), window().getContentComponent()->getLocalBounds());
        EXPECT_TRUE (overlay->hasKeyboardFocus (false));

        // Title, gap, message or link, then the buttons, centred above the option row.
        const auto& close = overlay->getCloseButton();
        // The figures here and below repeat the layout constants of the overlay (140, 44, 35, 20
        // and 18) and have to change with them.
        EXPECT_EQ (close.getWidth(), 140);
        EXPECT_EQ (close.getHeight(), 44);
        EXPECT_EQ (overlay->getTitleLabel().getHeight(), 35);
        if (overlay->getYesButton().isVisible())
        {
            EXPECT_EQ (overlay->getYesButton().getX(), close.getRight() + 20);
        }
        else
        {
            EXPECT_EQ (close.getBounds().getCentreX(), overlay->getWidth() / 2);
        }
        if (overlay->getShowOnStartupButton().isVisible())
        {
            // The option row is last in the column with a margin of 18 below it, so the switch
            // ends 18 above the bottom edge.
            EXPECT_EQ (overlay->getShowOnStartupButton().getBottom(), overlay->getHeight() - 18);
        }
        if (overlay->getAmplitubeLink().isVisible())
        {
            // The false leaves query parameters out of the text.
            EXPECT_EQ (overlay->getAmplitubeLink().getURL().toString (false),
                       ResultOverlay::amplitubeAddress);
        }

        testing::keepScreenshot (render (*window().getContentComponent()),
                                 juce::File (VENDRALL_PLUGIN_SCREENSHOTS).getChildFile (c.screenshot));
        // triggerClick queues the click, so nothing has happened yet when it returns; the wait
        // below lets it through.
        overlay->getCloseButton().triggerClick();
        EXPECT_TRUE (waitUntilClosed());
        EXPECT_EQ (hidden, 1);
    }
}

TEST_F (AmplitubeOverlayTest, YesStoresTheDefaultAndNoOnlyCloses)
{
    ASSERT_TRUE (hasDisplay);
    auto& defaultPlugin = settings().defaultPluginDescription;

    auto* overlay = showFromWorker (AmplitubeScanResult::installed);
    ASSERT_NE (overlay, nullptr);
    // In the found outcome this button reads No.
    overlay->getCloseButton().triggerClick();
    ASSERT_TRUE (waitUntilClosed());
    // Relies on the setting being empty at the start: No must leave it so.
    EXPECT_FALSE (defaultPlugin.get().hasValue());

    overlay = showFromWorker (AmplitubeScanResult::installed);
    ASSERT_NE (overlay, nullptr);
    overlay->getYesButton().triggerClick();
    ASSERT_TRUE (waitUntilClosed());
    ASSERT_TRUE (defaultPlugin.get().hasValue());
    EXPECT_TRUE (defaultPlugin.get().value().isDuplicateOf (amplitube()));
    // One call for No and one for Yes, as the count is not reset in between.
    EXPECT_EQ (hidden, 2);
}

TEST_F (AmplitubeOverlayTest, TheStartupSwitchWritesTheSettingAtOnce)
{
    ASSERT_TRUE (hasDisplay);
    auto& setting = settings().searchForAmplitubeOnStartup;
    // The two outcomes that have the switch; the found page does not show it.
    for (const auto outcome : {AmplitubeScanResult::notInstalled, AmplitubeScanResult::installationDefect})
    {
        SCOPED_TRACE (outcome);
        // Set again in each round, because the round before leaves the setting false.
        setting.set (true);
        auto* overlay = showFromWorker (outcome);
        ASSERT_NE (overlay, nullptr);
        auto& toggle = overlay->getShowOnStartupButton();
        EXPECT_TRUE (toggle.getToggleState());
        click (peer(), centreOf (toggle));
        EXPECT_TRUE (pumpUntil ([&] { return !setting.get(); })) << "written while the overlay is open";
        EXPECT_FALSE (toggle.getToggleState());
        // The overlay is still up, so the write cannot have come from closing it.
        ASSERT_FALSE (findOverlays<ResultOverlay>().empty());
        overlay->getCloseButton().triggerClick();
        ASSERT_TRUE (waitUntilClosed());
    }
}

TEST_F (AmplitubeOverlayTest, EscapeAndQuittingCloseItAndTheCallbackRunsOnce)
{
    ASSERT_TRUE (hasDisplay);
    // Shift+Escape is not the overlay's; Escape is.
    auto* overlay = showFromWorker (AmplitubeScanResult::installed);
    ASSERT_NE (overlay, nullptr);
    pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0));
    // Leaves time for a hide, so that an overlay closed by the wrong key would be noticed.
    pump (50);
    EXPECT_FALSE (findOverlays<ResultOverlay>().empty());
    ASSERT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (waitUntilClosed());
    // The count runs on through this test, one more for each overlay: 1, 2 and 3.
    EXPECT_EQ (hidden, 1);

    overlay = showFromWorker (AmplitubeScanResult::installationDefect);
    ASSERT_NE (overlay, nullptr);
    application->callListeners ([] (Application::Listener& l) { l.applicationQuitting(); });
    ASSERT_TRUE (waitUntilClosed());
    EXPECT_EQ (hidden, 2);

    // Closed twice over (a click and Escape before the first close has ended): still once.
    overlay = showFromWorker (AmplitubeScanResult::notInstalled);
    ASSERT_NE (overlay, nullptr);
    // The click is only queued while keyPressed below runs at once, so Escape is handled first and
    // the click is still pending when the hide begins.
    overlay->getCloseButton().triggerClick();
    overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (waitUntilClosed());
    EXPECT_EQ (hidden, 3);
}

TEST_F (AmplitubeOverlayTest, WhatIsNotShownStillReleasesTheWaitingStartup)
{
    // Nothing missing is reported here: no overlay, the callback at once.
    setMissingAmplitubeReported (false);
    // Called directly on this thread, so the results can be checked at once without pumping.
    token = ResultOverlay::show (*application, resultOf (AmplitubeScanResult::notInstalled),
                                 [this] { ++hidden; });
    EXPECT_TRUE (token.isEmpty());
    EXPECT_EQ (hidden, 1);
    EXPECT_TRUE (findOverlays<ResultOverlay>().empty());
    EXPECT_TRUE (settings().searchForAmplitubeOnStartup.get()) << "a later install is still searched for";

    // Nothing to place it over.
    application->setMainWindow (nullptr);
    // Uses the found outcome because the reporting switch, now off, does not hold it back: the
    // call gets as far as placing, and the empty token from there releases the caller.
    token =
        ResultOverlay::show (*application, resultOf (AmplitubeScanResult::installed), [this] { ++hidden; });
    EXPECT_TRUE (token.isEmpty());
    EXPECT_EQ (hidden, 2);
}

} // namespace
} // namespace ostrel::Vendrall
