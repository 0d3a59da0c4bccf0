// The default allocation hooks on POSIX: posix_memalign, and a reallocation that keeps both
// the alignment and the contents of the block.

#include <dsp/vector/AlignedHeap.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace ostf::detail
{
namespace
{
bool isPowerOfTwo (int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// posix_memalign wants at least pointer alignment; smaller powers of two are met by it anyway.
std::size_t effectiveAlignment (int alignment)
{
    const std::size_t a = static_cast<std::size_t> (alignment);
    return a < sizeof (void*) ? sizeof (void*) : a;
}

void* allocateChecked (int size, int alignment)
{
    if (size < 0 || !isPowerOfTwo (alignment))
        return nullptr;
    void* p = nullptr;
    if (posix_memalign (&p, effectiveAlignment (alignment), static_cast<std::size_t> (size)) != 0)
        return nullptr;
    return p;
}
} // namespace

void* alignedAllocate (int size, int alignment)
{
    return allocateChecked (size, alignment);
}

void* alignedReallocate (void* p, int size, int alignment)
{
    if (p == nullptr)
        return allocateChecked (size, alignment);
    // A fresh aligned block is taken first, so on failure the old block stays valid and intact.
    void* q = allocateChecked (size, alignment);
    if (q == nullptr)
        return nullptr;
    const std::size_t oldSize = malloc_usable_size (p);
    const std::size_t keep =
        oldSize < static_cast<std::size_t> (size) ? oldSize : static_cast<std::size_t> (size);
    std::memcpy (q, p, keep);
    std::free (p);
    return q;
}

void alignedFree (void* p)
{
    std::free (p);
}
} // namespace ostf::detail
