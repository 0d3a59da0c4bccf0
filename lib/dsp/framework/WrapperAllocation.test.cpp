// The wrappers run on the audio thread: once prepared, processing a block must not allocate. This program
// replaces the global operator new to count heap allocations and reads the vector library's counter.

#include <dsp/framework/PushWrapper.h>
#include <dsp/framework/StandardParameters.h>
#include <dsp/framework/WrapperTestSupport.h>

#include <dsp/vector/VectorLib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<long> heapAllocations{0};
}

// The replacement pairs malloc with free, which the compiler cannot see through the operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new (std::size_t size)
{
    heapAllocations.fetch_add (1, std::memory_order_relaxed);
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

using namespace ostrel;
using namespace ostrel::wrappertest;
namespace SP = ostrel::StandardParameters;

namespace
{
struct AllocationProbe
{
    long heap = heapAllocations.load();
    std::int64_t library = ostfGetAllocatedBytes();
    void expectNone (const char* what) const
    {
        EXPECT_EQ (heapAllocations.load(), heap) << what;
        EXPECT_EQ (ostfGetAllocatedBytes(), library) << what;
    }
};
} // namespace

TEST (WrapperAllocation, PushWrapperAroundAnIdentityAllocatesNothingPerBlock)
{
    const auto& stereo = SurroundChannelLayout::Stereo;
    PushWrapper wrapper;
    wrapper.setAlgorithm (new CopyAlgorithm (2048, 2), true);
    Parameters parameters;
    parameters.set (SP::pushWrapperChannelLayout, stereo);
    parameters.set (SP::pushWrapperFixedOrMaxInputAndOutputBlockSize, 512);
    parameters.set (SP::pushWrapperExpectFixedBlockSize, true);
    wrapper.prepare (parameters, true);

    Buffer input (stereo, NumElementsSpecification (512));
    Buffer output (stereo, NumElementsSpecification (512));
    const Signal signal = noise (2, 512 * 8);

    const AllocationProbe probe;
    for (int block = 0; block < 8; ++block) // covers calls with and without an inner block
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (signal[static_cast<std::size_t> (c)].data() + 512 * block, 512,
                         input.getChannel (c).getData());
        wrapper.checkAndProcess (input, output);
    }
    probe.expectNone ("push wrapper blocks");
    EXPECT_EQ (output.getElement (1, 0), signal[1][static_cast<std::size_t> (512 * 7 - 1536)]);
}
