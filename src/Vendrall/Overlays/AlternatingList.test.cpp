/*
 * Checks the list's layout, colours, scrolling, clicks, editing and attachment against a small
 * source that keeps its own selection. The source records each range it hears, makes it the
 * selection and passes the states back, so a look at the rows after a click covers the whole round
 * trip. Tests that need the mouse or the keyboard show the fixture's list in a window and send
 * events to its peer; geometry and attachment are checked on lists without a window.
 */
#include "AlternatingList.h"
#include "OverlaysTestSupport.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Overlays/TooltipIds.h>

#include <set>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using Vendrall::AlternatingList;

/** An owner's source: its items' texts, a selection it keeps itself, and every click it heard. */
struct Source final : AlternatingList::ItemSource
{
    // Gives the items the texts "Item 0", "Item 1" and so on, which the editing test relies on.
    explicit Source (int numItems = 0, bool withRanges = false) : rangeSelection (withRanges)
    {
        for (int i = 0; i < numItems; ++i)
            texts.push_back (juce::Value (juce::var ("Item " + juce::String (i))));
    }

    int getNumItems() override { return static_cast<int> (texts.size()); }
    // The returned Value shares its data with the stored one, so an edit in a row shows up in
    // texts. The index is not checked: the list asks only for indices below getNumItems.
    juce::Value getItemValue (int index) override { return texts[static_cast<size_t> (index)]; }
    bool isItemSelected (int index) override { return selection.count (index) > 0; }
    bool isItemEditable (int) override { return editable; }
    bool allowsRangeSelection() override { return rangeSelection; }

    void selectRange (juce::Range<int> rows) override
    {
        // Recorded before anything else, so a test can tell how many clicks arrived as well as
        // what they covered.
        clicks.push_back (rows);
        selection.clear();
        for (int i = rows.getStart(); i < rows.getEnd(); ++i)
            selection.insert (i);
        // The list asks isItemSelected for each row during this call, so the set has to be
        // complete by now.
        refreshItemStates();
    }

    // Changes the selection as an owner would, without a click, and leaves clicks alone. Before
    // the source is attached only the set changes; the rows pick it up when they are built.
    void select (std::set<int> rows)
    {
        selection = std::move (rows);
        refreshItemStates();
    }

    std::vector<juce::Value> texts;
    std::set<int> selection;
    bool editable = true;
    bool rangeSelection;
    // One entry for each selectRange call, start inclusive and end exclusive.
    std::vector<juce::Range<int>> clicks;
};

struct AlternatingLists : Vendrall::testing::OverlayTest
{
    /** A list of this size in the window's content, at (20, 20). */
    AlternatingList& showList (int width, int height)
    {
        openWindow (600, 500);
        window().getContentComponent()->addAndMakeVisible (list);
        list.setBounds (20, 20, width, height);
        pump (20);
        return list;
    }

    /** The centre of row i in the peer's coordinates. */
    juce::Point<float> rowCentre (int index) { return centreOf (*list.getRow (index)); }

    /** A click with Shift held, as the window system reports it: the modifier is also the global state. */
    void shiftClick (juce::Point<float> position)
    {
        // A full click is three events: the pointer arrives with no button down, the left button
        // goes down, then it is released. Shift is held through all of them.
        const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
        juce::ModifierKeys::currentModifiers = shift;
        mouseEvent (peer(), position, shift);
        mouseEvent (peer(), position, shift.withFlags (juce::ModifierKeys::leftButtonModifier));
        mouseEvent (peer(), position, shift);
        // This is a static of the library, so a Shift left in it would outlast this click and
        // could reach later ones.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        pump (5);
    }

    juce::Colour colour (int id) { return lookAndFeel.findColour (id); }

    // A fixture member outlives the sources local to a test body, so a source still attached at
    // the end of a test goes first and takes itself off.
    AlternatingList list;
};

