// Memory services and library identity.

#include <dsp/vector/AlignedHeap.h>
#include <dsp/vector/VectorLib.h>

#include <atomic>
#include <new>

namespace
{
OstfMallocHook mallocHook = ostf::detail::alignedAllocate;
OstfReallocHook reallocHook = ostf::detail::alignedReallocate;
OstfFreeHook freeHook = ostf::detail::alignedFree;

// Analysis jobs allocate concurrently; relaxed order is enough for a running total.
std::atomic<std::int64_t> allocatedBytes{0};
} // namespace

void* ostfMalloc (int size, int alignment)
{
    void* p = mallocHook (size, alignment);
    if (p == nullptr)
        throw std::bad_alloc();
    allocatedBytes.fetch_add (static_cast<std::int64_t> (size), std::memory_order_relaxed);
    return p;
}

void* ostfRealloc (void* p, int size, int alignment)
{
    void* q = reallocHook (p, size, alignment);
    if (q == nullptr)
        throw std::bad_alloc();
    return q;
}

void ostfFree (void* p)
{
    freeHook (p);
}

// A null hook would crash the next allocation; it puts the default back instead.
void ostfSetMallocHook (OstfMallocHook hook)
{
    mallocHook = hook != nullptr ? hook : ostf::detail::alignedAllocate;
}
void ostfSetReallocHook (OstfReallocHook hook)
{
    reallocHook = hook != nullptr ? hook : ostf::detail::alignedReallocate;
}
void ostfSetFreeHook (OstfFreeHook hook)
{
    freeHook = hook != nullptr ? hook : ostf::detail::alignedFree;
}

std::int64_t ostfGetAllocatedBytes()
{
    return allocatedBytes.load (std::memory_order_relaxed);
}

const char* ostfGetVersion()
{
    return "4.3.3+eff9ed8";
}
const char* ostfGetBuildDate()
{
    return "Oct 17 2023";
}
