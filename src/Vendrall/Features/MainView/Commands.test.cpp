/*
 * Checks the main view's commands from the outside: what they report about themselves, and what
 * performing them does to the model. GoogleTest builds a fresh fixture for each test, so no loop,
 * tempo or flag leaks from one to the next. A test first puts the view state, engine state or song
 * where it wants it, then asks the target through info() or performs through invoke(), and reads
 * the model back. The song stays unanalysed until analyse() is called, which decides whether many
 * commands can run at all. Time is a plain number moved by the test, so the scroll pacing is
 * checked without waiting.
 */
#include "Commands.h"
#include "MainViewTestSupport.h"

#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/ViewStateController.h>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::MainView;

/** The command set on its own target over an application with the controllers it calls and a song of
    eight 4/4 bars at 120 bpm (2 s each); the scroll counter is set by the test. */
struct CommandSet : Features::MainView::testing::MainViewTest
{
    // The order matters: texts first, then the controllers and the song, and the commands last, so
    // that the target is filled over an application that is already complete.
    CommandSet()
    {
        // Before the commands are made: the plain ones keep the texts of that moment.
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        application->addController (std::make_unique<EngineStateController> (*application));
        application->addController (std::make_unique<ViewStateController> (*application));
        application->addController (std::make_unique<BookmarkController> (*application));
        makeSong (120.0, MusicTheory::TimeSignature::fourFour(), 8);
        addMainViewCommands (target, *application, throttle);
    }

