/*
 * These tests put a bare overlay over a real window and follow it through the frame's life:
 * placement, focus, keys, hiding, registration and deletion. Hide tokens tell whether a container
 * still exists, a counter in the fixture tells whether the overlay was deleted, and the
 * application's listener count tells whether it signed off. Most checks follow an action directly,
 * without pumping, because hiding is expected to be synchronous unless asked otherwise.
 */
#include "OverlayFrame.h"
#include "OverlaysTestSupport.h"

#include <memory>
#include <vector>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using Vendrall::Application;
using Vendrall::OverlayFrame;

/** The frame with no content of its own; it counts its deletions and notes who was there when it was built.
 */
struct ProbeOverlay final : OverlayFrame
{
    ProbeOverlay (Application& app, int& deletionCount, std::function<void()> onConstruction = {})
        : OverlayFrame (app), deletions (deletionCount)
    {
        setBackdropColour (findBackdropColour (backdropAlpha));
        // The callback runs inside the constructor, before the overlay is placed, so it sees the
        // state that show prepared for the new overlay.
        if (onConstruction)
            onConstruction();
    }
    ~ProbeOverlay() override { ++deletions; }

    // The counter belongs to the fixture and can still be read once the overlay is gone.
    int& deletions;
};

struct OverlayFrames : Vendrall::testing::OverlayTest
{
    OverlayPlacer::HideToken showProbe (OverlayFrame::ShowRules rules = {},
                                        std::function<void()> onConstruction = {})
    {
        return OverlayFrame::show<ProbeOverlay> (*application, std::move (rules), deletions,
                                                 std::move (onConstruction));
    }

    // An empty token gives null, and so does a container that holds another type of overlay.
    static ProbeOverlay* overlayOf (const OverlayPlacer::HideToken& token)
    {
        auto* container = token.getContainer();
        return container != nullptr ? dynamic_cast<ProbeOverlay*> (container->getOverlay()) : nullptr;
    }

    int deletions = 0;
};

TEST_F (OverlayFrames, CoversTheWholeContentWithItsBackdropTakesTheFocusAndFollowsTheWindowsSize)
{
    ASSERT_TRUE (hasDisplay);
    auto& w = openWindow (1200, 700);
    // Other listeners may be registered already, so the tests compare with this count and not with
    // zero.
    const int listenersBefore = application->getNumListeners();

    const auto token = showProbe();
    auto* overlay = overlayOf (token);
    ASSERT_NE (overlay, nullptr);
    auto& content = *w.getContentComponent();
    EXPECT_EQ (token.getContainer()->getParentComponent(), &content);
    EXPECT_EQ (overlay->getBounds(), content.getLocalBounds());
    EXPECT_TRUE (overlay->hasKeyboardFocus (false));
    EXPECT_EQ (application->getNumListeners(), listenersBefore + 1);
    // Closing mode 0: the container itself takes no clicks, only its children do.
    bool containerTakesClicks = true, childrenTakeClicks = false;
    token.getContainer()->getInterceptsMouseClicks (containerTakesClicks, childrenTakeClicks);
    EXPECT_FALSE (containerTakesClicks);
    EXPECT_TRUE (childrenTakeClicks);

    // The light scheme's backdrop base at the frame's alpha, painted over the white content.
    const auto base = lookAndFeel.findColour (Vendrall::OverlayColourIds::backdropBase);
    EXPECT_EQ (overlay->findColour (ColoredBox::backgroundColourId),
               base.withAlpha (OverlayFrame::backdropAlpha));
    // The point near the corner shows only backdrop. At alpha 230 of 255 about a tenth of the
    // white below comes through; the distance of 1 allows for rounding in the blend.
    const auto pixel = render (content).getPixelAt (5, 5);
    EXPECT_LE (colourDistance (
                   pixel, juce::Colours::white.overlaidWith (base.withAlpha (OverlayFrame::backdropAlpha))),
               1);

    w.setSize (1400, 820);
    // The window's new size may arrive by message, so the loop runs before the bounds are
    // compared.
    pump (20);
    EXPECT_EQ (overlay->getBounds(), content.getLocalBounds());
    EXPECT_EQ (content.getWidth(), 1400);
}

