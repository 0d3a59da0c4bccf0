/*
 * Runs the progress overlay in a real window and checks its layout, its cancel paths, its hiding,
 * a failed placement and its look. The fixture opens the window before each test body, and the
 * tests get from the token that show() returns to the overlay through overlayOf(). Clicks and keys
 * go in through the window's peer, and the cancel function given to the overlays counts its calls
 * in the fixture.
 */
#include "OverlaysTestSupport.h"
#include "ProgressOverlay.h"

#include <Vendrall/Appearance/PaletteColourIds.h>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using Vendrall::OverlayFrame;
using Vendrall::ProgressOverlay;

struct ProgressOverlays : Vendrall::testing::OverlayTest
{
    ProgressOverlays() { openWindow(); }

    // Null when the token has no container any more, or when the container holds an overlay of
    // another class.
    static ProgressOverlay* overlayOf (const OverlayPlacer::HideToken& token)
    {
        auto* container = token.getContainer();
        return container != nullptr ? dynamic_cast<ProgressOverlay*> (container->getOverlay()) : nullptr;
    }

    int cancels = 0;
    // The returned function holds a pointer to the fixture, so it must not be called after the
    // test has ended.
    std::function<void()> countCancels()
    {
        return [this] { ++cancels; };
    }
};

TEST_F (ProgressOverlays, TheTextAndTheAnimationStayInPlaceWithAndWithoutCancel)
{
    ASSERT_TRUE (hasDisplay);
    const auto withCancel = ProgressOverlay::show (*application, "Exporting audio loop...", countCancels());
    auto* first = overlayOf (withCancel);
    ASSERT_NE (first, nullptr);
    // The overlay has to hold the focus itself, since Escape arrives as a key press.
    EXPECT_TRUE (first->hasKeyboardFocus (false));
    EXPECT_EQ (first->getTextLabel().getText(), "Exporting audio loop...");
    EXPECT_EQ (first->getCancelButton().getParentComponent(), first);
    EXPECT_EQ (first->getCancelButton().getButtonText(), "Cancel");
    EXPECT_EQ (first->getCancelButton().getWidth(), 150);
    EXPECT_EQ (first->getCancelButton().getHeight(), 50);
    EXPECT_EQ (first->getAnimation().getWidth(), 150);
    // Alpha 230 of 255 is about 90 percent opaque, so the window still shows faintly through.
    EXPECT_EQ (first->findColour (ColoredBox::backgroundColourId),
               lookAndFeel.findColour (ostrel::Vendrall::Appearance::Palette::panelColourId)
                   .withAlpha (juce::uint8 (230)));
    // Each set of bounds is relative to its own overlay. The two overlays cover the same content,
    // so equal bounds mean the same place on the screen.
    const auto textBounds = first->getTextLabel().getBounds();
    const auto animationBounds = first->getAnimation().getBounds();

    const auto without = ProgressOverlay::show (*application, "Resetting key and time...", {});
    auto* second = overlayOf (without);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getCancelButton().getParentComponent(), nullptr);
    EXPECT_EQ (second->getTextLabel().getBounds(), textBounds);
    EXPECT_EQ (second->getAnimation().getBounds(), animationBounds);

    Vendrall::testing::keepScreenshot (
        render (*window().getContentComponent()),
        juce::File (VENDRALL_OVERLAYS_SCREENSHOTS).getChildFile ("progress-two.png"));
    // Closed from the top down: the overlay shown last goes first.
    OverlayFrame::hideThrough (without, false, true);
    OverlayFrame::hideThrough (withCancel, false, true);
}

TEST_F (ProgressOverlays, CancelAndEscapeCallTheFunctionOnceEachAndTheOverlayStaysUntilItsCallerHidesIt)
{
    ASSERT_TRUE (hasDisplay);
    const auto token = ProgressOverlay::show (*application, "Exporting audio loop...", countCancels());
    auto* overlay = overlayOf (token);
    ASSERT_NE (overlay, nullptr);

    click (peer(), centreOf (overlay->getCancelButton()));
    EXPECT_EQ (cancels, 1);
    EXPECT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    // Pressed twice to show that a cancel does not use up the function: one click and two keys
    // make three calls.
    EXPECT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (cancels, 3);
    // With Ctrl held it is not the plain Escape, so the overlay leaves the key unused and the
    // count stays at 3.
    EXPECT_FALSE (
        pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (cancels, 3);
    pump (20);
    // The same object still stands behind the token, so three cancels have hidden nothing.
    EXPECT_EQ (overlayOf (token), overlay);

    // The caller hides it.
    OverlayFrame::hideThrough (token, true, false);
    pump (20);
    EXPECT_TRUE (token.isEmpty());
}

TEST_F (ProgressOverlays, WithoutACancelFunctionEscapeIsUsedUpAndNothingHappens)
{
    ASSERT_TRUE (hasDisplay);
    const auto token = ProgressOverlay::show (*application, "Resetting key and time...", {});
    // True means that the key was consumed, even though there is no function to call.
    EXPECT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    pump (20);
    EXPECT_NE (overlayOf (token), nullptr);
    // A click where the button would be reaches nothing.
    click (peer(), centreOf (overlayOf (token)->getCancelButton()));
    EXPECT_EQ (window().getContent()->clicks, 0);
    // Quitting closes the overlay without its caller, and the token is empty as soon as the
    // listeners have been called.
    application->callListeners ([] (Vendrall::Application::Listener& l) { l.applicationQuitting(); });
    EXPECT_TRUE (token.isEmpty());
}

TEST_F (ProgressOverlays, AnOverlayThatCannotBePlacedGivesAnEmptyTokenThatHidesNothingLater)
{
    ASSERT_TRUE (hasDisplay);
    // Replaces the fixture's window by one without a content component, which leaves the overlay
    // nowhere to go.
    openWindow (1200, 700, false);
    const int listenersBefore = application->getNumListeners();
    const auto token = ProgressOverlay::show (*application, "Exporting audio loop...", countCancels());
    EXPECT_TRUE (token.isEmpty());
    // An equal count shows that the failed attempt left no listener behind on the application.
    EXPECT_EQ (application->getNumListeners(), listenersBefore);
    // Both ways of closing have to accept an empty token, and neither may run the cancel function.
    OverlayFrame::hideThrough (token, true, false);
    token.closeNow();
    EXPECT_EQ (cancels, 0);
}

TEST_F (ProgressOverlays, LookAsTheirReferencePictures)
{
    ASSERT_TRUE (hasDisplay);
    for (const bool cancellable : {true, false})
    {
        const juce::String name = cancellable ? "progress-cancel.png" : "progress.png";
        SCOPED_TRACE (name);
        const auto token = ProgressOverlay::show (*application, "Exporting audio loop...",
                                                  cancellable ? countCancels() : std::function<void()>());
        // Taken before the first tick: the dots still stand at the bottom.
        const auto picture = render (*window().getContentComponent());
        // Saved before the comparison, so that the picture is on disk also when the comparison
        // fails.
        Vendrall::testing::keepScreenshot (picture,
                                           juce::File (VENDRALL_OVERLAYS_SCREENSHOTS).getChildFile (name));
        expectMatchesReference (picture, juce::File (VENDRALL_OVERLAYS_TESTDATA).getChildFile (name));
        // Closed before the next round, or the second picture would show both overlays.
        OverlayFrame::hideThrough (token, false, true);
    }
}

} // namespace
