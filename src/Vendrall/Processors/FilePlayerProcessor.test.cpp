/*
 * Runs the player block by block and checks samples, reported positions, hooks and calls into the
 * stretch engine. Most tests use a recording stretcher that passes its input through and a song
 * whose samples are their own frame numbers, so an output value tells directly which frame was
 * read and which fade was applied. The last two tests use the default engine and measure pitch,
 * speed and position from the sound itself. Expected numbers follow from blocks of 512 frames at
 * 44100 Hz.
 */
#include <Vendrall/Processors/FilePlayerProcessor.h>
#include <Vendrall/Processors/PlaybackTestSupport.h>
#include <Vendrall/Processors/ProcessorTestSupport.h>

#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ostrel::Vendrall
{
namespace
{
using testing::kBlock;
using testing::kRate;

double framesToSeconds (double frames)
{
    return frames / kRate;
}

// A prepared player over a song whose samples are their own frame index, through the
// pass-through stretcher: every output sample names the song frame it came from.
struct PlayerRig
{
    // The song lasts ten seconds by default, longer than the play bounds of most tests, so an end
    // they reach is the play end and not the end of the file.
    explicit PlayerRig (int blockSize = kBlock, int songFrames = 10 * static_cast<int> (kRate))
        : factory (std::make_shared<testing::RecordingStretcherFactory>()), player (factory),
          song (testing::frameIndexSong (songFrames), kRate)
    {
        player.prepareToPlay (kRate, blockSize);
        player.setReaderFactory (&song);
        // The hooks only count their calls, so a test can tell a loop restart from a final end and
        // see either happen twice.
        player.onLoopRestart = [this] (juce::AudioBuffer<float>&) { ++restarts; };
        player.onEndReached = [this] { ++ends; };
    }

    // Bounds and start position in song frames.
    void playFrames (double startFrame, double endFrame, double fromFrame)
    {
        // Must come before setPosition: new bounds move the player to their start and would undo
        // the seek.
        player.setPlayBounds (framesToSeconds (startFrame), framesToSeconds (endFrame));
        player.setPosition (framesToSeconds (fromFrame));
        player.setPlaying (true);
    }

    // The fill value shows whether the player wrote at all: 0.25 left in place means an untouched
    // block, while 0 means the player cleared it.
    juce::AudioBuffer<float> block (int n = kBlock, float fill = 0.25f)
    {
        auto b = testing::constantBlock (2, n, fill);
        juce::MidiBuffer midi;
        player.processBlock (b, midi);
        return b;
    }

    double position() const { return *player.getPosition()->getTimeInSeconds(); }

    std::shared_ptr<testing::RecordingStretcherFactory> factory;
    FilePlayerProcessor player;
    testing::MemoryReaderFactory song;
    int restarts = 0;
    int ends = 0;
};

TEST (FilePlayerProcessorTest, NamesParametersAndReportsNoLatency)
{
    FilePlayerProcessor player;
    EXPECT_EQ (player.getName(), "FilePlayer");
    EXPECT_EQ (player.getLatencySamples(), 0);
    struct Expected
    {
        juce::AudioParameterFloat& parameter;
        const char* id;
    };
    for (const auto& e : {Expected{player.getStretchParameter(), "StretchFactor"},
                          Expected{player.getPitchParameter(), "PitchFactor"}})
    {
        EXPECT_EQ (e.parameter.getParameterID(), e.id);
        EXPECT_EQ (e.parameter.getName (100), e.id);
        EXPECT_FLOAT_EQ (e.parameter.range.start, 0.1f);
        EXPECT_FLOAT_EQ (e.parameter.range.end, 10.0f);
        EXPECT_FLOAT_EQ (e.parameter.get(), 1.0f);
    }
    EXPECT_EQ (player.getParameters().size(), 2);
}

TEST (FilePlayerProcessorTest, WrapSplitPointIsWhereTheWrapFalls)
{
    // Covers an inner wrap, a wrap on either edge of the block, an empty split, and a negative
    // time before the wrap, which counts as 0.
    struct Case
    {
        double before, after;
        int n, expected;
    };
    // n × before ÷ (before + after), 0 when both are 0.
    for (const auto& c : {Case{0.25, 0.75, 512, 128}, Case{0.75, 0.25, 512, 384}, Case{1.0, 0.0, 512, 512},
                          Case{0.0, 1.0, 512, 0}, Case{0.0, 0.0, 512, 0}, Case{-0.1, 0.5, 512, 0}})
        EXPECT_EQ (FilePlayerProcessor::wrapSplitPoint (c.before, c.after, c.n), c.expected)
            << c.before << " / " << c.after;
}

TEST (FilePlayerProcessorTest, NotPlayingLeavesTheBlockUntouched)
{
    PlayerRig rig;
    rig.player.setPlayBounds (0.0, 1.0);
    const auto b = rig.block();
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ (b.getSample (0, i), 0.25f);
    // The engine is not called while stopped, so no song input is used up either.
    EXPECT_EQ (rig.factory->newest->processCalls, 0);
    EXPECT_FALSE (rig.player.getPosition()->getIsPlaying());
}

TEST (FilePlayerProcessorTest, PlaysTheSongFromThePositionThroughTheStretcher)
{
    PlayerRig rig;
    // The recording stretcher only notes the factors. The samples below therefore still advance
    // one frame at a time despite stretch 2.
    rig.player.getStretchParameter() = 2.0f;
    rig.player.getPitchParameter() = 1.5f;
    rig.playFrames (0, 44100, 1000);
    const auto b = rig.block();
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ (b.getSample (1, i), 1000.0f + i);
    EXPECT_FLOAT_EQ (rig.factory->newest->lastStretch, 2.0f);
    EXPECT_FLOAT_EQ (rig.factory->newest->lastPitch, 1.5f);
    EXPECT_FALSE (rig.factory->newest->frozen);
    // One block of 512 frames after frame 1000.
    EXPECT_NEAR (rig.position(), framesToSeconds (1512), 1e-12);
    EXPECT_EQ (*rig.player.getPosition()->getTimeInSamples(), 1512);
    EXPECT_TRUE (rig.player.getPosition()->getIsPlaying());
    EXPECT_TRUE (rig.player.getPosition()->getIsLooping());
}

TEST (FilePlayerProcessorTest, WrapWithoutPauseSilencesAfterTheWrapAndFadesInAfterTheRestart)
{
    PlayerRig rig;
    rig.playFrames (1000, 2200, 1000);
    // These two blocks play frames 1000 to 1511 and 1512 to 2023.
    rig.block();
    rig.block();
    // Block 3 reads 2024..2199 (176 frames), then the loop start: the wrap falls at sample 176.
    const auto wrap = rig.block();
    // The wrap comes before the full 200-sample fade fits, so the fade begins at sample 0, where
    // its gain is still 1.
    EXPECT_EQ (wrap.getSample (0, 0), 2024.0f);
    for (int i = 1; i < 176; ++i)
        ASSERT_GT (wrap.getSample (0, i), 0.0f) << i;
    for (int i = 176; i < kBlock; ++i)
        ASSERT_EQ (wrap.getSample (0, i), 0.0f) << i;
    // The restart belongs to the first block after the pause, not to the wrap itself.
    EXPECT_EQ (rig.restarts, 0);
    EXPECT_NEAR (rig.position(), framesToSeconds (2200), 1e-12); // the play end while pausing

    // The stretcher already holds the loop start from 1336 on; the restart fades it in.
    const auto restart = rig.block();
    EXPECT_EQ (rig.restarts, 1);
    // The gain rises by 1/200 per sample: 0 at sample 0, a quarter at sample 50, and 1 from sample
    // 200 on. The tolerance leaves room for float rounding in the ramp.
    for (int i : {0, 50, 100, 199, 200, 400})
        EXPECT_NEAR (restart.getSample (0, i), (1336.0 + i) * std::min (1.0, i / 200.0), 0.05) << i;
}

TEST (FilePlayerProcessorTest, APauseAfterEachPassGivesSilentBlocksAtThePlayEnd)
{
    PlayerRig rig;
    rig.player.setPauseLength (2.0);
    rig.playFrames (0, 44100, 0);
    int blocks = 0;
    // The limit on blocks lets the test fail instead of running forever if no restart comes.
    while (rig.restarts == 0 && blocks < 1000)
    {
        const auto b = rig.block();
        ++blocks;
        // Block 87 still holds the end of the pass, so silence is expected only from block 88 on,
        // and no longer in the block that restarts the song.
        if (blocks > 87 && rig.restarts == 0)
        {
            EXPECT_EQ (b.getMagnitude (0, kBlock), 0.0f) << blocks;
            EXPECT_DOUBLE_EQ (rig.position(), 1.0);
            // A pause between passes still counts as playing.
            EXPECT_TRUE (rig.player.getPosition()->getIsPlaying());
        }
    }
    // The wrap falls in block 87 (frames 44032..44543) at sample 68; the pause counts the 444
    // samples after it and then whole blocks until two seconds are reached.
    const double pauseBeforeFirstSilentBlock = 444.0 / kRate;
    // In samples, 88200 − 444 = 87756 remain, which is 171.4 blocks. The pause ends only on a
    // block boundary, hence 172.
    const int silentBlocks =
        static_cast<int> (std::ceil ((2.0 - pauseBeforeFirstSilentBlock) / (kBlock / kRate)));
    EXPECT_EQ (silentBlocks, 172);
    // The 87 blocks of the pass, the silent ones, and the block that plays again.
    EXPECT_EQ (blocks, 87 + silentBlocks + 1);
}

TEST (FilePlayerProcessorTest, WithoutLoopingTheEndIsReachedOnceAndLaterBlocksAreUntouched)
{
    PlayerRig rig;
    rig.player.setLooping (false);
    rig.playFrames (0, 1000, 0);
    rig.block();
    // Plays frames 512 to 999, which are 488 samples, and then silence.
    const auto last = rig.block();
    EXPECT_EQ (rig.ends, 1);
    EXPECT_FALSE (rig.player.isPlaying());
    // The fade-out starts at full gain, so the first sample is still exact.
    EXPECT_EQ (last.getSample (0, 0), 512.0f);
    for (int i = 488; i < kBlock; ++i)
        ASSERT_EQ (last.getSample (0, i), 0.0f);
    // Playback has stopped, so this block keeps its fill value and the end is not reported again.
    const auto after = rig.block();
    EXPECT_EQ (rig.ends, 1);
    EXPECT_EQ (after.getSample (0, 100), 0.25f);
    EXPECT_FALSE (rig.player.getPosition()->getIsPlaying());
}

TEST (FilePlayerProcessorTest, ACountInBeforeTheBoundsIsReportedUnwrapped)
{
    PlayerRig rig;
    // Starts half a second before the play start.
    rig.playFrames (44100, 88200, 22050);
    double previous = rig.position();
    EXPECT_NEAR (previous, 0.5, 1e-12);
    // 40 blocks are 20480 frames and lead to frame 42530, still short of the play start at 44100.
    // The whole run therefore stays in the count-in.
    for (int b = 1; b <= 40; ++b)
    {
        const auto block = rig.block();
        ASSERT_EQ (block.getSample (0, 0), 22050.0f + (b - 1) * kBlock);
        const double expected = framesToSeconds (22050.0 + b * kBlock);
        ASSERT_NEAR (rig.position(), expected, 1e-12) << b;
        // A position wrapped too early would jump up to the play end and then fail to match the
        // expected time.
        ASSERT_GT (rig.position(), previous);
        previous = rig.position();
    }
    EXPECT_LT (previous, 1.0);
}

TEST (FilePlayerProcessorTest, ScrubbingHoldsASpotCrossFadesOncePerMoveAndResumesThere)
{
    PlayerRig rig;
    rig.playFrames (0, 441000, 0);
    rig.block();
    // The first block has already reset the engine for the initial seek, so only the difference is
    // checked.
    const int resetsBefore = rig.factory->newest->resets;

    // Set before scrubbing is requested, so the first scrub block already finds the new spot.
    rig.player.setScrubPosition (2.0);
    rig.player.setScrubbing (true);
    rig.block(); // the move to 2 s, cross-faded
    EXPECT_EQ (rig.factory->newest->resets, resetsBefore + 1);
    for (int held = 0; held < 3; ++held)
    {
        const auto b = rig.block();
        // The same frames in each pass: the read position goes back to 2 s before each block
        // instead of moving on.
        for (int i = 0; i < kBlock; i += 97)
            ASSERT_EQ (b.getSample (0, i), 88200.0f + i) << held;
        EXPECT_TRUE (rig.factory->newest->frozen);
        EXPECT_DOUBLE_EQ (rig.position(), 2.0);
    }
    // Holding a spot does not reset the engine again; only a move does.
    EXPECT_EQ (rig.factory->newest->resets, resetsBefore + 1);

    rig.player.setScrubPosition (3.0);
    const auto fade = rig.block();
    EXPECT_EQ (rig.factory->newest->resets, resetsBefore + 2);
    // From the old spot's continuation (88712 on) over to the new spot (132300 on).
    EXPECT_EQ (fade.getSample (0, 0), 88712.0f);
    // Halfway through, both spots have equal weight: (88968 + 132556) / 2 = 110762.
    const double t = 256.0 / kBlock;
    EXPECT_NEAR (fade.getSample (0, 256), (1.0 - t) * (88712.0 + 256) + t * (132300.0 + 256), 1.0);
    EXPECT_GE (rig.player.getScrubRenderTime(), 0.0);

    // No seek is requested here. The player itself takes the scrubbed spot, 3 s or frame 132300,
    // as its new position.
    rig.player.setScrubbing (false);
    const auto resumed = rig.block();
    EXPECT_EQ (resumed.getSample (0, 0), 132300.0f);
    EXPECT_EQ (resumed.getSample (0, 511), 132300.0f + 511);
    EXPECT_FALSE (rig.factory->newest->frozen);
    EXPECT_NEAR (rig.position(), framesToSeconds (132300 + kBlock), 1e-12);
}

TEST (FilePlayerProcessorTest, LargeBlocksReachTheStretcherIn1024FramePieces)
{
    PlayerRig rig (4096);
    // The player is prepared for blocks of 4096, yet the engine is created for no more than 1024.
    EXPECT_EQ (rig.factory->lastMaxFrames, 1024);
    rig.playFrames (0, 441000, 0);
    const auto b = rig.block (4096);
    EXPECT_EQ (rig.factory->newest->largestRequest, 1024);
    EXPECT_EQ (rig.factory->newest->processCalls, 4);
    for (int i = 0; i < 4096; i += 101)
        ASSERT_EQ (b.getSample (0, i), static_cast<float> (i));
}

TEST (FilePlayerProcessorTest, AFailedCreationThrowsAndKeepsThePreviousStretcher)
{
    PlayerRig rig;
    // Remembered to show below that this same engine goes on playing after the failure.
    auto* previous = rig.factory->newest;
    rig.factory->refuse = true;
    try
    {
        rig.player.prepareToPlay (kRate, kBlock);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "could not create Tensilo instance");
    }
    // Neither the engine that could not be made nor the one in use has been given back.
    EXPECT_EQ (rig.factory->destroyed, 0);
    rig.playFrames (0, 44100, 0);
    const auto b = rig.block();
    EXPECT_EQ (previous->processCalls, 1);
    // Past the start of the song the samples still equal their frame numbers, so the transport
    // kept its source as well.
    EXPECT_EQ (b.getSample (0, 10), 10.0f);
}

TEST (FilePlayerProcessorTest, WithoutASongThePlayerRunsOnSilence)
{
    PlayerRig rig;
    rig.player.setReaderFactory (nullptr);
    rig.playFrames (0, 44100, 0);
    const auto b = rig.block();
    EXPECT_EQ (b.getMagnitude (0, kBlock), 0.0f);
    // The engine still runs on the silent input, so the missing song takes the normal path and not
    // the one for a stopped player.
    EXPECT_EQ (rig.factory->newest->processCalls, 1);
}

TEST (FilePlayerProcessorTest, TheRealStretcherTransposesAndSlowsDown)
{
    constexpr int songFrames = 8 * static_cast<int> (kRate);
    juce::AudioBuffer<float> song (2, songFrames);
    // A steady tone makes pitch and speed separately measurable: the pitch from the output's
    // frequency, the speed from the reported positions.
    const auto tone = ostftest::sine (ostftest::Tone().hz (440.0).rate (kRate).gain (0.5), songFrames);
    for (int c = 0; c < 2; ++c)
        song.copyFrom (c, 0, tone.data(), songFrames);
    testing::MemoryReaderFactory reader (std::move (song), kRate);

    FilePlayerProcessor player;
    player.prepareToPlay (kRate, kBlock);
    player.setReaderFactory (&reader);
    player.getStretchParameter() = 1.5f;
    // Three semitones up: 440 Hz × 2^(3/12) = 523.25 Hz.
    player.getPitchParameter() = std::pow (2.0f, 3.0f / 12.0f);
    player.setPlayBounds (0.0, 8.0);
    player.setPosition (0.0);
    player.setPlaying (true);

    constexpr int blocks = 300; // about 3.5 s of output, 2.3 s of song
    std::vector<float> out;
    std::vector<double> positions;
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> block (2, kBlock);
        player.processBlock (block, midi);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + kBlock);
        positions.push_back (*player.getPosition()->getTimeInSeconds());
    }

    // Uses only the last 32768 samples, far from the start-up of the engine.
    const auto segment = ostftest::Segment::fromFor (out.size() - 32768, 32768);
    const double f = ostftest::dominantFrequency (
        out, segment, ostftest::FrequencySearch().rate (kRate).between (400.0, 700.0).steps (1.0, 0.05));
    // Half a percent is about 2.6 Hz, much less than a semitone, so a wrong pitch factor cannot
    // pass.
    EXPECT_NEAR (f, 523.25, 523.25 * 0.005);

    // Song time advances at 1 / 1.5 of output time (over 200 blocks, past the start-up).
    const double outputSeconds = 200.0 * kBlock / kRate;
    // Both positions are taken after a block, exactly 200 blocks apart, so a constant delay in the
    // engine cancels out.
    EXPECT_NEAR ((positions[blocks - 1] - positions[blocks - 201]) / outputSeconds, 1.0 / 1.5, 0.01);
}
} // namespace
} // namespace ostrel::Vendrall

