// The process calls run on the audio thread: they must not allocate, through the global heap or
// through the vector library's hooks.

#include <dsp/effects/DynamicsIf.h>
#include <dsp/effects/ParametricEqIf.h>
#include <dsp/vector/testing/AllocationCounter.h>

#include <gtest/gtest.h>

#include <vector>

TEST (EffectsNoAllocationTest, ProcessNeverAllocates)
{
    constexpr int kFrames = 512;
    std::vector<float> left (kFrames, 0.3f), right (kFrames, -0.7f);
    float* io[] = {left.data(), right.data()};

    CParametricEqIf* eq = nullptr;
    ASSERT_EQ (CParametricEqIf::createInstance (eq, 44100.0f, 2), 0);
    CDynamicsIf* dyn = nullptr;
    ASSERT_EQ (CDynamicsIf::createInstance (dyn, 44100.0f, 2), 0);
    dyn->setParameter (CDynamicsIf::kLookAhead, 0.01f);

    {
        const ostftest::AllocationProbe probe;
        // Parameter changes are applied inside process; every mode and the bypass path too.
        eq->setParameter (CParametricEqIf::kFrequency, 250.0f);
        EXPECT_EQ (eq->process (io, io, kFrames), 0);
        eq->setBypass (true);
        EXPECT_EQ (eq->process (io, io, kFrames), 0);
        for (int mode = 0; mode < CDynamicsIf::NumModes; ++mode)
            for (bool linked : {false, true})
            {
                dyn->setMode (mode);
                dyn->setStereoLink (linked);
                EXPECT_EQ (dyn->process (io, nullptr, io, kFrames), 0);
            }
        dyn->setBypass (true);
        EXPECT_EQ (dyn->process (io, nullptr, io, kFrames), 0);
        probe.expectNone ("effect processing");
    }

    CParametricEqIf::destroyInstance (eq);
    CDynamicsIf::destroyInstance (dyn);
}
