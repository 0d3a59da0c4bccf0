/*
 * Drives the controller through document changes and checks which bookmark is selected, what the
 * listeners hear and in what order, and which values travel between document and bookmark. The
 * fixtures build on each other: the first adds the controller and switches storing off, the second
 * adds a song with known bar lines, and the third adds a focus controller, a selected bookmark "A"
 * and a differing bookmark "B" for recall. Recording listeners write into one shared log, so a
 * single comparison covers both content and order. They are locals of the tests and must be
 * unregistered before they go.
 */
#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/FocusController.h>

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
    // Holds the log by reference so that several listeners write into one sequence; the name in
    // front of each entry tells them apart.
    RecordingListener (Log& l, std::string n) : log (l), name (std::move (n)) {}

    void selectedBookmarkChanged (Model::Bookmark* selected) override
    {
        log.push_back (name + " selected " +
                       (selected != nullptr ? selected->label.get().toStdString() : "none"));
        // The pointer is cleared before removeListener() runs, so the listener leaves once, in the
        // middle of the controller's own notification loop.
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
    // The application owns the controller; this reference is good until destroyControllers(). It
    // is set up before the constructor body runs, so the controller is already listening when the
    // tests change the document.
    BookmarkController& controller =
        application->addController (std::make_unique<BookmarkController> (*application));
    Log log;

    BookmarkControllerTest()
    {
        // Selection tests hear only of the selection; storing is switched on where it is tested.
        model().settings.updateAllParametersOfSelectedBookmark.set (false);
    }

    // Runs while the base fixture is still whole, because the controller's destructor unregisters
    // from the model's file and bookmark list.
    ~BookmarkControllerTest() override { application->destroyControllers(); }

    Model::Bookmarks& bookmarks() { return model().file.getBookmarks(); }
    Model::ViewState& view() { return model().file.getViewState(); }

    // Goes straight to the list, past the controller's addBookmark(): no settings are copied, and
    // the selection stays as it is until the loop moves or fileResetting() is called.
    Model::Bookmark* add (double start, double length, const char* label)
    {
        return bookmarks().addBookmark (start, length, label);
    }

    // Setting zoomBounds leads into propertyChanged(), so the selection is up to date when this
    // returns.
    void showLoop (double start, double end) { view().zoomBounds.set ({start, end}); }
};

// Runs through the loops in order with one controller, so each later case also starts from the
// selection the previous one left.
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
    // Doubles near 14 are about 1.8e-15 apart and those near 4 lie closer still, so a single step
    // at the loop's end survives the subtraction of 10 and gives a length other than 4.0. A NaN
    // start is equal to no bookmark's start.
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
        // The first call searches afresh, the second returns what the loop change left in the
        // controller; both must agree.
        EXPECT_EQ (controller.findBookmarkMatchingLoop(), c.expected);
        EXPECT_EQ (controller.getSelectedBookmark(), c.expected);
    }
}

// Four loop changes, of which three alter the selection, make six entries for two listeners.
TEST_F (BookmarkControllerTest, MovingTheLoopAwayAndBackNotifiesNewestListenerFirst)
{
    add (8.0, 2.0, "A");
    RecordingListener older (log, "older"), newer (log, "newer");
    controller.addListener (&older);
    controller.addListener (&newer);
    // A second registration and a null must leave no trace; otherwise "older" would appear twice
    // per change or move to another place in the order.
    controller.addListener (&older);
    controller.addListener (nullptr);

    showLoop (8.0, 10.0);
    showLoop (9.0, 10.0);
    showLoop (9.0, 11.0); // no bookmark before or after: nothing to tell
    showLoop (8.0, 10.0);

    EXPECT_THAT (log, ElementsAre ("newer selected A", "older selected A", "newer selected none",
                                   "older selected none", "newer selected A", "older selected A"));
    // The controller lives until the fixture is destroyed, longer than these locals.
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
    // This listener sits between the other two, so its leaving would show if it made the loop skip
    // "first", which is called after it.
    leaving.removeSelfFrom = &controller;

    showLoop (8.0, 10.0);
    showLoop (0.0, 1.0);

    // Three entries from the first change and two from the second: the departed listener is heard
    // in the call it left during, but not after.
    EXPECT_THAT (log, ElementsAre ("last selected A", "leaving selected A", "first selected A",
                                   "last selected none", "first selected none"));
    controller.removeListener (&first);
    controller.removeListener (&last);
}

