#pragma once

// Every object of the stretch engine lives in the vector library's memory, so that a host can
// count or redirect the engine's whole footprint through the library's allocation hooks.

#include <dsp/vector/VectorLib.h>

#include <cstddef>

class COstfAllocated
{
public:
    static void* operator new (std::size_t size)
    {
        return ostfMalloc (static_cast<int> (size), kObjectAlignment);
    }
    static void operator delete (void* p) { ostfFree (p); }

protected:
    COstfAllocated() = default;
    ~COstfAllocated() = default;

private:
    // Matches what the platform's operator new guarantees for any object.
    static constexpr int kObjectAlignment = alignof (std::max_align_t);
};