    // The controllers go while the target, the throttle and the application still exist, since
    // members and the base are destroyed only after this body. JUCE owns the mappings released to
    // it in the constructor; setting null deletes them, so the next test starts without
    // translations.
    ~CommandSet() override
    {
        application->destroyControllers();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    // Goes through audioLoaded before analysed, the same two steps as a song being loaded. Nothing
    // here leads back, so a test that also wants the empty state must look at it first.
    void analyse()
    {
        file().setState (Model::File::audioLoaded);
        file().setState (Model::File::analysed);
    }

    // Starts from a new info object at each call, so flags come from the model as it is now and
    // none are left over from an earlier query.
    juce::ApplicationCommandInfo info (juce::CommandID id)
    {
        juce::ApplicationCommandInfo result (id);
        target.getCommandInfo (id, result);
        return result;
    }
    // Only a set isDisabled bit counts: flags left at zero read as enabled.
    bool enabled (juce::CommandID id)
    {
        return (info (id).flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    }
    bool ticked (juce::CommandID id)
    {
        return (info (id).flags & juce::ApplicationCommandInfo::isTicked) != 0;
    }
    /** As the command manager does: a disabled command is not performed. */
    bool invoke (juce::CommandID id)
    {
        // The false asks for a synchronous call: the command has run when this returns, so a test
        // can read the model on its next line.
        return target.invoke (juce::ApplicationCommandTarget::InvocationInfo (id), false);
    }

    Model::ViewState& viewState() { return file().getViewState(); }
    Model::EngineState& engineState() { return file().getEngineState(); }

    // Declared before the throttle and the target on purpose. Members are destroyed in reverse, so
    // the target goes first, then the throttle its scroll commands refer to, then the number the
    // throttle reads. The lambda reads the number at each call, so adding to it is enough to let
    // time pass.
    std::int64_t now = 1000;
    ScrollThrottle throttle{[this] { return now; }};
    CommandTarget target;
};

// Walks one table twice, before and after the analysis. Ids are written as numbers rather than by
// constant, so a renumbered command fails here.
TEST_F (CommandSet, EveryCommandHasItsTextsKeysAndStateWithAndWithoutAnAnalysedSong)
{
    using K = juce::KeyPress;
    // The text character is left at 0, which JUCE's key comparison treats as matching any
    // character; key code and modifiers decide.
    const auto key = [] (int code, int modifiers = 0) { return K (code, juce::ModifierKeys (modifiers), 0); };
    // The raw bit values of juce::ModifierKeys, as its constructor takes them: shift is bit 0,
    // ctrl bit 1, alt bit 2.
    constexpr int shift = 1, ctrl = 2, alt = 4;
    struct Case
    {
        juce::CommandID id;
        const char* nameKey;
        const char* category;
        juce::Array<K> keys;
        // The expected state before and after analyse(); {false, true} marks a command that needs
        // the analysed song, {true, true} one that does not.
        bool enabledEmpty, enabledAnalysed;
    };
    const Case cases[]{
        {99999, "Restart", "Application", {key ('r', ctrl)}, true, true},
        {100000, "cmdOpenFileFromDiskName", "Application", {key ('o', ctrl)}, true, true},
        {100001, "cmdShowMainViewName", "Application", {key ('t', ctrl)}, true, true},
        {100009, "cmdToggleShowHidePluginWindow", "View", {}, true, true},
        {100011, "cmdSwitchLoopViewContentName", "View", {key (K::tabKey, ctrl)}, false, true},
        {100016, "cmdToggleMainMenuName", "View", {key ('f', alt)}, true, true},
        {100017, "cmdToggleProjectSidebarName", "View", {key ('b', ctrl)}, false, true},
        {100018, "cmdToggleProjectEditSidebarName", "View", {key ('e', alt)}, false, true},
        {100019, "cmdToggleFullscreenName", "View", {key (K::F11Key)}, true, true},
        {100020, "cmdExportProjectName", "Export", {}, false, true},
        {100021, "cmdExportLoopName", "Export", {}, false, true},
        {100022, "cmdExportSongNotesToMidiFileName", "Export", {}, false, true},
        {100023, "cmdExportLoopNotesToMidiFileName", "Export", {}, false, true},
        {100024, "cmdExportLoopNotesToMidiFileAndOpenName", "Export", {}, false, true},
        {100025, "cmdExportSongChordsToMidiFileName", "Export", {}, true, true},
        {100026, "cmdExportLoopChordsToMidiFileName", "Export", {}, true, true},
        {100027, "cmdExportSongLeadSheetName", "Export", {}, true, true},
        {100028, "cmdExportLoopLeadSheetName", "Export", {}, true, true},
        {100029, "cmdPlayPauseName", "Playback", {key (' ')}, false, true},
        {100030, "cmdPlayAlternateName", "Playback", {key (' ', shift)}, false, true},
        {100031, "cmdToggleMetronomeName", "Playback", {key ('c')}, false, true},
        {100032, "cmdIncreaseTempo1BpmName", "Playback", {}, true, true},
        {100033, "cmdIncreaseTempo5BpmName", "Playback", {key ('l'), key ('+')}, true, true},
        {100034, "cmdDecreaseTempo1BpmName", "Playback", {}, true, true},
        {100035, "cmdDecreaseTempo5BpmName", "Playback", {key ('k'), key ('-')}, true, true},
        {100036, "cmdTransposeUpName", "Playback", {key ('l', shift), key ('+', shift)}, true, true},
        {100037, "cmdTransposeDownName", "Playback", {key ('k', shift), key ('-', shift)}, true, true},
        {100038, "cmdTransposeResetName", "Playback", {}, true, true},
        {100039, "cmdToggleOneOctaveUpName", "Playback", {key ('o')}, false, true},
        {100040, "cmdSetQuarterSpeedName", "Playback", {key ('1')}, false, true},
        {100041, "cmdSetHalfSpeedName", "Playback", {key ('2')}, false, true},
        {100042, "cmdSetThreeQuarterSpeedName", "Playback", {key ('3')}, false, true},
        {100043, "cmdSetOriginalSpeedName", "Playback", {key ('4')}, false, true},
        {100044, "cmdToggleLiveInputEnablement", "Playback", {}, true, true},
        {100046, "cmdToggleBookmarkName", "Navigation", {key ('d', ctrl)}, false, true},
        {100048,
         "cmdIncreaseZoomStepSizeName",
         "Navigation",
         {key (K::upKey, shift), key ('w', shift)},
         true,
         true},
        {100049,
         "cmdIncreaseAndApplyZoomStepSizeName",
         "Navigation",
         {key (K::upKey), key ('w')},
         true,
         true},
        {100050,
         "cmdDecreaseZoomStepSizeName",
         "Navigation",
         {key (K::downKey, shift), key ('s', shift)},
         true,
         true},
        {100051,
         "cmdDecreaseAndApplyZoomStepSizeName",
         "Navigation",
         {key (K::downKey), key ('s')},
         true,
         true},
        {100052, "cmdReduceLoopLengthLeftName", "Navigation", {key ('e', shift), key ('m')}, false, true},
        {100053, "cmdReduceLoopLengthRightName", "Navigation", {key ('q'), key (',')}, false, true},
        {100054, "cmdExpandLoopLengthLeftName", "Navigation", {key ('q', shift), key ('n')}, false, true},
        {100055, "cmdExpandLoopLengthRightName", "Navigation", {key ('e'), key ('.')}, false, true},
        {100056, "cmdScrollLeftName", "Navigation", {key (K::leftKey), key ('a')}, false, true},
        {100057, "cmdScrollRightName", "Navigation", {key (K::rightKey), key ('d')}, false, true},
    };

    juce::Array<juce::CommandID> all;
    target.getAllCommands (all);
    // Every id of the set, and 100047, whose state depends on the loop (tested below).
    EXPECT_EQ (all.size(), static_cast<int> (std::size (cases)) + 1);

    // A starting point from which the loop commands have somewhere to go: the loop 4 to 8 s is two
    // bars of 2 s, so one bar can be taken off, and the 16 s song leaves two bars before it and
    // four after it.
    viewState().mainWindowContent.set (Model::MainWindowContent::mainView);
    viewState().zoomStepSize.set (Model::ZoomStepSize::bar);
    viewState().zoomBounds.set ({4.0, 8.0});
    // Empty must come first, because analyse() is not undone within the loop.
    for (const bool analysed : {false, true})
    {
        if (analysed)
            analyse();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.id) + (analysed ? " analysed" : " empty"));
            const auto i = info (c.id);
            // A key without a translation comes back from translate() unchanged, on both sides of
            // this comparison, so it would pass here. The prefix checks below catch that case.
            EXPECT_EQ (i.shortName, juce::translate (c.nameKey));
            EXPECT_FALSE (i.shortName.startsWith ("cmd")); // every key has its text
            EXPECT_FALSE (i.description.startsWith ("cmd"));
            EXPECT_EQ (i.categoryName, c.category);
            // Arrays compare element by element, so the order of the default keys is checked along
            // with the keys.
            EXPECT_EQ (i.defaultKeypresses, c.keys);
            EXPECT_EQ (enabled (c.id), analysed ? c.enabledAnalysed : c.enabledEmpty);
        }
    }

    // Correction mode blocks only the alternate play.
    file().getEditState().isInCorrectionMode.set (true);
    EXPECT_FALSE (enabled (100030));
    EXPECT_TRUE (enabled (100029));
}

