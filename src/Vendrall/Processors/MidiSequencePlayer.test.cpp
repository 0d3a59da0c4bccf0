/*
 * Drives a player block by block against a hand-moved play head and checks the MIDI it emits and
 * the table of sounding notes. SequencePlayerRig owns the head, the player and the block count;
 * each call of block() moves the head, renders into an empty MIDI buffer and returns the events
 * stamped with running sample positions. Tests shape the next block by setting the sequence,
 * position, level or head before that call. Notes come mostly from notesAt(), and LockableRenderer
 * lets one test hold the lock that the audio side only tries.
 */
#include <Vendrall/Processors/MidiSequencePlayer.h>
#include <Vendrall/Processors/ProcessorTestSupport.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ostrel::Vendrall
{
namespace
{
using testing::kBlock;
using testing::kRate;

// Song time advancing by one block of output per block, at the time scale.
class SongHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSeconds (seconds);
        info.setIsPlaying (playing);
        return info;
    }
    double seconds = 0.0;
    bool playing = true;
};

class LockableRenderer : public SequenceRenderer
{
public:
    juce::CriticalSection& lock() { return sequenceLock; }
};

struct Event
{
    juce::int64 sample; // from the first block's start
    juce::MidiMessage message;
};

struct SequencePlayerRig
{
    SequencePlayerRig()
    {
        auto r = std::make_unique<LockableRenderer>();
        renderer = r.get();
        player = std::make_unique<MidiSequencePlayer> (std::move (r));
        player->setPlayHead (&head);
        player->prepareToPlay (kRate, kBlock);
    }

    // One block; the head moves on by the block's song time first (it reports the block's end).
    std::vector<Event> block (double scale = 1.0)
    {
        // At scale 2 a block of output covers only half its length in song time. A stopped head
        // stays where it is.
        if (head.playing)
            head.seconds += kBlock / (kRate * scale);
        juce::AudioBuffer<float> audio (2, kBlock);
        juce::MidiBuffer midi;
        player->processBlock (audio, midi);
        std::vector<Event> events;
        // Block-relative positions become running ones: sample 5 of the third block is 2 * kBlock
        // + 5.
        for (const auto metadata : midi)
            events.push_back ({blocks * kBlock + metadata.samplePosition, metadata.getMessage()});
        ++blocks;
        return events;
    }

    static int allNotesOff (const std::vector<Event>& events)
    {
        int count = 0;
        for (const auto& e : events)
            if (e.message.isControllerOfType (123) && e.message.getControllerValue() == 0 &&
                e.sample % kBlock == 0)
                ++count;
        return count;
    }

    // The head is declared before the player and so destroyed after it, which keeps the pointer
    // given to setPlayHead() valid for the player's whole life.
    SongHead head;
    LockableRenderer* renderer = nullptr;
    std::unique_ptr<MidiSequencePlayer> player;
    juce::int64 blocks = 0;
};

// Each time gives a note-on and, length seconds later, its note-off; {0.5, 1.5} with the default
// length ends the notes at 0.6 and 1.6.
juce::MidiMessageSequence notesAt (std::initializer_list<double> times, int channel = 1, int note = 60,
                                   juce::uint8 velocity = 100, double length = 0.1)
{
    juce::MidiMessageSequence s;
    for (double t : times)
    {
        s.addEvent (juce::MidiMessage::noteOn (channel, note, velocity), t);
        s.addEvent (juce::MidiMessage::noteOff (channel, note), t + length);
    }
    s.updateMatchedPairs();
    return s;
}

TEST (MidiSequencePlayerTest, NameAndMidi)
{
    MidiSequencePlayer player;
    EXPECT_EQ (player.getName(), "MidiSequencePlayer");
    EXPECT_TRUE (player.producesMidi());
    EXPECT_FALSE (player.acceptsMidi());
}

TEST (MidiSequencePlayerTest, StoppingSendsAllNotesOffOnEveryChannelOnce)
{
    SequencePlayerRig rig;
    rig.block();
    rig.head.playing = false;
    const auto stop = rig.block();
    ASSERT_EQ (stop.size(), 16u);
    for (int c = 0; c < 16; ++c)
    {
        // The order is fixed too: event c belongs to channel c + 1, so the status bytes run from
        // 0xB0 to 0xBF.
        EXPECT_EQ (stop[static_cast<size_t> (c)].message.getRawData()[0], 0xB0 + c);
        EXPECT_EQ (stop[static_cast<size_t> (c)].message.getRawData()[1], 123);
        EXPECT_EQ (stop[static_cast<size_t> (c)].sample % kBlock, 0);
    }
    EXPECT_TRUE (rig.block().empty());
}

TEST (MidiSequencePlayerTest, WithoutAPositionNothingIsSentAndStoppingIsForgotten)
{
    SequencePlayerRig rig;
    rig.player->setSequence (notesAt ({0.0}));
    rig.block();
    // A block without a play head also clears the memory of having played, so the stopped block
    // after it sees no change and sends no set.
    rig.player->setPlayHead (nullptr);
    EXPECT_TRUE (rig.block().empty());
    rig.player->setPlayHead (&rig.head);
    rig.head.playing = false;
    EXPECT_TRUE (rig.block().empty());
}

