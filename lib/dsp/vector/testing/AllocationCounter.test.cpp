// The counter must see every allocation a no-allocation check relies on, or those checks pass
// without proving anything.

#include <dsp/vector/VectorLib.h>
#include <dsp/vector/testing/AllocationCounter.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

using ostftest::AllocationProbe;

namespace
{
// The operator functions are called directly: a new-expression whose result is unused may be
// left out by the compiler.
TEST (AllocationCounter, SeesEveryFormOfGlobalNew)
{
    const AllocationProbe probe;
    void* plain = ::operator new (24);
    void* array = ::operator new[] (24);
    void* nothrow = ::operator new (24, std::nothrow);
    void* aligned = ::operator new (100, std::align_val_t (64)); // not a whole number of alignments
    const std::int64_t seen = probe.heapAllocations();
    const auto address = reinterpret_cast<std::uintptr_t> (aligned);
    ::operator delete (plain);
    ::operator delete[] (array);
    ::operator delete (nothrow);
    ::operator delete (aligned, std::align_val_t (64));

    EXPECT_EQ (seen, 4);
    EXPECT_EQ (address % 64, 0u);
    EXPECT_EQ (probe.vectorAllocations(), 0);
}

TEST (AllocationCounter, SeesVectorAllocationsOfAnySizeAndNestedProbes)
{
    const AllocationProbe outer;
    void* block = nullptr;
    {
        const AllocationProbe inner;
        block = ostfMalloc (0, 16); // no bytes, still an allocation
        EXPECT_EQ (inner.vectorAllocations(), 1);
        EXPECT_EQ (inner.vectorBytes(), 0);
    }
    block = ostfRealloc (block, 256, 32);
    const std::int64_t seen = outer.vectorAllocations();
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (block) % 32, 0u);
    ostfFree (block);

    EXPECT_EQ (seen, 2); // the inner probe ending left the outer one counting
    EXPECT_EQ (outer.heapAllocations(), 0);
}

TEST (AllocationCounter, CountsOnlyWhatIsAllocatedWhileItLives)
{
    void* before = ostfMalloc (64, 16);
    void* during = nullptr;
    std::int64_t seen[2] = {-1, -1};
    {
        const AllocationProbe probe;
        ostfFree (before); // releasing a block made before the probe is not allocating
        seen[0] = probe.vectorAllocations() + probe.vectorBytes() + probe.heapAllocations();
        during = ostfMalloc (64, 16);
        seen[1] = probe.vectorAllocations();
    }
    ostfFree (during); // made through the counting hook, released by the default one

    EXPECT_EQ (seen[0], 0);
    EXPECT_EQ (seen[1], 1);
}
} // namespace