// The song is never analysed here, so what enables play in the library can only be the selected
// item.
TEST_F (CommandSet, PlayIsEnabledInTheLibraryOnlyForASelectionWithAFile)
{
    viewState().mainWindowContent.set (Model::MainWindowContent::libraryView);
    LibraryItem item;
    item.id = "a";
    viewState().setSelectedLibraryItem (item);
    EXPECT_FALSE (enabled (playPause));
    item.originalURLs.add ("file:///tmp/song.wav");
    viewState().setSelectedLibraryItem (item);
    EXPECT_TRUE (enabled (playPause));
    // The item with its file is still selected, but in the main view it no longer counts: play
    // depends on the song there, and that is not analysed.
    viewState().mainWindowContent.set (Model::MainWindowContent::mainView);
    EXPECT_FALSE (enabled (playPause));
}

TEST_F (CommandSet, TempoTranspositionAndStepSizeStayInTheirRanges)
{
    struct TempoCase
    {
        double from;
        juce::CommandID id;
        double to;
    };
    // The first two cases overshoot and are held at the limit: 298 + 5 = 303 becomes 300, and 7 -
    // 5 = 2 becomes 5. The other two are plain single steps.
    for (const auto& c : {TempoCase{298, increaseTempo5Bpm, 300}, TempoCase{7, decreaseTempo5Bpm, 5},
                          TempoCase{100, increaseTempo1Bpm, 101}, TempoCase{100, decreaseTempo1Bpm, 99}})
    {
        engineState().tempo.set (Model::Tempo (c.from));
        EXPECT_TRUE (invoke (c.id));
        EXPECT_EQ (engineState().tempo.get().getBeatsPerMinute(), c.to) << c.from;
    }

    struct TransposeCase
    {
        int from;
        juce::CommandID id;
        int to;
    };
    // Transposing wraps by an octave instead of stopping: 5 + 1 = 6 becomes 6 - 12 = -6, and -6 -
    // 1 = -7 becomes 5. A start at 6, which stepping up never yields, is still handled: up gives 7
    // - 12 = -5, down gives 5.
    for (const auto& c : {TransposeCase{5, transposeUp, -6}, TransposeCase{-6, transposeDown, 5},
                          TransposeCase{0, transposeUp, 1}, TransposeCase{6, transposeUp, -5},
                          TransposeCase{6, transposeDown, 5}, TransposeCase{-3, transposeReset, 0}})
    {
        engineState().transpose.set (c.from);
        EXPECT_TRUE (invoke (c.id));
        EXPECT_EQ (engineState().transpose.get(), c.to) << c.from << " " << c.id;
    }

    using Z = Model::ZoomStepSize;
    struct StepCase
    {
        Z from;
        juce::CommandID id;
        Z to;
    };
    // Step sizes stop at both ends, part being the largest and beat the smallest. The command
    // still counts as performed there, so invoke() returns true although nothing changes.
    for (const auto& c :
         {StepCase{Z::part, increaseZoomStepSize, Z::part}, StepCase{Z::beat, decreaseZoomStepSize, Z::beat},
          StepCase{Z::bar, increaseZoomStepSize, Z::fourBar},
          StepCase{Z::bar, decreaseZoomStepSize, Z::beat}})
    {
        viewState().zoomStepSize.set (c.from);
        EXPECT_TRUE (invoke (c.id));
        EXPECT_EQ (viewState().zoomStepSize.get(), c.to) << static_cast<int> (c.from);
    }
}

