/*
 * Drives the chord editor against a small song and checks what reaches the document, the synth and
 * the listeners. A fixture builds the song and registers a synth that logs its calls, so a test
 * can compare chord texts and call order with plain strings. Choices write to the document at
 * once, while value changes and prelistening arrive through the message loop; tests therefore pump
 * between acting and checking the sound. Later tests call the edit controller's range, section and
 * scope functions directly with tables of cases, and others cover the suggestions of chord types.
 */
#include <Vendrall/Controllers/ChordEditController.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/EditController.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/SynthController.h>

#include <gmock/gmock.h>

#include <limits>

namespace
{
using namespace ostrel::Vendrall;
using namespace ostrel::MusicTheory;
using ::testing::ElementsAre;
using Selection = ChordEditController::Selection;

/** Records what the chord editor asks of the synth, then lets the synth do it. */
class RecordingSynth : public SynthController
{
public:
    using SynthController::SynthController;

    // Logged as "hold", which sets it apart in the log from the short sounding of a choice.
    void playChord (const PitchClass& root, const std::optional<ChordType>& type) override
    {
        log.push_back ("hold " + describe (root, type));
        SynthController::playChord (root, type);
    }
    void playChordBriefly (const PitchClass& root, const std::optional<ChordType>& type) override
    {
        log.push_back ("brief " + describe (root, type));
        SynthController::playChord (root, type);
    }
    // The time is cut to whole seconds for the log, so 4.0 reads "at 4"; a test with a fractional
    // chord time could not tell 4.0 from 4.9 here.
    void prelistenChordAt (const PitchClass& root, const std::optional<ChordType>& type, double time) override
    {
        log.push_back ("prelisten " + describe (root, type) + " at " +
                       std::to_string (static_cast<int> (time)));
        SynthController::prelistenChordAt (root, type, time);
    }
    // Both flags become words in the entry: "stop playback restore" means both were true, a bare
    // "stop" means both were false. Expected logs depend on this exact wording.
    void stopPrelisten (bool stopPlayback, bool restoreState) override
    {
        log.push_back (std::string ("stop") + (stopPlayback ? " playback" : "") +
                       (restoreState ? " restore" : ""));
        SynthController::stopPrelisten (stopPlayback, restoreState);
    }

    // Gives "G:7" for a root with a type and just "B" for a root alone, so a missing type shows in
    // the log.
    static std::string describe (const PitchClass& root, const std::optional<ChordType>& type)
    {
        return root.getName() + (type.has_value() ? ":" + type->getName() : "");
    }

    // Entries stand in call order. Opening an edit can add a first entry once the loop is pumped,
    // so tests of later sounds clear the log after that.
    std::vector<std::string> log;
};

/** Chords C F C G C at 0, 2, 4, 6, 8 s; sections at 0 (kind 0), 4 (kind 1) and 6 (kind 0); C major. */
struct ChordEditTest : ostrel::Vendrall::testing::ControllerTest
{
    EditController& edit = application->addController (std::make_unique<EditController> (*application));
    RecordingSynth& synth = application->addController (std::make_unique<RecordingSynth> (*application));
    // Members are initialised in the order they are declared, so this must stay above impl, which
    // is taken from it.
    ChordEditController& controller =
        application->addController (std::make_unique<ChordEditController> (*application));
    ChordEditController::Impl& impl = controller.getImpl();

    ChordEditTest()
    {
        auto& analysis = model().file.getAnalysis();
        analysis.key.set (Key (PitchClass::C, KeyType::major));
        model().file.length.set (juce::RelativeTime (10.0));
        // Added in time order, so index i is the chord at 2 * i seconds. The tests address chords
        // by that index.
        for (const auto& [time, root, type] : std::vector<std::tuple<double, PitchClass, const ChordType*>>{
                 {0.0, PitchClass::C, &ChordType::major},
                 {2.0, PitchClass::F, &ChordType::major},
                 {4.0, PitchClass::C, &ChordType::major},
                 {6.0, PitchClass::G, &ChordType::major},
                 {8.0, PitchClass::C, &ChordType::major}})
            analysis.chords.addChord (time, Chord (root, *type));
        analysis.sections.addSection (0.0, 0, "Verse");
        analysis.sections.addSection (4.0, 1, "Chorus");
        analysis.sections.addSection (6.0, 0, "Verse");
        // Off by default so that choices leave no "brief" entries in the log. Tests about the
        // sound of a choice switch it on before they start editing.
        model().settings.autoPrelistenWhileChordEditing.set (false);
        // Building the song must not count as something to undo; a later canUndo() on the
        // application's manager then tells only of what the test did.
        application->getUndoManager().clearUndoHistory();
    }

    Model::Chords& chords() { return model().file.getAnalysis().chords; }
    // Looks the chord up anew at each call. After an insertion or removal the same index can name
    // another chord: with a chord added at 5 s, index 3 is that one and no longer the G at 6 s.
    Model::Chord& chordAt (int index) { return *chords()[index]; }

