/*
 * Edits the song model the way the program does and checks the MIDI that the synth controller
 * sends in answer. The sequences are rebuilt asynchronously, so a test edits, pumps the message
 * loop with settle() and only then looks at the last sequence recorded. Notes, preview notes and
 * held chords are sent at once and are checked without pumping, apart from the releases that wait
 * for a timer. Two tests go further: one runs the built sequences through the real players block
 * by block, the other listens to the engine's output on a fake audio device. Expected notes and
 * times are typed in, not computed by the code under test.
 */
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/SynthController.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Engine/Playback/AudioDeviceTestSupport.h>
#include <Vendrall/Processors/MidiSequencePlayer.h>
#include <Vendrall/Processors/PlaybackTestSupport.h>

#include <gmock/gmock.h>

#include <array>
#include <set>
#include <tuple>

namespace
{
using namespace ostrel::Vendrall;
using namespace ostrel::MusicTheory;
using ostrel::Vendrall::testing::ControllerTest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

/** One MIDI message: time, status byte, note, velocity. */
using Event = std::tuple<double, int, int, int>;

Event describe (const juce::MidiMessage& m)
{
    // Three bytes are read without a length check, so only messages with two data bytes, such as
    // note on and note off, may come here. The status byte holds kind and channel together: 0x91
    // is a note on for channel 2.
    const auto* data = m.getRawData();
    // Times are compared to the microsecond: the sequence holds sums of a few decimal seconds.
    return {std::round (m.getTimeStamp() * 1.0e6) / 1.0e6, data[0], data[1], data[2]};
}

// Keeps the sequence's own order, also among events with equal times, so the tests can tell
// whether a release comes before a new strike at the same moment. The values are copied and stay
// valid after the sequence is gone.
std::vector<Event> describe (const juce::MidiMessageSequence& sequence)
{
    std::vector<Event> events;
    for (auto* holder : sequence)
        events.push_back (describe (holder->message));
    return events;
}

/** Stands in for the engine's players and live collector. */
struct RecordingTarget : SynthMidiTarget
{
    void setNoteSequence (const juce::MidiMessageSequence& s) override
    {
        // Each delivery is appended rather than replacing the last one: the number of entries
        // counts the rebuilds and back() is the newest sequence.
        noteSequences.push_back (describe (s));
    }
    void setChordSequence (const juce::MidiMessageSequence& s) override
    {
        chordSequences.push_back (describe (s));
    }
    void addLiveMessage (const juce::MidiMessage& m) override
    {
        const auto* data = m.getRawData();
        live.emplace_back (data[0], data[1], data[2]);
        // Kept apart from the bytes because these stamps come from the running clock. The bytes
        // can then be compared exactly and the times with a tolerance.
        liveTimes.push_back (m.getTimeStamp());
    }

    std::vector<std::vector<Event>> noteSequences, chordSequences;
    std::vector<std::tuple<int, int, int>> live;
    std::vector<double> liveTimes;
};

/** The engine's two sequence players, fed by the controller; live messages are not their business. */
struct PlayerTarget : SynthMidiTarget
{
    void setNoteSequence (const juce::MidiMessageSequence& s) override { notes.setSequence (s); }
    void setChordSequence (const juce::MidiMessageSequence& s) override { chords.setSequence (s); }
    void addLiveMessage (const juce::MidiMessage&) override {}

    MidiSequencePlayer notes, chords;
};

/** Runs one sequence player through song time in 10 ms blocks, as the engine's graph does while playing
    (its play head reports each block's end), and reads back what it sends and what it holds. */
class PlayerRun : juce::AudioPlayHead
{
public:
    static constexpr double rate = 48000.0;
    // 480 samples at 48000 per second make the 10 ms block.
    static constexpr int blockSize = 480;

    // The player keeps a plain pointer to this play head and this object a reference to the
    // player, so the player must outlive the run. It has to be prepared before until() processes
    // its first block.
    explicit PlayerRun (MidiSequencePlayer& playerToRun) : player (playerToRun)
    {
        player.setPlayHead (this);
        player.prepareToPlay (rate, blockSize);
    }
    // Takes the play head back, so that the player is not left pointing at a destroyed object.
    ~PlayerRun() override { player.setPlayHead (nullptr); }

