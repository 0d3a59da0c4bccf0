/*
 * Checks Bookmarks through its public calls: where new bookmarks land, what moves them, what
 * listeners hear and when, and how stored trees load. The fixture joins an undo manager, a tree
 * and the list with a recorder that turns each listener call into a text. The tests compare these
 * texts, and the labels in list order, with what they expect.
 */
#include <Vendrall/Model/Bookmarks.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace ostrel::Vendrall::Model;

struct BookmarkRecorder : Bookmarks::Listener
{
    std::vector<std::string> events;

    void bookmarkChanged (Bookmark* b, const ostrel::ModelPropertySpec& spec) override
    {
        events.push_back ("changed " + spec.property.toString().toStdString() + " " +
                          b->label.get().toStdString());
    }
    void bookmarkAdded (Bookmark* b) override { events.push_back ("added " + b->label.get().toStdString()); }
    void bookmarkRemoved (Bookmark* b) override
    {
        // The object must still be readable here.
        events.push_back ("removed " + b->label.get().toStdString() +
                          (b->getTree().getParent().isValid() ? " attached" : " detached"));
    }
};

struct BookmarksFixture : ::testing::Test
{
    juce::UndoManager undo;
    juce::ValueTree tree{"BOOKMARKS"};
    // Declared after the undo manager and the tree, which its initialiser uses, and so destroyed
    // before them.
    Bookmarks bookmarks{tree, &undo};
    BookmarkRecorder recorder;

    BookmarksFixture() { bookmarks.addListener (&recorder); }
    // The recorder is destroyed before the list, so it has to leave the list's listeners first.
    ~BookmarksFixture() override { bookmarks.removeListener (&recorder); }

    std::vector<std::string> labels() const
    {
        std::vector<std::string> l;
        for (auto* b : bookmarks)
            l.push_back (b->label.get().toStdString());
        return l;
    }
};

// "c4" ties with "a4" in start and length and lands behind it; "d3" passes "b2" and stops at "a4",
// the first longer one.
TEST_F (BookmarksFixture, InsertionOrderByStartThenLength)
{
    struct Step
    {
        double start, length;
        const char* label;
    };
    for (const auto& s : std::vector<Step>{{10.0, 4.0, "a4"},
                                           {10.0, 2.0, "b2"},
                                           {10.0, 4.0, "c4"},
                                           {5.0, 1.0, "early"},
                                           {20.0, 1.0, "late"},
                                           {10.0, 3.0, "d3"}})
        bookmarks.addBookmark (s.start, s.length, s.label);

    EXPECT_EQ (labels(), (std::vector<std::string>{"early", "b2", "d3", "a4", "c4", "late"}));
    EXPECT_EQ (recorder.events.size(), 6u);
    EXPECT_EQ (recorder.events.front(), "added a4");
}

TEST_F (BookmarksFixture, ChangesMoveOnlyOnTimestampAndAreToldAfterTheMove)
{
    bookmarks.addBookmark (1.0, 1.0, "one");
    bookmarks.addBookmark (2.0, 1.0, "two");
    bookmarks.addBookmark (3.0, 1.0, "three");
    // Drops the three "added" texts, so that the comparison at the end sees the changes alone.
    recorder.events.clear();

    struct Probe : Bookmarks::Listener
    {
        Bookmarks* list = nullptr;
        std::string firstLabelWhenTold;
        void bookmarkChanged (Bookmark*, const ostrel::ModelPropertySpec&) override
        {
            // Reads the list during the call, which shows whether the move was already done by
            // then.
            firstLabelWhenTold = (*list)[0]->label.get().toStdString();
        }
    } probe;
    probe.list = &bookmarks;
    bookmarks.addListener (&probe);

    // The start goes from 1 to 9, past 2 and 3, so "one" moves to the end.
    bookmarks[0]->timestamp.set (juce::RelativeTime (9.0));
    EXPECT_EQ (labels(), (std::vector<std::string>{"two", "three", "one"}));
    EXPECT_EQ (probe.firstLabelWhenTold, "two");

    // Index 0 is now "two"; a new label leaves its start at 2, so it keeps its place.
    bookmarks[0]->label.set ("renamed");
    EXPECT_EQ (labels(), (std::vector<std::string>{"renamed", "three", "one"}));
    EXPECT_EQ (recorder.events, (std::vector<std::string>{"changed timestamp one", "changed label renamed"}));
    bookmarks.removeListener (&probe);
}

TEST_F (BookmarksFixture, RemovedBookmarkLivesUntilItsListenersReturnAndUndoTellsNobody)
{
    bookmarks.addBookmark (1.0, 1.0, "one");
    // A transaction for each step lets each undo() below take back just one of them.
    undo.beginNewTransaction();
    auto* second = bookmarks.addBookmark (2.0, 1.0, "two");
    recorder.events.clear();

    undo.beginNewTransaction();
    // The object is deleted before this returns, so the pointer must not be used afterwards.
    bookmarks.remove (second);
    EXPECT_EQ (recorder.events, (std::vector<std::string>{"removed two detached"}));
    EXPECT_EQ (bookmarks.size(), 1);

    recorder.events.clear();
    // The list makes a new object for the child that comes back; no "added" text follows, since
    // that call is made by addBookmark alone.
    undo.undo(); // the removal
    EXPECT_EQ (labels(), (std::vector<std::string>{"one", "two"}));
    undo.undo(); // the addition
    EXPECT_EQ (labels(), (std::vector<std::string>{"one"}));
    undo.redo();
    EXPECT_EQ (labels(), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (BookmarksFixture, StoredBookmarksReadWithTheirDefaults)
{
    juce::ValueTree source ("BOOKMARKS");
    // Stored out of time order on purpose, to show that loading does not sort.
    for (double t : {3.0, 1.0})
    {
        juce::ValueTree b ("BOOKMARK");
        b.setProperty ("timestamp", t, nullptr);
        source.appendChild (b, nullptr);
    }
    // A child of another type gets no object: four children are stored and three bookmarks are
    // expected.
    source.appendChild (juce::ValueTree ("OTHER"), nullptr);
    auto third = juce::ValueTree ("BOOKMARK");
    third.setProperty ("transpose", 9, nullptr);
    source.appendChild (third, nullptr);

    bookmarks.addBookmark (0.5, 1.0, "old");
    bookmarks.replaceAllFrom (source);
    ASSERT_EQ (bookmarks.size(), 3);
    EXPECT_EQ (bookmarks[0]->timestamp.get().inSeconds(), 3.0); // stored order kept
    EXPECT_EQ (bookmarks[2]->transpose.get(), 9);               // not clamped here

    source.getChild (0).setProperty ("timestamp", 7.0, nullptr);
    EXPECT_EQ (bookmarks[0]->timestamp.get().inSeconds(), 3.0); // copies, not shared

    const auto* b = bookmarks[1];
    EXPECT_EQ (b->metronomeResolution.get(), GridPointType::none);
    EXPECT_EQ (b->focusState.get(), FocusState::disabled);
    EXPECT_FALSE (b->selectedLoopBounds.get().hasValue());
    EXPECT_FALSE (b->pluginState.get().hasValue());
    EXPECT_EQ (b->focusAzimuthRange.get(), juce::Range<double> (0.0, 0.0));
    // This child was stored with its timestamp alone, so a default written back by one of the
    // reads above would raise the count.
    EXPECT_EQ (b->getTree().getNumProperties(), 1); // reading wrote nothing
}

} // namespace
