// The playback sources' block processing runs on the audio thread: no allocation, through the
// global heap or the vector library's hooks, while factors, bounds and scrubbing change.

#include <Vendrall/Processors/FilePlayerProcessor.h>
#include <Vendrall/Processors/FocusProcessor.h>
#include <Vendrall/Processors/MidiSequencePlayer.h>
#include <Vendrall/Processors/PlaybackTestSupport.h>
#include <Vendrall/Processors/ProcessorTestSupport.h>

#include <dsp/vector/testing/AllocationCounter.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

namespace ostrel::Vendrall
{
namespace
{
using testing::kBlock;
using testing::kRate;

#if defined(__SANITIZE_ADDRESS__)
// Still one full cycle of the 1000-block phases below; with fewer blocks the scrubbing part would
// be cut short or missed.
constexpr int kPlayerBlocks = 1000; // the instrumented stretcher is many times slower
#else
constexpr int kPlayerBlocks = 10000;
#endif

TEST (PlaybackNoAllocationTest, FilePlayerBlocksNeverAllocate)
{
    // Four seconds, 176400 frames; the jump to 3.9 s further down depends on this length.
    constexpr int songFrames = 4 * static_cast<int> (kRate);
    const auto noise = ostftest::noise (ostftest::Noise().seeded (7).gain (0.3f), songFrames);
    juce::AudioBuffer<float> song (2, songFrames);
    for (int c = 0; c < 2; ++c)
        song.copyFrom (c, 0, noise.data(), songFrames);
    testing::MemoryReaderFactory reader (std::move (song), kRate);

    FilePlayerProcessor player;
    player.prepareToPlay (kRate, kBlock);
    player.setReaderFactory (&reader);
    player.setPauseLength (0.05);
    player.setPlayBounds (0.5, 1.0);
    player.setPlaying (true);
    int restarts = 0, ends = 0;
    // The callbacks are stored before the probe exists and just count, so they add no allocation
    // of their own to the measured blocks.
    player.onLoopRestart = [&restarts] (juce::AudioBuffer<float>&) { ++restarts; };
    player.onEndReached = [&ends] { ++ends; };

    auto block = juce::AudioBuffer<float> (2, kBlock);
    juce::MidiBuffer midi;

    // Created after the song, the player and the block, whose set-up may allocate freely.
    const ostftest::AllocationProbe probe;
    for (int b = 0; b < kPlayerBlocks; ++b)
    {
        // Stretch runs from 0.5 to 2.0 in 11 steps and pitch from 0.7 to 1.3 in 7. The two cycle
        // lengths share no factor, so all 77 pairs come up before they repeat.
        player.getStretchParameter() = 0.5f + static_cast<float> (b % 11) * 0.15f;
        player.getPitchParameter() = 0.7f + static_cast<float> (b % 7) * 0.1f;
        // The start bound steps through 0, 0.25, 0.5 and 0.75 s, each with an end 0.4 s later.
        // Block 0 already replaces the bounds set before the loop.
        if (b % 400 == 0)
            player.setPlayBounds (0.25 * (b / 400 % 4), 0.25 * (b / 400 % 4) + 0.4);
        // Each 1000 blocks play normally, head for the end at 600, loop again from 650 and scrub
        // from 900 on.
        const int phase = b % 1000;
        player.setScrubbing (phase >= 900);
        if (phase >= 900)
            player.setScrubPosition (1.0 + (phase / 20) * 0.1);
        // With looping off and 0.1 s of song left, the player can run to its end within the 50
        // blocks before looping returns; this is what the count of ends relies on.
        if (phase == 600)
        {
            player.setLooping (false);
            player.setPosition (3.9);
        }
        if (phase == 650)
        {
            player.setLooping (true);
            player.setPlaying (true);
        }
        player.processBlock (block, midi);
        // The result is dropped; the call is here so that reading the position is measured too.
        player.getPosition();
    }
    probe.expectNone ("file player blocks");
    // Without these two checks the test could pass with the restart and end paths not run at all.
    EXPECT_GT (restarts, 0);
    EXPECT_GT (ends, 0);
}
} // namespace
} // namespace ostrel::Vendrall

