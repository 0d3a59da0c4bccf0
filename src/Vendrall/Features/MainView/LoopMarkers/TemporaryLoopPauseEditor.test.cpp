/*
 * Checks the pause callout of a temporary loop, first its placement arithmetic alone, then the
 * live callout in a window. The placement test calls the static computeBounds with plain
 * rectangles and needs no window. The fixture tests select a loop, pump the message queue until
 * the callout is there, act on it with simulated input, and then compare three places: the
 * engine's pause, the view state's remembered choice and the selected loop. The callout closes
 * asynchronously, so tests that close it pump until its handle has no container before they look
 * at the result.
 */
#include "LoopMarksTestSupport.h"

#include <Vendrall/Controllers/EngineStateController.h>

#include <algorithm>

namespace ostrel::Vendrall::Features::MainView
{
namespace
{

using testing::LoopMarksTest;

// Each expected rectangle is the body of 220 by 40 grown by the margin of 5 on every side, so 230
// by 50 when nothing is squeezed. For a free tip at (500, 300) the left side is 500 - 25 = 475 and
// the top is 300 - 5 - 50 = 245.
TEST (TemporaryLoopPauseEditorPlacement, KeptInsideTheWindowAroundTheTip)
{
    struct Case
    {
        const char* name;
        juce::Point<int> tip;
        juce::Rectangle<int> window;
        juce::Rectangle<int> expected;
    };
    const juce::Rectangle<int> window (100, 50, 1000, 600);
    // It is the body, not the outer rectangle, that is held inside the window, so the margin may
    // stick out: at the left edge the body starts at 100 and the result at 95. On the right the
    // body stops 10 pixels short of the window's edge, at 1090 of 1100. A window too small shrinks
    // the body: 200 wide leaves a body of 190, and an empty window leaves only the margins, 10 by
    // 10.
    const Case cases[] = {
        // Room to spare: 25 left of the tip, the bottom 5 above it.
        {"free", {500, 300}, window, {475, 245, 230, 50}},
        {"left edge", {110, 300}, window, {95, 245, 230, 50}},
        {"right edge", {1080, 300}, window, {100 + 990 - 220 - 5, 245, 230, 50}},
        {"top edge", {500, 70}, window, {475, 45, 230, 50}},
        {"bottom edge", {500, 700}, window, {475, 50 + 600 - 40 - 5, 230, 50}},
        {"window narrower than the body", {150, 300}, {100, 50, 200, 600}, {95, 245, 200, 50}},
        {"window lower than the body", {500, 300}, {100, 50, 1000, 30}, {475, 45, 230, 40}},
        {"no window", {500, 300}, {}, {-5, -5, 10, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (TemporaryLoopPauseEditor::computeBounds (c.tip, c.window), c.expected) << c.name;
}

struct PauseEditorTest : LoopMarksTest
{
    // The callout sets the engine's pause through the transport.
    PauseEditorTest() { application->addController (std::make_unique<EngineStateController> (*application)); }

    /** A loop from start to end, the callout open over it. */
    TemporaryLoopPauseEditor& openOver (double start, double end)
    {
        // The selection is what opens the callout; the queue has to be pumped before it can be
        // looked up. The returned reference belongs to the open callout, so it must not be used
        // once the callout has closed.
        select (start, end);
        uitest::pump (10);
        auto* editor = pauseEditor();
        jassert (editor != nullptr);
        return *editor;
    }

    juce::Point<float> centreOf (juce::Component& c)
    {
        // Clicks are given in window coordinates, so the component's own bounds are first mapped
        // into the window, whatever its depth in the hierarchy.
        return window().getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }

    /** A button fires only while the X pointer is over it. */
    void clickOnButton (juce::Component& button)
    {
        moveTo (centreOf (button));
        clickAt (centreOf (button));
    }

    // Seconds; a pause that is switched off reads as 0, whatever length is remembered.
    double enginePause() { return engineState().pauseAfterLoop.get().inSeconds(); }
};

// Goes through both refusals before the case that opens, so the callout found at the end can only
// come from the last selection.
TEST_F (PauseEditorTest, OpensOnlyForANonEmptyLoopOutsideCorrectionMode)
{
    select (30.0, 30.0);
    uitest::pump (10);
    EXPECT_EQ (pauseEditor(), nullptr) << "a point";

    model().file.getEditState().isInCorrectionMode.set (true);
    select (20.0, 40.0);
    uitest::pump (10);
    EXPECT_EQ (pauseEditor(), nullptr) << "correction mode";

    model().file.getEditState().isInCorrectionMode.set (false);
    // The end is 45 rather than the 40 used during correction mode, so this is a changed selection
    // and not the value already set.
    select (20.0, 45.0);
    uitest::pump (10);
    auto* editor = pauseEditor();
    ASSERT_NE (editor, nullptr);
    // Among the main window's open overlays, so that closing them all closes it too.
    const auto& open = window().getImpl().getOverlays();
    EXPECT_TRUE (std::any_of (open.begin(), open.end(),
                              [&] (const OverlayPlacer::HideToken& token)
                              { return token.getContainer() == impl().getPauseEditor().getContainer(); }));
    // 220 + 2 × 5 wide and 40 + 2 × 5 high: the component includes the margin for shadow and
    // pointer.
    EXPECT_EQ (editor->getWidth(), 230);
    EXPECT_EQ (editor->getHeight(), 50);

    // A click on the strip (away from the callout, which hangs over the strip here) only closes it: the
    // callout takes clicks outside itself. The next one reaches the strip and, off the markers, clears the
    // loop.
    clickAt (onStrip (900));
    ASSERT_TRUE (uitest::pumpUntil ([this] { return impl().getPauseEditor().getContainer() == nullptr; }));
    EXPECT_TRUE (viewState().selectedLoopBounds.get().hasValue());
    clickAt (onStrip (900));
    EXPECT_FALSE (viewState().selectedLoopBounds.get().hasValue());
}

// Runs the placement through the real view: the loop view's anchor sets the tip's height and the
// loop's end sets its x. The result must equal computeBounds for the same tip, and the painted
// pointer must meet the marker even where the callout was pushed sideways.
TEST_F (PauseEditorTest, PlacedAtEveryWindowEdgeWithItsPointerOnTheMarker)
{
    struct Case
    {
        const char* name;
        double start, end;
        int anchorY;
    };
    // The strip shows ten pixels per second, so a tenth of the width is the time at its right
    // edge. An end 3 seconds before it puts the tip 30 pixels from that edge, where the callout
    // has to shift left.
    const double right = 0.1 * width();
    const Case cases[] = {
        {"near the top", 20.0, 40.0, 0},   {"room to spare", 20.0, 40.0, 300},
        {"left edge", 0.0, 1.0, 300},      {"right edge", 60.0, right - 3.0, 300},
        {"bottom edge", 20.0, 40.0, 5000},
    };

    for (const auto& c : cases)
    {
        loopView->anchorY = c.anchorY;
        loopView->resized();
        // Without clearing the loop, the callout of the previous case would still be there, placed
        // for the old anchor.
        viewState().selectedLoopBounds.set ({});
        auto& editor = openOver (c.start, c.end);

        const juce::Point<int> tip (markers().getScreenX() + juce::roundToInt (c.end * 10.0),
                                    loopView->getScreenY() + c.anchorY);
        const auto expected = TemporaryLoopPauseEditor::computeBounds (tip, window().getScreenBounds());
        EXPECT_EQ (editor.getScreenBounds(), expected) << c.name;
        // Taking 5 off each side leaves the body, the part that must lie within the window.
        EXPECT_TRUE (window().getScreenBounds().contains (editor.getScreenBounds().reduced (5))) << c.name;

        // The pointer below the body is drawn at the marker's x.
        const int tipX = tip.x - editor.getScreenX();
        // The tip has to fall within the body's width, or the pixel probes below would look at a
        // place where no pointer can be.
        ASSERT_GT (tipX, 5) << c.name;
        ASSERT_LT (tipX, editor.getWidth() - 5) << c.name;
        const auto image = uitest::render (editor);
        const auto background = editor.getImpl().getBackgroundColour();
        // Two rows above the bottom lies in the lower margin, where only the pointer has the
        // background colour. The pixel at the tip must match it and the one 4 pixels to the left
        // must not, which shows both the position and the narrow shape.
        EXPECT_LE (uitest::colourDistance (image.getPixelAt (tipX, editor.getHeight() - 2), background), 8)
            << c.name;
        EXPECT_GT (uitest::colourDistance (image.getPixelAt (tipX - 4, editor.getHeight() - 2), background),
                   8)
            << c.name;
        Vendrall::testing::keepScreenshot (uitest::render (*window().getContentComponent()),
                                           "loop-pause-callout-" + juce::String (c.name).replace (" ", "-") +
                                               ".png");
    }
}

TEST_F (PauseEditorTest, ThePauseButtonSwitchesThePauseAndTheLength)
{
    auto& editor = openOver (20.0, 40.0);
    auto& impl = editor.getImpl();
    EXPECT_FALSE (impl.getPauseButton().getToggleState());
    EXPECT_FALSE (impl.getComboBox().isEnabled());
    EXPECT_EQ (enginePause(), 0.0);
    EXPECT_EQ (impl.getComboBox().getText(), "1 sec");

    clickOnButton (impl.getPauseButton());
    EXPECT_TRUE (impl.getPauseButton().getToggleState());
    EXPECT_TRUE (impl.getComboBox().isEnabled());
    EXPECT_EQ (enginePause(), 1.0);

    for (int id = 1; id <= 4; ++id)
    {
        // The synchronous notification runs the combo box's handler before the call returns, so
        // the engine can be read at once. Item ids start at 1 and the array at 0: id 4 reads index
        // 3, 5 seconds.
        impl.getComboBox().setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (enginePause(), TemporaryLoopPauseEditor::pauseLengths[static_cast<size_t> (id - 1)]);
    }
    EXPECT_EQ (impl.getComboBox().getText(), "5 sec");

    clickOnButton (impl.getPauseButton());
    EXPECT_EQ (enginePause(), 0.0);
    EXPECT_FALSE (impl.getComboBox().isEnabled());
}

// A tie goes to the shorter length: 1.5 lies midway between 1 and 2 and selects 1, and 4.0 selects
// 3, while 4.1 is nearer to 5. Values beyond either end take the end item. With the pause off the
// item is still selected, but the engine gets 0.
TEST_F (PauseEditorTest, ARememberedLengthSelectsTheNearestItem)
{
    struct Case
    {
        double remembered;
        bool enabled;
        int selectedId;
        double enginePause;
    };
    const Case cases[] = {{0.0, true, 1, 1.0}, {1.5, true, 1, 1.0}, {2.4, true, 2, 2.0}, {4.0, true, 3, 3.0},
                          {4.1, true, 4, 5.0}, {9.0, true, 4, 5.0}, {4.0, false, 3, 0.0}};
    for (const auto& c : cases)
    {
        viewState().selectedLoopBounds.set ({});
        uitest::pump (10);
        // Set while no loop is selected, because the callout takes up the remembered choice when
        // it opens.
        viewState().pauseAfterLoop.set (juce::RelativeTime (c.remembered));
        viewState().isPauseAfterLoopEnabled.set (c.enabled);
        auto& editor = openOver (20.0, 40.0);
        EXPECT_EQ (editor.getImpl().getComboBox().getSelectedId(), c.selectedId) << c.remembered;
        EXPECT_EQ (editor.getImpl().getPauseButton().getToggleState(), c.enabled) << c.remembered;
        EXPECT_EQ (enginePause(), c.enginePause) << c.remembered;
    }
}

TEST_F (PauseEditorTest, CancelRemovesTheLoopAndThePauseButTheChoiceIsRemembered)
{
    auto& editor = openOver (20.0, 40.0);
    // This local hides the fixture's function of the same name, hence the explicit "this->impl()"
    // further down. Neither it nor the editor is touched after the Cancel click, which destroys
    // them.
    auto& impl = editor.getImpl();
    clickOnButton (impl.getPauseButton());
    impl.getComboBox().setSelectedId (3, juce::sendNotificationSync);
    ASSERT_EQ (enginePause(), 3.0);

    clickOnButton (impl.getCancelButton());
    ASSERT_TRUE (uitest::pumpUntil ([this] { return this->impl().getPauseEditor().isEmpty(); }));
    uitest::pump (10);

    EXPECT_FALSE (viewState().selectedLoopBounds.get().hasValue());
    EXPECT_EQ (enginePause(), 0.0);
    EXPECT_FALSE (this->impl().getStartMarker().isVisible());
    // Cancel resets the engine's pause only; the view state keeps 3 seconds and "on" for the next
    // callout.
    EXPECT_EQ (viewState().pauseAfterLoop.get().inSeconds(), 3.0);
    EXPECT_TRUE (viewState().isPauseAfterLoopEnabled.get());
}

TEST_F (PauseEditorTest, OtherWaysOfClosingKeepTheLoop)
{
    struct Case
    {
        const char* name;
        std::function<void (PauseEditorTest&)> close;
    };
    const Case cases[] = {
        {"outside click",
         [] (PauseEditorTest& t) {
             t.clickAt (t.window().getLocalPoint (&t.loopView->view, juce::Point<int> (700, 200)).toFloat());
         }},
        {"Escape", [] (PauseEditorTest& t)
         { uitest::pressKey (t.peer(), juce::KeyPress (juce::KeyPress::escapeKey)); }},
        {"closing all overlays", [] (PauseEditorTest& t) { t.application->closeAllOverlays(); }},
    };

    for (const auto& c : cases)
    {
        viewState().selectedLoopBounds.set ({});
        // The enabled flag outlives each callout. Left on from the previous case, it would make
        // the click on the pause button switch the pause off instead of on.
        viewState().isPauseAfterLoopEnabled.set (false);
        uitest::pump (10);
        auto& editor = openOver (20.0, 40.0);
        clickOnButton (editor.getImpl().getPauseButton());
        ASSERT_EQ (enginePause(), 1.0) << c.name;

        c.close (*this);
        ASSERT_TRUE (uitest::pumpUntil ([this] { return impl().getPauseEditor().getContainer() == nullptr; }))
            << c.name;
        uitest::pump (10);
        EXPECT_TRUE (viewState().selectedLoopBounds.get().hasValue()) << c.name;
        EXPECT_EQ (enginePause(), 1.0) << c.name;
        EXPECT_TRUE (impl().getEndMarker().isVisible()) << c.name;
    }
}

TEST_F (PauseEditorTest, DestroyingTheMarkersWithTheCalloutOpenIsClean)
{
    auto& editor = openOver (20.0, 40.0);
    // A copy of the handle, because the markers that hold the original are destroyed below while
    // the callout is still closing.
    OverlayPlacer::HideToken token (impl().getPauseEditor());
    const auto tip = editor.getImpl().getTipPoint();

    // Queued work of the markers (a label update) is still waiting when they go.
    engineState().startPosition.set (juce::RelativeTime (25.0));
    window().setMainContent (nullptr, false);
    loopView = nullptr;
    // The callout may still paint while it closes: it points where it pointed.
    if (auto* container = token.getContainer())
        if (auto* shown = dynamic_cast<TemporaryLoopPauseEditor*> (container->getOverlay()))
        {
            EXPECT_EQ (shown->getImpl().getTipPoint(), tip);
        }

    ASSERT_TRUE (uitest::pumpUntil ([&token] { return token.isEmpty(); }));
    uitest::pump (20);
    // Losing the markers closes the callout without counting as Cancel, so the loop stays.
    EXPECT_TRUE (viewState().selectedLoopBounds.get().hasValue());
}

} // namespace
} // namespace ostrel::Vendrall::Features::MainView
