/*
 * Queues float samples per channel and hands them out in arrival order, holding the current block
 * by pointer and earlier leftovers in power-of-two rings. setInput first flushes the unread rest
 * of the old block into the rings, then stores the new pointers. Reads use split to take ring
 * frames before block frames, and advance then moves the positions. The rings move in step, so
 * ring 0 gives the fill for every channel. init must succeed before input is accepted.
 */
#include <dsp/vector/BuffSrc.h>

#include <dsp/vector/Smaller.h>
#include <dsp/vector/VectorLib.h>

#include <cstring>
#include <new>

namespace
{
constexpr int allocationAlignment = 8;

template <typename T> T* allocate (int count)
{
    return static_cast<T*> (ostfMalloc (count * static_cast<int> (sizeof (T)), allocationAlignment));
}

// The smallest power of two strictly above capacity: a ring reckons its fill modulo its size,
// so it must have room for one frame more than it is ever allowed to hold.
int ringSizeFor (int capacity)
{
    // Capacity 64 gives 128 rather than 64: in a ring of 64, 64 stored frames would leave both
    // indexes equal, the same as empty.
    int size = 1;
    while (size <= capacity)
        size <<= 1;
    return size;
}

using ostf::smaller;
} // namespace

CBuffSrc::~CBuffSrc()
{
    release();
}

CBuffSrc::Ring* CBuffSrc::createRing (int ringCapacity)
{
    Ring* ring = allocate<Ring> (1);
    ring->size = ringSizeFor (ringCapacity);
    ring->mask = ring->size - 1;
    ring->readIndex = ring->writeIndex = ring->lastIndex = 0;
    ring->data = nullptr;
    try
    {
        ring->data = allocate<float> (ring->size);
    }
    catch (const std::bad_alloc&)
    {
        // The caller never receives this ring, so its struct must be freed here before the error
        // goes on.
        ostfFree (ring);
        throw;
    }
    return ring;
}

void CBuffSrc::freeRing (Ring* ring)
{
    if (ring == nullptr)
        return;
    ostfFree (ring->data);
    ostfFree (ring);
}

void CBuffSrc::release()
{
    // Runs while numChannels still holds the old count, because both this call and the loop below
    // use it as their bound.
    dropBlock();
    if (rings != nullptr)
    {
        for (int c = 0; c < numChannels; ++c)
            freeRing (rings[c]);
        ostfFree (rings);
        rings = nullptr;
    }
    ostfFree (blockChannels);
    blockChannels = nullptr;
    ostfFree (monoScratch);
    monoScratch = nullptr;
    numChannels = 0;
    capacity = 0;
}

void CBuffSrc::dropBlock()
{
    if (blockChannels != nullptr)
        for (int c = 0; c < numChannels; ++c)
            blockChannels[c] = nullptr;
    blockFrames = 0;
    blockReadPos = 0;
}

bool CBuffSrc::init (int channels, int frames, int initialFill, bool clear)
{
    dropBlock();
    if (channels <= 0 || frames <= 0)
    {
        release();
        return false;
    }
    if (channels != numChannels || frames != capacity)
    {
        release();
        try
        {
            monoScratch = allocate<float> (frames);
            blockChannels = allocate<const float*> (channels);
            rings = allocate<Ring*> (channels);
            // Set only once the arrays exist, so numChannels never exceeds the entries that
            // release and dropBlock may touch.
            numChannels = channels;
            capacity = frames;
            // Every entry is nulled before the first createRing, which may throw. If channel 1 of
            // 3 fails, release frees ring 0 and freeRing skips the null entries.
            for (int c = 0; c < channels; ++c)
            {
                rings[c] = nullptr;
                blockChannels[c] = nullptr;
            }
            for (int c = 0; c < channels; ++c)
                rings[c] = createRing (frames);
        }
        catch (const std::bad_alloc&)
        {
            release();
            throw;
        }
    }
    const int lead = initialFill < 0 ? 0 : smaller (initialFill, capacity);
    for (int c = 0; c < numChannels; ++c)
    {
        Ring& ring = *rings[c];
        if (clear)
        {
            ring.lastIndex = 0;
            std::memset (ring.data, 0, sizeof (float) * static_cast<std::size_t> (ring.size));
        }
        ring.readIndex = 0;
        ring.writeIndex = lead & ring.mask;
    }
    return true;
}

int CBuffSrc::fill() const
{
    if (rings == nullptr)
        return 0;
    const Ring& ring = *rings[0];
    // With size 128, writeIndex 10 and readIndex 120 the difference is -110, and adding the size
    // gives 18 frames.
    const int f = ring.writeIndex - ring.readIndex;
    return f < 0 ? f + ring.size : f;
}

int CBuffSrc::getNumFramesAvailable() const
{
    if (rings == nullptr)
        return 0;
    return fill() + blockFrames - blockReadPos;
}

// Checks no space itself; flushInput has already compared the total with capacity. With size 32,
// writeIndex 28 and count 10, 4 samples go to the end, 6 to the start, and writeIndex becomes 38 &
// 31 = 6.
void CBuffSrc::copyToRing (Ring& ring, const float* src, int count)
{
    const int first = smaller (count, ring.size - ring.writeIndex);
    std::memcpy (ring.data + ring.writeIndex, src, sizeof (float) * static_cast<std::size_t> (first));
    if (count > first)
        std::memcpy (ring.data, src + first, sizeof (float) * static_cast<std::size_t> (count - first));
    ring.lastIndex = ring.writeIndex;
    ring.writeIndex = (ring.writeIndex + count) & ring.mask;
}