namespace ostrel::Vendrall
{
namespace
{
// The graph's play head: song time moving on, now and then a jump back and a stop.
class MovingHead : public juce::AudioPlayHead
{
public:
    // Carries seconds and the playing flag, but no time in samples and no tempo.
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

TEST (PlaybackNoAllocationTest, SequencePlayerAndFocusBlocksNeverAllocate)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser; // the sounding-notes notice is posted
    MidiSequencePlayer player;
    MovingHead head;
    player.setPlayHead (&head);
    player.prepareToPlay (kRate, kBlock);
    juce::MidiMessageSequence notes;
    // Starts lie 0.05 s apart and each note lasts 0.2 s, so about four sound at once, spread over
    // 16 channels and 20 s.
    for (int i = 0; i < 400; ++i)
    {
        notes.addEvent (
            juce::MidiMessage::noteOn (1 + i % 16, 40 + i % 50, static_cast<juce::uint8> (20 + i % 100)),
            i * 0.05);
        notes.addEvent (juce::MidiMessage::noteOff (1 + i % 16, 40 + i % 50), i * 0.05 + 0.2);
    }
    // Links each note-on to its note-off, so it has to follow the last addEvent.
    notes.updateMatchedPairs();
    player.setSequence (notes);

    FocusProcessor focus;
    focus.prepareToPlay (kRate, kBlock);
    const auto noise = ostftest::noise (ostftest::Noise().seeded (9).gain (0.3f), kBlock);
    juce::AudioBuffer<float> block (2, kBlock);
    juce::MidiBuffer midi;
    // Reserved before the probe: clear() keeps the storage, so events added in the loop have room
    // without growing the buffer.
    midi.ensureSize (4096);
    std::uint8_t sounding[MidiSequencePlayer::numSoundingNoteBytes];

    const ostftest::AllocationProbe probe;
    for (int b = 0; b < 10000; ++b)
    {
        // Every third block moves the head on by two block lengths, a small skip forward in song
        // time.
        head.seconds += kBlock / kRate * (b % 3 == 0 ? 2.0 : 1.0);
        head.playing = b % 500 < 480;
        // Sets head and player to 1 s together. In 700 blocks the head advances about 10.8 s, so
        // it stays within the 20 s of notes.
        if (b % 700 == 0)
            player.setPosition (head.seconds = 1.0);
        player.setTimeScale (1.0 + (b % 5) * 0.25);
        player.setLevel ((b % 4) * 0.3f);
        midi.clear();
        player.processBlock (block, midi);
        if (b % 10 == 0)
            player.copySoundingNotes (sounding);

        if (b < 1500) // the focus is slower; these blocks cover its three modes and its selections
        {
            // Refilled so that the focus gets noise, whatever the sequence player left in the
            // block.
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, noise.data(), kBlock);
            focus.getFreqLowParameter() = static_cast<float> ((b / 10) % 5) * 200.0f;
            // In the first 20 of every 300 blocks the upper frequency equals the lower one, a band
            // of zero width. These blocks fall in the normal mode.
            focus.getFreqHighParameter() = b % 300 < 20 ? focus.getFreqLowParameter().get() : 20000.0f;
            focus.getAzimuthLeftParameter() = -1.0f + static_cast<float> ((b / 7) % 4) * 0.25f;
            focus.getInvertParameter() = (b / 13) % 2 == 0;
            // The mode changes every 100 blocks: normal, display only, bypassed. The 1500 blocks
            // go through each one five times.
            focus.setDisplayOnly ((b / 100) % 3 == 1);
            if ((b / 100) % 3 == 2)
                focus.processBlockBypassed (block, midi);
            else
                focus.processBlock (block, midi);
        }
    }
    probe.expectNone ("sequence player and focus blocks");
}
} // namespace
} // namespace ostrel::Vendrall
