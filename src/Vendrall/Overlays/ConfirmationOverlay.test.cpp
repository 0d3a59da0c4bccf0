/*
 * Drives a confirmation overlay in an open window with simulated clicks and key presses, then
 * checks which callbacks ran and whether the overlay went away. The fixture opens the window,
 * builds options whose callbacks write to a shared log, and holds the token of the overlay on
 * show. Both behaviour tests pump the message loop after acting and before asking whether the
 * token is empty. The last test compares a rendering with a stored picture.
 */
#include "ConfirmationOverlay.h"
#include "OverlaysTestSupport.h"

#include <vector>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using Vendrall::ConfirmationOverlay;
using Vendrall::OverlayFrame;

struct ConfirmationOverlays : Vendrall::testing::OverlayTest
{
    ConfirmationOverlays() { openWindow(); }

    ConfirmationOverlay::Options recordingOptions()
    {
        ConfirmationOverlay::Options options;
        options.message = "Delete the bookmark?";
        options.confirmText = "Delete";
        options.cancelText = "Keep";
        options.onConfirm = [this] { calls.push_back ("confirm"); };
        options.onCancel = [this]
        {
            // Logged before the hide, so that a second cancel set off by the hide itself would
            // show up as an extra entry.
            calls.push_back ("cancel");
            if (hideInCancel)
                OverlayFrame::hideThrough (token, false, false);
        };
        return options;
    }

    // Null stands both for a token without a container and for an overlay of another type, so
    // callers need a single test.
    static ConfirmationOverlay* overlayOf (const OverlayPlacer::HideToken& token)
    {
        auto* container = token.getContainer();
        return container != nullptr ? dynamic_cast<ConfirmationOverlay*> (container->getOverlay()) : nullptr;
    }

    std::vector<juce::String> calls;
    bool hideInCancel = false;
    // The cancel callback reads this through the fixture when it runs, so it sees the token
    // assigned after the options were built.
    OverlayPlacer::HideToken token;
};

TEST_F (ConfirmationOverlays, ButtonsCallTheirCallbackAndHideEscapeOnlyCancelsAndQuittingCallsNeither)
{
    ASSERT_TRUE (hasDisplay);
    using Press = std::function<void (ConfirmationOverlays&, ConfirmationOverlay&)>;
    const auto confirm = [] (ConfirmationOverlays& t, ConfirmationOverlay& o)
    { click (t.peer(), t.centreOf (o.getConfirmButton())); };
    const auto cancel = [] (ConfirmationOverlays& t, ConfirmationOverlay& o)
    { click (t.peer(), t.centreOf (o.getCancelButton())); };
    const auto escape = [] (ConfirmationOverlays& t, ConfirmationOverlay&)
    { EXPECT_TRUE (pressKey (t.peer(), juce::KeyPress (juce::KeyPress::escapeKey))); };
    const auto quit = [] (ConfirmationOverlays& t, ConfirmationOverlay&)
    { t.application->callListeners ([] (Vendrall::Application::Listener& l) { l.applicationQuitting(); }); };
    struct Case
    {
        const char* name;
        std::vector<Press> presses;
        bool hideInCancel;
        std::vector<juce::String> calls;
        bool closed;
    };
    // In "escape then cancel", Escape logs "cancel" and leaves the overlay open, then the button
    // logs "cancel" again and closes it: two entries, token empty.
    const Case cases[]{
        {"confirm", {confirm}, false, {"confirm"}, true},
        {"cancel", {cancel}, false, {"cancel"}, true},
        {"escape", {escape}, false, {"cancel"}, false},
        {"escape then cancel", {escape, cancel}, false, {"cancel", "cancel"}, true},
        {"a hide inside the cancel callback", {escape}, true, {"cancel"}, true},
        {"a hide inside the cancel callback, by the button", {cancel}, true, {"cancel"}, true},
        {"quit", {quit}, false, {}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one fixture, so entries of the previous case would otherwise count for
        // this one.
        calls.clear();
        hideInCancel = c.hideInCancel;
        token = ConfirmationOverlay::show (*application, recordingOptions());
        auto* overlay = overlayOf (token);
        ASSERT_NE (overlay, nullptr);
        // Looked up afresh before each press, as an earlier one may have closed the overlay. A
        // skipped press then shows as a missing entry in the log.
        for (const auto& press : c.presses)
            if (auto* stillThere = overlayOf (token))
                press (*this, *stillThere);
        pump (20);
        EXPECT_EQ (calls, c.calls);
        EXPECT_EQ (token.isEmpty(), c.closed);
        // Some cases, such as "escape", end with the overlay still open; the next one must start
        // without it.
        OverlayFrame::hideThrough (token, false, true);
    }
}

TEST_F (ConfirmationOverlays, EmptyCallbacksOnlyHideAndEmptyTextsLeaveTheLayout)
{
    ASSERT_TRUE (hasDisplay);
    token = ConfirmationOverlay::show (*application, {});
    auto* overlay = overlayOf (token);
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getConfirmButton().getButtonText(), "");
    EXPECT_EQ (overlay->getCancelButton().getButtonText(), "");
    // The row of 150 by 50, centred: 65, 20, 65.
    const auto& cancel = overlay->getCancelButton();
    const auto& confirm = overlay->getConfirmButton();
    EXPECT_EQ (cancel.getWidth(), 65);
    EXPECT_EQ (confirm.getWidth(), 65);
    EXPECT_EQ (cancel.getHeight(), 50);
    EXPECT_EQ (confirm.getX() - cancel.getRight(), 20);
    // Half of the 150 wide row lies left of the centre, hence 75. The tolerance of 1 covers
    // rounding: a width of 1201 gives 525 here, while the exact edge is at 525.5.
    EXPECT_NEAR (cancel.getX(), overlay->getWidth() / 2 - 75, 1);

    EXPECT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    pump (20);
    EXPECT_FALSE (token.isEmpty());
    click (peer(), centreOf (overlay->getConfirmButton()));
    pump (20);
    EXPECT_TRUE (token.isEmpty());

    token = ConfirmationOverlay::show (*application, {});
    click (peer(), centreOf (overlayOf (token)->getCancelButton()));
    pump (20);
    EXPECT_TRUE (token.isEmpty());
}

TEST_F (ConfirmationOverlays, LooksAsItsReferencePicture)
{
    ASSERT_TRUE (hasDisplay);
    token = ConfirmationOverlay::show (*application, recordingOptions());
    const auto picture = render (*window().getContentComponent());
    // Kept before the comparison, so the picture is there to look at when the comparison fails.
    Vendrall::testing::keepScreenshot (
        picture, juce::File (VENDRALL_OVERLAYS_SCREENSHOTS).getChildFile ("confirmation.png"));
    expectMatchesReference (picture,
                            juce::File (VENDRALL_OVERLAYS_TESTDATA).getChildFile ("confirmation.png"));
    OverlayFrame::hideThrough (token, false, true);
}

} // namespace
