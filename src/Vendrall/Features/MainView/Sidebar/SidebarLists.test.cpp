/*
 * Drives the sections and bookmarks lists with pointer and key events and checks both directions
 * of their link to the song: a click sets the loop, the loop decides which rows are selected, a
 * click on a selected row opens its name editor, and changes to the items change the rows. The
 * fixture builds document, controllers and window; each test then calls showLists() once the song
 * is in the state the lists should start from. The loop is one shared property of the file's view
 * state, so it is both the result of a click and the input for selection. Rows changed by undo or
 * redo are awaited by pumping, while bookmark rows must follow a direct edit at once.
 */
#include "BookmarksList.h"
#include "SectionsList.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/SectionController.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

#include <array>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::MainView;
using Range = juce::Range<double>;

/**
    The two lists side by side in the real main window over an analysed 60-second song with three
    sections (0 "Intro", 20 "Verse", 40 "Chorus") and three bookmarks (4-8 "A", 24-28 "B", 44-48 "C").
    Pointer and keys go through the window's peer with their own event times.
*/
struct SidebarLists : Vendrall::testing::ViewTest
{
    static constexpr double songLength = 60.0;

    SidebarLists()
    {
        application->addController (std::make_unique<EngineStateController> (*application));
        application->addController (std::make_unique<ViewStateController> (*application));
        application->addController (std::make_unique<BookmarkController> (*application));
        application->addController (std::make_unique<SectionController> (*application));

        auto& analysis = file().getAnalysis();
        analysis.tempo.set (Model::Tempo (120.0));
        // One beat every 0.5 s, as 120 beats a minute gives: 120 beats from 0 to 59.5 s cover the
        // 60-second song, numbered 0 to 3 in turn.
        for (int i = 0; i < 120; ++i)
            analysis.beats.addBeat (0.5 * i, i % 4);
        file().length.set (juce::RelativeTime (songLength));
        analysisSections ({0.0, 20.0, 40.0});
        // Comes after the beats, the length and the sections, since the grids are computed from
        // what the file holds at this moment; a later change to the sections needs another call.
        file().updateGrids();
        auto& bookmarks = file().getBookmarks();
        bookmarks.addBookmark (4.0, 4.0, "A");
        bookmarks.addBookmark (24.0, 4.0, "B");
        bookmarks.addBookmark (44.0, 4.0, "C");
        file().setState (Model::File::audioLoaded);
        file().setState (Model::File::analysed);
        // 30 to 34 is the span of no section and no bookmark, so no row starts out selected and
        // the first click on a row has to load it.
        loop (30.0, 34.0);

        // Parks the pointer outside the window, which will reach from (60, 40) to (1260, 740), so
        // that no row is hovered by accident.
        uitest::movePointer ({1910, 1070});
        application->setMainWindow (std::make_unique<Views::MainWindow>());
        window().initialise (*application, &bar);
        bar.initialise (*application);
        window().setBounds (60, 40, 1200, 700);
        // Wide enough for both lists: showLists() puts them at x 20 to 320 and 360 to 660.
        content.setSize (700, 400);
        // The content is a member of the fixture, so the window must not take ownership of it.
        window().setMainContent (&content, false);
        EXPECT_TRUE (uitest::bringToFront (window()));
    }

    ~SidebarLists() override
    {
        // Takes things down from the inside out: overlays, lists, content, window, and the
        // controllers last. The pumping in between lets messages still queued for one layer run
        // while the layers below it exist.
        window().closeAllOverlays();
        sectionsList = nullptr;
        bookmarksList = nullptr;
        uitest::pump (20);
        window().setMainContent (nullptr, false);
        uitest::pump (20);
        application->setMainWindow (nullptr);
        uitest::pump (20);
        application->destroyControllers();
    }

