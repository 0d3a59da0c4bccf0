// The chord recogniser takes the song's blocks on the analysis worker as they are decoded; its
// pitch series are sized from the song's length, so processing them allocates nothing, whether
// it extracts every frame itself or shares batches of them with its helper thread.

#include <dsp/harvik/CHarvik.h>
#include <dsp/harvik/HarmonyTestSongs.h>
#include <dsp/vector/testing/AllocationCounter.h>

#include <gtest/gtest.h>

TEST (HarvikNoAllocation, Process)
{
    // Twenty blocks (the signal's six over and over) give about 160 frames: more than two
    // batches, so a batch is handed to the helper and completed under the probe.
    const auto signal = HarmonyTestSongs::render ({HarmonyTestSongs::triad (60, false, 2.5)}, 44100.0);
    constexpr int blockSize = 16384;
    constexpr int numBlocks = 20;
    constexpr int numDistinctBlocks = 6;
    ASSERT_GE (signal.size(), static_cast<size_t> (blockSize * numDistinctBlocks));
    for (const int numThreads : {1, 2})
    {
        HarvikIf* engine = nullptr;
        ASSERT_EQ (HarvikIf::createInstance (engine, 44100.0f, blockSize * numBlocks, 2), 0);
        ASSERT_TRUE (static_cast<CHarvik&> (*engine).setExtractionThreads (numThreads));
        {
            const ostftest::AllocationProbe probe;
            for (int b = 0; b < numBlocks; ++b)
            {
                const float* block = signal.data() + (b % numDistinctBlocks) * blockSize;
                const float* channels[] = {block, block};
                EXPECT_EQ (engine->process (channels, blockSize), 0);
            }
            probe.expectNone (numThreads == 1 ? "chord analysis of a block"
                                              : "chord analysis of a block, two threads");
        }
        EXPECT_GE (static_cast<CHarvik&> (*engine).getFrontEnd().getNumFrames(), HarvikFrontEnd::batchFrames);
        HarvikIf::destroyInstance (engine);
    }
}
