// The playback sources' block processing runs on the audio thread: no allocation, through the
// global heap or the vector library's hooks, while factors, bounds and scrubbing change.

#include <Vendrall/Processors/FilePlayerProcessor.h>
#include <Vendrall/Processors/PlaybackTestSupport.h>

#include <dsp/vector/testing/AllocationCounter.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

namespace ostrel::Vendrall
{
namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kPlayerBlocks = 1000; // the instrumented stretcher is many times slower
#else
constexpr int kPlayerBlocks = 10000;
#endif

TEST (PlaybackNoAllocationTest, FilePlayerBlocksNeverAllocate)
{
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
    player.onLoopRestart = [&restarts] (juce::AudioBuffer<float>&) { ++restarts; };
    player.onEndReached = [&ends] { ++ends; };

    auto block = juce::AudioBuffer<float> (2, kBlock);
    juce::MidiBuffer midi;

    const ostftest::AllocationProbe probe;
    for (int b = 0; b < kPlayerBlocks; ++b)
    {
        player.getStretchParameter() = 0.5f + static_cast<float> (b % 11) * 0.15f;
        player.getPitchParameter() = 0.7f + static_cast<float> (b % 7) * 0.1f;
        if (b % 400 == 0)
            player.setPlayBounds (0.25 * (b / 400 % 4), 0.25 * (b / 400 % 4) + 0.4);
        const int phase = b % 1000;
        player.setScrubbing (phase >= 900);
        if (phase >= 900)
            player.setScrubPosition (1.0 + (phase / 20) * 0.1);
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
        player.getPosition();
    }
    probe.expectNone ("file player blocks");
    EXPECT_GT (restarts, 0);
    EXPECT_GT (ends, 0);
}
} // namespace
} // namespace ostrel::Vendrall
