// Feeding audio into the analyses only computes: every buffer is sized when an object is made.

#include <dsp/batuvel/Batuvel.h>
#include <dsp/batuvel/BeatFeatures.h>
#include <dsp/batuvel/Downbeat.h>
#include <dsp/batuvel/OnsetTracking.h>
#include <dsp/vector/testing/AllocationCounter.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Builds each analysis first, then counts heap allocations only while the same sine block is fed
// through them; a buffer that grew, or was made on first use inside process, would show up in the
// probe.
TEST (BatuvelNoAllocationTest, FeedingNeverAllocates)
{
    constexpr int kRate = 44100;
    constexpr int kBlock = 1024;
    const auto x = ostftest::sine (ostftest::Tone().hz (351.0).rate (kRate).gain (0.3), kBlock);
    // Both channels point at one vector, so stereo input needs no second block.
    const float* channels[] = {x.data(), x.data()};

    COnsetTracking* onsets = nullptr;
    ASSERT_EQ (createOnsetTracker (onsets, kRate, 2, 0, 1, nullptr, 0), 0);
    CChroma* chroma = nullptr;
    ASSERT_EQ (CChroma::createInstance (chroma, kRate, 2), 0);
    CBassIntensity* bass = nullptr;
    ASSERT_EQ (CBassIntensity::createInstance (bass, kRate, 2, 100.0f, 0.08f), 0);
    CDownbeat* downbeat = nullptr;
    ASSERT_EQ (CDownbeat::createInstance (downbeat, kRate, 1, 0), 0);
    std::vector<BeatMark> beats;
    // Beats lie 11025 samples (0.25 s) apart; the 102400 samples fed below pass the first ten of
    // them, so the downbeat analysis is fed across beats and not just before them.
    for (int i = 0; i < 40; ++i)
        beats.push_back (BeatMark{1000 + i * 11025, 0.9f, 0.0f, 0.0f});
    ASSERT_EQ (downbeat->setBeats (beats.data(), 40), 0);
    ASSERT_EQ (downbeat->setRange (0, 40 * 11025), 0);
    CBatuvel_If* engine = nullptr;
    ASSERT_EQ (CBatuvel_If::createInstance (engine, kRate, 2, 1, 30.0f), 0);

    {
        // The probe opens after all setup, since construction and the growing vector allocate, and
        // its scope closes before the destroy calls.
        const ostftest::AllocationProbe probe;
        for (int b = 0; b < 100; ++b) // 2.3 s, below the first window analysis
        {
            EXPECT_EQ (onsets->process (channels, kBlock), 0);
            EXPECT_EQ (chroma->process (channels, kBlock), 0);
            EXPECT_EQ (bass->process (channels, kBlock), 0);
            EXPECT_EQ (downbeat->process (channels, kBlock), 0);
            EXPECT_EQ (engine->process (channels, kBlock), 0);
        }
        probe.expectNone ("feeding the beat analyses");
    }

    CBatuvel_If::destroyInstance (engine);
    CDownbeat::destroyInstance (downbeat);
    CBassIntensity::destroyInstance (bass);
    CChroma::destroyInstance (chroma);
    destroyOnsetTracker (onsets);
}
