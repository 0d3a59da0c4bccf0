#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Controllers/ControllerTestSupport.h>

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace
{
using namespace ostrel::Vendrall;
using ::testing::ElementsAre;
using Log = std::vector<std::string>;

/** Records what it is told, by bookmark label; optionally leaves the list during its first call. */
struct RecordingListener : BookmarkController::Listener
{
    RecordingListener (Log& l, std::string n) : log (l), name (std::move (n)) {}

    void selectedBookmarkChanged (Model::Bookmark* selected) override
    {
        log.push_back (name + " selected " +
                       (selected != nullptr ? selected->label.get().toStdString() : "none"));
        if (removeSelfFrom != nullptr)
            std::exchange (removeSelfFrom, nullptr)->removeListener (this);
    }

    void aboutToStoreBookmark (Model::Bookmark& bookmark) override
    {
        log.push_back (name + " store " + bookmark.label.get().toStdString());
    }

    Log& log;
    std::string name;
    BookmarkController* removeSelfFrom = nullptr;
};

struct BookmarkControllerTest : ostrel::Vendrall::testing::ControllerTest
{
    BookmarkController& controller =
        application->addController (std::make_unique<BookmarkController> (*application));
    Log log;

    BookmarkControllerTest()
    {
        // Selection tests hear only of the selection; storing is switched on where it is tested.
        model().settings.updateAllParametersOfSelectedBookmark.set (false);
    }

    ~BookmarkControllerTest() override { application->destroyControllers(); }

    Model::Bookmarks& bookmarks() { return model().file.getBookmarks(); }
    Model::ViewState& view() { return model().file.getViewState(); }

    Model::Bookmark* add (double start, double length, const char* label)
    {
        return bookmarks().addBookmark (start, length, label);
    }

    void showLoop (double start, double end) { view().zoomBounds.set ({start, end}); }
};

TEST_F (BookmarkControllerTest, TheLoopSelectsTheFirstBookmarkWithExactlyItsRange)
{
    auto* first = add (10.0, 4.0, "first");
    add (10.0, 4.0, "twin");
    auto* later = add (20.0, 2.5, "later");
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        double start, end;
        Model::Bookmark* expected;
    };
    const std::vector<Case> cases = {
        {10.0, 14.0, first}, // of two equal bookmarks the earlier
        {20.0, 22.5, later},
        {10.0, std::nextafter (14.0, 15.0), nullptr}, // length one bit longer
        {10.0, std::nextafter (14.0, 13.0), nullptr}, // one bit shorter
        {std::nextafter (10.0, 11.0), 14.0, nullptr},
        {nan, 14.0, nullptr},
        {10.0, nan, nullptr},
        {0.0, 0.0, nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " " + juce::String (c.end));
        showLoop (c.start, c.end);
        EXPECT_EQ (controller.findBookmarkMatchingLoop(), c.expected);
        EXPECT_EQ (controller.getSelectedBookmark(), c.expected);
    }
}

TEST_F (BookmarkControllerTest, MovingTheLoopAwayAndBackNotifiesNewestListenerFirst)
{
    add (8.0, 2.0, "A");
    RecordingListener older (log, "older"), newer (log, "newer");
    controller.addListener (&older);
    controller.addListener (&newer);
    controller.addListener (&older);
    controller.addListener (nullptr);

    showLoop (8.0, 10.0);
    showLoop (9.0, 10.0);
    showLoop (9.0, 11.0); // no bookmark before or after: nothing to tell
    showLoop (8.0, 10.0);

    EXPECT_THAT (log, ElementsAre ("newer selected A", "older selected A", "newer selected none",
                                   "older selected none", "newer selected A", "older selected A"));
    controller.removeListener (&older);
    controller.removeListener (&newer);
}

TEST_F (BookmarkControllerTest, AListenerMayLeaveDuringANotification)
{
    add (8.0, 2.0, "A");
    RecordingListener first (log, "first"), leaving (log, "leaving"), last (log, "last");
    controller.addListener (&first);
    controller.addListener (&leaving);
    controller.addListener (&last);
    leaving.removeSelfFrom = &controller;

    showLoop (8.0, 10.0);
    showLoop (0.0, 1.0);

    EXPECT_THAT (log, ElementsAre ("last selected A", "leaving selected A", "first selected A",
                                   "last selected none", "first selected none"));
    controller.removeListener (&first);
    controller.removeListener (&last);
}

TEST_F (BookmarkControllerTest, ResettingTheDocumentRecomputesWithoutNotifying)
{
    showLoop (4.0, 6.0);
    RecordingListener listener (log, "l");
    controller.addListener (&listener);

    // Added without a loop change: the selection is stale until it is recomputed.
    auto* bookmark = add (4.0, 2.0, "B");
    EXPECT_EQ (controller.getSelectedBookmark(), nullptr);

    controller.fileResetting();
    EXPECT_EQ (controller.getSelectedBookmark(), bookmark);
    EXPECT_TRUE (log.empty());
    controller.removeListener (&listener);
}