TEST (MidiSequencePlayerTest, ANewSequenceWhilePlayingSilencesSoundingNotes)
{
    SequencePlayerRig rig;
    rig.player->setSequence (notesAt ({0.005}, 1, 64, 100, 10.0));
    const auto first = rig.block();
    EXPECT_EQ (SequencePlayerRig::allNotesOff (first), 16); // the first sequence too
    // The set comes before the new sequence's first note, which would otherwise stop at once.
    ASSERT_EQ (first.size(), 17u);
    EXPECT_TRUE (first.back().message.isNoteOn());
    std::uint8_t notes[MidiSequencePlayer::numSoundingNoteBytes];
    rig.player->copySoundingNotes (notes);
    EXPECT_EQ (notes[64], 1);

    // Far beyond the next block, so what that block emits can only come from the switch.
    rig.player->setSequence (notesAt ({100.0}));
    const auto next = rig.block();
    EXPECT_EQ (SequencePlayerRig::allNotesOff (next), 16);
    bool noteOff = false;
    for (const auto& e : next)
        noteOff = noteOff || (e.message.isNoteOff() && e.message.getNoteNumber() == 64);
    EXPECT_TRUE (noteOff);
    rig.player->copySoundingNotes (notes);
    EXPECT_EQ (notes[64], 0);
}

TEST (MidiSequencePlayerTest, TimeScaleSpacesEventsInOutputTime)
{
    for (const double scale : {1.0, 2.0})
    {
        SequencePlayerRig rig;
        rig.player->setTimeScale (scale);
        rig.player->setSequence (notesAt ({0.5, 1.5}));
        std::vector<juce::int64> onsets;
        // Enough blocks for two seconds of song time: at scale 2 that is four seconds of output.
        for (int b = 0; b < static_cast<int> (2.0 * scale * kRate / kBlock); ++b)
            for (const auto& e : rig.block (scale))
                if (e.message.isNoteOn())
                    onsets.push_back (e.sample);
        ASSERT_EQ (onsets.size(), 2u) << scale;
        EXPECT_NEAR (static_cast<double> (onsets[1] - onsets[0]), scale * kRate, 2.0) << scale;
    }
}

TEST (MidiSequencePlayerTest, LevelScalesNoteOnVelocitiesAndTheTableHoldsOnesAndZeros)
{
    SequencePlayerRig rig;
    rig.player->setLevel (0.5f);
    juce::MidiMessageSequence s;
    s.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0.001);
    s.addEvent (juce::MidiMessage::noteOn (3, 62, (juce::uint8)7), 0.002);
    s.addEvent (juce::MidiMessage::noteOn (2, 70, (juce::uint8)0), 0.003);
    rig.player->setSequence (s);
    const auto events = rig.block();
    std::vector<int> velocities;
    // The status byte is read directly because isNoteOn() is false for a note-on with velocity 0,
    // which must be in the list as well.
    for (const auto& e : events)
        if ((e.message.getRawData()[0] & 0xF0) == 0x90)
            velocities.push_back (e.message.getRawData()[2]);
    // 100 × 0.5 = 50; 7 × 0.5 = 3.5, a tie, to the even 4; velocity 0 passes unchanged.
    EXPECT_EQ (velocities, (std::vector<int>{50, 4, 0}));

    std::uint8_t notes[MidiSequencePlayer::numSoundingNoteBytes];
    rig.player->copySoundingNotes (notes);
    int sounding = 0;
    for (auto v : notes)
    {
        EXPECT_LE (v, 1);
        sounding += v;
    }
    // The note-on with velocity 0 does not count as sounding. The index is (channel - 1) * 128 +
    // note, so channel 3, note 62 is at 318.
    EXPECT_EQ (sounding, 2);
    EXPECT_EQ (notes[0 * 128 + 60], 1);
    EXPECT_EQ (notes[2 * 128 + 62], 1);
}

TEST (MidiSequencePlayerTest, ABusySequenceSkipsTheBlockAndTheNextCatchesUp)
{
    SequencePlayerRig rig;
    rig.player->setSequence (notesAt ({0.005}));
    rig.block(); // takes the sequence (note at 0.005 s lies in this block)
    // Its note lies in the block that finds the sequence busy.
    rig.player->setSequence (notesAt ({0.005}, 1, 67));
    // Song time returns to the start, so that note 67 at 0.005 s falls into the coming block.
    rig.player->setPosition (0.0);
    rig.head.seconds = 0.0;
    std::vector<Event> busy;
    {
        const juce::ScopedLock hold (rig.renderer->lock());
        // The lock is recursive, so the block runs on a thread of its own.
        std::thread audio ([&] { busy = rig.block(); });
        // Joined while the lock is still held, so the whole block runs against a busy sequence,
        // and its events are complete before they are read.
        audio.join();
    }
    for (const auto& e : busy)
        EXPECT_FALSE (e.message.isNoteOn());
    bool caughtUp = false;
    // The head has moved on to its second block, past 0.005 s; the note must still come, late
    // rather than lost.
    for (const auto& e : rig.block())
        caughtUp = caughtUp || (e.message.isNoteOn() && e.message.getNoteNumber() == 67);
    EXPECT_TRUE (caughtUp);
}
} // namespace
} // namespace ostrel::Vendrall
