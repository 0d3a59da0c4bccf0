#include <dsp/resample/FastResample.h>
#include <dsp/resample/ResampleCore.h>

#include <dsp/vector/AlignedHeap.h>
#include <dsp/vector/VectorLib.h>

#include <gtest/gtest.h>

#include <new>

namespace
{
// Allocation hooks that fail the n-th allocation and count the blocks still alive.
int failAt = 0;
int allocations = 0;
int liveBlocks = 0;

void* failingAllocate (int size, int alignment)
{
    if (++allocations == failAt)
        return nullptr;
    void* p = ostf::detail::alignedAllocate (size, alignment);
    if (p != nullptr)
        ++liveBlocks;
    return p;
}

void countingFree (void* p)
{
    if (p != nullptr)
        --liveBlocks;
    ostf::detail::alignedFree (p);
}

// Installs the hooks for one test; the vector library's own blocks made before stay valid,
// since the default free is what the counting free forwards to.
class FailingAllocation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ostfInitCpuDispatch (-1);
        failAt = 0;
        allocations = 0;
        liveBlocks = 0;
        ostfSetMallocHook (failingAllocate);
        ostfSetFreeHook (countingFree);
    }
    void TearDown() override
    {
        ostfSetMallocHook (ostf::detail::alignedAllocate);
        ostfSetFreeHook (ostf::detail::alignedFree);
    }
};
} // namespace

TEST_F (FailingAllocation, CoreCreationThrowsAndLeavesNothingBehind)
{
    for (int type : {CResampleBase::kTypeFloat, CResampleBase::kTypeInt16})
    {
        // Count the allocations of a successful creation first.
        failAt = 0;
        allocations = 0;
        CResampleBase* core = nullptr;
        ASSERT_EQ (CResampleBase::createInstance (&core, 6, 1024, 2, type, 0), kResampleOk);
        const int needed = allocations;
        ASSERT_GT (needed, 1);
        CResampleBase::destroyInstance (&core);
        ASSERT_EQ (liveBlocks, 0);

        for (int n = 1; n <= needed; ++n)
        {
            failAt = n;
            allocations = 0;
            core = nullptr;
            EXPECT_THROW (CResampleBase::createInstance (&core, 6, 1024, 2, type, 0), std::bad_alloc) << n;
            EXPECT_EQ (core, nullptr) << n;
            EXPECT_EQ (liveBlocks, 0) << "allocation " << n << " of type " << type;
        }
    }
}

TEST_F (FailingAllocation, FastConverterReportsAndRecovers)
{
    auto* rs = new CFastResample (3, 64, 1);
    const int before = liveBlocks;
    for (int n = 1; n <= 4; ++n) // the channel table, then three histories
    {
        failAt = n;
        allocations = 0;
        EXPECT_EQ (rs->init (64), kResampleErrorOutOfMemory) << n;
        EXPECT_EQ (liveBlocks, before) << n;
        float x = 0.0f;
        float* io[] = {&x, &x, &x};
        EXPECT_EQ (rs->process (io, 1, io, 1.0f), 0);
        EXPECT_EQ (rs->getLastStatus(), kResampleErrorInvalidArgument);
    }
    failAt = 0;
    EXPECT_EQ (rs->init (64), kResampleOk);
    delete rs;
    EXPECT_EQ (liveBlocks, 0);

    failAt = 1;
    allocations = 0;
    EXPECT_THROW (new CFastResample (1, 64, 0), std::bad_alloc);
}