    /** The note messages sent from where the last run ended up to `seconds`. */
    std::vector<Event> until (double seconds)
    {
        std::vector<Event> events;
        // The block count carries over between calls, so a later call goes on where the earlier
        // one stopped. until (3.0) runs 300 blocks, and until (5.1) after it runs the 210 that
        // bring the count to 510.
        while (blocks * blockSize / rate < seconds)
        {
            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;
            // Counted before processing, because getPosition() must already give the end of the
            // block being processed. The message times below therefore go back by one block.
            ++blocks;
            player.processBlock (audio, midi);
            for (const auto metadata : midi)
            {
                auto message = metadata.getMessage();
                if (!message.isNoteOnOrOff())
                    continue;
                // Turns a position inside the block into song time: a message at sample 0 of the
                // 150th block is at 149 * 480 / 48000 = 1.49 s.
                message.setTimeStamp (((blocks - 1) * blockSize + metadata.samplePosition) / rate);
                events.push_back (describe (message));
            }
        }
        return events;
    }

    /** The notes the player holds on a channel (1 to 16). */
    std::set<int> sounding (int channel) const
    {
        // The table has one entry for each note of each channel, 128 to a channel, so note 72 on
        // channel 2 is entry 128 + 72 = 200. The notes come back in a set, in ascending order
        // whatever order they were struck in.
        std::array<std::uint8_t, MidiSequencePlayer::numSoundingNoteBytes> table{};
        player.copySoundingNotes (table.data());
        std::set<int> notes;
        for (int note = 0; note < 128; ++note)
            if (table[static_cast<size_t> ((channel - 1) * 128 + note)] != 0)
                notes.insert (note);
        return notes;
    }

private:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSeconds (blocks * blockSize / rate);
        info.setIsPlaying (true);
        return info;
    }

    MidiSequencePlayer& player;
    juce::int64 blocks = 0;
};

/** A 20 s song in C major, the synth controller sending into a recorder. */
struct SynthControllerTest : ControllerTest
{
    RecordingTarget target;
    /** The controller's clock, in milliseconds; the tests move it. */
    std::int64_t clockMs = 100000;
    // The application owns the controller, and this reference is good until destroyControllers().
    // The clock reads clockMs through the fixture, so a test moves the controller's time by
    // assigning to that member.
    SynthController& synth = application->addController (
        std::make_unique<SynthController> (*application, [this] { return clockMs; }));
    Model::File& file = model().file;
    Model::Analysis& analysis = file.getAnalysis();
    Model::EngineState& engine = file.getEngineState();

    // The recorder is put in place before the song is set up, so that what these edits trigger
    // goes to it and not to the engine. The key decides the octave in which chords are voiced, and
    // the length is where the last chord is released.
    SynthControllerTest()
    {
        synth.setMidiTarget (&target);
        analysis.key.set (Key (PitchClass::C, KeyType::major));
        file.length.set (juce::RelativeTime (20.0));
        file.getViewState().zoomBounds.set ({0.0, 20.0});
    }

    // The controller holds a pointer to target and a clock that reads clockMs. Both members die
    // before the base class with its application does, so the controllers have to go here, while
    // both still exist.
    ~SynthControllerTest() override { application->destroyControllers(); }

    // Runs the message loop for a moment, which is when the asynchronous updaters deliver their
    // sequences. Without it an edit has not yet reached the target.
    void settle() { ostrel::uitest::pump (30); }

    void clearRecording()
    {
        // Pending rebuilds are let through first; otherwise one caused by the fixture's setup
        // would arrive after the wipe and be counted as the test's own.
        settle();
        target = RecordingTarget{};
    }

    // The low four bits of the status byte hold the channel from 0, so channel 3 gives 0x92 for a
    // note on. Releases are expected as real note offs, 0x80 and up, not as note ons with velocity
    // 0.
    static int on (int channel) { return 0x90 + channel - 1; }
    static int off (int channel) { return 0x80 + channel - 1; }
};

TEST_F (SynthControllerTest, TranspositionCountsTheOctaveAndTheSemitones)
{
    const std::vector<std::tuple<int, bool, int>> cases{{0, false, 0}, {0, true, 12}, {-6, false, -6},
                                                        {-6, true, 6}, {5, true, 17}, {6, false, 6}};
    for (const auto& [transpose, octaveUp, expected] : cases)
    {
        engine.transpose.set (transpose);
        engine.octaveUp.set (octaveUp);
        EXPECT_EQ (SynthMidi::getTransposition (engine), expected) << transpose << " " << octaveUp;
    }
}

