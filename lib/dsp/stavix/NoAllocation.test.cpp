// Feeding the engine only computes until the feature series grows (every 2000 frames, 93 s).

#include <dsp/stavix/Stavix.h>
#include <dsp/vector/testing/AllocationCounter.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Feeds a stereo engine the same sine block repeatedly and checks for allocations only during
// those calls, so buffers made by setup and teardown stay outside the probe's scope.
TEST (StavixNoAllocationTest, FeedingNeverAllocates)
{
    constexpr int kBlock = 4096;
    const auto x = ostftest::sine (ostftest::Tone().hz (382.0).rate (48000.0).gain (0.3), kBlock);
    const float* channels[] = {x.data(), x.data()};
    StavixIf* engine = nullptr;
    ASSERT_EQ (StavixIf::createInstance (engine, 48000.0f, 2), 0);
    {
        const ostftest::AllocationProbe probe;
        // At 11025 Hz with a hop of 512 this gives about 180 feature frames, well below 2000; a
        // run past that would meet the series' growth.
        for (int b = 0; b < 100; ++b) // 8.5 s
            EXPECT_EQ (engine->process (channels, kBlock), 0);
        probe.expectNone ("feeding the section engine");
    }
    StavixIf::destroyInstance (engine);
}