TEST_F (OverlayFrames, OnlyAPlainEscapeIsUsedAndClosesEveryOtherKeyGoesOnBelow)
{
    ASSERT_TRUE (hasDisplay);
    openWindow();
    struct Case
    {
        juce::KeyPress key;
        bool used;
    };
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    // The plain Escape has to be the last row: it deletes the overlay that all rows share.
    const Case cases[]{
        {juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false},
        {juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false},
        {juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false},
        {juce::KeyPress (juce::KeyPress::returnKey), false},
        {juce::KeyPress ('a'), false},
        {escape, true},
    };
    const auto token = showProbe();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        EXPECT_EQ (pressKey (peer(), c.key), c.used);
        // For an unused key the overlay must still be there; for the used one the token is empty
        // and the deletion counted as soon as the key press returns.
        EXPECT_EQ (token.isEmpty(), c.used);
        EXPECT_EQ (deletions, c.used ? 1 : 0);
    }
}

TEST_F (OverlayFrames, TheLaterOfTwoIsOnTopHoldsTheFocusAndAloneTakesEscapeAndTheBackdropPassesNoClicks)
{
    ASSERT_TRUE (hasDisplay);
    auto& w = openWindow();
    const auto first = showProbe();
    const auto second = showProbe();
    ASSERT_FALSE (first.isEmpty());
    ASSERT_FALSE (second.isEmpty());

    auto& content = *w.getContentComponent();
    // A higher child index lies further in front.
    EXPECT_GT (content.getIndexOfChildComponent (second.getContainer()),
               content.getIndexOfChildComponent (first.getContainer()));
    EXPECT_TRUE (overlayOf (first)->isVisible());
    EXPECT_TRUE (overlayOf (second)->hasKeyboardFocus (false));
    // The argument true includes child components, so the focus is nowhere inside the first
    // overlay.
    EXPECT_FALSE (overlayOf (first)->hasKeyboardFocus (true));

    // A click on the dimmed backdrop reaches neither the content below nor closes anything.
    click (peer(), {300.0f, 300.0f});
    EXPECT_EQ (w.getContent()->clicks, 0);
    EXPECT_FALSE (first.isEmpty());
    EXPECT_FALSE (second.isEmpty());

    EXPECT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    // One Escape closes one overlay: the second takes the key, and the first stays with the single
    // deletion counted below.
    EXPECT_TRUE (second.isEmpty());
    EXPECT_FALSE (first.isEmpty());
    EXPECT_EQ (deletions, 1);

    // With the overlays gone, the same click reaches the content again.
    OverlayFrame::hideThrough (first, false, false);
    // The same point as before, so only the missing overlays can explain the different result.
    click (peer(), {300.0f, 300.0f});
    EXPECT_EQ (w.getContent()->clicks, 1);
}

TEST_F (OverlayFrames, HidingTwiceThroughTheSameTokenClosesOnce)
{
    ASSERT_TRUE (hasDisplay);
    openWindow();
    int hides = 0;
    // The callback counts how often hiding starts, which the token cannot tell.
    const auto token = showProbe ({false, false, [&hides] { ++hides; }});
    // Asynchronous deletion leaves the container alive after the call, and this gap is what the
    // second hide is tried in.
    OverlayFrame::hideThrough (token, true, true);
    // Still there until the message loop deletes it, but closing: a second hide and Escape do nothing.
    ASSERT_FALSE (token.isEmpty());
    OverlayFrame::hideThrough (token, false, false);
    pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (hides, 1);
    pump (20);
    EXPECT_TRUE (token.isEmpty());
    EXPECT_EQ (deletions, 1);
    EXPECT_EQ (hides, 1);
    // The container is gone, so the token yields null and the call does nothing.
    OverlayFrame::hideThrough (token, false, true);
}