    // The whole song as text in list order, such as "C:maj", so one comparison shows both the
    // changed chords and the ones that had to stay.
    std::vector<std::string> chordTexts()
    {
        std::vector<std::string> texts;
        for (auto* chord : chords())
            texts.push_back (chord->chord.get().toString());
        return texts;
    }
};

// Each choice takes back the one before it, so D minor and E minor leave no trace: a single undo
// leads from F major straight to the original C major, and nothing is left to undo after it.
TEST_F (ChordEditTest, ThreeChoicesAndCloseLeaveTheLastChoiceAsOneTransaction)
{
    impl.startEditing (chordAt (2));
    // Starting an edit sets the scope and play values, whose listeners are told later through the
    // message loop. Pumping here delivers those first notices before the choices are made.
    ostrel::uitest::pump();

    impl.setSelection ({PitchClass::D, ChordType::minor});
    impl.setSelection ({PitchClass::E, ChordType::minor});
    impl.setSelection ({PitchClass::F, ChordType::major});
    impl.stopEditing (true);
    ostrel::uitest::pump();

    EXPECT_THAT (chordTexts(), ElementsAre ("C:maj", "F:maj", "F:maj", "G:maj", "C:maj"));
    // The change lies in the editor's own undo manager, so the application's history stays empty
    // even after the edit is closed.
    EXPECT_FALSE (application->getUndoManager().canUndo());

    // Closing keeps the editor's history, so the last edit can still be undone here.
    ASSERT_TRUE (impl.undoManager.undo());
    EXPECT_THAT (chordTexts(), ElementsAre ("C:maj", "F:maj", "C:maj", "G:maj", "C:maj"));
    EXPECT_FALSE (impl.undoManager.canUndo());
}

// The value holds the scope plus one, so 5 means scope 4 and 2 means scope 1. A new scope first
// undoes the change made with the old one and then applies the same choice to the chords it
// covers.
TEST_F (ChordEditTest, AScopeChangeMovesTheProvisionalChange)
{
    model().file.getViewState().zoomBounds.set ({3.0, 5.0});
    impl.startEditing (chordAt (0));
    ostrel::uitest::pump();
    impl.setSelection ({PitchClass::A, ChordType::minor});
    EXPECT_THAT (chordTexts(), ElementsAre ("A:min", "F:maj", "C:maj", "G:maj", "C:maj"));

    impl.changeScopeValue = 5; // everywhere
    ostrel::uitest::pump();
    EXPECT_THAT (chordTexts(), ElementsAre ("A:min", "F:maj", "A:min", "G:maj", "A:min"));

    // The chords sounding in 3 to 5 s are the F from 2 s and the C from 4 s, and only the C equals
    // the edited chord's old value. The edited chord at 0 s lies outside the loop, so it goes back
    // to C major although it is the one being edited.
    impl.changeScopeValue = 2; // the loop, 3 to 5 s
    ostrel::uitest::pump();
    EXPECT_THAT (chordTexts(), ElementsAre ("C:maj", "F:maj", "A:min", "G:maj", "C:maj"));
}

// Two choices, one undo: the second choice replaced the first, so G major returns in one step. The
// selection has to follow the document, and it still has a value because undoing does not end the
// edit.
TEST_F (ChordEditTest, UndoRestoresAndShowsTheValueEditingBeganWith)
{
    impl.startEditing (chordAt (3));
    ostrel::uitest::pump();
    impl.setSelection ({PitchClass::E, ChordType::minor});
    impl.setSelection ({PitchClass::A, ChordType::minor});

    impl.undo();

    EXPECT_EQ (chordAt (3).chord.get(), Chord (PitchClass::G, ChordType::major));
    ASSERT_TRUE (impl.getSelection().has_value());
    EXPECT_EQ (*impl.getSelection(), (Selection{PitchClass::G, ChordType::major}));
}

TEST_F (ChordEditTest, ShownRootsFollowThePlaybackTransposition)
{
    // Shown root is stored root plus the transposition: with 2 semitones the stored C appears as
    // D, and a chosen E is stored as D.
    model().file.getEngineState().transpose.set (2);
    impl.startEditing (chordAt (0)); // C major stored
    ostrel::uitest::pump();

    ASSERT_TRUE (impl.getSelection().has_value());
    EXPECT_EQ (impl.getSelection()->root, PitchClass::D);

    impl.setSelection ({PitchClass::E, ChordType::minor});
    EXPECT_EQ (chordAt (0).chord.get(), Chord (PitchClass::D, ChordType::minor));
    EXPECT_EQ (impl.getSelection()->root, PitchClass::E);

    // Down a whole tone the spellings follow the key: stored C shows as Bb, shown Ab stores as Bb, not A#.
    model().file.getEngineState().transpose.set (-2);
    // The conversions are called directly, with no choice made in between: they read the
    // transposition at the time of the call, so the new value counts at once.
    EXPECT_EQ (impl.toShown ({PitchClass::C, ChordType::major}).root, PitchClass::BFlat);
    EXPECT_EQ (impl.toStored ({PitchClass::AFlat, ChordType::major}).root, PitchClass::BFlat);
}

// A chord needs both root and type to be written, so choosing B alone leaves F major in the
// document. It is still heard as a bare root.
TEST_F (ChordEditTest, ARootWithoutChordTypeIsPrelistenedButNeverApplied)
{
    // Must be on before the choice, since the fixture switches it off and no sound would be
    // logged.
    model().settings.autoPrelistenWhileChordEditing.set (true);
    impl.startEditing (chordAt (1));
    ostrel::uitest::pump();
    // The play value's first notice (off) only ends a preview that is not running.
    ASSERT_THAT (synth.log, ElementsAre ("stop playback restore"));
    synth.log.clear();

    impl.setSelection ({PitchClass::B, std::nullopt});
    ostrel::uitest::pump();

    EXPECT_EQ (chordAt (1).chord.get(), Chord (PitchClass::F, ChordType::major));
    EXPECT_THAT (synth.log, ElementsAre ("brief B"));
}

// Prelistening is triggered asynchronously, so the four calls before the pump merge into one
// sound. What sounds is decided when the trigger runs: by then the pending choice is cleared and
// the stored one is G:7, so D minor and E minor are never heard.
TEST_F (ChordEditTest, ABurstOfSelectionsSoundsOnce)
{
    model().settings.autoPrelistenWhileChordEditing.set (true);
    impl.startEditing (chordAt (1));
    ostrel::uitest::pump();
    // The play value's first notice (off) only ends a preview that is not running.
    ASSERT_THAT (synth.log, ElementsAre ("stop playback restore"));
    synth.log.clear();

    impl.setSelection ({PitchClass::D, ChordType::minor});
    impl.setPendingSelection (Selection{PitchClass::E, ChordType::minor});
    impl.setPendingSelection (std::nullopt);
    impl.setSelection ({PitchClass::G, ChordType::dominantSeventh});
    ostrel::uitest::pump();

    EXPECT_THAT (synth.log, ElementsAre ("brief G:7"));

    // The choice under the pointer wins over the stored one.
    impl.setPendingSelection (Selection{PitchClass::A, ChordType::minor});
    ostrel::uitest::pump();
    EXPECT_THAT (synth.log, ElementsAre ("brief G:7", "brief A:min"));
}

// While a chord is being created a choice stays in the editor: the song keeps five chords after A
// minor is chosen, and the sixth appears with createChord().
TEST_F (ChordEditTest, CreateChordAddsExactlyOneChordAtTheChordTime)
{
    impl.startEditing (Chord(), 5.0);
    ostrel::uitest::pump();
    EXPECT_TRUE (controller.isEditingNewChord());

    impl.setSelection ({PitchClass::A, ChordType::minor});
    EXPECT_EQ (chords().size(), 5);

    impl.createChord();
    ASSERT_EQ (chords().size(), 6);
    // The new chord at 5 s sorts between those at 4 and 6 s, which makes its index 3.
    EXPECT_DOUBLE_EQ (chordAt (3).timestamp.get().inSeconds(), 5.0);
    EXPECT_EQ (chordAt (3).chord.get(), Chord (PitchClass::A, ChordType::minor));
    EXPECT_FALSE (controller.isEditing());

    // The first call ended the edit, so a second one finds nothing to create and must not add a
    // duplicate.
    impl.createChord();
    EXPECT_EQ (chords().size(), 6);
}

// The editor loops its chord's stretch, here from 4 s to the next chord at 6 s, and turns the
// song's chord sound off meanwhile. A loop set by anyone else then means the user has moved on:
// the edit closes, the chord sound comes back and the new loop stays.
TEST_F (ChordEditTest, ALoopChangeWhilePlayingAroundTheChordEndsEditingAndKeepsTheNewLoop)
{
    auto& engine = model().file.getEngineState();
    model().file.getViewState().zoomBounds.set ({0.0, 10.0});
    model().mixer.chordEnable.set (true);
    impl.startEditing (chordAt (2));
    // Set before the first pump, so the notices for opening the edit and for playing arrive
    // together. That is why the log holds no "stop playback restore" entry from the initial off
    // state.
    impl.playValue = true;
    ostrel::uitest::pump();

    ASSERT_THAT (synth.log, ElementsAre ("prelisten C:maj at 4", "hold C:maj"));
    EXPECT_TRUE (engine.isPlaying());
    EXPECT_FALSE (model().mixer.chordEnable.get());
    EXPECT_EQ (engine.loopBounds.get(),
               juce::Range<juce::RelativeTime> (juce::RelativeTime (4.0), juce::RelativeTime (6.0)));

    const juce::Range<juce::RelativeTime> usersLoop{juce::RelativeTime (1.0), juce::RelativeTime (3.0)};
    // Nothing is pumped after this line, so the edit has to end within the property change itself.
    engine.loopBounds.set (usersLoop);

    EXPECT_FALSE (controller.isEditing());
    EXPECT_EQ (engine.loopBounds.get(), usersLoop);
    EXPECT_FALSE (synth.isHoldingChord());
    EXPECT_TRUE (model().mixer.chordEnable.get());
    // The last entry is a bare "stop": the synth is asked neither to stop playback nor to restore
    // the earlier state, since restoring could overwrite the loop just set.
    EXPECT_THAT (synth.log, ElementsAre ("prelisten C:maj at 4", "hold C:maj", "stop"));
}

// Covers both sides of an edit: values set before one opens are replaced when it starts, and
// values set after it closes reach a listener that must ignore them.
TEST_F (ChordEditTest, ValuesNotifyLaterAndChangeNothingWhileNotEditing)
{
    impl.changeScopeValue = 5;
    impl.playValue = true;
    ostrel::uitest::pump();
    EXPECT_TRUE (synth.log.empty());

    // Opening the edit resets the scope to item id 1 and play to off at once, as the reads below
    // show. The log is still empty because the listeners have not been told yet.
    impl.startEditing (chordAt (0));
    EXPECT_TRUE (synth.log.empty());
    EXPECT_EQ (static_cast<int> (impl.changeScopeValue.getValue()), 1);
    EXPECT_FALSE (static_cast<bool> (impl.playValue.getValue()));

    impl.stopEditing (true);
    // The notices from opening the edit are still waiting as well. When the pump delivers them the
    // edit is closed, so they must not change the document or the undo history.
    impl.changeScopeValue = 3;
    ostrel::uitest::pump();
    EXPECT_THAT (chordTexts(), ElementsAre ("C:maj", "F:maj", "C:maj", "G:maj", "C:maj"));
    EXPECT_FALSE (impl.undoManager.canUndo());
}

// The editor keeps a pointer to its chord, so it has to check that the chord is still in the song
// before writing. Scope 5 makes the check strict: the C major chords at 0 and 8 s would match, yet
// they must stay too.
TEST_F (ChordEditTest, AChordThatLeftTheSongIsNeverWritten)
{
    impl.startEditing (chordAt (2));
    ostrel::uitest::pump();
    chords().remove (&chordAt (2));

    impl.changeScopeValue = 5;
    impl.setSelection ({PitchClass::A, ChordType::minor});
    ostrel::uitest::pump();
    // With the chord gone there is no current value to go back to, so the selection ends up empty.
    impl.resetSelection();

    EXPECT_THAT (chordTexts(), ElementsAre ("C:maj", "F:maj", "G:maj", "C:maj"));
    EXPECT_FALSE (impl.storedSelection.has_value());
}

// Nothing is pumped, so the callbacks have to arrive during the calls. Opening an edit reports no
// selection change of its own, and opening a second one reports the end of the first before the
// new start.
TEST_F (ChordEditTest, ListenersHearStartSelectionAndStop)
{
    struct Recorder : ChordEditController::Listener
    {
        std::vector<std::string> log;
        void editingStarted() override { log.push_back ("started"); }
        void selectionChanged() override { log.push_back ("selection"); }
        void editingStopped() override { log.push_back ("stopped"); }
    } recorder;
    controller.addListener (&recorder);

    impl.startEditing (chordAt (0));
    impl.setSelection ({PitchClass::D, ChordType::minor});
    impl.startEditing (chordAt (1)); // closes the open edit first
    impl.stopEditing (false);

    EXPECT_THAT (recorder.log, ElementsAre ("started", "selection", "stopped", "started", "stopped"));
    // The recorder is a local object registered by pointer. It must be removed before it goes out
    // of scope, because the controller outlives it.
    controller.removeListener (&recorder);
}

// The order counts as well as the content, since ElementsAre compares position by position. The
// power chord "5" is not offered here, although it can appear among the related types.
TEST (ChordTypes, TheSelectorOffersEveryTypeWithIntervals)
{
    std::vector<std::string> names;
    for (const auto& type : ChordEditController::getChordTypes())
        names.push_back (type.getName());

    EXPECT_THAT (names, ElementsAre ("maj", "min", "dim", "aug", "sus2", "sus4", "maj7", "min7", "7", "dim7",
                                     "hdim7", "maj6", "min6", "9", "maj9", "min9"));
}

// Intervals are counted from the root. "5" and "maj" lie inside the major seventh chord and "maj9"
// adds one note to it, while "7" has a minor seventh in place of the major one, so neither set
// includes the other.
TEST (ChordTypes, RelatedTypesIncludeOrAreIncluded)
{
    std::vector<std::string> names;
    for (const auto& type : ChordEditController::getRelatedChordTypes (ChordType::majorSeventh))
        names.push_back (type.getName());
    // Every type whose intervals lie inside C E G B, or that holds all of them.
    EXPECT_THAT (names, ElementsAre ("5", "maj", "maj7", "maj9"));

    const auto major = ChordEditController::makeIntervalSet (ChordType::major);
    const auto ninth = ChordEditController::makeIntervalSet (ChordType::dominantNinth);
    EXPECT_TRUE (ChordEditController::includesIntervals (ninth, major));
    EXPECT_FALSE (ChordEditController::includesIntervals (major, ninth));
    // An empty set is included in any set, as it has no interval that could be missing.
    EXPECT_TRUE (ChordEditController::includesIntervals (major, {}));
}

//==============================================================================
struct ChordRunTest : ChordEditTest
{
    // Turns a run into start times, so that expected runs can be written as numbers and a failure
    // prints seconds instead of pointers.
    std::vector<double> times (const std::vector<Model::Chord*>& run)
    {
        std::vector<double> t;
        for (auto* chord : run)
            t.push_back (chord->timestamp.get().inSeconds());
        return t;
    }
};

// A run starts with the chord still sounding at the range start, not with the first one that
// begins inside. For 3 to 6 s that is the chord from 2 s, followed by those at 4 and 6 s. An empty
// range yields nothing, even though a chord sounds at 3 s.
TEST_F (ChordRunTest, ChordsInRange)
{
    struct Case
    {
        double start, end;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {3.0, 3.0, {}},              // empty range
        {-1.0, 1.0, {0.0}},          // starts before the first chord
        {3.0, 6.0, {2.0, 4.0, 6.0}}, // the chord at the range end belongs to it
        {2.0, 2.5, {2.0}},           // a chord starting exactly at the start
        {8.5, 20.0, {8.0}},          // after the last chord's start
        {-5.0, -1.0, {}},            // ends before the first chord: a later chord is never in the run
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " " + juce::String (c.end));
        EXPECT_EQ (times (EditController::findChordsInRange (chords(), {c.start, c.end})), c.expected);
    }

