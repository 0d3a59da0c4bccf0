/*
 * Tests the stacking, layout, visibility and ownership rules of the loop view's content base on
 * two small contents, kinds 1 and 2, that listen to one real model. A test typically changes the
 * model and then compares the children, bounds or visibility flags of the contents with expected
 * values. The fixture starts with the waveform content selected and an analysed song, so the
 * waveform's layers are stacked once before a test begins. Expected child lists run from bottom to
 * top, as a component's children do.
 */
#include "LoopViewContentImplBase.h"

#include "LoopViewContentTestSupport.h"

#include <Vendrall/Overlays/TooltipIds.h>

namespace ostrel::Vendrall
{
namespace
{

using Features::MainView::testing::TestContent;

struct LoopViewContentImplBaseTest : Features::MainView::testing::LoopViewContentTest
{
    /** The stacking a content of the kind must have, bottom to top. */
    std::vector<juce::Component*> expectedStack (TestContent::Impl& impl)
    {
        std::vector<juce::Component*> stack;
        // The support content returns a null entry beside this view; it does not appear here
        // because rebuildLayers skips nulls.
        if (impl.getContentKind() == 2)
            stack.push_back (&impl.view);
        stack.insert (stack.end(), {&impl.getBeatGridMarks(), &impl.getBarNumberMarks()});
        stack.push_back (impl.getTemporaryLoopMarkers());
        stack.push_back (impl.getContentKind() == 1 ? static_cast<juce::Component*> (&impl.view)
                                                    : &impl.keyboard);
        stack.insert (stack.end(), {&impl.getChordLayer(), &impl.getNavigationButtons()});
        if (impl.getContentKind() == 2)
            stack.push_back (&impl.toolbar);
        // The play cursor is brought to the front after the stacking.
        stack.insert (stack.end(), {&impl.getBarNumbersTooltipArea(), &impl.getChordBarTooltipArea(),
                                    &impl.getPlayCursorLayer()});
        return stack;
    }

    void selectContent (Model::LoopViewContent content)
    {
        viewState().loopViewContent.set (content);
        uitest::pump (10);
    }
};

TEST_F (LoopViewContentImplBaseTest, LayersAreStackedInOrderAndAChildKeepsItsPlace)
{
    auto& impl = base();
    EXPECT_EQ (childrenOf (waveform()), expectedStack (impl));
    EXPECT_EQ (impl.stackings, 1);
    for (auto* c : childrenOf (waveform()))
        EXPECT_TRUE (c->isVisible()) << c->getName();

    // The layers between two stackings stay where they are.
    impl.getChordLayer().toBack();
    impl.rebuildLayers();
    auto stack = expectedStack (impl);
    // The lane was sent to the bottom and, being still a child, is not moved by the new stacking,
    // so the expected order has it first.
    stack.erase (std::find (stack.begin(), stack.end(), &impl.getChordLayer()));
    stack.insert (stack.begin(), &impl.getChordLayer());
    EXPECT_EQ (childrenOf (waveform()), stack);
    EXPECT_EQ (impl.stackings, 2);

    using namespace Features::HelpOverlays;
    EXPECT_EQ (getTooltipId (impl.getBarNumbersTooltipArea()), "tooltipBarNumbers");
    EXPECT_EQ (getTooltipId (impl.getChordBarTooltipArea()), "tooltipChordBar");
}

TEST_F (LoopViewContentImplBaseTest, OnlyTheSelectedContentHoldsItsLayers)
{
    auto& pianoRollImpl = *pianoRoll().impl;
    EXPECT_EQ (pianoRoll().getNumChildComponents(), 0);

    // A detail content set on the waveform goes with the switch and does not come back.
    juce::Component detail;
    base().setContent (&detail, false);
    ASSERT_EQ (detail.getParentComponent(), &waveform());

    selectContent (Model::LoopViewContent::pianoRoll);
    EXPECT_EQ (waveform().getNumChildComponents(), 0);
    EXPECT_EQ (childrenOf (pianoRoll()), expectedStack (pianoRollImpl));

    selectContent (Model::LoopViewContent::waveform);
    EXPECT_EQ (pianoRoll().getNumChildComponents(), 0);
    EXPECT_EQ (childrenOf (waveform()), expectedStack (base()));
    EXPECT_EQ (detail.getParentComponent(), nullptr);
    // The switch took detail out of the waveform, but the base still points to it. Clearing it
    // here keeps the base from using it after the test body ends.
    base().setContent (nullptr, false);
}

TEST_F (LoopViewContentImplBaseTest, ClosingTheSongChangesNothingUntilTheNextTrigger)
{
    // The document leaves the analysed state (as a new song begins to open) and nothing else changes.
    const auto stacked = childrenOf (waveform());
    // If either state led to a rebuild, the content would be emptied, as no analysed song is
    // loaded.
    model().file.setState (Model::File::resetting);
    model().file.setState (Model::File::empty);
    uitest::pump (10);
    EXPECT_EQ (childrenOf (waveform()), stacked);

    // Loading the next song stacks again, with the layers present.
    analyse();
    EXPECT_EQ (childrenOf (waveform()), expectedStack (base()));

    // Without a song, the next trigger empties the content.
    model().file.clear();
    // The round trip ends with the waveform selected, so its empty list comes from the lack of a
    // song and not from the selection.
    selectContent (Model::LoopViewContent::pianoRoll);
    selectContent (Model::LoopViewContent::waveform);
    EXPECT_EQ (waveform().getNumChildComponents(), 0);
    EXPECT_EQ (pianoRoll().getNumChildComponents(), 0);
}

TEST_F (LoopViewContentImplBaseTest, LayoutFollowsTheChordBarModePlaybackAndChordVisibility)
{
    struct Case
    {
        Model::ChordBarMode mode;
        bool playing;
        bool chordsShown;
        int marksTop;   // where the bar numbers, markers and beat grid begin
        int laneTop;    // of the chord lane and its tooltip area
        int laneHeight; // of the chord lane
    };
    using M = Model::ChordBarMode;
    // In the rows with a scrolling mode, playback and hidden chords, the effective mode is 0, so
    // the marks start at 0 and the lane at 18, yet the lane keeps the preferred height of its
    // mode, 52 or 68.
    const Case cases[] = {
        {M::normal, false, true, 0, 18, 44},      {M::normal, true, true, 0, 18, 44},
        {M::scrolling, false, true, 0, 18, 44},   {M::scrolling, true, true, 52, 0, 52},
        {M::scrollingXL, false, true, 0, 18, 44}, {M::scrollingXL, true, true, 68, 0, 68},
        {M::scrolling, true, false, 0, 18, 52},   {M::scrollingXL, true, false, 0, 18, 68},
        {M::normal, false, false, 0, 18, 44},
    };

    auto& impl = base();
    const int w = waveform().getWidth();
    const int h = waveform().getHeight();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message()
                      << "mode " << static_cast<int> (c.mode) << (c.playing ? " playing" : " stopped")
                      << (c.chordsShown ? "" : " chords hidden"));
        model().settings.chordBarMode.set (c.mode);
        viewState().areChordsVisible.set (c.chordsShown);
        setPlaying (c.playing);