// In C major the fourth degree is F, note 65, and the window runs from 59 to 70. G major therefore
// has its root at 67, while B and D fall to 59 and 62. Notes are listed in the order of the
// chord's tones, root first, and not sorted by pitch.
TEST_F (SynthControllerTest, ChordsSoundCloseInTheOctaveAroundTheKeysFourthDegree)
{
    // Typed in: the window runs from six semitones below the fourth degree in octave 4 to five above.
    struct Case
    {
        Key key;
        PitchClass root;
        std::optional<ChordType> type;
        std::vector<int> notes;
    };
    // The last two cases differ on purpose: a missing type gives the root alone, whereas the type
    // noChord gives no notes at all.
    const std::vector<Case> cases{
        {Key (PitchClass::C, KeyType::major), PitchClass::C, ChordType::major, {60, 64, 67}},
        {Key (PitchClass::C, KeyType::major), PitchClass::G, ChordType::major, {67, 59, 62}},
        {Key (PitchClass::C, KeyType::major), PitchClass::G, ChordType::dominantSeventh, {67, 59, 62, 65}},
        {Key (PitchClass::G, KeyType::major), PitchClass::D, ChordType::major, {62, 54, 57}},
        {Key (PitchClass::G, KeyType::major), PitchClass::C, ChordType::major, {60, 64, 55}},
        {Key (PitchClass::A, KeyType::minor), PitchClass::E, ChordType::major, {64, 56, 59}},
        {Key (PitchClass::C, KeyType::major), PitchClass::E, std::nullopt, {64}},
        {Key (PitchClass::C, KeyType::major), PitchClass::C, ChordType::noChord, {}},
    };
    for (const auto& c : cases)
    {
        const auto notes = SynthMidi::getVoicedNotes (c.root, c.type, c.key);
        EXPECT_THAT (std::vector<int> (notes.begin(), notes.end()), ElementsAreArray (c.notes))
            << c.key.toString() << " " << c.root.getName();
    }
}

// The first note is written from 1.0 to 1.5 and ends at 1.5 - 0.01 = 1.49. For the 4 ms note the
// same sum gives 3.004 - 0.01 = 2.994, before its own start, so its release is held at 3.0. With
// the octave up, 120 + 12 = 132 wraps to note 4.
TEST_F (SynthControllerTest, NoteSequenceFollowsTheNotesTheirMutingAndTheTransposition)
{
    analysis.notes.addNote (1.0, Pitch::fromMidiNoteNumber (60), 0.5);
    auto* muted = analysis.notes.addNote (2.0, Pitch::fromMidiNoteNumber (64), 1.0);
    muted->isMuted.set (true);
    // Shorter than the release margin: its note off stays at its start, after the note on.
    analysis.notes.addNote (3.0, Pitch::fromMidiNoteNumber (67), 0.004);
    // Near the top: transposed notes wrap around modulo 128.
    analysis.notes.addNote (4.0, Pitch::fromMidiNoteNumber (120), 0.25);
    settle();
    ASSERT_FALSE (target.noteSequences.empty());

    const std::vector<std::tuple<int, bool, int>> cases{{0, false, 0}, {0, true, 12}, {-3, false, -3}};
    for (const auto& [transpose, octaveUp, t] : cases)
    {
        engine.transpose.set (transpose);
        engine.octaveUp.set (octaveUp);
        settle();
        const int c = on (1), o = off (1);
        // Only the newest sequence counts. A case that leaves both settings as they were need not
        // cause a rebuild, and the last one delivered is then still right.
        EXPECT_THAT (target.noteSequences.back(),
                     ElementsAre (Event{1.0, c, 60 + t, 127}, Event{1.49, o, 60 + t, 0},
                                  Event{3.0, c, 67 + t, 127}, Event{3.0, o, 67 + t, 0},
                                  Event{4.0, c, (120 + t) % 128, 127}, Event{4.24, o, (120 + t) % 128, 0}))
            << transpose << " " << octaveUp;
    }

    // The loop ended with a transposition of -3, so the note now heard is 64 - 3 = 61. Its release
    // comes at 2.0 + 1.0 - 0.01 = 2.99.
    muted->isMuted.set (false);
    settle();
    EXPECT_THAT (target.noteSequences.back(), ::testing::Contains (Event{2.0, on (1), 64 - 3, 127}));
    EXPECT_THAT (target.noteSequences.back(), ::testing::Contains (Event{2.99, off (1), 64 - 3, 0}));
}