    // A song without chords must give an empty run rather than reach for a first chord.
    Model::Chords none (juce::ValueTree ("CHORDS"), nullptr);
    EXPECT_TRUE (EditController::findChordsInRange (none, {0.0, 10.0}).empty());
}

// A section lasts until the next one starts, and its start belongs to it: 3.9 s is still the first
// section, 4.0 s already the second.
TEST_F (ChordRunTest, SectionAtATime)
{
    // The last section ends at the largest float, not at the song's length of 10 s. The ranges are
    // compared exactly, so the expected end is widened from the same float value.
    const double floatMax = static_cast<double> (std::numeric_limits<float>::max());
    auto& sections = model().file.getAnalysis().sections;

    struct Case
    {
        double time;
        int index; // -1: none
        double start, end;
    };
    const std::vector<Case> cases = {
        {-1.0, 0, 0.0, 0.0}, // before the first section: the first, empty
        {0.0, 0, 0.0, 4.0},       {3.9, 0, 0.0, 4.0},
        {4.0, 1, 4.0, 6.0},       {6.0, 2, 6.0, floatMax}, // the last section runs on
        {99.0, 2, 6.0, floatMax},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.time);
        const auto found = EditController::findSectionAt (sections, c.time);
        // Compares pointers, which tells the two "Verse" sections with the same kind apart.
        EXPECT_EQ (found.section, sections[c.index]);
        EXPECT_EQ (found.range, juce::Range<double> (c.start, c.end));
    }

    // Without sections the result is a null section with the range 0 to 0, so callers have to
    // check the pointer before using it.
    Model::Sections none (juce::ValueTree ("PARTS"), nullptr);
    const auto nothing = EditController::findSectionAt (none, 3.0);
    EXPECT_EQ (nothing.section, nullptr);
    EXPECT_EQ (nothing.range, juce::Range<double> (0.0, 0.0));
}

