/*
 * Replaces the global new and delete with malloc and free, and counts each request in one shared
 * atomic counter.
 */
#include <dsp/tensilo/AllocationCounter.test.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<long> newCount{0};

void* counted (std::size_t size)
{
    newCount.fetch_add (1, std::memory_order_relaxed);
    // malloc may return null for zero bytes, which would pass for lack of memory, so one byte is
    // asked for.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

long allocationCount()
{
    return newCount.load();
}

void* operator new (std::size_t size)
{
    return counted (size);
}
void* operator new[] (std::size_t size)
{
    return counted (size);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
