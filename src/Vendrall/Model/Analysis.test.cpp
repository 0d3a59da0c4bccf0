/*
 * Checks the analysis model on a bare value tree with an undo manager: list order, notifications,
 * undo and redo, clearing and loading, and then the combined artist and album text of the file
 * metadata. The fixture builds a fresh tree for each test, so no state carries over. A recorder
 * turns callbacks into lines of text, and comparing its whole list checks order and absence as
 * well as content. The listeners are local objects, so they are removed from the model before they
 * go out of scope.
 */
#include <Vendrall/Model/Analysis.h>
#include <Vendrall/Model/FileMetadata.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace ostrel::Vendrall::Model;
namespace MT = ostrel::MusicTheory;

// Times come out in list order, unsorted, so a comparison also checks the order.
std::vector<double> timesOf (const ostrel::ModelObjectList<Beat>& list)
{
    std::vector<double> t;
    for (auto* b : list)
        t.push_back (b->timestamp.get().inSeconds());
    return t;
}

// A template, because chords, sections and notes are different types that share the timestamp
// member read here.
template <typename List> std::vector<double> startTimes (const List& list)
{
    std::vector<double> t;
    for (auto* o : list)
        t.push_back (o->timestamp.get().inSeconds());
    return t;
}

/** Records every list notification as text, in order. */
struct AnalysisRecorder : Chords::Listener, Sections::Listener, Notes::Listener, Beats::Listener
{
    std::vector<std::string> events;

    void chordChanged (Chord* c, const ostrel::ModelPropertySpec& s) override
    {
        // std::to_string prints six decimals, so a chord moved to 3 seconds gives "chordChanged
        // timestamp 3.000000".
        events.push_back ("chordChanged " + s.property.toString().toStdString() + " " +
                          std::to_string (c->timestamp.get().inSeconds()));
    }
    void chordAdded (Chord* c) override
    {
        events.push_back ("chordAdded " + std::to_string (c->timestamp.get().inSeconds()));
    }
    void chordRemoving (Chord* c) override
    {
        // Still readable and still in its list.
        events.push_back ("chordRemoving " + std::to_string (c->timestamp.get().inSeconds()) +
                          (c->getTree().getParent().isValid() ? " attached" : " detached"));
    }
    void sectionChanged (Section* s, const ostrel::ModelPropertySpec& spec) override
    {
        // The label is read after the change, so the event carries the new text.
        events.push_back ("sectionChanged " + spec.property.toString().toStdString() + " " +
                          s->label.get().toStdString());
    }
    void sectionAdded (Section* s) override
    {
        events.push_back ("sectionAdded " + s->label.get().toStdString());
    }
    void sectionRemoving (Section* s) override
    {
        events.push_back ("sectionRemoving " + s->label.get().toStdString() +
                          (s->getTree().getParent().isValid() ? " attached" : " detached"));
    }
    void noteChanged (Note*, const ostrel::ModelPropertySpec& spec) override
    {
        events.push_back ("noteChanged " + spec.property.toString().toStdString());
    }
    void noteAdded (Note* n) override { events.push_back ("noteAdded " + n->pitch.get().toString()); }
    void noteRemoving (Note* n) override
    {
        events.push_back ("noteRemoving " + n->pitch.get().toString() +
                          (n->getTree().getParent().isValid() ? " attached" : " detached"));
    }
    // This callback names no beat; it stands for the list as a whole.
    void beatsChanged() override { events.push_back ("beatsChanged"); }
};

// The members are built in this order and destroyed in reverse, so the analysis is gone before the
// undo manager it points to. The tree is a handle to the same node the analysis works on, which
// lets tests inspect what was written.
struct AnalysisFixture : ::testing::Test
{
    juce::UndoManager undo;
    juce::ValueTree tree{"ANALYSIS"};
    Analysis analysis{tree, &undo};
};

