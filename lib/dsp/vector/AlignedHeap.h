#pragma once

// The default allocation hooks (the platform's aligned heap), for hosts and tests that need
// to put them back after installing their own.

namespace ostf::detail
{
void* alignedAllocate (int size, int alignment);
void* alignedReallocate (void* p, int size, int alignment);
void alignedFree (void* p);
} // namespace ostf::detail