TEST_F (BookmarkControllerTest, ResettingTheDocumentRecomputesWithoutNotifying)
{
    // The loop is set first and the bookmark added later, an order in which no zoomBounds change
    // can pick the bookmark up.
    showLoop (4.0, 6.0);
    RecordingListener listener (log, "l");
    controller.addListener (&listener);

    // Added without a loop change: the selection is stale until it is recomputed.
    auto* bookmark = add (4.0, 2.0, "B");
    EXPECT_EQ (controller.getSelectedBookmark(), nullptr);

    // Called directly in place of a real reset, so nothing but the recomputation takes place.
    controller.fileResetting();
    EXPECT_EQ (controller.getSelectedBookmark(), bookmark);
    EXPECT_TRUE (log.empty());
    controller.removeListener (&listener);
}

// Takes the bookmark away in three ways, by remove(), by undo and by clearing the file, and
// expects null each time. The first goes through bookmarkRemoved(), while the undo relies on the
// list check in getSelectedBookmark().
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
    // Added in the new transaction, so the single undo() below takes back "C" and nothing earlier.
    auto* again = add (4.0, 2.0, "C");
    // The loop has stayed at 4 to 6, so the new bookmark becomes the selection only through a
    // recomputation.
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

    // The removed bookmark must not have been handed to aboutToStoreBookmark() at any point; other
    // entries are not judged here.
    for (const auto& line : log)
        EXPECT_NE (line, "l store B");
    controller.removeListener (&listener);
}

TEST_F (BookmarkControllerTest, TheSelectedBookmarkFollowsTheLoopSettings)
{
    auto& engine = model().file.getEngineState();
    // Gives the tempo factor something to divide by; without an analysed tempo it would not be
    // written.
    model().file.getAnalysis().tempo.set (Model::Tempo (120.0));
    auto* bookmark = add (4.0, 2.0, "B");
    showLoop (4.0, 6.0);
    // Known starting values, so that an unwanted copy shows: the changes below would turn the
    // factor into 90 / 120 = 0.75 and the transposition into 3.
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

    // The setting is read at each change, so switching it on copies nothing by itself; the
    // bookmark catches up value by value as the document changes again.
    model().settings.updateAllParametersOfSelectedBookmark.set (true);
    engine.tempo.set (Model::Tempo (60.0));
    engine.transpose.set (-2);
    // Flipped rather than set to a fixed value, so there is a change to mirror whatever the
    // default is.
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
    // Leaving with storing off must add a selection entry but no store entry.
    showLoop (0.0, 1.0);
    showLoop (4.0, 6.0);

    model().settings.updateAllParametersOfSelectedBookmark.set (true);
    // The same move with storing on: the store entry has to come before the one that reports the
    // empty selection, while the bookmark is still the selected one.
    showLoop (0.0, 1.0);

    EXPECT_THAT (
        log, ElementsAre ("l selected B", "l selected none", "l selected B", "l store B", "l selected none"));
    controller.removeListener (&listener);
}

TEST_F (BookmarkControllerTest, LabelsAreEqualOnlyCharacterForCharacter)
{
    add (1.0, 1.0, "Bars 5 to 8");
    EXPECT_TRUE (controller.isLabelTaken ("Bars 5 to 8"));
    // Case, a trailing space and an added number each make a different label.
    EXPECT_FALSE (controller.isLabelTaken ("bars 5 to 8"));
    EXPECT_FALSE (controller.isLabelTaken ("Bars 5 to 8 "));
    EXPECT_FALSE (controller.isLabelTaken ("Bars 5 to 8 (2)"));
    // The hexadecimal escape ends before the r, which is not a hexadecimal digit. An accented
    // letter equals itself and is not reduced to its plain form.
    EXPECT_TRUE (BookmarkController::labelsEqual (juce::String::fromUTF8 ("B\xc3\xa4r"),
                                                  juce::String::fromUTF8 ("B\xc3\xa4r")));
    EXPECT_FALSE (BookmarkController::labelsEqual (juce::String::fromUTF8 ("B\xc3\xa4r"), "Bar"));
}

/** A song at 120 bpm in 4/4 with a bar every two seconds from 0: bar N starts at 2 (N - 1). */
struct BookmarkOperationsTest : BookmarkControllerTest
{
    BookmarkOperationsTest()
    {
        auto& analysis = model().file.getAnalysis();
        analysis.timeSignature.set (ostrel::MusicTheory::TimeSignature::fourFour());
        analysis.tempo.set (Model::Tempo (120.0));
        model().file.length.set (juce::RelativeTime (40.0));
        // 80 beats half a second apart fill the 40 s, which makes 20 bars. The second argument
        // runs 0, 2, 4, 6 and returns to 0 at each bar line.
        for (int beat = 0; beat < 80; ++beat)
            analysis.beats.addBeat (beat * 0.5, (beat % 4) * 2);
        // Called once the beats and the length are in place, because loopBarName() counts bar
        // lines in the grid and not beats.
        model().file.updateGrids();
    }

    std::vector<std::string> labels()
    {
        // Keeps the list's order, which is not the order of adding, as the numbered names further
        // down show.
        std::vector<std::string> result;
        for (auto* bookmark : bookmarks())
            result.push_back (bookmark->label.get().toStdString());
        return result;
    }
};