TEST_F (AnalysisFixture, NewAnalysisWritesOnlyTheTimeSignature)
{
    EXPECT_EQ (tree.getNumProperties(), 1);
    EXPECT_EQ (tree["timeSignature"], juce::var ("4/4"));
    // The order follows the order in which the lists are constructed; "PARTS" is the tree of the
    // sections.
    const std::vector<std::string> children{"PARTS", "BEATS", "CHORDS", "NOTES"};
    ASSERT_EQ (tree.getNumChildren(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (tree.getChild (i).getType().toString().toStdString(), children[static_cast<size_t> (i)]);

    // Defaults are read from the objects although the tree has no such properties.
    EXPECT_EQ (analysis.tempo.get(), Tempo (0.0));
    EXPECT_EQ (analysis.key.get(), keyWithoutTonic());
    EXPECT_EQ (analysis.beats.firstBarNumber.get(), 1);
    EXPECT_FALSE (tree.getChildWithName ("BEATS").hasProperty ("firstBarNumber"));

    // Setting an equal value writes nothing.
    analysis.tempo.set (Tempo (120.0));
    // These first writes are needed so that the second pair below sets equal values.
    analysis.tuningFrequency.set (MT::Frequency (440.0));
    // An unchanged action count shows that the equal values never reached the tree as an undoable
    // change.
    const int before = undo.getNumActionsInCurrentTransaction();
    analysis.tempo.set (Tempo (120.0));
    analysis.tuningFrequency.set (MT::Frequency (440.0));
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), before);
}

TEST_F (AnalysisFixture, BeatsGoAfterEveryBeatWithAnEqualTime)
{
    AnalysisRecorder recorder;
    analysis.beats.addListener (&recorder);

    analysis.beats.addBeat (1.0, 0);
    analysis.beats.addBeat (0.5, 7);
    // The second beat at 1.0 lands behind the first, so the indices at positions 1 and 2 read 0
    // and then 1.
    analysis.beats.addBeat (1.0, 1);
    EXPECT_EQ (timesOf (analysis.beats), (std::vector<double>{0.5, 1.0, 1.0}));
    EXPECT_EQ (analysis.beats[1]->indexInRelationToDownbeat.get(), 0);
    EXPECT_EQ (analysis.beats[2]->indexInRelationToDownbeat.get(), 1);
    // Index 0 is written out as a property too.
    EXPECT_TRUE (analysis.beats[1]->getTree().hasProperty ("indexInRelationToDownbeat"));
    EXPECT_TRUE (recorder.events.empty()); // adding tells nobody

    analysis.beats.notifyListeners();
    EXPECT_EQ (recorder.events, (std::vector<std::string>{"beatsChanged"}));
    analysis.beats.removeListener (&recorder);
}