        EXPECT_EQ (impl.getBarNumberMarks().getBounds(), juce::Rectangle<int> (0, c.marksTop, w, 22));
        EXPECT_EQ (impl.getTemporaryLoopMarkers()->getBounds(), juce::Rectangle<int> (0, c.marksTop, w, 18));
        // The contents are 300 high here, so with XL scrolling the grid is at 68 + 18 = 86 with
        // height 300 - 68 - 18 = 214.
        EXPECT_EQ (impl.getBeatGridMarks().getBounds(),
                   juce::Rectangle<int> (0, c.marksTop + 18, w, h - c.marksTop - 18));
        EXPECT_EQ (impl.getChordLayer().getBounds(), juce::Rectangle<int> (0, c.laneTop, w, c.laneHeight));
        EXPECT_EQ (impl.getChordBarTooltipArea().getBounds(), juce::Rectangle<int> (0, c.laneTop, w, 32));
        EXPECT_EQ (impl.getBarNumbersTooltipArea().getBounds(), impl.getBarNumberMarks().getBounds());
        EXPECT_EQ (impl.getPlayCursorLayer().getBounds(), waveform().getLocalBounds());
        // The expected bounds do not depend on the row: the strip moves the marks but not the
        // buttons.
        EXPECT_EQ (impl.getNavigationButtons().getBounds(), juce::Rectangle<int> (0, 18, w, h - 18));
    }
    setPlaying (false);
}

TEST_F (LoopViewContentImplBaseTest, AnAreaTooSmallForTheMarksGivesThemNoHeight)
{
    auto& impl = base();
    // Called directly, so the content itself keeps its size. The markers' 18 exceed the height of
    // 10, and 10 - 18 = -8 is raised to 0.
    impl.layoutLayers ({0, 0, 400, 10});
    EXPECT_EQ (impl.getBeatGridMarks().getBounds(), juce::Rectangle<int> (0, 18, 400, 0));
    EXPECT_EQ (impl.getNavigationButtons().getBounds(), juce::Rectangle<int> (0, 18, 400, 0));

    model().settings.chordBarMode.set (Model::ChordBarMode::scrollingXL);
    setPlaying (true);
    // Starting playback has laid the content out at its real size through resized, so the small
    // area is applied after it. The marks get y 68 and height 0, and the grid lies 18 further
    // down.
    impl.layoutLayers ({0, 0, 400, 10});
    EXPECT_EQ (impl.getBarNumberMarks().getBounds(), juce::Rectangle<int> (0, 68, 400, 22));
    EXPECT_EQ (impl.getBeatGridMarks().getBounds(), juce::Rectangle<int> (0, 86, 400, 0));
    setPlaying (false);
}