// A noChord entry counts as the next chord: the one at 6.0 releases G major and leaves silence
// until 8.0. At 4.0 note 67 belongs to both chords, so its release has to stand before its new
// strike, or the new note would be cut off at once.
TEST_F (SynthControllerTest, ChordSequenceReleasesEachChordAtTheNextAndHoldsTheLastToTheEnd)
{
    const std::vector<std::tuple<double, PitchClass, ChordType>> chords{
        {0.0, PitchClass::C, ChordType::major},
        {4.0, PitchClass::G, ChordType::major},
        {6.0, PitchClass::C, ChordType::noChord},
        {8.0, PitchClass::A, ChordType::minor}};
    for (const auto& [time, root, type] : chords)
        analysis.chords.addChord (time, Chord (root, type));

    for (const auto& [octaveUp, t] : std::vector<std::pair<bool, int>>{{false, 0}, {true, 12}})
    {
        engine.octaveUp.set (octaveUp);
        settle();
        ASSERT_FALSE (target.chordSequences.empty());
        const int c = on (2), o = off (2);
        EXPECT_THAT (
            target.chordSequences.back(),
            ElementsAre (Event{0.0, c, 60 + t, 127}, Event{0.0, c, 64 + t, 127}, Event{0.0, c, 67 + t, 127},
                         Event{4.0, o, 60 + t, 0}, Event{4.0, o, 64 + t, 0}, Event{4.0, o, 67 + t, 0},
                         Event{4.0, c, 67 + t, 127}, Event{4.0, c, 59 + t, 127}, Event{4.0, c, 62 + t, 127},
                         Event{6.0, o, 67 + t, 0}, Event{6.0, o, 59 + t, 0}, Event{6.0, o, 62 + t, 0},
                         Event{8.0, c, 69 + t, 127}, Event{8.0, c, 60 + t, 127}, Event{8.0, c, 64 + t, 127},
                         Event{20.0, o, 69 + t, 0}, Event{20.0, o, 60 + t, 0}, Event{20.0, o, 64 + t, 0}))
            << octaveUp;
    }
}

// With no following chord, the first chord is also the last one and is released at the song's
// length, 20 s. Nothing is sent before its start at 2.0.
TEST_F (SynthControllerTest, ASingleChordSoundsFromItsStartToTheSongEnd)
{
    analysis.chords.addChord (2.0, Chord (PitchClass::F, ChordType::major));
    settle();
    ASSERT_FALSE (target.chordSequences.empty());
    EXPECT_THAT (target.chordSequences.back(),
                 ElementsAre (Event{2.0, on (2), 65, 127}, Event{2.0, on (2), 69, 127},
                              Event{2.0, on (2), 60, 127}, Event{20.0, off (2), 65, 0},
                              Event{20.0, off (2), 69, 0}, Event{20.0, off (2), 60, 0}));
}

TEST_F (SynthControllerTest, TheEnginesPlayersSoundTheSequencesAsBuilt)
{
    // Lives only as long as this test, while the controller lives until the fixture is destroyed.
    // The target is therefore set back to null at the end.
    PlayerTarget players;
    synth.setMidiTarget (&players);
    file.length.set (juce::RelativeTime (5.0));
    // A minor shares C and E with C major: they sound on only if the offs come before the ons.
    analysis.chords.addChord (0.0, Chord (PitchClass::C, ChordType::major));
    analysis.chords.addChord (2.0, Chord (PitchClass::A, ChordType::minor));
    analysis.notes.addNote (1.0, Pitch::fromMidiNoteNumber (60), 0.5);
    analysis.notes.addNote (2.0, Pitch::fromMidiNoteNumber (64), 1.0)->isMuted.set (true);
    analysis.notes.addNote (3.0, Pitch::fromMidiNoteNumber (67), 0.004); // shorter than the margin
    engine.octaveUp.set (true);
    settle();

    PlayerRun chords (players.chords);
    const int c = on (2), o = off (2);
    auto events = chords.until (3.0);
    // Had the releases at 2.0 come after the strikes, 72 and 76 would be missing here, since both
    // chords contain them.
    EXPECT_THAT (chords.sounding (2), ElementsAre (72, 76, 81));
    // Goes past the song's end at 5.0 because the release there falls in the block from 5.00 to
    // 5.01, which until (5.0) would not run.
    const auto end = chords.until (5.1);
    events.insert (events.end(), end.begin(), end.end());
    EXPECT_THAT (events, ElementsAre (Event{0.0, c, 72, 127}, Event{0.0, c, 76, 127}, Event{0.0, c, 79, 127},
                                      Event{2.0, o, 72, 0}, Event{2.0, o, 76, 0}, Event{2.0, o, 79, 0},
                                      Event{2.0, c, 81, 127}, Event{2.0, c, 72, 127}, Event{2.0, c, 76, 127},
                                      Event{5.0, o, 81, 0}, Event{5.0, o, 72, 0}, Event{5.0, o, 76, 0}));
    EXPECT_TRUE (chords.sounding (2).empty());

    // A new run counts its blocks from zero, so the note player is taken through the song from the
    // start, independently of the chord player.
    PlayerRun notes (players.notes);
    EXPECT_THAT (notes.until (5.1), ElementsAre (Event{1.0, on (1), 72, 127}, Event{1.49, off (1), 72, 0},
                                                 Event{3.0, on (1), 79, 127}, Event{3.0, off (1), 79, 0}));
    EXPECT_TRUE (notes.sounding (1).empty()); // the short note does not hang
    synth.setMidiTarget (nullptr);
}

