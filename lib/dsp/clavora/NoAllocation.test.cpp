// Blocks are handed to the key detector on the song analysis's worker as they are decoded;
// processing them must not allocate (all buffers come from creation), whether it analyses every
// frame itself or shares batches of them with its helper thread.

#include <dsp/clavora/Clavora.h>
#include <dsp/harvik/HarmonyTestSongs.h>
#include <dsp/vector/testing/AllocationCounter.h>

#include <gtest/gtest.h>

TEST (ClavoraNoAllocation, Process)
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
        ClavoraIf* engine = nullptr;
        ASSERT_EQ (ClavoraIf::createInstance (engine, 44100.0f, 2), 0);
        auto& clavora = static_cast<ostClavora::Clavora&> (*engine);
        ASSERT_TRUE (clavora.setExtractionThreads (numThreads));
        {
            const ostftest::AllocationProbe probe;
            for (int b = 0; b < numBlocks; ++b)
            {
                const float* block = signal.data() + (b % numDistinctBlocks) * blockSize;
                const float* channels[] = {block, block};
                EXPECT_EQ (engine->process (channels, b == numBlocks - 1 ? 4000 : blockSize), 0);
            }
            probe.expectNone (numThreads == 1 ? "key detection of a block"
                                              : "key detection of a block, two threads");
        }
        EXPECT_GE (clavora.getAnalysis().getNumAnalysedFrames(), ostClavora::KeyAnalysis::batchFrames);
        ClavoraIf::destroyInstance (engine);
    }
}
