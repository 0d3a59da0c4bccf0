#include <Vendrall/Controllers/AutoSaveManager.h>
#include <Vendrall/Application/ControllerTestSupport.h>

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace ostrel::Vendrall;
using namespace ostrel::MusicTheory;

/** Counts every notification of a tree, to make sure a test's change really happened. */
struct ChangeCounter : juce::ValueTree::Listener
{
    explicit ChangeCounter (juce::ValueTree t) : tree (std::move (t)) { tree.addListener (this); }
    ~ChangeCounter() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++count; }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++count; }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { ++count; }

    juce::ValueTree tree;
    int count = 0;
};

struct AutoSaveManagerTest : ostrel::Vendrall::testing::ControllerTest
{
    Model::File& file = model().file;
    /** The managers' clock, in milliseconds; the tests move it. */
    std::int64_t clockMs = 100000;
    std::vector<std::int64_t> saveTimes;
    bool savedOffMessageThread = false;

    AutoSaveManagerTest() { file.setState (Model::File::analysed); }

    std::unique_ptr<AutoSaveManager> makeManager (int interval = AutoSaveManager::defaultIntervalMilliseconds)
    {
        return std::make_unique<AutoSaveManager> (
            *application,
            [this]
            {
                if (!juce::MessageManager::existsAndIsCurrentThread())
                    savedOffMessageThread = true;
                saveTimes.push_back (clockMs);
            },
            interval, [this] { return clockMs; });
    }

    void tickAt (AutoSaveManager& manager, std::int64_t ms)
    {
        clockMs = ms;
        manager.tick();
    }

    /** Runs the message loop until the framework's timer has made the manager idle. */
    static void pumpUntilIdle (const AutoSaveManager& manager)
    {
        EXPECT_TRUE (ostrel::uitest::pumpUntil ([&manager] { return !manager.isCountingDown(); }));
    }
};

TEST_F (AutoSaveManagerTest, OnlyEditsOfTheSongStartTheCountdown)
{
    auto& view = file.getViewState();
    auto& engine = file.getEngineState();
    auto* bookmark = file.getBookmarks().addBookmark (1.0, 2.0, "B");
    file.getBookmarks().addBookmark (5.0, 2.0, "C");

    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool counts;
    };
    const std::vector<Case> cases = {
        {"loop bounds",
         [&] {
             engine.loopBounds.set ({juce::RelativeTime (1.0), juce::RelativeTime (3.0)});
         },
         false},
        {"start position", [&] { engine.startPosition.set (juce::RelativeTime (2.5)); }, false},
        {"selected loop bounds",
         [&]
         {
             view.selectedLoopBounds.set (ostrel::Optional<juce::Range<juce::RelativeTime>> (
                 juce::Range<juce::RelativeTime> (juce::RelativeTime (1.0), juce::RelativeTime (1.5))));
         },
         false},
        {"spectrogram range",
         [&] {
             view.spectrogramRange.set ({Frequency (100.0), Frequency (2000.0)});
         },
         false},
        {"loop",
         [&] {
             view.zoomBounds.set ({4.0, 8.0});
         },
         false},
        {"step size", [&] { view.zoomStepSize.set (Model::ZoomStepSize::fourBar); }, false},
        {"help mode (transient)", [&] { view.helpMode.set (Model::HelpMode::overlay); }, false},
        {"looping", [&] { engine.isLooping.set (!engine.isLooping.get()); }, true},
        {"loop view content", [&] { view.loopViewContent.set (Model::LoopViewContent::pianoRoll); }, true},
        {"tempo", [&] { engine.tempo.set (Model::Tempo (97.0)); }, true},
        {"focus",
         [&] {
             engine.getFocus().azimuthRange.set ({-0.5, 0.5});
         },
         true},
        {"title", [&] { file.getMetadata().trackName.set ("New title"); }, true},
        {"bookmark label", [&] { bookmark->label.set ("Renamed"); }, true},
        // The same name on another tree is another value.
        {"zoomBounds on the engine state",
         [&] { engine.getTree().setProperty ("zoomBounds", "1 2", nullptr); }, true},
        {"startPosition on the view state",
         [&] { view.getTree().setProperty ("startPosition", 3.0, nullptr); }, true},
        {"chord added",
         [&] { file.getAnalysis().chords.addChord (2.0, Chord (PitchClass::G, ChordType::major)); }, true},
        {"bookmark added", [&] { file.getBookmarks().addBookmark (9.0, 1.0, "D"); }, true},
        {"bookmark removed", [&] { file.getBookmarks().getTree().removeChild (0, nullptr); }, true},
        {"children reordered", [&] { file.getBookmarks().getTree().moveChild (0, 1, nullptr); }, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto manager = makeManager();
        ChangeCounter documentChanges (file.getTree()), viewChanges (view.getTransientTree());
        ASSERT_FALSE (manager->isCountingDown());
        c.change();
        EXPECT_GT (documentChanges.count + viewChanges.count, 0);
        EXPECT_EQ (manager->isCountingDown(), c.counts);
    }
    EXPECT_TRUE (saveTimes.empty());
}

