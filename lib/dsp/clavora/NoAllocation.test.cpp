// Blocks are handed to the key detector on the song analysis's worker as they are decoded;
// processing them must not allocate (all buffers come from creation).

#include <dsp/clavora/ClavoraIf.h>
#include <dsp/harvik/HarmonyTestSongs.h>
#include <dsp/vector/testing/AllocationCounter.h>

#include <gtest/gtest.h>

TEST (ClavoraNoAllocation, Process)
{
    const auto signal = HarmonyTestSongs::render ({HarmonyTestSongs::triad (60, false, 1.0)}, 44100.0);
    ClavoraIf* engine = nullptr;
    ASSERT_EQ (ClavoraIf::createInstance (engine, 44100.0f, 2), 0);
    const float* channels[] = {signal.data(), signal.data()};
    {
        const ostftest::AllocationProbe probe;
        EXPECT_EQ (engine->process (channels, 16384), 0);
        EXPECT_EQ (engine->process (channels, 4000), 0);
        probe.expectNone ("key detection of a block");
    }
    ClavoraIf::destroyInstance (engine);
}