TEST_F (AlternatingLists, RowsOfTwentyFourPixelsAreContinuedByFillersThatKeepTheAlternation)
{
    struct Case
    {
        int height, items, innerHeight, fillers;
    };
    // The inner height is the larger of the viewport's height less one and 24 pixels a row: 10
    // rows need 240 and 5 rows need 120, both more than their viewports, so no fillers follow.
    const Case cases[]{
        // A short list is one pixel lower than the viewport: ceil (99 / 24) = 5 places, 3 of them fillers.
        {100, 2, 99, 3},
        // An odd number of rows: the first filler continues with the odd colour.
        {100, 3, 99, 2},
        {100, 10, 240, 0},
        {60, 5, 120, 0},
        // Without items only fillers.
        {100, 0, 99, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.items) + " items in " + juce::String (c.height));
        AlternatingList l;
        // Setting the size is enough to run the layout, so these lists need no window.
        l.setSize (200, c.height);
        Source source (c.items);
        l.setItemSource (&source);

        EXPECT_EQ (l.getInnerList().getHeight(), c.innerHeight);
        ASSERT_EQ (l.getNumRows(), c.items);
        ASSERT_EQ (l.getNumFillers(), c.fillers);
        for (int i = 0; i < c.items; ++i)
        {
            // The rows take the full 200 pixels, since the scroll bar lies over them and takes no
            // width away.
            EXPECT_EQ (l.getRow (i)->getBounds(), juce::Rectangle<int> (0, 24 * i, 200, 24)) << i;
            EXPECT_EQ (l.getRow (i)->isEven(), i % 2 == 0) << i;
        }
        for (int k = 0; k < c.fillers; ++k)
        {
            // Fillers count on from the rows: after 3 rows the first one is place 3, at y = 72 and
            // in the odd colour. The last of 5 places ends at 120, below the 99 pixels of the
            // column.
            const int place = c.items + k;
            EXPECT_EQ (l.getFiller (k)->getBounds(), juce::Rectangle<int> (0, 24 * place, 200, 24)) << k;
            EXPECT_EQ (l.getFiller (k)->findColour (ColoredBox::backgroundColourId),
                       colour (place % 2 == 0 ? ostrel::Vendrall::Appearance::Palette::evenRowColourId
                                              : ostrel::Vendrall::Appearance::Palette::oddRowColourId))
                << k;
        }
    }
}

TEST_F (AlternatingLists, ShowsItsRowsAndFillersOnScreen)
{
    Source source (2);
    // Nothing is attached yet, so this only fills the set; row 1 is selected as soon as it is
    // built.
    source.select ({1});
    showList (240, 100);
    list.setItemSource (&source);
    pump (20);

    // In the samples below, x = 5 lies left of the text, which starts at 20, and y = 12, 36, 60
    // and 84 are the middles of the first four places. The last two of these are fillers.
    const auto picture = render (list);
    // The row colours, away from the text, and the fillers under the rows.
    EXPECT_LE (colourDistance (picture.getPixelAt (5, 12),
                               colour (ostrel::Vendrall::Appearance::Palette::evenRowColourId)),
               2);
    EXPECT_LE (colourDistance (picture.getPixelAt (5, 36),
                               colour (ostrel::Vendrall::Appearance::Palette::oddRowColourId)),
               2);
    EXPECT_LE (colourDistance (picture.getPixelAt (5, 60),
                               colour (ostrel::Vendrall::Appearance::Palette::evenRowColourId)),
               2);
    EXPECT_LE (colourDistance (picture.getPixelAt (5, 84),
                               colour (ostrel::Vendrall::Appearance::Palette::oddRowColourId)),
               2);
    Vendrall::testing::keepScreenshot (
        picture, juce::File (VENDRALL_OVERLAYS_SCREENSHOTS).getChildFile ("alternating-list.png"));
    expectMatchesReference (picture,
                            juce::File (VENDRALL_OVERLAYS_TESTDATA).getChildFile ("alternating-list.png"));
}