TEST_F (BookmarkControllerTest, TheSelectionNeverOutlivesItsBookmark)
{
    auto* bookmark = add (4.0, 2.0, "B");
    showLoop (4.0, 6.0);
    ASSERT_EQ (controller.getSelectedBookmark(), bookmark);
    RecordingListener listener (log, "l");
    controller.addListener (&listener);

    bookmarks().remove (bookmark);
    EXPECT_EQ (controller.getSelectedBookmark(), nullptr);

    // Removed by an undo: no removal call, yet the selection is gone with it.
    application->getUndoManager().beginNewTransaction();
    auto* again = add (4.0, 2.0, "C");
    controller.fileResetting();
    ASSERT_EQ (controller.getSelectedBookmark(), again);
    application->getUndoManager().undo();
    EXPECT_EQ (bookmarks().size(), 0);
    EXPECT_EQ (controller.getSelectedBookmark(), nullptr);

    add (4.0, 2.0, "D");
    controller.fileResetting();
    ASSERT_NE (controller.getSelectedBookmark(), nullptr);
    model().file.clear();
    EXPECT_EQ (controller.getSelectedBookmark(), nullptr);

    for (const auto& line : log)
        EXPECT_NE (line, "l store B");
    controller.removeListener (&listener);
}

TEST_F (BookmarkControllerTest, TheSelectedBookmarkFollowsTheLoopSettings)
{
    auto& engine = model().file.getEngineState();
    model().file.getAnalysis().tempo.set (Model::Tempo (120.0));
    auto* bookmark = add (4.0, 2.0, "B");
    showLoop (4.0, 6.0);
    bookmark->tempoFactor.set (1.0);
    bookmark->transpose.set (0);

    // With updating off only the selected loop bounds are kept in step.
    model().settings.updateAllParametersOfSelectedBookmark.set (false);
    const juce::Range<juce::RelativeTime> inner (juce::RelativeTime (4.5), juce::RelativeTime (5.0));
    view().selectedLoopBounds.set (ostrel::Optional<juce::Range<juce::RelativeTime>> (inner));
    engine.tempo.set (Model::Tempo (90.0));
    engine.transpose.set (3);
    EXPECT_EQ (bookmark->selectedLoopBounds.get().value(), inner);
    EXPECT_EQ (bookmark->tempoFactor.get(), 1.0);
    EXPECT_EQ (bookmark->transpose.get(), 0);

    model().settings.updateAllParametersOfSelectedBookmark.set (true);
    engine.tempo.set (Model::Tempo (60.0));
    engine.transpose.set (-2);
    view().isFocusExpanded.set (!view().isFocusExpanded.get());
    EXPECT_DOUBLE_EQ (bookmark->tempoFactor.get(), 0.5); // 60 / 120
    EXPECT_EQ (bookmark->transpose.get(), -2);
    EXPECT_EQ (bookmark->isFocusExpanded.get(), view().isFocusExpanded.get());
}

TEST_F (BookmarkControllerTest, LeavingABookmarkStoresItsStateFirstWhenUpdatingIsOn)
{
    add (4.0, 2.0, "B");
    RecordingListener listener (log, "l");
    controller.addListener (&listener);
    showLoop (4.0, 6.0);

    model().settings.updateAllParametersOfSelectedBookmark.set (false);
    showLoop (0.0, 1.0);
    showLoop (4.0, 6.0);

    model().settings.updateAllParametersOfSelectedBookmark.set (true);
    showLoop (0.0, 1.0);

    EXPECT_THAT (
        log, ElementsAre ("l selected B", "l selected none", "l selected B", "l store B", "l selected none"));
    controller.removeListener (&listener);
}

TEST_F (BookmarkControllerTest, LabelsAreEqualOnlyCharacterForCharacter)
{
    add (1.0, 1.0, "Bars 5 to 8");
    EXPECT_TRUE (controller.isLabelTaken ("Bars 5 to 8"));
    EXPECT_FALSE (controller.isLabelTaken ("bars 5 to 8"));
    EXPECT_FALSE (controller.isLabelTaken ("Bars 5 to 8 "));
    EXPECT_FALSE (controller.isLabelTaken ("Bars 5 to 8 (2)"));
    EXPECT_TRUE (BookmarkController::labelsEqual (juce::String::fromUTF8 ("B\xc3\xa4r"),
                                                  juce::String::fromUTF8 ("B\xc3\xa4r")));
    EXPECT_FALSE (BookmarkController::labelsEqual (juce::String::fromUTF8 ("B\xc3\xa4r"), "Bar"));
}

} // namespace
