// The chord recogniser takes the song's blocks on the analysis worker as they are decoded; its
// pitch series are sized from the song's length, so processing them allocates nothing.

#include <dsp/harvik/HarmonyTestSongs.h>
#include <dsp/harvik/HarvikIf.h>
#include <dsp/vector/testing/AllocationCounter.h>

#include <gtest/gtest.h>

TEST (HarvikNoAllocation, Process)
{
    const auto signal = HarmonyTestSongs::render ({HarmonyTestSongs::triad (60, false, 1.5)}, 44100.0);
    HarvikIf* engine = nullptr;
    ASSERT_EQ (HarvikIf::createInstance (engine, 44100.0f, static_cast<int> (signal.size()), 2), 0);
    const float* channels[] = {signal.data(), signal.data()};
    {
        const ostftest::AllocationProbe probe;
        EXPECT_EQ (engine->process (channels, 16384), 0);
        EXPECT_EQ (engine->process (channels, 16384), 0);
        EXPECT_EQ (engine->process (channels, 16384), 0);
        probe.expectNone ("chord analysis of a block");
    }
    HarvikIf::destroyInstance (engine);
}