TEST_F (AnalysisFixture, ChordsAreOrderedAndAnnouncedOnlyByTheirOwnOperations)
{
    AnalysisRecorder recorder;
    analysis.chords.addListener (&recorder);

    const MT::Chord a (MT::PitchClass::A, MT::ChordType::minor);
    undo.beginNewTransaction();
    analysis.chords.addChord (2.0, a);
    analysis.chords.addChord (1.0, a);
    // The chord at 1.0 went in front of the first one, and this one goes behind the equal time, to
    // position 2.
    auto* secondAtTwo = analysis.chords.addChord (2.0, MT::Chord (MT::PitchClass::G, MT::ChordType::major));
    EXPECT_EQ (startTimes (analysis.chords), (std::vector<double>{1.0, 2.0, 2.0}));
    EXPECT_EQ (analysis.chords[2], secondAtTwo);
    EXPECT_EQ (recorder.events.size(), 3u);

    // The search is strict: at 2.0 it passes over both chords that start there and finds the one
    // at 1.0, at 1.0 it finds none, and at 5.0 it gives the last.
    EXPECT_EQ (analysis.chords.getChordBefore (2.0), analysis.chords[0]);
    EXPECT_EQ (analysis.chords.getChordBefore (1.0), nullptr);
    EXPECT_EQ (analysis.chords.getChordBefore (5.0), analysis.chords[2]);

    // A changed start re-sorts first, then tells chordChanged.
    recorder.events.clear();
    // Moving the first chord from 1.0 to 3.0 takes it past both chords at 2.0 to the end of the
    // list.
    analysis.chords[0]->timestamp.set (juce::RelativeTime (3.0));
    EXPECT_EQ (startTimes (analysis.chords), (std::vector<double>{2.0, 2.0, 3.0}));
    EXPECT_EQ (recorder.events, (std::vector<std::string>{"chordChanged timestamp 3.000000"}));

    recorder.events.clear();
    // A new transaction keeps the removal apart, so the undo below does not also take back the
    // moved start and the additions.
    undo.beginNewTransaction();
    analysis.chords.remove (analysis.chords[0]);
    EXPECT_EQ (recorder.events, (std::vector<std::string>{"chordRemoving 2.000000 attached"}));

    // Undo and redo change the list without chordAdded or chordRemoving.
    recorder.events.clear();
    undo.undo();
    EXPECT_EQ (analysis.chords.size(), 3);
    undo.redo();
    EXPECT_EQ (analysis.chords.size(), 2);
    // A search with rfind limited to position 0 is a prefix test: it gives 0 only when the event
    // begins with "chordChanged".
    for (const auto& e : recorder.events)
        EXPECT_EQ (e.rfind ("chordChanged", 0), 0u) << e;

    // A child without "chord" reads as C major; an unreadable one too.
    juce::ValueTree bare ("CHORD");
    bare.setProperty ("timestamp", 9.0, nullptr);
    // The child is appended straight to the tree, past addChord, and the list still makes an
    // object for it. It becomes the last one, as the chords left start at 2.0 and 3.0.
    tree.getChildWithName ("CHORDS").appendChild (bare, nullptr);
    EXPECT_EQ (analysis.chords.getObjects().getLast()->chord.get(),
               MT::Chord (MT::PitchClass::C, MT::ChordType::major));

    analysis.chords.removeListener (&recorder);
}

TEST_F (AnalysisFixture, SectionsAndNotesTellAddedChangedAndRemoving)
{
    AnalysisRecorder recorder;
    analysis.sections.addListener (&recorder);
    analysis.notes.addListener (&recorder);

    analysis.sections.addSection (10.0, 1, "Chorus");
    analysis.sections.addSection (0.0, 0, "Intro");
    // Two sections share the start 10.0, and the one added later takes the later place.
    analysis.sections.addSection (10.0, 2, "Second");
    EXPECT_EQ (startTimes (analysis.sections), (std::vector<double>{0.0, 10.0, 10.0}));
    EXPECT_EQ (analysis.sections[1]->label.get(), "Chorus");
    EXPECT_EQ (analysis.sections[2]->label.get(), "Second");

    analysis.sections[0]->label.set ("Start");
    undo.beginNewTransaction();
    analysis.sections.remove (analysis.sections[2]);
    EXPECT_EQ (analysis.sections.size(), 2);
    // The undo brings the section back at position 2. No second "sectionAdded Second" is recorded,
    // as the full event list below shows.
    undo.undo();
    ASSERT_EQ (analysis.sections.size(), 3);
    EXPECT_EQ (analysis.sections[2]->label.get(), "Second");

    analysis.notes.addNote (1.0, MT::Pitch (MT::PitchClass::C, 4), 0.5);
    analysis.notes.addNote (3.0, MT::Pitch (MT::PitchClass::E, 4), 0.5);
    analysis.notes.addNote (2.0, MT::Pitch (MT::PitchClass::D, 4), 0.5);
    // The notes now stand as C at 1.0, D at 2.0, F at 2.0 and E at 3.0, which puts the new one at
    // position 2.
    auto* added = analysis.notes.addNote (2.0, MT::Pitch (MT::PitchClass::F, 4), 0.5);
    EXPECT_EQ (analysis.notes[2], added);
    // Adding a note writes this property although the call names no value for it.
    EXPECT_TRUE (added->getTree().hasProperty ("isMuted"));

    analysis.notes.remove (analysis.notes[0]);

    EXPECT_EQ (recorder.events,
               (std::vector<std::string>{"sectionAdded Chorus", "sectionAdded Intro", "sectionAdded Second",
                                         "sectionChanged label Start", "sectionRemoving Second attached",
                                         "noteAdded C4", "noteAdded E4", "noteAdded D4", "noteAdded F4",
                                         "noteRemoving C4 attached"}));

    // An undone note addition takes the child and the object away; redo brings both back.
    undo.beginNewTransaction();
    // Three notes are left after C was removed. This addition has its own transaction, so one undo
    // goes from four back to three and leaves the others alone.
    analysis.notes.addNote (5.0, MT::Pitch (MT::PitchClass::G, 4), 1.0);
    EXPECT_EQ (analysis.notes.size(), 4);
    undo.undo();
    EXPECT_EQ (analysis.notes.size(), 3);
    undo.redo();
    EXPECT_EQ (analysis.notes.size(), 4);
    // The start at 5.0 is the latest, so the restored note is the last one, at position 3.
    EXPECT_EQ (analysis.notes[3]->pitch.get(), MT::Pitch (MT::PitchClass::G, 4));

    analysis.sections.removeListener (&recorder);
    analysis.notes.removeListener (&recorder);
}

