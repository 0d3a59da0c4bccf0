#include "OverlayPlacer.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::OverlayPlacer;
using Coordinates = OverlayPlacer::Coordinates;

/** An overlay that reports its deletion and where it was when it went. */
struct Probe : juce::Component, OverlayPlacer::Overlay
{
    explicit Probe (bool& deletedIn, juce::Rectangle<int>* lastBoundsIn = nullptr)
        : deleted (deletedIn), lastBounds (lastBoundsIn)
    {
        deleted = false;
    }
    ~Probe() override
    {
        deleted = true;
        if (lastBounds != nullptr)
            *lastBounds = getBounds();
    }
    void mouseDown (const juce::MouseEvent&) override { ++clicks; }

    bool& deleted;
    juce::Rectangle<int>* lastBounds;
    int clicks = 0;
};

/** A component under the overlay that counts the clicks it gets. */
struct Below : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++clicks; }
    int clicks = 0;
};

struct Overlays : GuiTest
{
    TestWindow window{{100, 100, 400, 300}};
    Below host; // the parent the overlays are shown over, offset inside the window
    bool deleted = false;
    int hides = 0;
    juce::Rectangle<int> placed{50, 40, 100, 60};
    // The animations whose middle is looked at run this long: the framework's animator moves by the
    // wall clock, and a loaded machine that held the test for a tenth of a second carried a 200 ms
    // fade from its first frame to its end unseen.
    static constexpr int slowAnimationMs = 2000;

    Overlays()
    {
        host.setBounds (30, 40, 300, 200);
        window.addAndMakeVisible (host);
        pump();
    }

    OverlayPlacer::Options options (int mode = OverlayPlacer::Options::catchClicks)
    {
        OverlayPlacer::Options o;
        o.mode = mode;
        o.coordinates = [this] (const juce::Component&) { return Coordinates (placed); };
        o.onHide = [this] { ++hides; };
        return o;
    }

    std::unique_ptr<juce::Component> probe (juce::Rectangle<int>* lastBounds = nullptr)
    {
        return std::make_unique<Probe> (deleted, lastBounds);
    }

    /** A point in the window (the peer's space) from a point in the host. */
    juce::Point<float> inWindow (int x, int y) const
    {
        return host.getPosition().translated (x, y).toFloat();
    }
};

TEST_F (Overlays, ADefaultHideClosesAtOnceAndLaterHidesDoNothing)
{
    auto overlay = probe();
    auto* shown = overlay.get();
    const auto token = OverlayPlacer::show (overlay, &host, options());
    ASSERT_TRUE (token);
    EXPECT_EQ (overlay, nullptr);
    auto* container = token.getContainer();
    EXPECT_EQ (container->getParentComponent(), &host);
    EXPECT_EQ (container->getBounds(), host.getLocalBounds());
    EXPECT_EQ (shown->getBounds(), placed);
    EXPECT_TRUE (container->isAlwaysOnTop());
    EXPECT_EQ (static_cast<Probe*> (shown)->getHideToken().getContainer(), container);

    const auto copy = token;
    token.hide();
    EXPECT_EQ (hides, 1);
    EXPECT_TRUE (container->isClosing());
    token.hide();
    copy.hide();
    EXPECT_EQ (hides, 1);

    pump();
    EXPECT_TRUE (deleted);
    EXPECT_FALSE (token);
    EXPECT_FALSE (copy);
    EXPECT_EQ (host.getNumChildComponents(), 0);
    token.hide();
    token.closeNow();
    EXPECT_EQ (hides, 1);
}

TEST_F (Overlays, AnOverlayHidesItselfAndClosingAtOnceDeletesUnderTheLock)
{
    auto overlay = probe();
    auto* self = static_cast<Probe*> (overlay.get());
    const auto token = OverlayPlacer::show (overlay, &host, options());
    self->hide (false); // no animation: closes at once and, asked so, deletes at once
    EXPECT_TRUE (deleted);
    EXPECT_FALSE (token);
    EXPECT_EQ (hides, 1);

    auto second = probe();
    const auto secondToken = OverlayPlacer::show (second, &host, options());
    secondToken.closeNow();
    EXPECT_TRUE (deleted);
    EXPECT_EQ (hides, 2);
}

TEST_F (Overlays, CatchingClicksHidesOnAnOutsideClickButNotOnAClickOnTheOverlay)
{
    auto overlay = probe();
    auto* shown = static_cast<Probe*> (overlay.get());
    const auto token = OverlayPlacer::show (overlay, &host, options());

    click (window.peer(), inWindow (placed.getCentreX(), placed.getCentreY()));
    EXPECT_EQ (shown->clicks, 1);
    EXPECT_EQ (hides, 0);

    click (window.peer(), inWindow (5, 5));
    EXPECT_EQ (host.clicks, 0); // blocked by the container
    EXPECT_EQ (hides, 1);
    pump();
    EXPECT_TRUE (deleted);
}