TEST_F (BookmarkOperationsTest, AddedBookmarksAreNamedFromTheLoopsBars)
{
    struct Case
    {
        double start, end;
        int firstBarNumber;
        const char* expected;
    };
    // Starts are looked up 1 ms later, ends as they are. 7.9995 becomes 8.0005 and is past the
    // line at 8, so it counts as bar 5; 7.99 becomes 7.991 and stays in bar 4. An end at 16
    // doesn't reach into the bar starting there. In the last case the loop starts at index 1, and
    // 1 - 3 gives bar -2.
    const std::vector<Case> cases = {
        {8.0, 16.0, 1, "Bars 5 to 8"},  {8.0, 10.0, 1, "Bar 5"},
        {7.9995, 10.0, 1, "Bar 5"}, // a hair before the bar line still starts at that bar
        {7.99, 10.0, 1, "Bars 4 to 5"}, {8.5, 9.5, 1, "Bar 5"},
        {0.0, 40.0, 1, "Bars 1 to 20"}, {8.0, 16.0, 0, "Bars 4 to 7"},
        {2.0, 4.0, -3, "Bar -2"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " " + juce::String (c.end));
        // Set before adding, since the name is put together once, at that moment.
        model().file.getAnalysis().beats.firstBarNumber.set (c.firstBarNumber);
        showLoop (c.start, c.end);
        controller.addBookmark();
        ASSERT_EQ (bookmarks().size(), 1);
        EXPECT_EQ (bookmarks()[0]->label.get(), c.expected);
        EXPECT_EQ (bookmarks()[0]->timestamp.get().inSeconds(), c.start);
        // Exact comparison holds because the controller computes the length by the same
        // subtraction.
        EXPECT_EQ (bookmarks()[0]->length.get().inSeconds(), c.end - c.start);
        // Leaves the list empty for the next case: 8 to 16 occurs twice, and a bookmark still
        // there would be removed instead of added.
        bookmarks().remove (bookmarks()[0]);
    }
}

TEST_F (BookmarkOperationsTest, ATakenNameGetsTheNextFreeNumber)
{
    // Other ranges over the same bars: 8 to 15 and 8 to 15.5 end in bar 8 as well.
    for (double end : {16.0, 15.0, 15.5})
    {
        showLoop (8.0, end);
        controller.addBookmark();
    }
    // Names are given in the order of adding, with ends at 16, 15 and 15.5, yet the list shows the
    // shorter loops first: "(2)" ends at 15, "(3)" at 15.5 and the plain name at 16.
    EXPECT_THAT (labels(), ElementsAre ("Bars 5 to 8 (2)", "Bars 5 to 8 (3)", "Bars 5 to 8"));

    // A freed number is taken again; the plain name is only free once no bookmark carries it.
    bookmarks().remove (bookmarks()[0]);
    // 14.5 still lies in bar 8, whose line is at 14. With "(2)" gone the count from 2 stops at
    // once, and the new bookmark, now the shortest, takes the first place in the list.
    showLoop (8.0, 14.5);
    controller.addBookmark();
    EXPECT_THAT (labels(), ElementsAre ("Bars 5 to 8 (2)", "Bars 5 to 8 (3)", "Bars 5 to 8"));
    // Bar 16 begins at 15 x 2 = 30, so this is the name the controller itself would give.
    add (30.0, 1.0, "Bar 16");
    showLoop (30.0, 31.0);
    controller.addBookmark(); // a bookmark with exactly this range exists: the command removes it
    showLoop (30.0, 32.0);
    controller.addBookmark();
    // With the first "Bar 16" removed the plain name is free again, so no number is added. This
    // bookmark starts latest and stands last in the list.
    EXPECT_EQ (bookmarks().getObjects().getLast()->label.get(), "Bar 16");
}

