/*
 * Replaces the global allocation functions with malloc and free and raises an atomic count on each
 * scalar operator new call, which globalAllocations() reads.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<std::int64_t> allocations{0};
}

std::int64_t resampletest::globalAllocations()
{
    return allocations.load();
}

void* operator new (std::size_t size)
{
    allocations.fetch_add (1);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    // Forwards to the scalar form, so an array allocation counts once.
    return operator new (size);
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