TEST_F (AnalysisFixture, ClearEmptiesEverythingAndIsHarmlessTwice)
{
    AnalysisRecorder recorder;
    analysis.chords.addListener (&recorder);

    analysis.beats.addBeat (0.5, 0);
    analysis.chords.addChord (0.0, MT::Chord (MT::PitchClass::C, MT::ChordType::major));
    analysis.chords.addChord (1.0, MT::Chord (MT::PitchClass::D, MT::ChordType::minor));
    analysis.sections.addSection (0.0, 0, "A");
    analysis.notes.addNote (0.0, MT::Pitch (MT::PitchClass::C, 4), 1.0);
    analysis.tempo.set (Tempo (98.0));
    analysis.key.set (MT::Key (MT::PitchClass::A, MT::KeyType::minor));
    analysis.timeSignature.set (MT::TimeSignature::threeFour());
    analysis.getIntermediateResults().setProperty ("x", 1, nullptr);
    analysis.setWaveformGain (0.25f);
    // The additions were recorded as well; emptying the list here leaves only what clear itself
    // reports.
    recorder.events.clear();

    analysis.clear();
    // Each chord is announced from front to back while it still hangs in the tree.
    EXPECT_EQ (recorder.events, (std::vector<std::string>{"chordRemoving 0.000000 attached",
                                                          "chordRemoving 1.000000 attached"}));
    // Sizes cannot be negative, so a sum of zero means that each of the four lists is empty.
    EXPECT_EQ (
        analysis.beats.size() + analysis.chords.size() + analysis.sections.size() + analysis.notes.size(), 0);
    // Asked of the tree directly, because getIntermediateResults would create the child again.
    EXPECT_FALSE (tree.getChildWithName ("INTERMEDIATE_RESULTS").isValid());
    EXPECT_EQ (tree.getNumProperties(), 1);
    // The 3/4 set above is back at the default and stays written, while tempo and key have left
    // the tree.
    EXPECT_EQ (tree["timeSignature"], juce::var ("4/4"));
    EXPECT_EQ (analysis.getWaveformGain(), 1.0f);

    EXPECT_NO_THROW (analysis.clear());
    // The four children are the empty list trees, which clear keeps; the second call creates no
    // child for the stored states.
    EXPECT_EQ (tree.getNumChildren(), 4);

    // The whole clear is undoable as one transaction of the caller.
    analysis.chords.removeListener (&recorder);
}

