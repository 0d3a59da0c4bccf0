/*
 * Drives the chord lane through song states, window sizes, chord editing and pointer moves, and
 * checks which strip it holds, its height, its labels and where the editor panel lands. The tests
 * change the model or send input through the fixture, let pending messages run where an effect may
 * arrive later, then read the components back. The steps of a test share one song, so the
 * table-driven loops set each row's state afresh or undo it before the next row. Editing tests
 * wait for the overlay to appear and again for it to go, as neither has to happen within the call.
 */
#include "ChordLayer.h"

#include "ChordBar.h"
#include <Vendrall/Features/MainView/LoopView/LoopViewContentTestSupport.h>

#include <Vendrall/Appearance/Icons.h>

namespace ostrel::Vendrall::Features::MainView
{
namespace
{

using ChordLayerTest = testing::LoopViewContentTest;
namespace MT = MusicTheory;

// What the lane holds as its child, told by comparing addresses with the bar and the scrolling
// strip.
enum class Strip
{
    none,
    bar,
    scrolling
};

/** What the lane shows now: its one child, checked to have the lane's full width at the given height. */
Strip shownStrip (ChordLayer& lane, ChordBar& bar, ScrollingChords& strip)
{
    // The lane empties itself by removing the child, not by hiding it, so a count of zero is what
    // "shows nothing" means here.
    if (lane.getNumChildComponents() == 0)
        return Strip::none;
    // EXPECT rather than ASSERT, because the fatal form returns void and cannot be used in a
    // function with a result.
    EXPECT_EQ (lane.getNumChildComponents(), 1);
    auto* child = lane.getChildComponent (0);
    EXPECT_TRUE (child->isVisible());
    // A visible child that is neither strip also reads as none.
    return child == &bar ? Strip::bar : child == &strip ? Strip::scrolling : Strip::none;
}

// Each row sets the whole state the lane decides from, so a row does not depend on the mode or
// flags of the one before. The song itself is the exception and is analysed again at the end of a
// row that dropped it.
TEST_F (ChordLayerTest, ShowsTheStripTheSongStateAsksForAtItsHeight)
{
    struct Case
    {
        const char* name;
        bool laneVisible;
        bool analysed;
        bool chordsVisible;
        bool correcting;
        bool playing;
        Model::ChordBarMode mode;
        Strip expected;
        int height; // of the shown strip, and the lane's preferred height
    };
    using M = Model::ChordBarMode;
    // The preferred height follows playback and mode, not what is shown. Scrolling XL gives 44
    // while stopped but 68 while playing, and the last row still asks for 52 although hidden
    // chords leave the lane empty.
    const Case cases[] = {
        {"lane hidden", false, true, true, false, false, M::normal, Strip::none, 44},
        {"song closing", true, false, true, false, false, M::normal, Strip::none, 44},
        {"chords hidden", true, true, false, false, false, M::normal, Strip::none, 44},
        {"correction mode", true, true, true, true, false, M::normal, Strip::none, 44},
        {"stopped, normal", true, true, true, false, false, M::normal, Strip::bar, 44},
        {"stopped, scrolling XL", true, true, true, false, false, M::scrollingXL, Strip::bar, 44},
        {"playing, normal", true, true, true, false, true, M::normal, Strip::bar, 44},
        {"playing, scrolling", true, true, true, false, true, M::scrolling, Strip::scrolling, 52},
        {"playing, scrolling XL", true, true, true, false, true, M::scrollingXL, Strip::scrolling, 68},
        {"playing, scrolling, chords hidden", true, true, false, false, true, M::scrolling, Strip::none, 52},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        model().settings.chordBarMode.set (c.mode);
        viewState().areChordsVisible.set (c.chordsVisible);
        editState().isInCorrectionMode.set (c.correcting);
        setPlaying (c.playing);
        if (!c.analysed)
        {
            // Takes the song out of the analysed state, which is the condition this row tests; the
            // other flags stay as the row set them.
            model().file.setState (Model::File::resetting);
            model().file.setState (Model::File::empty);
        }
        lane().setVisible (c.laneVisible);
        // Lets posted updates run before the lane is read.
        uitest::pump (10);

        const auto shown = shownStrip (lane(), bar(), strip());
        EXPECT_EQ (shown, c.expected);
        EXPECT_EQ (lane().getPreferredHeight(), c.height);
        // An empty lane has no child to measure, and child 0 would be a null pointer.
        if (shown != Strip::none)
        {
            EXPECT_EQ (lane().getChildComponent (0)->getBounds(),
                       juce::Rectangle<int> (0, 0, lane().getWidth(), c.height));
        }

        // Back to a visible, stopped, uncorrected lane with chords shown, so that a song analysed
        // again below meets the ordinary state.
        lane().setVisible (true);
        setPlaying (false);
        editState().isInCorrectionMode.set (false);
        viewState().areChordsVisible.set (true);
        if (!c.analysed)
            analyse();
    }
}

TEST_F (ChordLayerTest, PlaybackSwapsTheStripsAndStoppingRebuildsTheLabels)
{
    model().settings.chordBarMode.set (Model::ChordBarMode::scrollingXL);
    // Choosing a scrolling mode swaps nothing by itself: the bar stays until playback starts.
    ASSERT_EQ (shownStrip (lane(), bar(), strip()), Strip::bar);
    const int labelsWhenStopped = attachedLabels();
    EXPECT_EQ (labelsWhenStopped, 6);

    setPlaying (true);
    EXPECT_EQ (shownStrip (lane(), bar(), strip()), Strip::scrolling);
    // The bar is detached rather than hidden, so the lane never holds both strips.
    EXPECT_EQ (bar().getParentComponent(), nullptr);
    EXPECT_EQ (strip().getHeight(), ScrollingChords::largePreferredHeight);
    // The loop view follows the lane: the strip takes the content's top.
    EXPECT_EQ (lane().getY(), 0);
    EXPECT_EQ (lane().getHeight(), ScrollingChords::largePreferredHeight);

    setPlaying (false);
    EXPECT_EQ (shownStrip (lane(), bar(), strip()), Strip::bar);
    EXPECT_EQ (strip().getParentComponent(), nullptr);
    EXPECT_EQ (attachedLabels(), labelsWhenStopped);
    // Checks the place as well as the count: labels attached again but left at old bounds would
    // pass the line above.
    EXPECT_EQ (labelOf (1).getBounds(), bar().getLabelArea (labelOf (1)));
}

TEST_F (ChordLayerTest, AResizeKeepsTheBarAtFullWidthAndItsHeight)
{
    // Shrinks and then grows the window, so a width kept from an earlier layout shows up in either
    // direction.
    for (int width : {1000, 640, 1180})
    {
        SCOPED_TRACE (width);
        window().setSize (width, 700);
        uitest::pump (10);
        EXPECT_EQ (lane().getWidth(), width);
        EXPECT_EQ (bar().getBounds(), juce::Rectangle<int> (0, 0, width, ChordBar::barHeight));
        // 16 s over the new width: the F chord's label starts where 2 s lies.
        EXPECT_EQ (labelOf (1).getX(), juce::roundToInt (2.0 / songSeconds * width));
    }
}

TEST_F (ChordLayerTest, TheLaneEmptiesWhileAConditionHoldsAndTheLabelsComeBack)
{
    struct Condition
    {
        const char* name;
        // Both take the test as an argument, so the lambdas in the table need no capture.
        std::function<void (ChordLayerTest&)> set, clear;
    };
    const Condition conditions[] = {
        {"chords hidden", [] (ChordLayerTest& t) { t.viewState().areChordsVisible.set (false); },
         [] (ChordLayerTest& t) { t.viewState().areChordsVisible.set (true); }},
        {"correction mode", [] (ChordLayerTest& t) { t.editState().isInCorrectionMode.set (true); },
         [] (ChordLayerTest& t) { t.editState().isInCorrectionMode.set (false); }},
        {"document cleared", [] (ChordLayerTest& t) { t.model().file.clear(); },
         [] (ChordLayerTest& t)
         {
             // Clearing the document drops the song, so it has to be made again before it can be
             // analysed.
             t.makeSong();
             t.analyse();
         }},
    };

    for (const auto& c : conditions)
    {
        SCOPED_TRACE (c.name);
        c.set (*this);
        uitest::pump (10);
        EXPECT_EQ (lane().getNumChildComponents(), 0);

        c.clear (*this);
        uitest::pump (10);
        EXPECT_EQ (shownStrip (lane(), bar(), strip()), Strip::bar);
        EXPECT_EQ (attachedLabels(), 6);
    }
}

//==============================================================================
TEST_F (ChordLayerTest, EditingOpensTheEditorAtTheMarkedLabelAndEndingRestoresIt)
{
    auto& label = labelOf (2);
    // Recorded before editing, because the selected label changes its height; the last check
    // compares against it.
    const auto area = bar().getLabelArea (label);

    editor.startEditing (chordAt (2));
    ASSERT_TRUE (uitest::pumpUntil ([this] { return shownOverlay() != nullptr; }));
    EXPECT_TRUE (label.isSelected());
    EXPECT_EQ (label.getHeight(), ChordBar::selectedLabelHeight);

    // The panel stands above the label's left edge: x of the label on the screen, y of the lane's
    // parent (the content) on the screen.
    const juce::Point<int> anchor (lane().getScreenX() + label.getX(),
                                   waveform().getScreenY() + label.getY());
    const auto placement = shownOverlay()->getEditor().getPlacement (false);
    // The panel's top lies its own height plus the gap above the anchor, which leaves just the gap
    // between panel and label.
    EXPECT_EQ (placement.getPosition(), anchor.translated (0, -ChordEditor::Editor::panelHeight -
                                                                  ChordEditor::Editor::gapAboveAnchor));

    editor.stopEditing();
    EXPECT_TRUE (uitest::pumpUntil ([this] { return shownOverlay() == nullptr; }));
    EXPECT_FALSE (label.isSelected());
    EXPECT_EQ (label.getBounds(), area);
}

TEST_F (ChordLayerTest, CreatingAnchorsAtTheTimeAndThePassThroughAreaFollowsTheStrip)
{
    model().settings.chordBarMode.set (Model::ChordBarMode::scrolling);
    const double time = 8.0;
    editor.startCreatingChord (MT::Chord (MT::PitchClass::D, MT::ChordType::minor), time);
    ASSERT_TRUE (uitest::pumpUntil ([this] { return shownOverlay() != nullptr; }));
    auto& panel = shownOverlay()->getEditor();

    // A new chord has no label to point at, so the anchor comes from the bar's own time mapping. 8
    // s of a 16 s song is the middle of the bar.
    const int x = bar().getScreenX() + juce::roundToInt (bar().getXForTime (time));
    EXPECT_EQ (panel.getPlacement (true).getPosition(),
               juce::Point<int> (x - ChordEditor::Editor::margin, bar().getScreenY() -
                                                                      ChordEditor::Editor::panelHeight -
                                                                      ChordEditor::Editor::gapAboveAnchor));

    // The same function is called before, during and after playback, so it has to look up the
    // shown strip at each call instead of keeping the area from when the editor opened.
    const auto& passThrough = panel.getPassThroughAreaFunction();
    ASSERT_TRUE (passThrough);
    EXPECT_EQ (passThrough(), bar().getScreenBounds());

    setPlaying (true);
    EXPECT_EQ (passThrough(), strip().getScreenBounds());
    // Two empty rectangles would compare equal, so the match above needs a strip that has a real
    // area.
    EXPECT_FALSE (strip().getScreenBounds().isEmpty());

    setPlaying (false);
    EXPECT_EQ (passThrough(), bar().getScreenBounds());
}

TEST_F (ChordLayerTest, ClicksThatEndEditingLeaveThePanelToCloseLater)
{
    struct Case
    {
        const char* name;
        bool creating;
        std::function<juce::Component*(ChordEditor::Editor&)> target; // null: a click outside the panel
    };
    const Case cases[] = {
        {"Close", false, [] (ChordEditor::Editor& e) -> juce::Component* { return &e.getCloseButton(); }},
        {"Create", true, [] (ChordEditor::Editor& e) -> juce::Component* { return &e.getCreateButton(); }},
        {"outside", false, [] (ChordEditor::Editor&) -> juce::Component* { return nullptr; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.creating)
            editor.startCreatingChord (MT::Chord (MT::PitchClass::D, MT::ChordType::minor), 9.0);
        else
            editor.startEditing (chordAt (1));
        ASSERT_TRUE (uitest::pumpUntil ([this] { return shownOverlay() != nullptr; }));
        // The overlay is destroyed while this test still refers to it; the safe pointer turns null
        // then, which is what the wait below looks for.
        juce::Component::SafePointer<ChordEditor::Overlay> overlay (shownOverlay());
        auto* target = c.target (overlay->getEditor());
        // The click goes in through the window's peer, so a button's centre is converted to window
        // coordinates first.
        const auto point = target != nullptr
                               ? window().getLocalArea (target, target->getLocalBounds()).getCentre()
                               : juce::Point<int> (500, 600);

        uitest::click (peer(), point.toFloat(), juce::ModifierKeys::leftButtonModifier);
        // Editing has to be over as soon as the click returns, with no messages pumped in between;
        // the overlay may go later.
        EXPECT_FALSE (editor.isEditing());
        EXPECT_TRUE (uitest::pumpUntil ([&overlay] { return overlay == nullptr; }));
        EXPECT_FALSE (labelOf (1).isSelected());
    }
}

TEST_F (ChordLayerTest, EditingIsOnlyShownWhileTheLaneIsOnScreen)
{
    lane().setVisible (false);
    editor.startEditing (chordAt (1));
    // Gives an editor that opens late the chance to appear, so that its absence means something.
    uitest::pump (20);
    EXPECT_EQ (shownOverlay(), nullptr);
    EXPECT_TRUE (lane().getImpl().getEditorToken().isEmpty());
    editor.stopEditing();
}

TEST_F (ChordLayerTest, RemovingTheEditedChordLeavesTheEditorAtTheLabelsLastPlace)
{
    auto& label = labelOf (3);
    // Worked out while the label exists, since the removal below destroys it.
    const juce::Point<int> lastPlace (lane().getScreenX() + label.getX(),
                                      waveform().getScreenY() + label.getY());
    editor.startEditing (chordAt (3));
    ASSERT_TRUE (uitest::pumpUntil ([this] { return shownOverlay() != nullptr; }));
    juce::Component::SafePointer<ChordEditor::Overlay> overlay (shownOverlay());

    juce::Component::SafePointer<ChordLabel> removed (&label);
    chords().remove (&chordAt (3));
    uitest::pump (20);
    // Fatal, because the rest proves nothing unless the label is really gone. From here on the
    // reference to it must not be used.
    ASSERT_EQ (removed, nullptr);

    // Re-placing the panel reads no label any more.
    if (overlay != nullptr)
    {
        // Forces a new placement, which has to fall back on the last known anchor. The overlay may
        // also have closed with the removal, and the test accepts that.
        overlay->resized();
        EXPECT_EQ (overlay->getEditor().getPlacement (false).getX(), lastPlace.x);
    }

    editor.stopEditing();
    EXPECT_TRUE (uitest::pumpUntil ([this] { return shownOverlay() == nullptr; }));
}

//==============================================================================
TEST_F (ChordLayerTest, LabelsAreMarkedUnderThePointerOnlyWhilePlayingOrEditing)
{
    auto& hover = lane().getImpl().getHoverEffect();
    auto& g = labelOf (2);
    const auto defaultCursor = juce::MouseCursor();

    // While stopped and not editing, a move over a label marks nothing and leaves the cursor
    // alone.
    moveTo (g, g.getLocalBounds().getCentre());
    EXPECT_FALSE (g.isHovered());
    EXPECT_FALSE (hover.isActive());
    EXPECT_TRUE (lane().getMouseCursor() == defaultCursor);

    // Playback starts under a resting pointer: the label is marked without a move.
    setPlaying (true, 9.0);
    EXPECT_TRUE (g.isHovered());
    EXPECT_TRUE (lane().getMouseCursor() != defaultCursor);

    auto& am = labelOf (3);
    moveTo (am, am.getLocalBounds().getCentre());
    // Moving to the next label unmarks the previous one, so at most one is marked.
    EXPECT_FALSE (g.isHovered());
    EXPECT_TRUE (am.isHovered());

    setPlaying (false);
    // Stopping unmarks under a resting pointer, just as starting marked.
    EXPECT_FALSE (am.isHovered());
    EXPECT_TRUE (lane().getMouseCursor() == defaultCursor);

    // Editing makes moves count again.
    editor.startEditing (chordAt (0));
    ASSERT_TRUE (uitest::pumpUntil ([this] { return shownOverlay() != nullptr; }));
    // The hover effect listens to the mouse and to playback, not to editing, so it takes a move to
    // mark a label after editing starts.
    moveTo (g, g.getLocalBounds().getCentre());
    EXPECT_TRUE (g.isHovered());
    EXPECT_TRUE (hover.isActive());

    // Leaving the lane unmarks.
    moveTo (waveform(), {500, 250});
    EXPECT_FALSE (g.isHovered());
    EXPECT_FALSE (hover.isActive());
    editor.stopEditing();
}

} // namespace
} // namespace ostrel::Vendrall::Features::MainView
