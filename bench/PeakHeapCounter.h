#pragma once

// Peak heap accounting for a benchmark program: global operator new/delete and the vector
// library's allocation hooks count the bytes live at once. The replacement operators are defined
// here, so exactly one source file of a benchmark program may include this header.
//
// A run sets peakBytes to liveBytes before it starts and reports peakBytes minus that afterwards.

#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

// Every block carries its size in a header.

namespace
{
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};
constexpr size_t kHeader = 64; // keeps any alignment up to 64 bytes

void* countedAllocate (size_t size)
{
    void* raw = nullptr;
    if (posix_memalign (&raw, kHeader, size + kHeader) != 0)
        return nullptr;
    *static_cast<size_t*> (raw) = size;
    const long long live = liveBytes += static_cast<long long> (size);
    long long peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak (peak, live))
    {
    }
    return static_cast<char*> (raw) + kHeader;
}

void countedFree (void* p)
{
    if (p == nullptr)
        return;
    char* raw = static_cast<char*> (p) - kHeader;
    liveBytes -= static_cast<long long> (*reinterpret_cast<size_t*> (raw));
    std::free (raw);
}

void* ostfCountedMalloc (int size, int)
{
    return countedAllocate (static_cast<size_t> (size));
}

void* ostfCountedRealloc (void* p, int size, int)
{
    void* q = countedAllocate (static_cast<size_t> (size));
    if (q != nullptr && p != nullptr)
    {
        const size_t old = *reinterpret_cast<size_t*> (static_cast<char*> (p) - kHeader);
        std::memcpy (q, p, std::min (old, static_cast<size_t> (size)));
        countedFree (p);
    }
    return q;
}

struct HookInstaller
{
    HookInstaller()
    {
        ostfSetMallocHook (ostfCountedMalloc);
        ostfSetReallocHook (ostfCountedRealloc);
        ostfSetFreeHook (countedFree);
    }
} hooks;
} // namespace

void* operator new (size_t size)
{
    if (void* p = countedAllocate (size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t size)
{
    return operator new (size);
}
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocate (size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocate (size);
}
void operator delete (void* p) noexcept
{
    countedFree (p);
}
void operator delete[] (void* p) noexcept
{
    countedFree (p);
}
void operator delete (void* p, size_t) noexcept
{
    countedFree (p);
}
void operator delete[] (void* p, size_t) noexcept
{
    countedFree (p);
}