TEST_F (AnalysisFixture, LoadingTakesOverListsPropertiesAndMovesTheStoredStates)
{
    // This beat and the tempo below must give way to the loaded ones.
    analysis.beats.addBeat (9.0, 0);
    analysis.tempo.set (Tempo (100.0));

    // Stands for a tree read from a saved project, so it is filled without an undo manager. It has
    // no time signature and no "NOTES" child on purpose, to cover missing parts.
    juce::ValueTree read ("ANALYSIS");
    read.setProperty ("tempo", 123.5, nullptr);
    read.setProperty ("key", "F#|min", nullptr);
    juce::ValueTree beats ("BEATS");
    beats.setProperty ("firstBarNumber", 0, nullptr);
    for (double t : {0.5, 0.25, 1.0}) // stored order is kept as it is
    {
        juce::ValueTree b ("BEAT");
        b.setProperty ("timestamp", t, nullptr);
        beats.appendChild (b, nullptr);
    }
    read.appendChild (beats, nullptr);
    juce::ValueTree intermediate ("INTERMEDIATE_RESULTS");
    intermediate.appendChild (juce::ValueTree ("BeatsPartsAndChordsProcessor"), nullptr);
    read.appendChild (intermediate, nullptr);

    analysis.loadFromTree (read);

    // Loading does not sort: 0.5 stays in front of 0.25, whereas addBeat would have put it behind.
    EXPECT_EQ (timesOf (analysis.beats), (std::vector<double>{0.5, 0.25, 1.0}));
    EXPECT_EQ (analysis.beats.firstBarNumber.get(), 0);
    EXPECT_EQ (analysis.notes.size(), 0);
    EXPECT_EQ (analysis.tempo.get(), Tempo (123.5));
    EXPECT_EQ (analysis.key.get(), MT::Key (MT::PitchClass::FSharp, MT::KeyType::minor));
    // Missing in the read tree: removed, and written back as 4/4 by its always-written property.
    EXPECT_EQ (tree["timeSignature"], juce::var ("4/4"));
    EXPECT_EQ (analysis.timeSignature.get(), MT::TimeSignature::fourFour());

    // The stored states were moved, not copied.
    EXPECT_EQ (analysis.getIntermediateResults(), intermediate);
    // Value trees compare equal only when they refer to the same node, so the check above would
    // fail for a copy; here the read tree has lost the node.
    EXPECT_FALSE (read.getChildWithName ("INTERMEDIATE_RESULTS").isValid());
    // Four list trees and the moved stored states.
    EXPECT_EQ (tree.getNumChildren(), 5);
}

TEST (FileMetadata, ArtistAndAlbumFollowTheProperties)
{
    juce::ValueTree tree ("METADATA");
    FileMetadata metadata (tree, nullptr);
    auto value = metadata.createArtistAndAlbumValue();

    struct Counter : juce::Value::Listener
    {
        int calls = 0;
        void valueChanged (juce::Value&) override { ++calls; }
    } counter;
    value.addListener (&counter);

    metadata.artist.set ("A");
    metadata.album.set ("B");
    EXPECT_EQ (value.toString(), "A - B");
    // No message loop runs between the sets and this check, so the listener must be called
    // synchronously, once for each set.
    EXPECT_EQ (counter.calls, 2);
    // The two parts are not treated alike: an empty album drops the separator and leaves "A",
    // while an empty artist keeps it and gives " - B".
    metadata.album.set ("");
    EXPECT_EQ (value.toString(), "A");
    metadata.artist.set ("");
    metadata.album.set ("B");
    EXPECT_EQ (value.toString(), " - B");

    // An assigned text does not stick; the value goes on showing what artist and album give.
    value = "ignored";
    EXPECT_EQ (value.toString(), " - B");

    // Cover art: binary only; text reads as an empty block.
    tree.setProperty ("coverArt", "text", nullptr);
    EXPECT_TRUE (metadata.coverArt.get().isEmpty());
    value.removeListener (&counter);
}

} // namespace