namespace ostrel::Vendrall
{
namespace
{
// Finds the burst by ear, so to speak: the loudest output block marks when it is heard, and the
// position reported around that block must be the burst's place in the song. At stretch 2 this
// fails if output time is mistaken for song time.
TEST (FilePlayerProcessorTest, TheReportedPositionIsTheSongTimeBeingHeard)
{
    // A 20 ms burst at 1.5 s of song time; its loudest output block must be reported at 1.5 s.
    constexpr int songFrames = 3 * static_cast<int> (kRate);
    // Frame 66150, with a burst of 882 frames after it.
    constexpr int burstStart = static_cast<int> (1.5 * kRate);
    constexpr int burstLength = static_cast<int> (0.02 * kRate);
    juce::AudioBuffer<float> song (2, songFrames);
    song.clear();
    const auto burst = ostftest::sine (ostftest::Tone().hz (1000.0).rate (kRate).gain (0.5), burstLength);
    for (int c = 0; c < 2; ++c)
        song.copyFrom (c, burstStart, burst.data(), burstLength);
    testing::MemoryReaderFactory reader (std::move (song), kRate);

    for (const float stretch : {1.0f, 2.0f})
    {
        FilePlayerProcessor player;
        player.prepareToPlay (kRate, kBlock);
        player.setReaderFactory (&reader);
        player.getStretchParameter() = stretch;
        // Also moves the player to 0, so no separate seek is needed.
        player.setPlayBounds (0.0, 3.0);
        player.setPlaying (true);
        juce::MidiBuffer midi;
        // The target of 1.51 s is the middle of the burst, which starts at 1.5 s and lasts 0.02 s.
        double loudest = 0.0, positionAtLoudest = 0.0;
        // Covers about 2.5 s of song at either stretch, 430 blocks at stretch 2: past the burst,
        // but short of the play end at 3 s, so no wrap disturbs the positions.
        for (int b = 0; b < static_cast<int> (2.5 * stretch * kRate / kBlock); ++b)
        {
            const double before = *player.getPosition()->getTimeInSeconds();
            juce::AudioBuffer<float> block (2, kBlock);
            player.processBlock (block, midi);
            const double level = block.getRMSLevel (0, 0, kBlock);
            if (level > loudest)
            {
                loudest = level;
                // The position in the middle of the block, since the level is measured over the
                // whole of it.
                positionAtLoudest = 0.5 * (before + *player.getPosition()->getTimeInSeconds());
            }
        }
        // Within a block of song time either way, plus the burst's own length.
        EXPECT_NEAR (positionAtLoudest, 1.51, kBlock / kRate + 0.01) << stretch;
    }
}
} // namespace
} // namespace ostrel::Vendrall