TEST_F (OverlayFrames, AWindowWithoutContentGivesAnEmptyTokenAndTheOverlayIsDeletedUnshown)
{
    ASSERT_TRUE (hasDisplay);
    // The last argument leaves the window without a content component, so the placer has no parent
    // for the overlay.
    openWindow (1200, 700, false);
    const int listenersBefore = application->getNumListeners();
    const auto token = showProbe ({false, true, {}});
    EXPECT_TRUE (token.isEmpty());
    EXPECT_EQ (deletions, 1);
    // The overlay was built and so did register as a listener; the equal count shows that its
    // destructor took it off again.
    EXPECT_EQ (application->getNumListeners(), listenersBefore);
    // A registering overlay registers the empty token all the same.
    ASSERT_EQ (registered.size(), 1u);
    EXPECT_TRUE (registered.front().isEmpty());

    // No window at all must end the same way as a window without content.
    application->setMainWindow (nullptr);
    EXPECT_TRUE (showProbe().isEmpty());
    EXPECT_EQ (deletions, 2);
}

TEST_F (OverlayFrames, ClosingTheOthersFirstHappensBeforeTheNewOneIsBuiltAndRegisteringKeepsItsToken)
{
    ASSERT_TRUE (hasDisplay);
    openWindow();
    const auto registeredOne = showProbe ({false, true, {}});
    const auto unregisteredOne = showProbe();
    ASSERT_EQ (registered.size(), 1u);

    bool registeredGoneAtConstruction = false;
    const auto closer =
        showProbe ({true, false, {}}, [&] { registeredGoneAtConstruction = registeredOne.isEmpty(); });
    // The flag was set during construction, so it proves that the closing came before the building
    // and not merely before the showing.
    EXPECT_TRUE (registeredGoneAtConstruction);
    // Closing the others reaches registered overlays only, so this one survives.
    EXPECT_FALSE (unregisteredOne.isEmpty());
    EXPECT_FALSE (closer.isEmpty());
    // The closed overlay's token was dropped, and the new overlay did not ask to be registered.
    EXPECT_TRUE (registered.empty());
}

TEST_F (OverlayFrames, AQuitRequestClosesTheRegisteredOnesAndQuittingTheRestWithNoListenerLeft)
{
    ASSERT_TRUE (hasDisplay);
    openWindow();
    application->initialise ({});
    // Counted after initialise, so that listeners added during the start do not blur the
    // differences below.
    const int listenersBefore = application->getNumListeners();
    const auto registeredOne = showProbe ({false, true, {}});
    const auto plainOne = showProbe();
    EXPECT_EQ (application->getNumListeners(), listenersBefore + 2);

    // The two overlays go in two steps. The quit request closes the registered one, leaving one
    // listener more than before; the shutdown then reaches the plain one through its quitting
    // callback, and the count is back where it began.
    application->systemRequestedQuit();
    EXPECT_TRUE (registeredOne.isEmpty());
    EXPECT_FALSE (plainOne.isEmpty());
    EXPECT_EQ (application->getNumListeners(), listenersBefore + 1);

    application->shutdown();
    EXPECT_TRUE (plainOne.isEmpty());
    EXPECT_EQ (deletions, 2);
    EXPECT_EQ (application->getNumListeners(), listenersBefore);
}

TEST_F (OverlayFrames, AnOverlayStillThereWhenTheApplicationHasGoneLeavesTheApplicationAlone)
{
    ASSERT_TRUE (hasDisplay);
    openWindow();
    const auto token = showProbe();
    ASSERT_FALSE (token.isEmpty());
    // Left over as when the message loop ended while it faded out: the framework deletes it at its own
    // shutdown, after the application.
    std::unique_ptr<OverlayPlacer::Container> left (token.getContainer());
    // Once detached, the container no longer goes with the window's content and belongs to the
    // local pointer alone, which decides when the overlay is deleted.
    left->getParentComponent()->removeChildComponent (left.get());
    application->setMainWindow (nullptr);
    application->destroyControllers();
    application = nullptr;
    application = Vendrall::testing::makeApplication();
    left = nullptr; // touching the old application here is a use after free (sanitized build)
    // The overlay's destructor ran after its application had gone; its weak reference was null by
    // then, so it had no listener to remove.
    EXPECT_EQ (deletions, 1);
}

} // namespace