TEST_F (SynthControllerTest, WithoutAnotherTargetTheEngineHearsTheController)
{
    // The engine on a device of its own thread, over a silent song with the metronome off.
    constexpr double rate = 44100.0;
    // Null sends the MIDI to the engine again, in place of the recorder set by the fixture.
    synth.setMidiTarget (nullptr);
    auto& devices = application->getEngine();
    devices.addAudioDeviceType (
        std::make_unique<ostrel::Vendrall::testing::ThreadedFakeAudioDeviceType> (rate));
    devices.setCurrentAudioDeviceType ("Threaded fake", true);
    ASSERT_EQ (devices.initialise (0, 2, nullptr, false), "");
    devices.createImplementation (*application);
    file.sampleRate.set (Frequency (rate));
    juce::AudioBuffer<float> silence (2, static_cast<int> (20 * rate));
    silence.clear();
    file.setAudioFormatReaderFactory (
        std::make_shared<ostrel::Vendrall::testing::MemoryReaderFactory> (silence, rate));
    engine.isMetronomeEnabled.set (false);
    engine.isLooping.set (true);
    engine.loopBounds.set ({juce::RelativeTime (0.0), juce::RelativeTime (6.0)});
    file.setState (Model::File::audioLoaded);
    file.setState (Model::File::analysed);
    model().mixer.chordEnable.set (true);
    auto& device =
        *dynamic_cast<ostrel::Vendrall::testing::ThreadedFakeAudioDevice*> (devices.getCurrentAudioDevice());
    // Measures only sound made after the call. The message loop is pumped so that pending changes
    // get through, two callbacks go by, and the peak gathered so far is thrown away before ten
    // fresh callbacks are measured.
    const auto peak = [&device]
    {
        ostrel::uitest::pump (30);
        device.waitForCallbacks (2);
        device.takeOutputPeak();
        device.waitForCallbacks (10);
        return device.takeOutputPeak();
    };
    // The baseline: the song itself is silent, so a peak measured later comes from the synth.
    ASSERT_LT (peak(), 1.0e-6);

    // The preview note through the live collector, without playback.
    engine.setPreviewNote (69);
    EXPECT_GT (peak(), 0.01f);
    engine.setPreviewNote (0);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // A released note may take a while to fade, so the level is measured again and again until it
    // has dropped or the time limit is reached. The limit turns a note that hangs into a failed
    // check instead of an endless loop.
    while (peak() > 1.0e-4 && juce::Time::getMillisecondCounterHiRes() - start < ostrel::uitest::waitLimitMs)
    {
    }
    EXPECT_LT (peak(), 1.0e-4); // its note off arrived

    // The chord sequence through the chord player.
    analysis.chords.addChord (0.0, Chord (PitchClass::C, ChordType::major));
    engine.setPlaying (true);
    EXPECT_GT (peak(), 0.01f);
    engine.setPlaying (false);

    // The note sequence through the note player, which the engine state shows sounding.
    analysis.notes.addNote (0.0, Pitch::fromMidiNoteNumber (67), 5.0);
    ostrel::uitest::pump (30);
    engine.setPlaying (true);
    std::uint8_t states[Model::EngineState::noteStatesSize];
    const auto begin = juce::Time::getMillisecondCounterHiRes();
    // The player works on the audio thread, so the note shows up some time after playback starts.
    // Polling with a limit avoids relying on a fixed delay.
    do
    {
        ostrel::uitest::pump (10);
        engine.getNoteStates (states);
    } while (states[67] == 0 &&
             juce::Time::getMillisecondCounterHiRes() - begin < ostrel::uitest::waitLimitMs);
    EXPECT_NE (states[67], 0);
    engine.setPlaying (false);
    // The controllers go while the engine they send to still has its implementation. The fixture's
    // destructor calls destroyControllers() once more, so a second call has to be harmless.
    application->destroyControllers();
    devices.deleteImplementation();
}