TEST_F (BookmarkOperationsTest, AddingCopiesEveryLoopSettingOfTheDocument)
{
    using ostrel::MusicTheory::Frequency;
    auto& engine = model().file.getEngineState();
    auto& focus = engine.getFocus();
    const juce::Range<juce::RelativeTime> inner (juce::RelativeTime (9.0), juce::RelativeTime (9.5));
    const juce::Range<Frequency> spectrum (Frequency (80.0), Frequency (3000.0));
    const juce::Range<Frequency> focusBand (Frequency (200.0), Frequency (900.0));
    juce::MemoryBlock pluginData ("abc", 3);
    juce::PluginDescription plugin;
    plugin.name = "Reverb";

    // The settings are in place before the bookmark exists, and the fixture has switched updating
    // off, so what the bookmark holds afterwards was copied by addBookmark() and not mirrored.
    view().selectedLoopBounds.set (ostrel::Optional<juce::Range<juce::RelativeTime>> (inner));
    view().loopViewContent.set (Model::LoopViewContent::pianoRoll);
    view().isFocusExpanded.set (true);
    view().zoomStepSize.set (Model::ZoomStepSize::part);
    view().spectrogramRange.set (spectrum);
    view().areChordsVisible.set (false);
    engine.pauseAfterLoop.set (juce::RelativeTime (1.5));
    engine.isMetronomeEnabled.set (true);
    engine.metronomeResolution.set (Model::GridPointType::eighth);
    engine.numPrerollBars.set (2);
    engine.repeatPreroll.set (true);
    engine.tempo.set (Model::Tempo (90.0));
    engine.transpose.set (-4);
    engine.octaveUp.set (true);
    engine.pluginState.set (ostrel::Optional<Model::PluginState> (Model::PluginState (plugin, pluginData)));
    focus.state.set (Model::FocusState::enabledInverted);
    focus.frequencyRange.set (focusBand);
    focus.azimuthRange.set ({-0.25, 0.75});

    RecordingListener listener (log, "l");
    controller.addListener (&listener);
    // No bookmark matches yet, so this move reports nothing, and the log holds just the entry from
    // adding.
    showLoop (8.0, 10.0);
    controller.addBookmark();

    ASSERT_EQ (bookmarks().size(), 1);
    auto& b = *bookmarks()[0];
    EXPECT_EQ (controller.getSelectedBookmark(), &b);
    EXPECT_THAT (log, ElementsAre ("l selected Bar 5"));
    EXPECT_EQ (b.selectedLoopBounds.get().value(), inner);
    EXPECT_EQ (b.loopViewContent.get(), Model::LoopViewContent::pianoRoll);
    EXPECT_TRUE (b.isFocusExpanded.get());
    EXPECT_EQ (b.zoomStepSize.get(), Model::ZoomStepSize::part);
    EXPECT_EQ (b.spectrogramRange.get().getStart().getHz(), 80.0);
    EXPECT_EQ (b.spectrogramRange.get().getEnd().getHz(), 3000.0);
    EXPECT_FALSE (b.areChordsVisible.get());
    EXPECT_EQ (b.pauseAfterLoop.get().inSeconds(), 1.5);
    EXPECT_TRUE (b.isMetronomeEnabled.get());
    EXPECT_EQ (b.metronomeResolution.get(), Model::GridPointType::eighth);
    EXPECT_EQ (b.numPrerollBars.get(), 2);
    EXPECT_TRUE (b.repeatPreroll.get());
    EXPECT_DOUBLE_EQ (b.tempoFactor.get(), 0.75); // 90 / 120
    EXPECT_EQ (b.transpose.get(), -4);
    EXPECT_TRUE (b.octaveUp.get());
    // Stops the test here if the state is missing, because value() below needs something to
    // return.
    ASSERT_TRUE (b.pluginState.get().hasValue());
    EXPECT_EQ (b.pluginState.get().value().state, pluginData);
    EXPECT_EQ (b.pluginState.get().value().pluginDescription.name, "Reverb");
    EXPECT_EQ (b.focusState.get(), Model::FocusState::enabledInverted);
    EXPECT_EQ (b.focusFrequencyRange.get().getStart().getHz(), 200.0);
    EXPECT_EQ (b.focusFrequencyRange.get().getEnd().getHz(), 900.0);
    EXPECT_EQ (b.focusAzimuthRange.get(), juce::Range<double> (-0.25, 0.75));
    controller.removeListener (&listener);
}

TEST_F (BookmarkOperationsTest, AddingAgainOnTheSameLoopRemovesTheBookmark)
{
    RecordingListener listener (log, "l");
    controller.addListener (&listener);
    showLoop (8.0, 16.0);
    controller.addBookmark();
    // Same loop, so the second call finds the bookmark the first one made and takes it away.
    controller.addBookmark();
    EXPECT_EQ (bookmarks().size(), 0);
    EXPECT_EQ (controller.getSelectedBookmark(), nullptr);

    // With two bookmarks of that range the first goes and the second becomes the selection.
    add (8.0, 8.0, "first");
    auto* twin = add (8.0, 8.0, "twin");
    // Both were added past the controller; the recomputation picks "first" without telling the
    // listener.
    controller.fileResetting();
    controller.addBookmark();
    EXPECT_THAT (labels(), ElementsAre ("twin"));
    EXPECT_EQ (controller.getSelectedBookmark(), twin);

    // There is no entry for "first", because the reset is silent. The last entry comes from
    // addBookmark(), which found the twin after the removal.
    EXPECT_THAT (log, ElementsAre ("l selected Bars 5 to 8", "l selected none", "l selected twin"));
    controller.removeListener (&listener);
}