// Scopes here count from 0, one less than the item ids the editor's scope value holds. A scope
// picks a run of chords, and within it the chords equal to the edited chord's old value are
// changed.
TEST_F (ChordRunTest, ChangeChordsByScope)
{
    model().file.getViewState().zoomBounds.set ({3.0, 5.0});
    const Chord aMinor (PitchClass::A, ChordType::minor);

    struct Case
    {
        int scope;
        std::vector<std::string> expected;
    };
    // The edited chord is the C at 0 s; only chords equal to C major change.
    const std::vector<Case> cases = {
        {0, {"A:min", "F:maj", "C:maj", "G:maj", "C:maj"}},
        {1, {"C:maj", "F:maj", "A:min", "G:maj", "C:maj"}}, // loop 3..5 holds the F at 2 and the C at 4
        {2, {"A:min", "F:maj", "A:min", "G:maj", "C:maj"}}, // section 0..4, its end included
        {3, {"A:min", "F:maj", "A:min", "G:maj", "A:min"}}, // both kind-0 sections
        {4, {"A:min", "F:maj", "A:min", "G:maj", "A:min"}},
        {7, {"A:min", "F:maj", "C:maj", "G:maj", "C:maj"}}, // unknown scopes act as the chord alone
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scope);
        // A fresh manager with one open transaction lets a single undo take back a change of
        // several chords, so each case starts from the same song.
        juce::UndoManager undo;
        undo.beginNewTransaction();
        edit.changeChords (chordAt (0), aMinor, c.scope, &undo);
        EXPECT_EQ (chordTexts(), c.expected);
        undo.undo();
        EXPECT_THAT (chordTexts(), ElementsAre ("C:maj", "F:maj", "C:maj", "G:maj", "C:maj"));
    }

    // An empty loop holds no chord, and neither does a section before the first section.
    model().file.getViewState().zoomBounds.set ({5.0, 5.0});
    // The edited chord at 4 s lies outside the loop from 5 to 5 s, and an empty range holds no
    // chord, so nothing is written. No undo manager is passed, so a change here would stay and
    // show in the final comparison.
    edit.changeChords (chordAt (2), aMinor, 1, nullptr);
    // Moving the first section to 1 s leaves the edited chord at 0 s before every section. The
    // lookup then gives the first section with an empty range, so scope 2 finds nothing to change.
    model().file.getAnalysis().sections[0]->timestamp.set (juce::RelativeTime (1.0));
    edit.changeChords (chordAt (0), aMinor, 2, nullptr);
    EXPECT_THAT (chordTexts(), ElementsAre ("C:maj", "F:maj", "C:maj", "G:maj", "C:maj"));
}

} // namespace

