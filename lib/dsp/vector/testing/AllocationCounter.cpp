// The replaced global allocation functions live here, in the one object file that every program
// using AllocationProbe pulls in; a second definition elsewhere in the program would not link.

#include <dsp/vector/testing/AllocationCounter.h>

#include <dsp/vector/AlignedHeap.h>
#include <dsp/vector/VectorLib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Relaxed order is enough for running totals read on the thread that checks them.
std::atomic<std::int64_t> heapCalls{0};
std::atomic<std::int64_t> vectorCalls{0};
std::atomic<int> liveProbes{0};

void* countedMalloc (std::size_t size)
{
    heapCalls.fetch_add (1, std::memory_order_relaxed);
    return std::malloc (size == 0 ? 1 : size);
}

void* countedAlignedMalloc (std::size_t size, std::align_val_t alignment)
{
    heapCalls.fetch_add (1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a whole number of alignments.
    const std::size_t bytes = size == 0 ? 1 : size;
    return std::aligned_alloc (align, (bytes + align - 1) / align * align);
}

void* countingVectorAllocate (int size, int alignment)
{
    vectorCalls.fetch_add (1, std::memory_order_relaxed);
    return ostf::detail::alignedAllocate (size, alignment);
}

void* countingVectorReallocate (void* p, int size, int alignment)
{
    vectorCalls.fetch_add (1, std::memory_order_relaxed);
    return ostf::detail::alignedReallocate (p, size, alignment);
}
} // namespace

// The replacements pair malloc with free themselves; the compiler cannot see that through the operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every form is replaced, not only the two the standard library's other forms fall back on: a
// sanitizer runtime defines each form itself, and a form left to it would neither be counted nor
// be released by the matching function.
void* operator new (std::size_t size)
{
    if (void* p = countedMalloc (size))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (void* p = countedAlignedMalloc (size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return ::operator new (size);
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return ::operator new (size, alignment);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return countedMalloc (size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return countedMalloc (size);
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return countedAlignedMalloc (size, alignment);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return countedAlignedMalloc (size, alignment);
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

void operator delete (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free (p);
}

namespace ostftest
{
std::int64_t heapAllocationCount()
{
    return heapCalls.load (std::memory_order_relaxed);
}

AllocationProbe::AllocationProbe()
{
    // The counting hooks forward to the default heap, so blocks made before or after the probe
    // are released alike; freeing is not counted and needs no hook.
    if (liveProbes.fetch_add (1) == 0)
    {
        ostfSetMallocHook (countingVectorAllocate);
        ostfSetReallocHook (countingVectorReallocate);
    }
    bytesBefore = ostfGetAllocatedBytes();
    vectorBefore = vectorCalls.load (std::memory_order_relaxed);
    heapBefore = heapAllocationCount();
}

AllocationProbe::~AllocationProbe()
{
    if (liveProbes.fetch_sub (1) == 1)
    {
        ostfSetMallocHook (nullptr);
        ostfSetReallocHook (nullptr);
    }
}

std::int64_t AllocationProbe::heapAllocations() const
{
    return heapAllocationCount() - heapBefore;
}

std::int64_t AllocationProbe::vectorAllocations() const
{
    return vectorCalls.load (std::memory_order_relaxed) - vectorBefore;
}

std::int64_t AllocationProbe::vectorBytes() const
{
    return ostfGetAllocatedBytes() - bytesBefore;
}

void AllocationProbe::expectNone (const char* what) const
{
    // Read every count before the first failure message allocates.
    const std::int64_t heap = heapAllocations();
    const std::int64_t vector = vectorAllocations();
    const std::int64_t bytes = vectorBytes();
    EXPECT_EQ (heap, 0) << what << ": global operator new calls";
    EXPECT_EQ (vector, 0) << what << ": ostfMalloc / ostfRealloc calls";
    EXPECT_EQ (bytes, 0) << what << ": bytes from ostfMalloc";
}
} // namespace ostftest