TEST_F (Overlays, EscapeAloneHidesAndIsConsumedWhileOtherKeysPassOn)
{
    auto overlay = probe();
    const auto token = OverlayPlacer::show (overlay, &host, options());
    pump();

    const juce::KeyPress passing[]{
        {juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0},
        {juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0},
        {juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0},
        {'a', 0, 'a'},
        {juce::KeyPress::returnKey, 0, 0},
    };
    for (const auto& key : passing)
    {
        SCOPED_TRACE (key.getTextDescription());
        EXPECT_FALSE (token.getContainer()->keyPressed (key));
        EXPECT_FALSE (pressKey (window.peer(), key));
        EXPECT_EQ (hides, 0);
    }

    EXPECT_TRUE (pressKey (window.peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (hides, 1);
    pump();
    EXPECT_TRUE (deleted);
}

TEST_F (Overlays, APredicateAnsweringFalseBlocksClicksAndKeys)
{
    auto o = options();
    int mouseAsks = 0, keyAsks = 0;
    bool answer = false;
    o.shouldHide = [&] (const juce::MouseEvent* e, const juce::KeyPress* k)
    {
        EXPECT_NE (e == nullptr, k == nullptr); // exactly one of them
        (e != nullptr ? mouseAsks : keyAsks)++;
        return answer;
    };
    auto overlay = probe();
    const auto token = OverlayPlacer::show (overlay, &host, o);
    pump();

    click (window.peer(), inWindow (5, 5));
    EXPECT_FALSE (pressKey (window.peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (mouseAsks, 1);
    EXPECT_EQ (keyAsks, 1);
    EXPECT_EQ (hides, 0);
    EXPECT_TRUE (token);

    // With the predicate's consent any key hides.
    answer = true;
    EXPECT_TRUE (pressKey (window.peer(), juce::KeyPress ('q', 0, 'q')));
    EXPECT_EQ (hides, 1);
}

TEST_F (Overlays, PassThroughLetsClicksReachWhatLiesBelowAndLeavesEscapeAlone)
{
    auto overlay = probe();
    auto* shown = static_cast<Probe*> (overlay.get());
    const auto token = OverlayPlacer::show (overlay, &host, options (OverlayPlacer::Options::passThrough));
    pump();

    click (window.peer(), inWindow (5, 5));
    EXPECT_EQ (host.clicks, 1);
    click (window.peer(), inWindow (placed.getCentreX(), placed.getCentreY()));
    EXPECT_EQ (shown->clicks, 1);
    EXPECT_EQ (host.clicks, 1);

    EXPECT_FALSE (token.getContainer()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    pressKey (window.peer(), juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (hides, 0);
    EXPECT_TRUE (token);
}

TEST_F (Overlays, ResizingReplacesTheOverlayAndWithoutCoordinatesHidesIt)
{
    int asked = 0;
    auto o = options();
    o.coordinates = [&] (const juce::Component& parent)
    {
        ++asked;
        return Coordinates (parent.getLocalBounds().removeFromRight (80)); // a side bar
    };
    auto overlay = probe();
    auto* shown = overlay.get();
    const auto token = OverlayPlacer::show (overlay, &host, o);
    EXPECT_EQ (asked, 1);
    EXPECT_EQ (shown->getBounds(), juce::Rectangle<int> (220, 0, 80, 200));

    host.setSize (350, 250);
    EXPECT_EQ (asked, 2);
    EXPECT_EQ (token.getContainer()->getBounds(), juce::Rectangle<int> (0, 0, 350, 250));
    EXPECT_EQ (shown->getBounds(), juce::Rectangle<int> (270, 0, 80, 250));
    EXPECT_EQ (hides, 0);

    // A container made without a coordinates function hides when its parent changes.
    bool otherDeleted = false;
    std::unique_ptr<juce::Component> other = std::make_unique<Probe> (otherDeleted);
    auto noCoordinates = options();
    noCoordinates.coordinates = nullptr;
    auto* container = OverlayPlacer::Container::create (other, &host, noCoordinates);
    ASSERT_NE (container, nullptr);
    container->setCoordinates (Coordinates (placed));
    const OverlayPlacer::HideToken otherToken (container);
    host.setSize (300, 200);
    EXPECT_EQ (hides, 1);
    pump();
    EXPECT_TRUE (otherDeleted);
    EXPECT_FALSE (otherToken);
    EXPECT_TRUE (token); // the first one was only placed again
}

TEST_F (Overlays, ATopLevelRectangleLandsAtThatPlaceInTheWindowWhereverTheWindowAndTheParentSit)
{
    const juce::Rectangle<int> inTopLevel (160, 130, 90, 50);
    for (const auto& [windowAt, hostAt] :
         {std::pair<juce::Point<int>, juce::Point<int>>{{100, 100}, {30, 40}},
          std::pair<juce::Point<int>, juce::Point<int>>{{180, 150}, {5, 60}}})
    {
        window.setTopLeftPosition (windowAt);
        host.setTopLeftPosition (hostAt);
        pump();

        auto o = options();
        o.coordinates = [&] (const juce::Component&)
        { return Coordinates (inTopLevel, Coordinates::topLevel); };
        auto overlay = probe();
        auto* shown = overlay.get();
        const auto token = OverlayPlacer::show (overlay, &host, o);
        EXPECT_EQ (window.getLocalArea (shown, shown->getLocalBounds()), inTopLevel);
        EXPECT_EQ (shown->getScreenBounds(), inTopLevel + windowAt);
        EXPECT_EQ (shown->getBounds(), inTopLevel - hostAt);
        EXPECT_EQ (o.getBoundsIn (host), shown->getBounds());
        token.closeNow();
    }

    // A rectangle without a component to convert into comes back as it is.
    EXPECT_EQ (Coordinates (inTopLevel, Coordinates::topLevel).getBoundsIn (nullptr), inTopLevel);
    EXPECT_EQ (Coordinates (inTopLevel, 7).boundsIn (&host),
               inTopLevel); // other values mean the parent's space
}

TEST_F (Overlays, SlidingOutCallsOnHideAtTheStartRestartsOnASecondHideAndDeletesAfterwards)
{
    juce::Rectangle<int> lastBounds;
    OverlayPlacer::Animation slide;
    slide.offset = {-placed.getWidth(), 0};
    slide.durationMs = slowAnimationMs;

    auto overlay = probe (&lastBounds);
    auto* shown = overlay.get();
    const auto token = OverlayPlacer::showAnimated (overlay, &host, options(), slide);
    ASSERT_TRUE (token);
    // It starts at the hidden place, at its shown size, and slides in.
    EXPECT_EQ (shown->getBounds(), placed.translated (-placed.getWidth(), 0));
    ASSERT_TRUE (pumpUntil ([&] { return shown->getBounds() == placed; }));

    token.hide();
    EXPECT_EQ (hides, 1);
    ASSERT_TRUE (pumpUntil ([&] { return shown->getX() < placed.getX(); }));
    EXPECT_TRUE (token);
    EXPECT_GT (shown->getX(), placed.getX() - placed.getWidth());

    token.hide(); // restarts towards the same place, without a second onHide
    EXPECT_EQ (hides, 1);
    ASSERT_TRUE (pumpUntil ([&] { return deleted; }));
    EXPECT_FALSE (token);
    EXPECT_EQ (hides, 1);
    EXPECT_EQ (lastBounds, placed.translated (-placed.getWidth(), 0));

    // An immediate hide ends a running slide.
    auto again = probe();
    auto* shownAgain = again.get();
    const auto secondToken = OverlayPlacer::showAnimated (again, &host, options(), slide);
    ASSERT_TRUE (pumpUntil ([&] { return shownAgain->getBounds() == placed; }));
    secondToken.hide();
    EXPECT_EQ (hides, 2);
    ASSERT_TRUE (pumpUntil ([&] { return shownAgain->getX() < placed.getX(); }));
    secondToken.getContainer()->hide (false, true);
    EXPECT_TRUE (deleted);
    EXPECT_EQ (hides, 2);
}

TEST_F (Overlays, ShowAnimatedFadesInFromHiddenAlphaAndKeepsTheShownSizeForSizeZero)
{
    OverlayPlacer::Animation fade;
    fade.hiddenAlpha = 0.0f;
    fade.offset = {0, 30};
    fade.durationMs = slowAnimationMs;

    auto overlay = probe();
    auto* shown = overlay.get();
    const auto token = OverlayPlacer::showAnimated (overlay, &host, options(), fade);
    EXPECT_EQ (shown->getAlpha(), 0.0f);
    EXPECT_EQ (shown->getBounds(), placed.translated (0, 30));
    ASSERT_TRUE (pumpUntil ([&] { return shown->getAlpha() > 0.0f; }));
    EXPECT_LT (shown->getAlpha(), 1.0f);
    // The fade and the move end together.
    ASSERT_TRUE (pumpUntil ([&] { return shown->getAlpha() == 1.0f && shown->getBounds() == placed; }));
    token.closeNow();

    // A hidden size replaces the start size.
    OverlayPlacer::Animation grow;
    grow.size = {10, 20};
    auto second = probe();
    auto* secondShown = second.get();
    const auto secondToken = OverlayPlacer::showAnimated (second, &host, options(), grow);
    EXPECT_EQ (secondShown->getBounds(), placed.withSize (10, 20));
    secondToken.closeNow();

    // A hidden state equal to the shown one has nothing to animate: the hide closes at once.
    OverlayPlacer::Animation same;
    same.size = {placed.getWidth(), placed.getHeight()};
    auto third = probe();
    const auto thirdToken = OverlayPlacer::showAnimated (third, &host, options(), same);
    pump (300);
    thirdToken.hide (false);
    EXPECT_TRUE (deleted);
}

TEST_F (Overlays, MissingOverlaysAnchorsAndCoordinatesAreRefused)
{
    std::unique_ptr<juce::Component> none;
    EXPECT_FALSE (OverlayPlacer::show (none, &host, options()));
    EXPECT_FALSE (OverlayPlacer::showAnimated (none, &host, options(), {}));
    EXPECT_EQ (host.getNumChildComponents(), 0);

    // A window without content: nothing to show over, and the caller keeps the overlay.
    juce::DocumentWindow empty ("empty", juce::Colours::white, 0);
    auto overlay = probe();
    EXPECT_EQ (OverlayPlacer::Container::create (overlay, &empty, options()), nullptr);
    EXPECT_FALSE (OverlayPlacer::show (overlay, &empty, options()));
    EXPECT_NE (overlay, nullptr);
    EXPECT_FALSE (deleted);

    // A window with content shows over its content.
    juce::DocumentWindow withContent ("content", juce::Colours::white, 0);
    auto* content = new juce::Component();
    content->setSize (200, 100);
    withContent.setContentOwned (content, false);
    const auto token = OverlayPlacer::show (overlay, &withContent, options());
    ASSERT_TRUE (token);
    EXPECT_EQ (token.getContainer()->getParentComponent(), content);
    token.closeNow();
    EXPECT_TRUE (deleted);

    // An empty coordinates function is refused before anything is shown.
    auto o = options();
    o.coordinates = nullptr;
    auto kept = probe();
    EXPECT_THROW (OverlayPlacer::show (kept, &host, o), std::bad_function_call);
    EXPECT_THROW (OverlayPlacer::showAnimated (kept, &host, o, {}), std::bad_function_call);
    EXPECT_THROW (o.getBoundsIn (host), std::bad_function_call);
    EXPECT_NE (kept, nullptr);
    EXPECT_EQ (host.getNumChildComponents(), 0);
}

TEST_F (Overlays, UpdatePlacementFollowsTheCoordinatesUntilTheContainerCloses)
{
    auto overlay = probe();
    auto* self = static_cast<Probe*> (overlay.get());
    const auto token = OverlayPlacer::show (overlay, &host, options());
    EXPECT_EQ (self->getShownComponent().get(), self);

    placed = {10, 10, 20, 20};
    self->updatePlacement();
    EXPECT_EQ (self->getBounds(), placed);

    token.hide(); // closing; deleted on the next loop turn
    placed = {60, 60, 20, 20};
    self->updatePlacement();
    EXPECT_EQ (self->getBounds(), juce::Rectangle<int> (10, 10, 20, 20));
    EXPECT_EQ (hides, 1);
    pump();
    EXPECT_TRUE (deleted);

    // An overlay that was never shown has no container: nothing happens.
    bool unusedDeleted = false;
    Probe loose (unusedDeleted);
    loose.updatePlacement();
    loose.hide();
    EXPECT_EQ (loose.getShownComponent().get(), nullptr);
}

} // namespace

TEST_F (Overlays, AnOverlayShownWhileItsWindowCannotTakeTheFocusTakesItWhenTheWindowGetsIt)
{
    // An overlay opened before the X server has the window mapped cannot take the focus then;
    // when the focus arrives, the framework gives it to what had it before, and Escape would miss
    // the overlay unless the overlay claims the focus itself.
    Below focusable;
    focusable.setWantsKeyboardFocus (true);
    focusable.setBounds (0, 0, 20, 20);
    host.addAndMakeVisible (focusable);
    focusable.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return focusable.hasKeyboardFocus (false); }));

    // Unmapped through its peer only, the window still counts as showing, as one the X server
    // has not mapped yet does.
    window.peer().setVisible (false);
    ASSERT_TRUE (pumpUntil ([&] { return !window.peer().isFocused(); }));

    auto overlay = probe();
    const auto token = OverlayPlacer::show (overlay, &host, options());
    ASSERT_TRUE (token);
    ASSERT_FALSE (token.getContainer()->hasKeyboardFocus (true));

    // The focus arrives from outside, as from the user or the window manager.
    window.peer().setVisible (true);
    window.peer().grabFocus();
    ASSERT_TRUE (pumpUntil ([&] { return window.peer().isFocused(); }));
    EXPECT_TRUE (pumpUntil ([&] { return token.getContainer()->hasKeyboardFocus (true); }));

    EXPECT_TRUE (pressKey (window.peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (hides, 1);
}