namespace
{
// In the short song scopes 3 and 4 change the same chords; here they differ. Scope 3 changes the C
// chords at 1 and 17 s, scope 4 also those at 9 and 25 s.
TEST_F (ChordRunTest, ScopesOnASongWithRepeatedSections)
{
    // Verse 0-8, Chorus 8-16, Verse 16-24, Bridge 24-32; a C in each section and other chords between, so
    // that no C still sounds when another section begins.
    auto& analysis = model().file.getAnalysis();
    // Clears the fixture's chords and sections first, as they would otherwise mix with the longer
    // song and shift the indices.
    analysis.chords.removeAll();
    analysis.sections.removeAll();
    model().file.length.set (juce::RelativeTime (32.0));
    for (const auto& [start, kind, label] : std::vector<std::tuple<double, int, const char*>>{
             {0.0, 0, "Verse"}, {8.0, 1, "Chorus"}, {16.0, 0, "Verse"}, {24.0, 2, "Bridge"}})
        analysis.sections.addSection (start, kind, label);
    const Chord c (PitchClass::C, ChordType::major), g (PitchClass::G, ChordType::major),
        f (PitchClass::F, ChordType::major);
    // The G at 12 s still sounds when the second verse starts at 16 s, so it belongs to that
    // verse's run. Were it a C, scope 3 would change it too, and the expected lists would have to
    // differ.
    for (const auto& [time, chord] : std::vector<std::pair<double, Chord>>{
             {1.0, c}, {3.0, g}, {9.0, c}, {12.0, g}, {17.0, c}, {19.0, f}, {25.0, c}})
        analysis.chords.addChord (time, chord);

    struct Case
    {
        // The first number is the index of the edited chord in the song, not a time: 4 is the C at
        // 17 s.
        int edited, scope;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {0, 2, {"A:min", "G:maj", "C:maj", "G:maj", "C:maj", "F:maj", "C:maj"}}, // its own section
        {0, 3, {"A:min", "G:maj", "C:maj", "G:maj", "A:min", "F:maj", "C:maj"}}, // both verses
        {4, 3, {"A:min", "G:maj", "C:maj", "G:maj", "A:min", "F:maj", "C:maj"}}, // from the second verse
        {2, 3, {"C:maj", "G:maj", "A:min", "G:maj", "C:maj", "F:maj", "C:maj"}}, // the one chorus
        {0, 4, {"A:min", "G:maj", "A:min", "G:maj", "A:min", "F:maj", "A:min"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.edited) + " scope " + std::to_string (c.scope));
        juce::UndoManager undo;
        undo.beginNewTransaction();
        edit.changeChords (chordAt (c.edited), Chord (PitchClass::A, ChordType::minor), c.scope, &undo);
        EXPECT_EQ (chordTexts(), c.expected);
        undo.undo();
    }
}

// While an edit is open the play command flips the editor's play value instead of starting the
// song. The value changes at once, but the synth is called when the value's listener is told,
// hence the pumps between the two checks.
TEST_F (ChordEditTest, PlayStopWhileEditingTogglesOnlyTheEditorsPlayback)
{
    auto& transport = application->addController (std::make_unique<EngineStateController> (*application));
    auto& engineState = model().file.getEngineState();
    engineState.isLooping.set (true);
    model().file.getViewState().zoomBounds.set ({0.0, 10.0});
    controller.startEditing (chordAt (2)); // C major at 4 s
    ostrel::uitest::pump();
    synth.log.clear();

    // Even the alternate command leaves looping alone: the editor plays its chord's stretch itself.
    transport.togglePlayback (true);
    EXPECT_TRUE (static_cast<bool> (controller.getPlayValue().getValue()));
    ostrel::uitest::pump();
    EXPECT_TRUE (engineState.isLooping.get());
    // An assertion that ends the test, because front() on an empty log would be undefined.
    ASSERT_FALSE (synth.log.empty());
    EXPECT_EQ (synth.log.front(), "prelisten C:maj at 4");
    EXPECT_TRUE (engineState.isPlaying());

    synth.log.clear();
    transport.togglePlayback (false);
    EXPECT_FALSE (static_cast<bool> (controller.getPlayValue().getValue()));
    ostrel::uitest::pump();
    EXPECT_THAT (synth.log, ElementsAre ("stop playback restore"));
    EXPECT_FALSE (engineState.isPlaying());
    EXPECT_TRUE (controller.isEditing());

    // Once editing has stopped the command plays the song again.
    controller.stopEditing();
    transport.togglePlayback (false);
    EXPECT_TRUE (engineState.isPlaying());
    // A void play value marks the closed edit. It has to stay void here, which shows that the
    // command went to the song and not to the editor.
    EXPECT_TRUE (controller.getPlayValue().getValue().isVoid());
    transport.togglePlayback (false);
    EXPECT_FALSE (engineState.isPlaying());
}

// With a transposition of 2 the chosen E is stored as D. Only a root is given, so the type stays
// major and F:maj becomes D:maj. Discarding brings back F, shown as G, and leaves the edit open.
TEST_F (ChordEditTest, ARootIsStoredTransposedBackAndDiscardingRestoresTheChord)
{
    model().file.getEngineState().transpose.set (2);
    controller.startEditing (chordAt (1)); // F major stored, shown as G
    ostrel::uitest::pump();
    EXPECT_EQ (controller.getEditedChord(), &chordAt (1));
    EXPECT_EQ (controller.getEditTime(), std::optional<double> (2.0));
    EXPECT_FALSE (controller.isCreatingChord());

    controller.setRoot (PitchClass::E);
    EXPECT_EQ (chordAt (1).chord.get(), Chord (PitchClass::D, ChordType::major));
    ASSERT_TRUE (controller.getSelection().has_value());
    EXPECT_EQ (controller.getSelection()->root, PitchClass::E);
    // Only the edited chord changes with the first scope.
    EXPECT_THAT (chordTexts(), ElementsAre ("C:maj", "D:maj", "C:maj", "G:maj", "C:maj"));

    controller.discardChanges();
    EXPECT_EQ (chordAt (1).chord.get(), Chord (PitchClass::F, ChordType::major));
    EXPECT_EQ (controller.getSelection()->root, PitchClass::G);
    EXPECT_TRUE (controller.isEditing());

    controller.stopEditing();
    EXPECT_FALSE (controller.isEditing());
    EXPECT_FALSE (controller.getSelection().has_value());
    // Both values turn void when the edit closes, so a control bound to them can tell "not
    // editing" from "off" or from a scope.
    EXPECT_TRUE (controller.getPlayValue().getValue().isVoid());
    EXPECT_TRUE (controller.getChangeScopeValue().getValue().isVoid());
}

// The getters return a new juce::Value that refers to the same source, so assigning to the
// temporary writes through to the editor. The stored value is there at once; only the listeners
// are told later, so no pump is needed.
TEST_F (ChordEditTest, TheOuterValuesShareTheEditorsValues)
{
    controller.startEditing (chordAt (0));
    ostrel::uitest::pump();
    EXPECT_EQ (static_cast<int> (controller.getChangeScopeValue().getValue()), 1);
    EXPECT_FALSE (static_cast<bool> (controller.getPlayValue().getValue()));

    controller.getPlayValue() = true;
    EXPECT_TRUE (static_cast<bool> (impl.playValue.getValue()));
    controller.getChangeScopeValue() = 5;
    EXPECT_EQ (static_cast<int> (impl.changeScopeValue.getValue()), 5);
    controller.stopEditing();
}

// A chord that still lacks a type cannot be added, and the failed attempt keeps the edit open so
// that a type can still be chosen.
TEST_F (ChordEditTest, ACreatedChordNeedsAChordType)
{
    controller.startCreatingChord (Chord (PitchClass::A, ChordType::noChord), 5.0);
    EXPECT_TRUE (controller.isCreatingChord());
    EXPECT_EQ (controller.getEditedChord(), nullptr);

    controller.addCreatedChord();
    EXPECT_EQ (chords().size(), 5);
    EXPECT_TRUE (controller.isEditing());

    // Starts over while the first creation is still open. The earlier value must not be added
    // along the way, which the six chords in the end confirm.
    controller.startCreatingChord (Chord (PitchClass::A, ChordType::minor), 5.0);
    controller.addCreatedChord();
    EXPECT_THAT (chordTexts(), ElementsAre ("C:maj", "F:maj", "C:maj", "A:min", "G:maj", "C:maj"));
    EXPECT_DOUBLE_EQ (chordAt (3).timestamp.get().inSeconds(), 5.0);
    EXPECT_FALSE (controller.isEditing());

    // Not editing: nothing to add.
    controller.addCreatedChord();
    EXPECT_EQ (chords().size(), 6);
}

// A value with the type noChord counts as a root alone, so the suggestion comes from the song's
// key.
TEST_F (ChordEditTest, SuggestionsWithoutAChordTypeAreTheKeysChordOnTheRootsDegree)
{
    EXPECT_TRUE (controller.getChordTypeSuggestions().empty());

    // C major: V is major, ii minor, vii diminished, IV major.
    const struct
    {
        PitchClass root;
        const ChordType* expected;
    } cases[] = {{PitchClass::G, &ChordType::major},
                 {PitchClass::D, &ChordType::minor},
                 {PitchClass::B, &ChordType::diminished},
                 {PitchClass::F, &ChordType::major}};
    for (const auto& c : cases)
    {
        controller.startCreatingChord (Chord (c.root, ChordType::noChord), 1.0);
        const auto suggestions = controller.getChordTypeSuggestions();
        // Ends the test when the size is wrong, because the next line reads the first element.
        ASSERT_EQ (suggestions.size(), 1u) << c.root.getName();
        EXPECT_EQ (suggestions[0], *c.expected) << c.root.getName();
    }

    // In A minor the fifth degree E carries a minor triad.
    model().file.getAnalysis().key.set (Key (PitchClass::A, KeyType::minor));
    // The key is read when the suggestions are asked for. E in A minor gives E, G and B from the
    // key's own scale, a minor triad.
    controller.startCreatingChord (Chord (PitchClass::E, ChordType::noChord), 1.0);
    EXPECT_THAT (controller.getChordTypeSuggestions(), ElementsAre (ChordType::minor));
    controller.stopEditing();
}

// These suggestions need the same intervals, not just shared ones: the seventh and sixth chords
// contain the G major triad but add a note, so they are left out here although
// getSuggestedChordTypes() includes them.
TEST_F (ChordEditTest, SuggestionsWithAChordTypeShareItsIntervals)
{
    controller.startEditing (chordAt (3)); // G major
    const auto suggestions = controller.getChordTypeSuggestions();
    // Also makes sure the list is not empty; the loop below would otherwise pass without checking
    // anything.
    EXPECT_NE (std::find (suggestions.begin(), suggestions.end(), ChordType::major), suggestions.end());
    for (const auto& type : suggestions)
    {
        EXPECT_NE (type, ChordType::dominantSeventh);
        EXPECT_NE (type, ChordType::majorSixth);
        // A major triad's intervals: unison, major third, perfect fifth.
        EXPECT_EQ (ChordEditController::makeIntervalSet (type).size(), 3u) << type.getName();
    }
    controller.stopEditing();
}

// Related means that one set of intervals includes the other, in either direction: the power chord
// lies inside the major triad, and the seventh chords hold it. The minor triad differs in its
// third, so neither includes the other.
TEST_F (ChordEditTest, SuggestedTypesAreTheRelatedTypesOrTheKeysChordForARootAlone)
{
    EXPECT_TRUE (controller.getSuggestedChordTypes().empty());

    // G major: the seventh and sixth chords holding its triad are related, the minor triad is not.
    controller.startEditing (chordAt (3));
    auto suggested = controller.getSuggestedChordTypes();
    // Captures the list by reference, so it looks at whatever the list holds when it is called.
    auto contains = [&] (const ChordType& type)
    { return std::find (suggested.begin(), suggested.end(), type) != suggested.end(); };
    for (const auto* type : {&ChordType::major, &ChordType::dominantSeventh, &ChordType::majorSeventh,
                             &ChordType::majorSixth, &ChordType::power})
        EXPECT_TRUE (contains (*type)) << type->getName();
    for (const auto* type : {&ChordType::minor, &ChordType::minorSeventh, &ChordType::diminished})
        EXPECT_FALSE (contains (*type)) << type->getName();

    // A root alone: the key's chord on its degree, as getChordTypeSuggestions gives it.
    impl.setSelection ({PitchClass::D, std::nullopt});
    EXPECT_THAT (controller.getSuggestedChordTypes(), ElementsAre (ChordType::minor));
    controller.stopEditing();
    EXPECT_TRUE (controller.getSuggestedChordTypes().empty());
}

// The scale follows the key set here and not the fixture's C major, and it is spelled with sharps,
// as D major is: F sharp and C sharp.
TEST_F (ChordEditTest, KeyScaleAndSelectableTypes)
{
    model().file.getAnalysis().key.set (Key (PitchClass::D, KeyType::major));
    EXPECT_THAT (controller.getKeyPitchClasses(),
                 ElementsAre (PitchClass::D, PitchClass::E, PitchClass::FSharp, PitchClass::G, PitchClass::A,
                              PitchClass::B, PitchClass::CSharp));
    EXPECT_EQ (controller.getSpellingPitchClasses(), model().file.getKeySpelling());

    const auto selectable = ChordEditController::getSelectableChordTypes();
    // Checked first, because the loop over an empty list would pass without comparing a name.
    EXPECT_FALSE (selectable.empty());
    for (const auto& type : selectable)
        EXPECT_NE (type.getName(), "N");
}
} // namespace