TEST_F (AutoSaveManagerTest, NothingCountsBeforeTheAnalysisIsApplied)
{
    auto manager = makeManager();
    auto& engine = file.getEngineState();

    for (int state : {Model::File::resetting, Model::File::empty, Model::File::audioLoaded})
    {
        SCOPED_TRACE (state);
        file.setState (state);
        engine.transpose.set (engine.transpose.get() == 2 ? 3 : 2);
        file.getBookmarks().addBookmark (1.0 + state, 1.0, "B");
        manager->startIfNeeded();
        EXPECT_FALSE (manager->isCountingDown());
    }

    file.setState (Model::File::analysed);
    EXPECT_FALSE (manager->isCountingDown());
    manager->startIfNeeded();
    EXPECT_TRUE (manager->isCountingDown());
}

// A countdown that ran out during the quit's drain, or began with an edit served there, queued an automatic
// store's write that the drain then dropped unrun; the quit stores the song itself anyway. Now the countdown
// ends at the quit request, and nothing starts another.
TEST_F (AutoSaveManagerTest, TheQuitRequestEndsTheCountdownAndNothingStartsAnother)
{
    constexpr int interval = 600;
    auto manager = makeManager (interval);
    file.getMetadata().trackName.set ("before the quit");
    ASSERT_TRUE (manager->isCountingDown());

    application->systemRequestedQuit();
    tickAt (*manager, clockMs + interval);
    file.getMetadata().artist.set ("during the quit");
    manager->startIfNeeded();
    tickAt (*manager, clockMs + 2 * interval);
    EXPECT_FALSE (manager->isCountingDown());
    EXPECT_TRUE (saveTimes.empty());
}

TEST_F (AutoSaveManagerTest, LaterEditsDoNotPostponeTheSave)
{
    constexpr int interval = 600;
    auto manager = makeManager (interval);
    auto& metadata = file.getMetadata();

    const auto firstEdit = clockMs;
    metadata.trackName.set ("one");
    tickAt (*manager, firstEdit + 450);
    metadata.artist.set ("two");
    tickAt (*manager, firstEdit + interval - 1);
    EXPECT_TRUE (saveTimes.empty());

    // On time the framework's timer saves. Restarting would have put the save a whole interval after the
    // second edit.
    clockMs = firstEdit + interval;
    pumpUntilIdle (*manager);
    EXPECT_EQ (saveTimes, (std::vector<std::int64_t>{firstEdit + interval}));
    EXPECT_FALSE (savedOffMessageThread);

    // A save ends the countdown; only the next edit starts another one.
    tickAt (*manager, firstEdit + 2 * interval + 100);
    ostrel::uitest::pump (20);
    EXPECT_EQ (saveTimes.size(), 1u);
    metadata.album.set ("three");
    EXPECT_TRUE (manager->isCountingDown());
    tickAt (*manager, clockMs + interval);
    EXPECT_EQ (saveTimes.size(), 2u);
    EXPECT_FALSE (manager->isCountingDown());
}

TEST_F (AutoSaveManagerTest, AStreamOfEditsSavesOncePerCountdown)
{
    constexpr int interval = 400;
    constexpr std::int64_t streamLength = 1200, editSpacing = 40;
    auto manager = makeManager (interval);

    // An edit every 40 ms, the timer looking at the clock halfway between them.
    std::vector<std::int64_t> editTimes;
    const auto start = clockMs;
    for (int i = 0; clockMs - start < streamLength; ++i)
    {
        editTimes.push_back (clockMs);
        file.getMetadata().trackName.set ("take " + juce::String (i));
        tickAt (*manager, clockMs + editSpacing / 2);
        clockMs += editSpacing / 2;
    }
    // The clock runs on until the last countdown has ended.
    for (int i = 0; i < 100 && manager->isCountingDown(); ++i)
        tickAt (*manager, clockMs + editSpacing / 2);
    EXPECT_FALSE (manager->isCountingDown());

    // Independently of the manager: each countdown starts at the first edit after the previous save.
    ASSERT_GE (saveTimes.size(), 2u);
    ASSERT_LE (saveTimes.size(), static_cast<size_t> (streamLength / interval) + 1);
    std::int64_t previousSave = 0;
    for (auto saved : saveTimes)
    {
        std::int64_t countdownStart = -1;
        for (auto edit : editTimes)
            if (edit > previousSave)
            {
                countdownStart = edit;
                break;
            }
        ASSERT_GE (countdownStart, 0);
        // At the first look at the clock from its time on.
        EXPECT_GE (saved - countdownStart, interval);
        EXPECT_LE (saved - countdownStart, interval + editSpacing / 2);
        previousSave = saved;
    }
    // The last edits have been saved.
    EXPECT_GT (saveTimes.back(), editTimes.back());
    EXPECT_FALSE (savedOffMessageThread);
}

TEST_F (AutoSaveManagerTest, DestroyingTheManagerCancelsThePendingSave)
{
    auto manager = makeManager (50);
    file.getMetadata().trackName.set ("edited");
    ASSERT_TRUE (manager->isCountingDown());
    manager = nullptr;
    clockMs += 100;
    ostrel::uitest::pump (150);
    file.getMetadata().trackName.set ("edited again");
    EXPECT_TRUE (saveTimes.empty());

    // An empty save function is not called.
    AutoSaveManager withoutSave (*application, nullptr, 20, [this] { return clockMs; });
    withoutSave.startIfNeeded();
    clockMs += 20;
    pumpUntilIdle (withoutSave);
    EXPECT_FALSE (withoutSave.isCountingDown());
}

} // namespace