TEST_F (AlternatingLists, TheScrollBarLiesOverTheRightEdgeAndHidesWhileEverythingIsVisible)
{
    struct Case
    {
        int width, x;
    };
    // 7 pixels wide, its right edge 3 inside the list; a list narrower than 10 pixels puts it at 0.
    for (const auto& c : {Case{200, 190}, Case{10, 0}, Case{8, 0}})
    {
        AlternatingList l;
        l.setSize (c.width, 100);
        EXPECT_EQ (l.getScrollBar().getBounds(), juce::Rectangle<int> (c.x, 0, 7, 100)) << c.width;
        EXPECT_EQ (l.getViewport().getBounds(), juce::Rectangle<int> (0, 0, c.width, 100));
        EXPECT_EQ (l.getTooltipArea().getBounds(), juce::Rectangle<int> (0, 0, c.width, 100));
    }

    Source source (2);
    showList (200, 100);
    list.setItemSource (&source);
    // The column is 99 pixels high in a viewport of 100, so there is nothing to scroll.
    EXPECT_FALSE (list.getScrollBar().isVisible());

    // Items added under an unmoved view: the bar appears with the new proportion.
    for (int i = 2; i < 10; ++i)
        source.texts.push_back (juce::Value (juce::var ("Item " + juce::String (i))));
    // Changing texts alone tells the list nothing; the rows follow only on this call.
    source.updateList();
    EXPECT_TRUE (list.getScrollBar().isVisible());
    // The limits are the new content height, 10 rows of 24 pixels, and the range below is the part
    // in view, still starting at 0.
    EXPECT_EQ (list.getScrollBar().getRangeLimit(), juce::Range<double> (0.0, 240.0));
    EXPECT_EQ (list.getScrollBar().getCurrentRange(), juce::Range<double> (0.0, 100.0));

    source.texts.resize (2);
    // Two rows need 48 pixels, so the column falls back to 99 and fits again.
    source.updateList();
    EXPECT_FALSE (list.getScrollBar().isVisible());
}

TEST_F (AlternatingLists, TheWheelAndTheThumbScrollTheRowsAndTheBarFollows)
{
    Source source (10);
    showList (200, 100);
    list.setItemSource (&source);
    auto& viewport = list.getViewport();
    auto& bar = list.getScrollBar();

    juce::MouseWheelDetails wheel{};
    // A negative delta moves the view down, towards the later rows.
    wheel.deltaY = -0.5f;
    // The pointer is over a row, so the event has to pass up from there to the viewport.
    peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, rowCentre (1), eventTime(),
                             wheel);
    pump (20);
    // The distance of one wheel step is left open; what counts is that the view moved down and
    // that the bar stands at the same position.
    const int scrolled = viewport.getViewPositionY();
    EXPECT_GT (scrolled, 0);
    EXPECT_EQ (bar.getCurrentRangeStart(), scrolled);

    // The thumb dragged to the bottom of its track shows the last row.
    const auto thumbCentre = [&]
    {
        // The track's 100 pixels stand for 240 of content, so the thumb's top is at start / 240 *
        // 100. The thumb is about 42 pixels long, and a point 10 below its top is sure to hit it.
        const auto track = window().getLocalArea (&bar, bar.getLocalBounds()).toFloat();
        return juce::Point<float> (
            track.getCentreX(),
            track.getY() + static_cast<float> (bar.getCurrentRangeStart() / 240.0 * 100.0) + 10.0f);
    };
    const auto start = thumbCentre();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    mouseEvent (peer(), start, {});
    mouseEvent (peer(), start, left);
    // 120 pixels is further than the thumb can travel, about 58, so the drag ends at the limit.
    for (int dy = 10; dy <= 120; dy += 10)
        mouseEvent (peer(), start.translated (0.0f, static_cast<float> (dy)), left);
    mouseEvent (peer(), start.translated (0.0f, 120.0f), {});
    pump (20);
    // 240 pixels of content less the 100 in view. Row 9 covers 216 to 240 and is then fully
    // visible.
    EXPECT_EQ (viewport.getViewPositionY(), 140);
    EXPECT_TRUE (viewport.getViewArea().contains (list.getRow (9)->getBounds()));
    // The drag took place on the bar, which is no part of a row, so the source hears nothing.
    EXPECT_TRUE (source.clicks.empty());
}