    // Can be called again within a test: the new list is built before the assignment destroys the
    // old one, and a destroyed component leaves its parent by itself.
    void showLists()
    {
        sectionsList = std::make_unique<SectionsList> (*application);
        bookmarksList = std::make_unique<BookmarksList> (*application);
        sectionsList->setBounds (20, 20, 300, 300);
        bookmarksList->setBounds (360, 20, 300, 200);
        content.addAndMakeVisible (*sectionsList);
        content.addAndMakeVisible (*bookmarksList);
        uitest::pump (20);
    }

    /** Adds "Intro", "Verse" and "Chorus" at the times, as the analysis does. */
    void analysisSections (const std::array<double, 3>& starts)
    {
        const std::array<const char*, 3> names{"Intro", "Verse", "Chorus"};
        for (size_t i = 0; i < starts.size(); ++i)
            sections().addSection (starts[i], static_cast<int> (i), names[i]);
    }

    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    Model::File& file() { return model().file; }
    Model::Sections& sections() { return file().getAnalysis().sections; }
    Model::Bookmarks& bookmarks() { return file().getBookmarks(); }
    juce::UndoManager& undo() { return application->getUndoManager(); }
    Range zoom() { return file().getViewState().zoomBounds.get(); }
    // Sets the same property that zoom() reads and a click on a row writes, so a test can select
    // rows without any pointer.
    void loop (double start, double end) { file().getViewState().zoomBounds.set ({start, end}); }

    AlternatingList& sectionRows() { return sectionsList->getList(); }
    AlternatingList& bookmarkRows() { return bookmarksList->getList(); }
    // The index must be that of a row on screen, as the cast is dereferenced unchecked. Fetch the
    // row anew after a rebuild, which replaces the row components.
    Vendrall::detail::DefaultListItem& sectionRow (int i)
    {
        return *dynamic_cast<Vendrall::detail::DefaultListItem*> (sectionRows().getRow (i));
    }
    BookmarksListItem& bookmarkRow (int i)
    {
        return *dynamic_cast<BookmarksListItem*> (bookmarkRows().getRow (i));
    }

    // The position is relative to the window. Each event is 10 ms later than the one before, so
    // press and release keep their order whatever the real clock does.
    void send (juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, eventTimeMs += 10);
    }
    /** A single click well after the last one, on the middle of a row's text. */
    void clickRow (AlternatingList& rows, int index, juce::ModifierKeys extra = {})
    {
        auto* row = rows.getRow (index);
        const auto p = window()
                           .getLocalPoint (row, juce::Point<int> (row->getWidth() / 2, row->getHeight() / 2))
                           .toFloat();
        // Two seconds' distance keeps two calls in a row from counting as a double click.
        eventTimeMs += 2000;
        // The static modifiers are set along with the event's own, so that code asking for either
        // sees the same keys; they are cleared again below so that Shift does not leak into the
        // next click.
        juce::ModifierKeys::currentModifiers = extra;
        // A move first, without a button, brings the pointer onto the row; then come the press and
        // the release at the same spot.
        send (p, extra);
        send (p, extra.withFlags (juce::ModifierKeys::leftButtonModifier));
        send (p, extra);
        juce::ModifierKeys::currentModifiers = {};
        // Served twice, so that work which the first pass puts off to the next loop turn has a
        // turn to run in.
        modeltest::serveQueuedMessages();
        modeltest::serveQueuedMessages();
    }
    /** Types into the label's open editor and commits it with Return. */
    void typeInto (juce::Label& label, const juce::String& text)
    {
        auto* editor = label.getCurrentTextEditor();
        // Ends this helper alone when no editor is open; the calling test goes on, which is why
        // the tests mostly assert isBeingEdited() first.
        ASSERT_NE (editor, nullptr);
        // Sets the text without a change message; it is the Return key that commits it.
        editor->setText (text, false);
        uitest::pressKey (peer(), juce::KeyPress (juce::KeyPress::returnKey));
        modeltest::serveQueuedMessages();
        modeltest::serveQueuedMessages();
    }

    juce::Component content;
    Views::TopBar bar;
    std::unique_ptr<SectionsList> sectionsList;
    std::unique_ptr<BookmarksList> bookmarksList;
    // Starts at the present and is then moved on by the tests' own events alone.
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};