TEST_F (BookmarkOperationsTest, EveryLoopSettingIsMirroredIntoTheSelectedBookmarkWhenUpdatingIsOn)
{
    auto& engine = model().file.getEngineState();
    auto& focus = engine.getFocus();
    showLoop (8.0, 10.0);
    controller.addBookmark();
    // The reference stays valid to the end, as no bookmark is removed after this.
    auto& b = *controller.getSelectedBookmark();
    model().settings.updateAllParametersOfSelectedBookmark.set (true);
    // The opposite of what the bookmark holds now, so these rows make a real change whatever the
    // defaults are.
    const bool metronome = !b.isMetronomeEnabled.get(), repeat = !b.repeatPreroll.get(),
               octave = !b.octaveUp.get(), chords = !b.areChordsVisible.get();

    struct Case
    {
        // A row pairs one document change with the question whether the bookmark shows it; the
        // text names the row in a failure message.
        const char* what;
        std::function<void()> change;
        std::function<bool()> mirrored;
    };
    // The rows run in order on the same document and bookmark, so earlier changes remain in place.
    // In the tempo row 150 / 120 gives 1.25, which is exact in binary, so == is enough.
    const std::vector<Case> cases = {
        {"pause after loop", [&] { engine.pauseAfterLoop.set (juce::RelativeTime (2.5)); },
         [&] { return b.pauseAfterLoop.get().inSeconds() == 2.5; }},
        {"metronome", [&] { engine.isMetronomeEnabled.set (metronome); },
         [&] { return b.isMetronomeEnabled.get() == metronome; }},
        {"resolution", [&] { engine.metronomeResolution.set (Model::GridPointType::sixteenth); },
         [&] { return b.metronomeResolution.get() == Model::GridPointType::sixteenth; }},
        {"preroll bars", [&] { engine.numPrerollBars.set (3); }, [&] { return b.numPrerollBars.get() == 3; }},
        {"repeat preroll", [&] { engine.repeatPreroll.set (repeat); },
         [&] { return b.repeatPreroll.get() == repeat; }},
        {"octave", [&] { engine.octaveUp.set (octave); }, [&] { return b.octaveUp.get() == octave; }},
        {"loop view", [&] { view().loopViewContent.set (Model::LoopViewContent::waveform); },
         [&] { return b.loopViewContent.get() == Model::LoopViewContent::waveform; }},
        {"step size", [&] { view().zoomStepSize.set (Model::ZoomStepSize::fourBar); },
         [&] { return b.zoomStepSize.get() == Model::ZoomStepSize::fourBar; }},
        {"chords visible", [&] { view().areChordsVisible.set (chords); },
         [&] { return b.areChordsVisible.get() == chords; }},
        {"focus state", [&] { focus.state.set (Model::FocusState::enabled); },
         [&] { return b.focusState.get() == Model::FocusState::enabled; }},
        {"azimuth",
         [&] {
             focus.azimuthRange.set ({0.1, 0.2});
         },
         [&] { return b.focusAzimuthRange.get() == juce::Range<double> (0.1, 0.2); }},
        {"tempo", [&] { engine.tempo.set (Model::Tempo (150.0)); },
         [&] { return b.tempoFactor.get() == 1.25; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Guards against a row passing because the bookmark held the value from the beginning; the
        // change in between must be the cause.
        ASSERT_FALSE (c.mirrored());
        c.change();
        EXPECT_TRUE (c.mirrored());
    }
}

/** Names the document values that change, in the order they change. */
struct ChangeLog : ostrel::ModelPropertyListener
{
    // Listens to what the controller listens to, and also to the untransposed focus range and the
    // note edit mode, which a recall touches as well.
    explicit ChangeLog (Model::File& file)
    {
        auto& view = file.getViewState();
        auto& engine = file.getEngineState();
        auto& focus = engine.getFocus();
        listenTo (view.zoomBounds, view.selectedLoopBounds, view.loopViewContent, view.isFocusExpanded,
                  view.zoomStepSize, view.spectrogramRange, view.areChordsVisible);
        listenTo (engine.pauseAfterLoop, engine.isMetronomeEnabled, engine.metronomeResolution,
                  engine.numPrerollBars, engine.repeatPreroll, engine.tempo, engine.transpose,
                  engine.octaveUp, engine.pluginState);
        listenTo (focus.state, focus.untransposedFrequencyRange, focus.frequencyRange, focus.azimuthRange);
        listenTo (file.getEditState().isInNoteEditMode);
    }

    ~ChangeLog() override { unlistenAll(); }

    void propertyChanged (const ostrel::ModelPropertySpec& spec) override
    {
        // Just the property's own name, without its owner: focus.state appears as "state".
        changes.push_back (spec.property.toString().toStdString());
    }

    Log changes;
};

/**
    Recalling bookmarks with the focus controller present. The document starts with one set of loop
    settings and a bookmark "A" of its loop (0 to 4 s) selected; bookmark "B" (8 to 10 s) holds another
    set, each value different from the document's.
*/
struct BookmarkRecallTest : BookmarkOperationsTest
{
    using Frequency = ostrel::MusicTheory::Frequency;
    using FrequencyRange = juce::Range<Frequency>;
    using LoopBounds = ostrel::Optional<juce::Range<juce::RelativeTime>>;

    // Added after the bookmark controller, which works because a recall looks the focus controller
    // up when it needs it and not at construction. It is already present when the constructor body
    // below sets the focus values.
    FocusController& focusController =
        application->addController (std::make_unique<FocusController> (*application));
    Model::EngineState& engine = model().file.getEngineState();
    Model::Focus& focus = engine.getFocus();
    Model::Bookmark* a = nullptr;
    Model::Bookmark* b = nullptr;
    const LoopBounds documentBounds{
        juce::Range<juce::RelativeTime> (juce::RelativeTime (1.0), juce::RelativeTime (2.0))};
    const LoopBounds bookmarkBounds{
        juce::Range<juce::RelativeTime> (juce::RelativeTime (8.5), juce::RelativeTime (9.0))};
    juce::PluginDescription documentPlugin, bookmarkPlugin;

    BookmarkRecallTest()
    {
        documentPlugin.name = "Document";
        bookmarkPlugin.name = "Bookmark";

        // The document's values go in first, as adding "A" further down copies them.
        view().selectedLoopBounds.set (documentBounds);
        view().loopViewContent.set (Model::LoopViewContent::waveform);
        view().isFocusExpanded.set (false);
        view().zoomStepSize.set (Model::ZoomStepSize::bar);
        view().spectrogramRange.set (FrequencyRange (Frequency (60.0), Frequency (600.0)));
        view().areChordsVisible.set (true);
        engine.pauseAfterLoop.set (juce::RelativeTime (0.5));
        engine.isMetronomeEnabled.set (false);
        engine.metronomeResolution.set (Model::GridPointType::quarter);
        engine.numPrerollBars.set (1);
        engine.repeatPreroll.set (false);
        engine.tempo.set (Model::Tempo (120.0));
        engine.transpose.set (0);
        engine.octaveUp.set (false);
        engine.pluginState.set (ostrel::Optional<Model::PluginState> (
            Model::PluginState (documentPlugin, juce::MemoryBlock ("doc", 3))));
        focus.state.set (Model::FocusState::disabled);
        // Empty ranges stay empty under transposition: the focus controller's own reactions change nothing.
        focus.untransposedFrequencyRange.set ({});
        focus.frequencyRange.set ({});
        focus.azimuthRange.set ({-1.0, 1.0});
        // On, so that the recall has something to switch off.
        model().file.getEditState().isInNoteEditMode.set (true);

        showLoop (0.0, 4.0);
        // 0 to 4 covers two bars of 2 s each, so this bookmark is labelled "Bars 1 to 2"; the log
        // entries of the recall tests refer to it by that name.
        controller.addBookmark();
        a = controller.getSelectedBookmark();

        // Added past the controller, so "A" stays selected and "B" gets its settings one by one
        // from the lines below.
        b = add (8.0, 2.0, "B");
        b->selectedLoopBounds.set (bookmarkBounds);
        b->loopViewContent.set (Model::LoopViewContent::pianoRoll);
        b->isFocusExpanded.set (true);
        b->zoomStepSize.set (Model::ZoomStepSize::beat);
        b->spectrogramRange.set (FrequencyRange (Frequency (80.0), Frequency (3000.0)));
        b->areChordsVisible.set (false);
        b->pauseAfterLoop.set (juce::RelativeTime (2.0));
        b->isMetronomeEnabled.set (true);
        b->metronomeResolution.set (Model::GridPointType::sixteenth);
        b->numPrerollBars.set (3);
        b->repeatPreroll.set (true);
        b->tempoFactor.set (0.75);
        b->transpose.set (2);
        // Together with the transposition of 2 the octave makes 2 + 12 = 14 semitones, the figure
        // behind the expected focus ranges.
        b->octaveUp.set (true);
        b->pluginState.set (ostrel::Optional<Model::PluginState> (
            Model::PluginState (bookmarkPlugin, juce::MemoryBlock ("bkm", 3))));
        b->focusState.set (Model::FocusState::enabledInverted);
        // 40 Hz lies below the focus limit once untransposed: what the document gets differs from it.
        b->focusFrequencyRange.set (FrequencyRange (Frequency (40.0), Frequency (1000.0)));
        b->focusAzimuthRange.set ({-0.25, 0.5});
    }

    // value() needs a plug-in state to be present, which the constructor ensures.
    juce::String documentPluginName() { return engine.pluginState.get().value().pluginDescription.name; }
};

TEST_F (BookmarkRecallTest, RecallingSetsTheLoopThenEveryTabledValueInOrder)
{
    model().settings.restoreAllParametersWhenLoadingBookmark.set (true);
    // With updating on, the recall also stores the bookmark left behind, and values set during it
    // would be mirrored were it not for isLoadingBookmark.
    model().settings.updateAllParametersOfSelectedBookmark.set (true);
    RecordingListener listener (log, "l");
    controller.addListener (&listener);
    ChangeLog changes (model().file);
    juce::Range<double> loopWhenStored;
    juce::String pluginWhenStored;
    // Looks at the document at the moment of the store, which the log alone can't show: the loop
    // and the plug-in must still be the old ones.
    struct StoreProbe : BookmarkController::Listener
    {
        std::function<void()> onStore;
        void aboutToStoreBookmark (Model::Bookmark&) override { onStore(); }
    } probe;
    // Set before the probe is registered, since calling an empty std::function throws.
    probe.onStore = [&]
    {
        loopWhenStored = view().zoomBounds.get();
        pluginWhenStored = documentPluginName();
    };
    controller.addListener (&probe);

    controller.loadBookmark (*b);

    // The bookmark left behind was stored before anything moved, and only it.
    EXPECT_EQ (loopWhenStored, juce::Range<double> (0.0, 4.0));
    EXPECT_EQ (pluginWhenStored, "Document");
    EXPECT_EQ (a->pluginState.get().value().pluginDescription.name, "Document");
    // One store entry and one selection entry, although many values changed in between.
    EXPECT_THAT (log, ElementsAre ("l store Bars 1 to 2", "l selected B"));
    EXPECT_EQ (controller.getSelectedBookmark(), b);

    // The transposition is in place before the focus ranges, which come last; the loop view's content
    // is not among them.
    EXPECT_THAT (changes.changes,
                 ElementsAre ("isInNoteEditMode", "zoomBounds", "selectedLoopBounds", "pluginState",
                              "isFocusExpanded", "zoomStepSize", "spectrogramRange", "areChordsVisible",
                              "pauseAfterLoop", "isMetronomeEnabled", "metronomeResolution", "numPrerollBars",
                              "repeatPreroll", "tempo", "transpose", "octaveUp", "state",
                              "untransposedFrequencyRange", "azimuthRange", "frequencyRange"));

    EXPECT_FALSE (model().file.getEditState().isInNoteEditMode.get());
    EXPECT_EQ (view().zoomBounds.get(), juce::Range<double> (8.0, 10.0));
    EXPECT_EQ (view().selectedLoopBounds.get(), bookmarkBounds);
    // Still the document's value: the bookmark holds pianoRoll, and a recall doesn't bring this
    // setting back.
    EXPECT_EQ (view().loopViewContent.get(), Model::LoopViewContent::waveform);
    EXPECT_EQ (documentPluginName(), "Bookmark");
    EXPECT_TRUE (view().isFocusExpanded.get());
    EXPECT_EQ (view().zoomStepSize.get(), Model::ZoomStepSize::beat);
    EXPECT_EQ (view().spectrogramRange.get().getEnd().getHz(), 3000.0);
    EXPECT_FALSE (view().areChordsVisible.get());
    EXPECT_EQ (engine.pauseAfterLoop.get().inSeconds(), 2.0);
    EXPECT_TRUE (engine.isMetronomeEnabled.get());
    EXPECT_EQ (engine.metronomeResolution.get(), Model::GridPointType::sixteenth);
    EXPECT_EQ (engine.numPrerollBars.get(), 3);
    EXPECT_TRUE (engine.repeatPreroll.get());
    EXPECT_DOUBLE_EQ (engine.tempo.get().getBeatsPerMinute(), 90.0); // 120 analysed x 0.75
    EXPECT_EQ (engine.transpose.get(), 2);
    EXPECT_TRUE (engine.octaveUp.get());
    EXPECT_EQ (focus.state.get(), Model::FocusState::enabledInverted);
    EXPECT_EQ (focus.azimuthRange.get(), juce::Range<double> (-0.25, 0.5));
    // 14 semitones: the user's range is held at 50 Hz once untransposed, and applied moved up again.
    const double ratio = std::pow (2.0, 14.0 / 12.0);
    // The ratio is about 2.2449. 40 / 2.2449 is about 17.8 and is raised to 50, while 1000 becomes
    // about 445.4. Moved up again, the lower end is about 112.2 instead of 40, and the upper end
    // is back at 1000.
    EXPECT_NEAR (focus.untransposedFrequencyRange.get().getStart().getHz(), 50.0, 1e-9);
    EXPECT_NEAR (focus.untransposedFrequencyRange.get().getEnd().getHz(), 1000.0 / ratio, 1e-9);
    EXPECT_NEAR (focus.frequencyRange.get().getStart().getHz(), 50.0 * ratio, 1e-9);
    EXPECT_NEAR (focus.frequencyRange.get().getEnd().getHz(), 1000.0, 1e-9);

    // Nothing was mirrored back meanwhile: the bookmark keeps its own focus range, the one left behind
    // its own settings.
    EXPECT_EQ (b->focusFrequencyRange.get().getStart().getHz(), 40.0);
    EXPECT_EQ (b->loopViewContent.get(), Model::LoopViewContent::pianoRoll);
    // The bookmark left behind keeps 0 and bar, where the recalled one holds 2 and beat.
    EXPECT_EQ (a->transpose.get(), 0);
    EXPECT_EQ (a->zoomStepSize.get(), Model::ZoomStepSize::bar);

    controller.removeListener (&listener);
    controller.removeListener (&probe);
}

TEST_F (BookmarkRecallTest, WithoutRestoringOnlyTheLoopIsRecalled)
{
    model().settings.restoreAllParametersWhenLoadingBookmark.set (false);
    model().settings.updateAllParametersOfSelectedBookmark.set (false);
    // Lengths of zero and below zero go through the same recall as a regular one.
    auto* empty = add (12.0, 0.0, "empty");
    auto* negative = add (14.0, -1.0, "negative");
    RecordingListener listener (log, "l");
    controller.addListener (&listener);

    struct Case
    {
        Model::Bookmark* bookmark;
        juce::Range<double> loop;
        Model::Bookmark* selected;
        const char* heard;
    };
    // The empty loop 12 to 12 has length 0.0 and so matches its bookmark. The negative one is
    // recalled as 14 to 14, whose length 0 isn't -1, so nothing ends up selected and the listeners
    // are told of none.
    const Case cases[] = {
        {b, {8.0, 10.0}, b, "l selected B"},
        // A length that is not positive makes an empty loop at the start.
        {empty, {12.0, 12.0}, empty, "l selected empty"},
        {negative, {14.0, 14.0}, nullptr, "l selected none"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bookmark->label.get());
        log.clear();
        // A fresh log for each case, which stops listening when the pass ends.
        ChangeLog changes (model().file);
        controller.loadBookmark (*c.bookmark);
        EXPECT_EQ (view().zoomBounds.get(), c.loop);
        EXPECT_EQ (controller.getSelectedBookmark(), c.selected);
        EXPECT_THAT (log, ElementsAre (c.heard));
        // The names are an upper limit and need not all appear: the note edit mode, for one, is
        // already off from the second case on.
        for (const auto& change : changes.changes)
            EXPECT_TRUE (change == "zoomBounds" || change == "selectedLoopBounds" ||
                         change == "isInNoteEditMode")
                << change;
    }
    // The bookmark "B" holds another plug-in, 2 semitones and a factor of 0.75, none of which may
    // have arrived.
    EXPECT_EQ (documentPluginName(), "Document");
    EXPECT_EQ (engine.transpose.get(), 0);
    EXPECT_DOUBLE_EQ (engine.tempo.get().getBeatsPerMinute(), 120.0);
    controller.removeListener (&listener);
}

TEST_F (BookmarkRecallTest, RecallingTheLoopShownRestoresItsSettingsWithoutMovingIt)
{
    model().settings.restoreAllParametersWhenLoadingBookmark.set (true);
    model().settings.updateAllParametersOfSelectedBookmark.set (true);
    // Selects "B" through the loop, so the recall below is of the bookmark already selected. The
    // listener is added later and doesn't hear this.
    showLoop (8.0, 10.0);
    ASSERT_EQ (controller.getSelectedBookmark(), b);
    RecordingListener listener (log, "l");
    controller.addListener (&listener);
    ChangeLog changes (model().file);

    controller.loadBookmark (*b);

    EXPECT_EQ (view().zoomBounds.get(), juce::Range<double> (8.0, 10.0));
    // Setting the same bounds again counts as no change, so the selection entry below comes from
    // loadBookmark() itself and not from propertyChanged().
    for (const auto& change : changes.changes)
        EXPECT_NE (change, "zoomBounds");
    // Still told once, after storing the bookmark itself: its plug-in state is the document's.
    EXPECT_THAT (log, ElementsAre ("l store B", "l selected B"));
    EXPECT_EQ (documentPluginName(), "Document");
    // The store writes the plug-in state but not the transposition or the step size, so the
    // bookmark's own 2 and beat still come through.
    EXPECT_EQ (engine.transpose.get(), 2);
    EXPECT_EQ (view().zoomStepSize.get(), Model::ZoomStepSize::beat);
    // The selected bookmark is not overwritten by the values it is restoring.
    EXPECT_EQ (b->focusFrequencyRange.get().getStart().getHz(), 40.0);
    controller.removeListener (&listener);
}

} // namespace