TEST_F (AlternatingLists, AClickSelectsItsRowAndShiftWidensOverTheSelectedRowsWhereTheSourceAllowsIt)
{
    struct Case
    {
        const char* what;
        bool ranges;
        std::set<int> selected;
        bool shift;
        int clicked;
        juce::Range<int> expected;
    };
    // The expected ranges exclude their end: with rows 2 and 3 selected, Shift on 6 covers 2 to 6
    // and is written {2, 7}. A click inside the selection leaves its outer rows as the bounds, so
    // 2 to 5 stays {2, 6}.
    const Case cases[]{
        {"shift below a selection", true, {2, 3}, true, 6, {2, 7}},
        {"the same click without shift", true, {2, 3}, false, 6, {6, 7}},
        {"shift above a selection", true, {2, 3}, true, 0, {0, 4}},
        {"shift inside a selection", true, {2, 3, 4, 5}, true, 3, {2, 6}},
        {"shift on an unselected list", true, {}, true, 4, {4, 5}},
        {"shift where ranges are not allowed", false, {2, 3}, true, 6, {6, 7}},
        {"the section list's example", true, {5, 6, 7}, true, 3, {3, 8}},
    };
    // Ten rows take 240 pixels, so at a height of 300 each row can be clicked without scrolling.
    showList (200, 300);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Source source (10, c.ranges);
        list.setItemSource (&source);
        // Called once the source is attached, so that the rows get their flags: a Shift-click
        // reads the rows and not the source's set.
        source.select (c.selected);
        if (c.shift)
            shiftClick (rowCentre (c.clicked));
        else
            click (peer(), rowCentre (c.clicked));
        ASSERT_EQ (source.clicks.size(), 1u);
        EXPECT_EQ (source.clicks[0], c.expected);
        // The source's answer reaches the rows.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (list.getRow (i)->isSelected(), c.expected.contains (i)) << i;
    }

    // A right click counts as well; a click on a filler is no row.
    Source source (3);
    list.setItemSource (&source);
    click (peer(), rowCentre (1), juce::ModifierKeys::rightButtonModifier);
    // The column listens to its rows but not to its fillers, so this click never reaches the
    // source.
    click (peer(), centreOf (*list.getFiller (2)));
    ASSERT_EQ (source.clicks.size(), 1u);
    EXPECT_EQ (source.clicks[0], juce::Range<int> (1, 2));
}

TEST_F (AlternatingLists, ADragThatEndsOnARowSelectsNothing)
{
    showList (200, 100);
    // Three rows fit and cannot scroll, ten can: a drag must not count as a click even when the
    // view has not moved.
    for (int items : {3, 10})
    {
        SCOPED_TRACE (items);
        Source source (items);
        list.setItemSource (&source);
        const auto start = rowCentre (1);
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        mouseEvent (peer(), start, {});
        mouseEvent (peer(), start, left);
        mouseEvent (peer(), start.translated (0.0f, -20.0f), left);
        mouseEvent (peer(), start.translated (0.0f, -30.0f), left);
        // Back at the starting point before the release, so comparing the positions of press and
        // release would not show that there was a drag.
        mouseEvent (peer(), start, left);
        mouseEvent (peer(), start, {});
        pump (5);
        EXPECT_TRUE (source.clicks.empty());
        list.setItemSource (nullptr);
    }
}