//==============================================================================
TEST_F (SidebarLists, SectionRowsZoomToTheirSectionsTheLastToTheSongsEnd)
{
    ASSERT_TRUE (hasDisplay);
    showLists();
    ASSERT_EQ (sectionRows().getNumRows(), 3);
    EXPECT_EQ (sectionRow (1).getLabel().getText(), "Verse");

    clickRow (sectionRows(), 2);
    // No section follows "Chorus", so its end is the song's length; "Intro" below ends at 20,
    // where "Verse" starts.
    EXPECT_EQ (zoom(), Range (40.0, songLength));
    clickRow (sectionRows(), 0);
    EXPECT_EQ (zoom(), Range (0.0, 20.0));
    EXPECT_TRUE (sectionRow (0).isSelected());

    // Shift extends the click over the selected row: the loop spans both and what lies between.
    clickRow (sectionRows(), 2, juce::ModifierKeys::shiftModifier);
    // 0 to 20 joined with 40 to 60 gives 0 to 60, which also selects "Verse", though it was never
    // clicked.
    EXPECT_EQ (zoom(), Range (0.0, songLength));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (sectionRow (i).isSelected()) << i;
}

TEST_F (SidebarLists, ASectionRowIsSelectedOnlyWhileTheLoopSpansItWithinTenMilliseconds)
{
    showLists();
    struct Case
    {
        double start, end;
        std::array<bool, 3> selected;
    };
    // The second case is 9 ms off at both ends and still selects "Verse"; the third and fourth are
    // 11 ms off at one end, which is enough to lose it. A loop over two whole sections selects
    // both.
    for (const auto& c :
         {Case{20.0, 40.0, {false, true, false}}, Case{20.009, 39.991, {false, true, false}},
          Case{20.011, 40.0, {false, false, false}}, Case{20.0, 39.989, {false, false, false}},
          Case{0.0, 40.0, {true, true, false}}, Case{40.0, songLength, {false, false, true}}})
    {
        SCOPED_TRACE (juce::String (c.start) + " to " + juce::String (c.end));
        loop (c.start, c.end);
        // No messages are served after the loop is set, so the selection must be right straight
        // away.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (sectionRow (i).isSelected(), c.selected[(size_t)i]) << i;
    }
}

TEST_F (SidebarLists, AfterAReanalysisMovedTheSectionsTheRowsThatTheUnmovedLoopSpansAreSelected)
{
    // A re-analysis (a shifted downbeat) replaces the sections, then recomputes the grids: the rows are
    // rebuilt while the old boundaries are still in the grid.
    struct Case
    {
        double start, end;
        std::array<bool, 3> before, after;
    };
    // The first loop fits "Intro" until its end moves from 20 to 20.25, 250 ms away and far over
    // the tolerance. The second fits nothing until "Verse" moves to 20.25 to 40.25.
    for (const auto& c : {Case{0.0, 20.0, {true, false, false}, {false, false, false}},
                          Case{20.25, 40.25, {false, false, false}, {false, true, false}}})
    {
        SCOPED_TRACE (juce::String (c.start) + " to " + juce::String (c.end));
        // The second pass finds the shifted sections of the first, so the old boundaries are put
        // back before the lists are built.
        sections().removeAll();
        analysisSections ({0.0, 20.0, 40.0});
        file().updateGrids();
        loop (c.start, c.end);
        showLists();
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ (sectionRow (i).isSelected(), c.before[(size_t)i]) << i;

        sections().removeAll();
        analysisSections ({0.0, 20.25, 40.25});
        // Must follow the change of sections: the rows get their final boundaries here, after they
        // were already rebuilt, and the selection has to be worked out again.
        file().updateGrids();
        modeltest::serveQueuedMessages();
        ASSERT_EQ (sectionRows().getNumRows(), 3);
        // The loop itself must not have moved, or the selection below would prove nothing about
        // the new boundaries.
        EXPECT_EQ (zoom(), Range (c.start, c.end));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (sectionRow (i).isSelected(), c.after[(size_t)i]) << i;
    }
}