// Notes, chords, transposition and a newly analysed song all trigger the updaters, yet without the
// message loop running in between they merge into one delivery for each player.
TEST_F (SynthControllerTest, ABurstOfEditsRebuildsOnceAndAPendingRebuildGoesWithTheController)
{
    clearRecording();
    for (int i = 0; i < 5; ++i)
        analysis.notes.addNote (i, Pitch::fromMidiNoteNumber (60 + i), 0.5);
    analysis.chords.addChord (1.0, Chord (PitchClass::C, ChordType::major));
    analysis.chords.addChord (3.0, Chord (PitchClass::F, ChordType::major));
    engine.transpose.set (2);
    engine.octaveUp.set (true);
    file.setState (Model::File::audioLoaded);
    file.setState (Model::File::analysed); // a new song
    settle();
    EXPECT_EQ (target.noteSequences.size(), 1u);
    EXPECT_EQ (target.chordSequences.size(), 1u);
    // Stops the test if the count is wrong, since the next lines index the first entry. Five notes
    // make ten events, and the first note is 60 + 2 + 12 = 74.
    ASSERT_EQ (target.noteSequences.size(), 1u);
    EXPECT_EQ (target.noteSequences[0].size(), 10u);
    EXPECT_EQ (std::get<2> (target.noteSequences[0].front()), 60 + 14);

    // These edits leave rebuilds pending when the controllers are destroyed. The counts must stay
    // at one, because a delivery after that would come from an updater that no longer exists.
    analysis.notes.addNote (9.0, Pitch::fromMidiNoteNumber (70), 0.5);
    engine.transpose.set (0);
    application->destroyControllers();
    settle();
    EXPECT_EQ (target.noteSequences.size(), 1u);
    EXPECT_EQ (target.chordSequences.size(), 1u);
}

// Going from 60 to 62 releases the old note before striking the new one, and 0 means no preview
// note, so it only releases. Repeating the current value, be it a note or 0, sends nothing. No
// settle() is needed as these messages are sent at once.
TEST_F (SynthControllerTest, PreviewNoteSendsOnlyChanges)
{
    using Live = std::tuple<int, int, int>;
    engine.setPreviewNote (60);
    synth.previewNoteChanged (60); // the same note again, told directly
    engine.setPreviewNote (62);
    engine.setPreviewNote (0);
    synth.previewNoteChanged (0);
    EXPECT_THAT (target.live, ElementsAre (Live{on (3), 60, 127}, Live{off (3), 60, 0}, Live{on (3), 62, 127},
                                           Live{off (3), 62, 0}));

    // Live messages carry the framework's clock in seconds.
    const double clock = juce::Time::getMillisecondCounter() / 1000.0;
    for (double t : target.liveTimes)
        EXPECT_NEAR (t, clock, 1.0);
}