TEST_F (CommandSet, ASpeedIsTickedWhenThePlaybackTempoRoundsToIt)
{
    analyse();
    struct Case
    {
        double detected, playing;
        bool quarter, half, threeQuarter, original;
    };
    // The second case is the inexact one: half of 121 is 60.5, yet playing at 60 still ticks half
    // speed. The last case expects no tick at all.
    for (const auto& c : {Case{120, 60, false, true, false, false}, Case{121, 60, false, true, false, false},
                          Case{120, 90, false, false, true, false}, Case{120, 120, false, false, false, true},
                          Case{4, 1, false, false, false, false}})
    {
        SCOPED_TRACE (juce::String (c.detected) + " " + juce::String (c.playing));
        file().getAnalysis().tempo.set (Model::Tempo (c.detected));
        engineState().tempo.set (Model::Tempo (c.playing));
        EXPECT_EQ (ticked (setQuarterSpeed), c.quarter);
        EXPECT_EQ (ticked (setHalfSpeed), c.half);
        EXPECT_EQ (ticked (setThreeQuarterSpeed), c.threeQuarter);
        EXPECT_EQ (ticked (setOriginalSpeed), c.original);
    }

    // Setting a speed does not round, unlike the tick: half of 121 is stored as 60.5.
    file().getAnalysis().tempo.set (Model::Tempo (121.0));
    EXPECT_TRUE (invoke (setHalfSpeed));
    EXPECT_EQ (engineState().tempo.get().getBeatsPerMinute(), 60.5);
}

