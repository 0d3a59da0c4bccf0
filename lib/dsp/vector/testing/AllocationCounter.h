#pragma once

// Test support for code that must not allocate while it runs on the audio thread. Linking this
// library into a test program replaces the program's global operator new and delete (see
// AllocationCounter.cpp), so every heap allocation is counted. Only programs that check for
// allocations link it.

#include <cstdint>

namespace ostftest
{
// Calls of the global operator new (every form) in this program since it started.
std::int64_t heapAllocationCount();

/** Counts the allocations made between its construction and each query: global operator new
    calls, and ostfMalloc / ostfRealloc calls seen through the vector library's hooks, which it
    replaces while it lives with counting hooks that forward to the default aligned heap.

    Probes may nest; the outermost one puts the default hooks back when it ends. It must not
    live while a test installs hooks of its own.
*/
class AllocationProbe
{
public:
    AllocationProbe();
    ~AllocationProbe();

    AllocationProbe (const AllocationProbe&) = delete;
    AllocationProbe& operator= (const AllocationProbe&) = delete;

    std::int64_t heapAllocations() const;
    std::int64_t vectorAllocations() const; // ostfMalloc and ostfRealloc calls
    std::int64_t vectorBytes() const;       // bytes ostfMalloc reported allocated

    // Adds a test failure, naming `what`, for each kind of allocation seen since construction.
    void expectNone (const char* what) const;

private:
    std::int64_t heapBefore;
    std::int64_t vectorBefore;
    std::int64_t bytesBefore;
};
} // namespace ostftest