// Leaves readIndex alone, so a peek can be repeated; advance consumes the frames. The caller keeps
// count within fill().
void CBuffSrc::copyFromRing (Ring& ring, float* dst, int count)
{
    const int first = smaller (count, ring.size - ring.readIndex);
    std::memcpy (dst, ring.data + ring.readIndex, sizeof (float) * static_cast<std::size_t> (first));
    if (count > first)
        std::memcpy (dst + first, ring.data, sizeof (float) * static_cast<std::size_t> (count - first));
    ring.lastIndex = ring.readIndex;
}

bool CBuffSrc::flushInput()
{
    if (blockFrames == 0)
    {
        dropBlock();
        return true;
    }
    if (rings == nullptr)
        return false;
    const int rest = blockFrames - blockReadPos;
    // Compared with capacity, not with the larger ring size, and before any copy, so a refusal
    // leaves every channel as it was.
    if (fill() + rest > capacity)
        return false;
    if (rest > 0)
        for (int c = 0; c < numChannels; ++c)
            copyToRing (*rings[c], blockChannels[c] + blockReadPos, rest);
    dropBlock();
    return true;
}

bool CBuffSrc::setInput (const float* const* channels, int frames)
{
    if (channels == nullptr || frames < 0 || rings == nullptr)
        return false;
    // A refused flush keeps the previous block: taking the new one would lose the old rest.
    if (!flushInput())
        return false;
    for (int c = 0; c < numChannels; ++c)
        blockChannels[c] = channels[c];
    blockFrames = frames;
    blockReadPos = 0;
    return true;
}

bool CBuffSrc::split (int count, int& ringPart, int& blockPart) const
{
    if (count < 0)
        return false;
    // A count of 30 with 20 frames in the rings gives 20 and 10; if the block has only 6 unread,
    // the sum 26 differs from 30 and the request fails.
    ringPart = smaller (count, fill());
    blockPart = smaller (blockFrames - blockReadPos, count - ringPart);
    return ringPart + blockPart == count;
}

bool CBuffSrc::peek (float* const* out, int count)
{
    int ringPart = 0;
    int blockPart = 0;
    if (!split (count, ringPart, blockPart))
        return false;
    for (int c = 0; c < numChannels; ++c)
    {
        if (ringPart > 0)
            copyFromRing (*rings[c], out[c], ringPart);
        // memmove permits a channel's output to overlap its own block samples.
        if (blockPart > 0)
            std::memmove (out[c] + ringPart, blockChannels[c] + blockReadPos,
                          sizeof (float) * static_cast<std::size_t> (blockPart));
    }
    return true;
}

bool CBuffSrc::advance (int count)
{
    if (count < 0 || count > getNumFramesAvailable())
        return false;
    const int f = fill();
    // Follows the order split uses: a count of 30 with 20 frames in the rings moves each readIndex
    // by 20 and blockReadPos by 10.
    const int fromRings = smaller (count, f);
    for (int c = 0; c < numChannels; ++c)
    {
        Ring& ring = *rings[c];
        ring.readIndex = (ring.readIndex + fromRings) & ring.mask;
    }
    blockReadPos += count - fromRings;
    return true;
}

bool CBuffSrc::read (float* const* out, int count)
{
    if (!peek (out, count))
        return false;
    return advance (count);
}

// out needs room for fill() frames per channel, which is at most capacity.
int CBuffSrc::readBuffered (float* const* out)
{
    const int count = fill();
    if (count == 0)
        return 0;
    for (int c = 0; c < numChannels; ++c)
        copyFromRing (*rings[c], out[c], count);
    advance (count);
    return count;
}

bool CBuffSrc::peekMono (float* out, int count)
{
    int ringPart = 0;
    int blockPart = 0;
    if (!split (count, ringPart, blockPart))
        return false;
    if (count == 0)
        return true;
    // The channels are summed into out, so it starts at zero. It must therefore not overlap the
    // block, which is read afterwards.
    std::memset (out, 0, sizeof (float) * static_cast<std::size_t> (count));
    const float channels = static_cast<float> (numChannels);
    for (int c = 0; c < numChannels; ++c)
    {
        if (ringPart > 0)
        {
            // Fits because ringPart is at most fill(), which stays within capacity, the length of
            // monoScratch.
            copyFromRing (*rings[c], monoScratch, ringPart);
            for (int i = 0; i < ringPart; ++i)
                out[i] += monoScratch[i] / channels;
        }
        const float* block = blockChannels[c] + blockReadPos;
        for (int i = 0; i < blockPart; ++i)
            out[ringPart + i] += block[i] / channels;
    }
    return true;
}

bool CBuffSrc::readMono (float* out, int count)
{
    if (!peekMono (out, count))
        return false;
    return advance (count);
}

int CBuffSrc::readBufferedMono (float* out)
{
    // Asking for exactly the ring's frames takes nothing from the block.
    const int count = fill();
    if (count == 0)
        return 0;
    peekMono (out, count);
    advance (count);
    return count;
}

bool CBuffSrc::reset (bool freeMemory)
{
    dropBlock();
    if (rings != nullptr)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            Ring& ring = *rings[c];
            ring.readIndex = ring.writeIndex = ring.lastIndex = 0;
            std::memset (ring.data, 0, sizeof (float) * static_cast<std::size_t> (ring.size));
        }
    }
    if (freeMemory)
        release();
    return true;
}