TEST_F (CommandSet, TogglesFollowTheModelAndLoopViewContentStartsWithTheWaveform)
{
    analyse();
    EXPECT_EQ (viewState().loopViewContent.get(), Model::LoopViewContent::none);
    EXPECT_TRUE (invoke (switchLoopViewContent));
    EXPECT_EQ (viewState().loopViewContent.get(), Model::LoopViewContent::waveform);
    EXPECT_TRUE (invoke (switchLoopViewContent));
    EXPECT_EQ (viewState().loopViewContent.get(), Model::LoopViewContent::pianoRoll);

    EXPECT_FALSE (ticked (toggleMetronome));
    EXPECT_TRUE (invoke (toggleMetronome));
    EXPECT_TRUE (engineState().isMetronomeEnabled.get());
    EXPECT_TRUE (ticked (toggleMetronome));

    // One press sets both flags, because the edit page is part of the sidebar and could not be
    // seen without it.
    EXPECT_TRUE (invoke (toggleProjectEditSidebar));
    EXPECT_TRUE (viewState().isProjectSidebarShowing.get());
    EXPECT_TRUE (viewState().isProjectSidebarEditPageShowing.get());
    EXPECT_TRUE (invoke (toggleProjectEditSidebar)); // the sidebar stays, the edit page goes
    EXPECT_TRUE (viewState().isProjectSidebarShowing.get());
    EXPECT_FALSE (viewState().isProjectSidebarEditPageShowing.get());

    // The loop stays the same through both presses, so the second one removes the bookmark the
    // first one made.
    viewState().zoomBounds.set ({4.0, 8.0});
    EXPECT_FALSE (ticked (toggleBookmark));
    EXPECT_TRUE (invoke (toggleBookmark));
    EXPECT_TRUE (ticked (toggleBookmark));
    EXPECT_TRUE (invoke (toggleBookmark));
    EXPECT_FALSE (ticked (toggleBookmark));
}

TEST_F (CommandSet, ApplyingTheStepSizeIsEnabledOnlyWhenItWouldChangeTheLoop)
{
    analyse();
    viewState().zoomStepSize.set (Model::ZoomStepSize::bar);
    viewState().zoomBounds.set ({4.0, 6.0}); // one bar already
    EXPECT_FALSE (enabled (applyStepSizeToLoopLength));
    // Three bars now, so applying one bar changes something: the start stays at 4 s and the end
    // moves to 4 + 2 = 6 s.
    viewState().zoomBounds.set ({4.0, 10.0});
    EXPECT_TRUE (enabled (applyStepSizeToLoopLength));
    EXPECT_TRUE (invoke (applyStepSizeToLoopLength));
    EXPECT_EQ (viewState().zoomBounds.get(), juce::Range<double> (4.0, 6.0));
}

TEST_F (CommandSet, ScrollsCloserThanTheRepeatIntervalMoveOnceAndLengthCommandsAreNotThrottled)
{
    analyse();
    viewState().zoomStepSize.set (Model::ZoomStepSize::bar);
    viewState().zoomBounds.set ({4.0, 6.0});

    struct Step
    {
        std::int64_t advance;
        double start;
    };
    // 30 ms after a move: no move; 60 ms after: a move; exactly 50 ms: still too close.
    for (const auto& s : {Step{0, 6.0}, Step{30, 6.0}, Step{30, 8.0}, Step{50, 8.0}, Step{1, 10.0}})
    {
        // Traced: 1000 moves, 1030 is refused, 1060 moves, 1110 is refused, 1111 moves. The move
        // at 1060 shows that a refused scroll does not restart the interval, as only 30 ms have
        // passed since the refusal.
        now += s.advance;
        // True even when the loop stays put: the throttle drops the move inside the command, which
        // itself remains enabled and performed.
        EXPECT_TRUE (invoke (scrollRight));
        EXPECT_EQ (viewState().zoomBounds.get().getStart(), s.start) << now;
    }

    // A counter that starts near zero still lets the first scroll through.
    std::int64_t early = 0;
    // Were the last time a plain 0 instead of an empty optional, 0 - 0 would not exceed the
    // interval and this first scroll would be lost.
    ScrollThrottle fresh ([&early] { return early; });
    EXPECT_TRUE (fresh.tryScroll());
    EXPECT_FALSE (fresh.tryScroll());

    // The clock stands still between these two, yet both count: from 10 to 12 s the end goes to
    // 14, then to 16 s, the end of the song.
    EXPECT_TRUE (invoke (expandLoopLengthRight));
    EXPECT_TRUE (invoke (expandLoopLengthRight));
    EXPECT_EQ (viewState().zoomBounds.get(), juce::Range<double> (10.0, 16.0));
}

} // namespace