TEST_F (LoopViewContentImplBaseTest, NoteEditModeAndDragsHideWhatTheyCover)
{
    auto& impl = base();
    struct Shown
    {
        bool chordLane, chordTooltip, navigation, cursor;
    };
    const auto shown = [&impl]
    {
        return Shown{impl.getChordLayer().isVisible(), impl.getChordBarTooltipArea().isVisible(),
                     impl.getNavigationButtons().isVisible(), impl.getPlayCursorLayer().isVisible()};
    };
    const auto expectShown = [&shown] (Shown expected)
    {
        const auto now = shown();
        EXPECT_EQ (now.chordLane, expected.chordLane);
        EXPECT_EQ (now.chordTooltip, expected.chordTooltip);
        EXPECT_EQ (now.navigation, expected.navigation);
        EXPECT_EQ (now.cursor, expected.cursor);
    };

    editState().isInNoteEditMode.set (true);
    expectShown ({false, false, false, true});
    EXPECT_TRUE (impl.getBarNumberMarks().isVisible());
    EXPECT_TRUE (impl.getBeatGridMarks().isVisible());
    // A hidden lane keeps no strips.
    EXPECT_EQ (impl.getChordLayer().getNumChildComponents(), 0);

    // A new stacking in note-edit mode keeps them hidden.
    selectContent (Model::LoopViewContent::pianoRoll);
    selectContent (Model::LoopViewContent::waveform);
    // Adding a layer makes it visible, so these flags show that rebuildLayers applied the
    // note-edit rules after the stacking.
    expectShown ({false, false, false, true});

    editState().isInNoteEditMode.set (false);
    expectShown ({true, true, true, true});
    EXPECT_EQ (impl.getChordLayer().getNumChildComponents(), 1);

    // A drag of the zoomable view hides the cursor and the buttons until it is reset.
    impl.view.setDragOffset ({juce::Point<int> (300, 400)});
    impl.view.setDragOffset ({juce::Point<int> (340, 400)});
    expectShown ({true, true, false, false});
    impl.view.resetDragOffset();
    expectShown ({true, true, true, true});

    // Reset without a song: the cursor stays hidden.
    impl.view.setDragOffset ({juce::Point<int> (300, 400)});
    model().file.clear();
    impl.view.resetDragOffset();
    // dragReset asks the model: without an analysed song it shows neither cursor nor buttons. The
    // lane and its tooltip follow note-edit mode instead and so stay visible.
    expectShown ({true, true, false, false});
}

TEST_F (LoopViewContentImplBaseTest, SetContentTakesTheNewOwnershipOfTheSameComponent)
{
    struct Case
    {
        const char* name;
        bool firstOwned, thenOwned;
    };
    const Case cases[] = {{"owned, then borrowed", true, false}, {"borrowed, then owned", false, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // On the heap, since the base deletes it in the case that ends owned; the safe pointer
        // tells whether that happened.
        auto* detail = new juce::Component();
        juce::Component::SafePointer<juce::Component> alive (detail);

        base().setContent (detail, c.firstOwned);
        // Puts the lane over the detail, so that the second setContent has to bring the detail
        // back to the top.
        base().getChordLayer().toFront (false);
        base().setContent (detail, c.thenOwned);
        ASSERT_NE (alive, nullptr);
        EXPECT_EQ (waveform().getChildren().getLast(), detail);
        EXPECT_EQ (detail->getBounds(), waveform().getLocalBounds());

        base().setContent (nullptr, false);
        // The last ownership given decides: owned then borrowed survives the clearing, borrowed
        // then owned is deleted by it.
        EXPECT_EQ (alive == nullptr, c.thenOwned);
        delete alive.getComponent();
    }
}

TEST_F (LoopViewContentImplBaseTest, ADestroyedContentListensToNothing)
{
    // A third content, stacked while selected, then destroyed while its song, settings and drags live on.
    juce::Component::SafePointer<juce::Component> markers;
    {
        TestContent content (*application, 1);
        content.setBounds (0, 0, 600, 200);
        // The song was analysed before this content existed, so no callback has stacked it; kind 1
        // matches the selected waveform.
        content.impl->rebuildLayers();
        markers = content.impl->getTemporaryLoopMarkers();
        ASSERT_EQ (markers->getParentComponent(), &content);
    }
    EXPECT_EQ (markers, nullptr);

    // From here on the notifications the base had registered for are fired again: settings,
    // playback, the properties and the analysis. A registration left behind would call into the
    // destroyed content.
    model().settings.chordBarMode.set (Model::ChordBarMode::scrolling);
    setPlaying (true);
    setPlaying (false);
    viewState().areChordsVisible.set (false);
    editState().isInNoteEditMode.set (true);
    editState().isInNoteEditMode.set (false);
    selectContent (Model::LoopViewContent::pianoRoll);
    model().file.clear();
    // Also selects the waveform again, which is why the waveform and not the piano roll is stacked
    // at the end.
    makeSong();
    analyse();
    EXPECT_EQ (childrenOf (waveform()), expectedStack (base()));
}

} // namespace
} // namespace ostrel::Vendrall