TEST_F (SidebarLists, RenamingASectionToItsNameChangesNothingAndToANewNameMarksItChanged)
{
    ASSERT_TRUE (hasDisplay);
    showLists();
    auto& verse = *sections()[1];
    clickRow (sectionRows(), 1);
    // The first click loads the section as the loop and so selects its row; the second, on the
    // selected row, opens the editor.
    clickRow (sectionRows(), 1);
    ASSERT_TRUE (sectionRow (1).getLabel().isBeingEdited());
    typeInto (sectionRow (1).getLabel(), "Verse");
    EXPECT_FALSE (verse.wasModified.get());
    EXPECT_EQ (verse.label.get(), "Verse");

    // One click is enough now: the loop still spans "Verse", so its row is still selected.
    clickRow (sectionRows(), 1);
    ASSERT_TRUE (sectionRow (1).getLabel().isBeingEdited());
    typeInto (sectionRow (1).getLabel(), "Bridge");
    EXPECT_TRUE (verse.wasModified.get());
    EXPECT_EQ (verse.label.get(), "Bridge");
}

TEST_F (SidebarLists, TheButtonMakesTheLoopANewSection)
{
    ASSERT_TRUE (hasDisplay);
    showLists();
    EXPECT_EQ (sectionsList->getCreateButton().getButtonText(), "Create new Section");
    // Ends where "Chorus" starts, so the new section, running from 30 to the next start at 40,
    // spans exactly the loop and its row is selected.
    loop (30.0, 40.0);
    auto& button = sectionsList->getCreateButton();
    uitest::click (peer(), window().getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat());
    modeltest::serveQueuedMessages();
    ASSERT_EQ (sections().size(), 4);
    EXPECT_EQ (sectionRows().getNumRows(), 4);
    // Sections are kept in order of time: 0, 20, 30, 40 puts the new one at index 2.
    EXPECT_DOUBLE_EQ (sections()[2]->timestamp.get().inSeconds(), 30.0);
    EXPECT_TRUE (sectionRow (2).isSelected());
}

//==============================================================================
TEST_F (SidebarLists, BookmarkRowsAlternateAndFollowAdditionsAndRemovalsAtOnce)
{
    showLists();
    ASSERT_EQ (bookmarkRows().getNumRows(), 3);
    EXPECT_EQ (bookmarkRow (0).getRowColour(), lookAndFeel.findColour (Appearance::Palette::evenRowColourId));
    EXPECT_EQ (bookmarkRow (1).getRowColour(), lookAndFeel.findColour (Appearance::Palette::oddRowColourId));
    EXPECT_EQ (bookmarkRow (2).getRowColour(), lookAndFeel.findColour (Appearance::Palette::evenRowColourId));
    EXPECT_EQ (bookmarkRow (1).getLabel().getText(), "B");

    // 14 lies between 4 and 24, so the new row becomes number 1. Nothing is pumped before the
    // checks: the rows must follow within the call itself.
    bookmarks().addBookmark (14.0, 2.0, "New");
    ASSERT_EQ (bookmarkRows().getNumRows(), 4);
    EXPECT_EQ (bookmarkRow (1).getLabel().getText(), "New");
    bookmarks().remove (bookmarks()[0]);
    ASSERT_EQ (bookmarkRows().getNumRows(), 3);
    EXPECT_EQ (bookmarkRow (0).getLabel().getText(), "New");
}

TEST_F (SidebarLists, ASongWithoutBookmarksShowsAnEmptyList)
{
    while (bookmarks().size() > 0)
        bookmarks().remove (bookmarks()[0]);
    showLists();
    EXPECT_EQ (bookmarkRows().getNumRows(), 0);
}