TEST_F (AlternatingLists, ASelectedEditableRowEditsOnOneClickAndCommitsThroughItsValue)
{
    Source source (4);
    source.select ({1});
    showList (300, 200);
    list.setItemSource (&source);

    // These references stay valid because nothing below rebuilds the rows; refreshItemStates
    // changes them in place.
    auto& selectedLabel = dynamic_cast<Vendrall::detail::DefaultListItem&> (*list.getRow (1)).getLabel();
    auto& otherLabel = dynamic_cast<Vendrall::detail::DefaultListItem&> (*list.getRow (2)).getLabel();
    EXPECT_EQ (selectedLabel.getText(), "Item 1");
    EXPECT_EQ (selectedLabel.getFont().getHeight(), 22.0f);
    EXPECT_EQ (otherLabel.getFont().getHeight(), 18.0f);
    EXPECT_EQ (selectedLabel.getX(), 20);

    // An unselected row does not edit: its click only selects it.
    click (peer(), rowCentre (2));
    // The row is selected by now, but only after its label had handled the mouse-up while still
    // not editable.
    EXPECT_FALSE (otherLabel.isBeingEdited());
    ASSERT_EQ (source.clicks.size(), 1u);
    // The click above moved the selection to row 2, and row 1 must be selected again before it can
    // be edited.
    source.select ({1});

    click (peer(), rowCentre (1));
    ASSERT_TRUE (selectedLabel.isBeingEdited());
    auto* editor = selectedLabel.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ("Chorus", juce::dontSendNotification);
    // The key press goes to whatever has the focus, so it must not be sent before the editor has
    // it.
    ASSERT_TRUE (pumpUntil ([&] { return editor->hasKeyboardFocus (true); }));
    pressKey (peer(), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (selectedLabel.isBeingEdited());
    // No code in the source copies the text back: the label and texts[1] share one value.
    EXPECT_EQ (source.texts[1].toString(), "Chorus");

    // A change of the item's value shows in the row.
    source.texts[1] = "Verse";
    // Needs no pump, since the label reads its text from the shared value when asked.
    EXPECT_EQ (selectedLabel.getText(), "Verse");

    // Not editable: a selected row does not edit.
    source.editable = false;
    // The rows keep their own copy of the flag, so a change in the source has no effect until it
    // is passed on.
    source.refreshItemStates();
    click (peer(), rowCentre (1));
    EXPECT_FALSE (selectedLabel.isBeingEdited());
}

TEST_F (AlternatingLists, ASourceIsAttachedToOneListAndNeitherOutlivingTheOtherHarmsIt)
{
    Source first (3), second (5);
    // On the heap, so that the list can be destroyed in the middle of the test while its source
    // lives on.
    auto l = std::make_unique<AlternatingList>();
    l->setSize (200, 100);
    l->setTooltipId ("bookmarkList");
    EXPECT_EQ (Vendrall::Features::HelpOverlays::getTooltipId (l->getTooltipArea()), "bookmarkList");
    EXPECT_TRUE (Vendrall::Features::HelpOverlays::hasTooltipMode (l->getTooltipArea(), 2));

    l->setItemSource (&first);
    EXPECT_EQ (first.getList(), l.get());
    EXPECT_EQ (l->getNumRows(), 3);

    // Replacing the source detaches the old one: its updates no longer reach the list.
    l->setItemSource (&second);
    EXPECT_EQ (first.getList(), nullptr);
    EXPECT_EQ (second.getList(), l.get());
    first.texts.resize (1);
    // The detached source has 1 item and the list still shows the 5 of the other one, so a call
    // that got through would show in the count.
    first.updateList();
    first.select ({0});
    EXPECT_EQ (l->getNumRows(), 5);
    EXPECT_FALSE (l->getRow (0)->isSelected());

    // A count that no longer matches the rows leaves the states alone until the list is rebuilt.
    second.texts.push_back (juce::Value (juce::var ("Item 5")));
    // The source has 6 items and the list 5 rows, so no state is passed on. The selection is kept
    // in the set, and the rebuild below applies it.
    second.select ({0});
    EXPECT_FALSE (l->getRow (0)->isSelected());
    second.updateList();
    EXPECT_EQ (l->getNumRows(), 6);
    EXPECT_TRUE (l->getRow (0)->isSelected());

    // The same source again rebuilds the rows.
    auto* before = l->getRow (0);
    l->setItemSource (&second);
    EXPECT_NE (l->getRow (0), before);
    EXPECT_EQ (second.getList(), l.get());

    // Clearing: fillers only, the source detached.
    l->setItemSource (nullptr);
    EXPECT_EQ (second.getList(), nullptr);
    EXPECT_EQ (l->getNumRows(), 0);
    EXPECT_EQ (l->getNumFillers(), 5);
    second.updateList();
    EXPECT_EQ (l->getNumRows(), 0);

    // A second list takes the source from the first.
    AlternatingList other;
    l->setItemSource (&second);
    other.setItemSource (&second);
    // Losing the source also rebuilds the first list, so it keeps no rows of items it can no
    // longer ask about.
    EXPECT_EQ (l->getItemSource(), nullptr);
    EXPECT_EQ (l->getNumRows(), 0);
    other.setItemSource (nullptr);

    // The list goes first: the source finds itself detached and its calls do nothing.
    l->setItemSource (&second);
    l.reset();
    EXPECT_EQ (second.getList(), nullptr);
    // Both calls find a null list pointer and return; with the old pointer they would reach into a
    // deleted list.
    second.updateList();
    second.refreshItemStates();

    // The source goes first: it takes itself off the list.
    AlternatingList last;
    last.setSize (200, 100);
    {
        // The inner scope ends the source while it is attached, and its destructor has to clear
        // the list's pointer and its rows.
        Source shortLived (4);
        last.setItemSource (&shortLived);
        EXPECT_EQ (last.getNumRows(), 4);
    }
    EXPECT_EQ (last.getItemSource(), nullptr);
    EXPECT_EQ (last.getNumRows(), 0);
}

} // namespace