TEST_F (SynthControllerTest, PlayNoteStopsItselfAndABriefChordStopsOnItsTimer)
{
    using Live = std::tuple<int, int, int>;
    // Holds the clock at a time while the framework's timer has had the whole time in real time to look
    // at it, or moves it there and waits until the messages arrive.
    const auto holdClockAt = [this] (std::int64_t ms)
    {
        clockMs = ms;
        // Pumps for 600 ms of real time, longer than either hold time. A release timed by real
        // time instead of the given clock would show up here as a message sent too early.
        ostrel::uitest::pump (SynthController::briefChordMilliseconds + 100);
    };
    const auto moveClockAndWaitFor = [this] (std::int64_t ms, size_t count)
    {
        clockMs = ms;
        // The release still needs a timer tick after the clock has moved. The wait ends as soon as
        // the expected number of messages is there, and gives up after 300 rounds of 30 ms, about
        // 9 s.
        for (int i = 0; i < 300 && target.live.size() < count; ++i)
            settle();
    };

    const auto noteStart = clockMs;
    synth.playNote (72);
    EXPECT_THAT (target.live, ElementsAre (Live{on (3), 72, 127}));
    // Checks both sides of the limit: with the clock starting at 100000 the note must still sound
    // at 100299 and be released at 100300. The brief chord is checked in the same way around 500
    // ms.
    holdClockAt (noteStart + SynthController::noteMilliseconds - 1);
    EXPECT_EQ (target.live.size(), 1u) << "before its time";
    moveClockAndWaitFor (noteStart + SynthController::noteMilliseconds, 2);
    EXPECT_THAT (target.live, ElementsAre (Live{on (3), 72, 127}, Live{off (3), 72, 0}));

    target.live.clear();
    const auto chordStart = clockMs;
    synth.playChordBriefly (PitchClass::C, ChordType::major);
    EXPECT_TRUE (synth.isHoldingChord());
    EXPECT_THAT (target.live,
                 ElementsAre (Live{on (2), 60, 127}, Live{on (2), 64, 127}, Live{on (2), 67, 127}));
    holdClockAt (chordStart + SynthController::briefChordMilliseconds - 1);
    EXPECT_TRUE (synth.isHoldingChord()) << "before its time";
    EXPECT_EQ (target.live.size(), 3u);
    moveClockAndWaitFor (chordStart + SynthController::briefChordMilliseconds, 6);
    EXPECT_FALSE (synth.isHoldingChord());
    EXPECT_THAT (target.live,
                 ElementsAre (Live{on (2), 60, 127}, Live{on (2), 64, 127}, Live{on (2), 67, 127},
                              Live{off (2), 60, 0}, Live{off (2), 64, 0}, Live{off (2), 67, 0}));

    // A note still sounding when the controller goes is simply forgotten with it.
    synth.playNote (50);
    // Pumping after the controller is gone gives a timer left running the chance to fire, which
    // must not happen.
    application->destroyControllers();
    settle();
}

// The held chord's three releases come before the new note is struck, and afterwards only the new
// note, 64, counts as held.
TEST_F (SynthControllerTest, PlayingAChordReleasesTheOneHeld)
{
    using Live = std::tuple<int, int, int>;
    synth.playChord (PitchClass::G, ChordType::major);
    synth.playChord (PitchClass::E, std::nullopt);
    EXPECT_THAT (target.live, ElementsAre (Live{on (2), 67, 127}, Live{on (2), 59, 127},
                                           Live{on (2), 62, 127}, Live{off (2), 67, 0}, Live{off (2), 59, 0},
                                           Live{off (2), 62, 0}, Live{on (2), 64, 127}));
    const auto held = synth.getHeldNotes();
    EXPECT_THAT (std::vector<int> (held.begin(), held.end()), ElementsAre (64));
}

struct PrelistenTest : SynthControllerTest
{
    // Gives the loop, the start position and the chord switch values that a prelisten changes, so
    // that a restore can be told from a state that was never touched.
    PrelistenTest()
    {
        for (double time : {0.0, 4.0, 8.0})
            analysis.chords.addChord (time, Chord (PitchClass::C, ChordType::major));
        engine.loopBounds.set ({juce::RelativeTime (1.0), juce::RelativeTime (3.0)});
        engine.startPosition.set (juce::RelativeTime (1.5));
        model().mixer.chordEnable.set (true);
    }

    std::pair<double, double> loop() const
    {
        const auto bounds = engine.loopBounds.get();
        return {bounds.getStart().inSeconds(), bounds.getEnd().inSeconds()};
    }
};

// The loop begins at the chord or the zoom's start, whichever is later, and ends at the earliest
// of the next chord, the zoom's end and the song's end. For 1.0 with a zoom of 2 to 10 that is 2
// to 4, yet playback still starts at 1.0. For 7.0 with a zoom of 2 to 6 the end would lie before
// the start, so the loop is empty at 7.
TEST_F (PrelistenTest, LoopsFromTheChordToTheNextInsideTheZoomedRegion)
{
    struct Case
    {
        double zoomStart, zoomEnd, time, loopStart, loopEnd;
    };
    const std::vector<Case> cases{{0.0, 20.0, 4.0, 4.0, 8.0},  {2.0, 10.0, 5.0, 5.0, 8.0},
                                  {2.0, 10.0, 9.0, 9.0, 10.0}, {2.0, 10.0, 1.0, 2.0, 4.0},
                                  {0.0, 30.0, 9.0, 9.0, 20.0}, {2.0, 6.0, 7.0, 7.0, 7.0}};
    for (const auto& c : cases)
    {
        file.getViewState().zoomBounds.set ({c.zoomStart, c.zoomEnd});
        synth.prelistenChordAt (PitchClass::F, ChordType::major, c.time);
        EXPECT_EQ (loop(), std::make_pair (c.loopStart, c.loopEnd)) << c.zoomStart << " " << c.time;
        EXPECT_DOUBLE_EQ (engine.startPosition.get().inSeconds(), c.time);
        EXPECT_TRUE (engine.isPlaying());
        EXPECT_FALSE (model().mixer.chordEnable.get());
        // Puts the loop back to 1 to 3 and releases the chord, so each case starts from the same
        // state.
        synth.stopPrelisten (true, true);
        EXPECT_EQ (loop(), std::make_pair (1.0, 3.0));
    }
}