TEST_F (SidebarLists, TheLoopOnABookmarkMarksItsRowWithoutARebuild)
{
    showLists();
    // Kept for comparing addresses: the same row object afterwards means that it was updated in
    // place.
    auto* before = &bookmarkRow (1);
    loop (24.0, 28.0);
    EXPECT_EQ (&bookmarkRow (1), before);
    EXPECT_TRUE (bookmarkRow (1).isSelected());
    EXPECT_FLOAT_EQ (bookmarkRow (1).getLabel().getFont().getHeight(), BookmarksListItem::selectedFontHeight);
    // One second past the bookmark's end at 28, so the row is no longer selected.
    loop (24.0, 29.0);
    EXPECT_EQ (&bookmarkRow (1), before);
    EXPECT_FALSE (bookmarkRow (1).isSelected());
    EXPECT_FLOAT_EQ (bookmarkRow (1).getLabel().getFont().getHeight(), BookmarksListItem::fontHeight);
}

TEST_F (SidebarLists, TheFirstClickLoadsABookmarkTheNextRenamesItUndoably)
{
    ASSERT_TRUE (hasDisplay);
    showLists();
    clickRow (bookmarkRows(), 1);
    EXPECT_EQ (zoom(), Range (24.0, 28.0));
    EXPECT_FALSE (bookmarkRow (1).getLabel().isBeingEdited());

    // The loop view's move to the bookmark settles first: its steps are not the row's business.
    ASSERT_TRUE (
        uitest::pumpUntil ([this] { return file().getViewState().zoomBoundsPreview.get() == zoom(); }));
    undo().beginNewTransaction();
    // Taken right after a new transaction begins, so that any action recorded by the edits below
    // would raise the count.
    const int actions = undo().getNumActionsInCurrentTransaction();
    // Neither text may be written; the second is the name the bookmark already has.
    for (const auto* text : {"", "B"})
    {
        clickRow (bookmarkRows(), 1);
        ASSERT_TRUE (bookmarkRow (1).getLabel().isBeingEdited());
        typeInto (bookmarkRow (1).getLabel(), text);
        EXPECT_EQ (bookmarks()[1]->label.get(), "B");
        EXPECT_EQ (bookmarkRow (1).getLabel().getText(), "B");
        EXPECT_EQ (undo().getNumActionsInCurrentTransaction(), actions) << "nothing recorded";
    }

    clickRow (bookmarkRows(), 1);
    typeInto (bookmarkRow (1).getLabel(), "Solo");
    EXPECT_EQ (bookmarks()[1]->label.get(), "Solo");
    auto* row = &bookmarkRow (1);
    // The rename is what this transaction recorded, so one undo brings "B" back. The model has it
    // at once, the label a loop turn later, hence the pumping.
    undo().undo();
    EXPECT_EQ (bookmarks()[1]->label.get(), "B");
    EXPECT_TRUE (uitest::pumpUntil ([row] { return row->getLabel().getText() == "B"; }));
    EXPECT_EQ (&bookmarkRow (1), row) << "shown without a rebuild";
}

TEST_F (SidebarLists, AShiftClickLoadsOnlyTheClickedBookmark)
{
    ASSERT_TRUE (hasDisplay);
    showLists();
    clickRow (bookmarkRows(), 0);
    EXPECT_EQ (zoom(), Range (4.0, 8.0));
    clickRow (bookmarkRows(), 2, juce::ModifierKeys::shiftModifier);
    // Sections would join the two clicks into one loop, here 4 to 48; bookmarks ignore Shift and
    // load 44 to 48 alone.
    EXPECT_EQ (zoom(), Range (44.0, 48.0));
    EXPECT_FALSE (bookmarkRow (0).isSelected());
    EXPECT_TRUE (bookmarkRow (2).isSelected());
}

