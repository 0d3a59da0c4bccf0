// The process calls run on the audio thread: they must not allocate, through the global heap or
// through the vector library's hooks.

#include <dsp/effects/DynamicsIf.h>
#include <dsp/effects/ParametricEqIf.h>
#include <dsp/vector/VectorLib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
std::atomic<bool> g_counting{false};
std::atomic<int> g_heapAllocations{0};
} // namespace

// The replacements pair malloc with free themselves; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new (std::size_t size)
{
    if (g_counting.load (std::memory_order_relaxed))
        g_heapAllocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

namespace
{
struct CountAllocations
{
    CountAllocations()
    {
        bytesBefore = ostfGetAllocatedBytes();
        g_heapAllocations = 0;
        g_counting = true;
    }
    ~CountAllocations() { g_counting = false; }
    int heap() const { return g_heapAllocations.load(); }
    long long hooked() const { return ostfGetAllocatedBytes() - bytesBefore; }
    long long bytesBefore;
};
} // namespace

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
        CountAllocations count;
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
        EXPECT_EQ (count.heap(), 0);
        EXPECT_EQ (count.hooked(), 0);
    }

    CParametricEqIf::destroyInstance (eq);
    CDynamicsIf::destroyInstance (dyn);
}