// By the second prelisten the loop is already 4 to 8 and the chord track already off. Saving again
// would make that the state to return to, so only what the first one saved may come back.
TEST_F (PrelistenTest, ASecondPrelistenKeepsTheFirstOnesSavedState)
{
    using Live = std::tuple<int, int, int>;
    synth.prelistenChordAt (PitchClass::F, ChordType::major, 4.0);
    synth.prelistenChordAt (PitchClass::G, ChordType::major, 8.0);
    EXPECT_EQ (loop(), std::make_pair (8.0, 20.0));
    EXPECT_FALSE (model().mixer.chordEnable.get());
    EXPECT_TRUE (synth.getSavedChordEnable());

    target.live.clear();
    synth.stopPrelisten (true, true);
    EXPECT_THAT (target.live, ElementsAre (Live{off (2), 67, 0}, Live{off (2), 59, 0}, Live{off (2), 62, 0}));
    EXPECT_EQ (loop(), std::make_pair (1.0, 3.0));
    EXPECT_DOUBLE_EQ (engine.startPosition.get().inSeconds(), 1.5);
    EXPECT_TRUE (model().mixer.chordEnable.get());
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_FALSE (synth.isHoldingChord());

    // Without restoring, the loop stays where the prelisten put it; the chord track comes back.
    synth.prelistenChordAt (PitchClass::F, ChordType::major, 4.0);
    synth.stopPrelisten (false, false);
    EXPECT_EQ (loop(), std::make_pair (4.0, 8.0));
    EXPECT_TRUE (engine.isPlaying());
    EXPECT_TRUE (model().mixer.chordEnable.get());
}

// Holding a chord does not mean that a prelisten is under way. Only a prelisten saves the chord
// track's switch, so stopping a chord that was merely played must leave the switch alone.
TEST_F (PrelistenTest, ABriefChordNeverSwitchesTheChordTrackOff)
{
    synth.playChordBriefly (PitchClass::C, ChordType::major);
    synth.stopPrelisten (false, true);
    EXPECT_TRUE (model().mixer.chordEnable.get());
    EXPECT_FALSE (synth.isHoldingChord());
    EXPECT_EQ (loop(), std::make_pair (1.0, 3.0));

    // Also after a finished prelisten: its saved switch was put back once and is not written again.
    synth.prelistenChordAt (PitchClass::F, ChordType::major, 4.0);
    synth.stopPrelisten (true, true);
    // Switched off by hand after the prelisten has ended. If the saved value, on, were still in
    // use, the next stop would switch the track on again.
    model().mixer.chordEnable.set (false);
    synth.playChord (PitchClass::C, ChordType::major);
    synth.stopPrelisten (false, true);
    EXPECT_FALSE (model().mixer.chordEnable.get());

    // A prelisten started while a brief chord still sounds saves the switch too, and it comes back.
    model().mixer.chordEnable.set (true);
    // The brief chord is still held when the prelisten starts. Taking a held chord as the sign
    // that the state was already saved would skip the saving here and leave the chord track off
    // for good.
    synth.playChordBriefly (PitchClass::C, ChordType::major);
    synth.prelistenChordAt (PitchClass::F, ChordType::major, 4.0);
    EXPECT_FALSE (model().mixer.chordEnable.get());
    synth.stopPrelisten (true, true);
    EXPECT_TRUE (model().mixer.chordEnable.get());
    EXPECT_EQ (loop(), std::make_pair (1.0, 3.0));
}

// Both flags are set, yet with no chord held the call returns without effect: playback goes on,
// and no note off is sent.
TEST_F (PrelistenTest, StopWithoutAHeldChordDoesNothing)
{
    engine.setPlaying (true);
    synth.stopPrelisten (true, true);
    EXPECT_TRUE (engine.isPlaying());
    EXPECT_TRUE (model().mixer.chordEnable.get());
    EXPECT_TRUE (target.live.empty());
}

} // namespace