TEST_F (SidebarLists, RowsBeingEditedGoCleanlyWithTheirBookmarkOrSectionAlsoByUndo)
{
    ASSERT_TRUE (hasDisplay);
    showLists();

    // A bookmark removed while its name is being edited.
    clickRow (bookmarkRows(), 1);
    clickRow (bookmarkRows(), 1);
    ASSERT_TRUE (bookmarkRow (1).getLabel().isBeingEdited());
    // The editor is still open when its row goes, and the row must be gone when the call returns.
    bookmarks().remove (bookmarks()[1]);
    EXPECT_EQ (bookmarkRows().getNumRows(), 2);

    // A bookmark that undo takes away while its name is being edited: the row goes a loop turn later.
    undo().beginNewTransaction();
    // Takes the place of the removed "B" between "A" and "C", hence row 1 again.
    bookmarks().addBookmark (24.0, 4.0, "Again");
    clickRow (bookmarkRows(), 1);
    clickRow (bookmarkRows(), 1);
    ASSERT_TRUE (bookmarkRow (1).getLabel().isBeingEdited());
    undo().undo();
    EXPECT_TRUE (uitest::pumpUntil ([this] { return bookmarkRows().getNumRows() == 2; }));
    undo().redo();
    EXPECT_TRUE (uitest::pumpUntil ([this] { return bookmarkRows().getNumRows() == 3; }));
    EXPECT_EQ (bookmarkRow (1).getLabel().getText(), "Again");

    // The same for a section: removed, then brought back and taken away again by undo and redo.
    clickRow (sectionRows(), 1);
    clickRow (sectionRows(), 1);
    ASSERT_TRUE (sectionRow (1).getLabel().isBeingEdited());
    // Keeps the removal in a transaction of its own, so that the undo and redo below move the
    // section alone.
    undo().beginNewTransaction();
    sections().remove (sections()[1]);
    EXPECT_TRUE (uitest::pumpUntil ([this] { return sectionRows().getNumRows() == 2; }));
    undo().undo();
    EXPECT_TRUE (uitest::pumpUntil ([this] { return sectionRows().getNumRows() == 3; }));
    EXPECT_EQ (sectionRow (1).getLabel().getText(), "Verse");
    clickRow (sectionRows(), 1);
    clickRow (sectionRows(), 1);
    ASSERT_TRUE (sectionRow (1).getLabel().isBeingEdited());
    undo().redo();
    EXPECT_TRUE (uitest::pumpUntil ([this] { return sectionRows().getNumRows() == 2; }));
}

TEST_F (SidebarLists, BothListsLookAsTheReferencesInBothColourSchemes)
{
    ASSERT_TRUE (hasDisplay);
    for (int scheme : {0, 1})
    {
        SCOPED_TRACE (scheme == 0 ? "light" : "dark");
        Appearance::applyColourScheme (scheme, lookAndFeel);
        Appearance::applyIconTheme (scheme);
        // Exactly the span of bookmark "B", so the bookmarks image shows a selected row; no
        // section has this span.
        loop (24.0, 28.0);
        // Built only after colours, icons and loop are set, and deleted at the end of the pass, so
        // no list lives through a change of scheme.
        showLists();
        const juce::String suffix = scheme == 0 ? "-light.png" : "-dark.png";
        const auto folder = juce::File (VENDRALL_MAINVIEW_TESTDATA);
        uitest::expectMatchesReference (uitest::render (*sectionsList),
                                        folder.getChildFile ("sections-list" + suffix));
        uitest::expectMatchesReference (uitest::render (*bookmarksList),
                                        folder.getChildFile ("bookmarks-list" + suffix));
        Vendrall::testing::keepScreenshot (uitest::render (*bookmarksList), "bookmarks-list" + suffix);
        sectionsList = nullptr;
        bookmarksList = nullptr;
    }
    // Back to the light scheme, so that the dark one does not outlast the test.
    Appearance::applyColourScheme (0, lookAndFeel);
    Appearance::applyIconTheme (0);
}

} // namespace
