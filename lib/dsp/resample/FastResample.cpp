/*
 * Resamples blocks by evaluating a cubic through four neighbouring samples at a fractional read
 * position. init() must succeed before process() accepts a block. Each block is copied into the
 * per-channel histories behind the last three samples of the previous one, so interpolation runs
 * across block borders without special cases. One position, split into index and fraction, serves
 * all channels and is rebased after each block.
 */
#include <dsp/resample/FastResample.h>

#include <dsp/resample/Alignment.h>

#include <dsp/vector/VectorLib.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
using ostf::resample::detail::kAlignment;
} // namespace

void* CFastResample::operator new (std::size_t size)
{
    // ostfMalloc takes an int, so a larger size would be cut off by the cast.
    if (size > static_cast<std::size_t> (INT_MAX))
        throw std::bad_alloc();
    return ostfMalloc (static_cast<int> (size), kAlignment);
}

void CFastResample::operator delete (void* p)
{
    ostfFree (p);
}

CFastResample::CFastResample (int numChannels_, int blockSize_, int mode)
    : numChannels (numChannels_), blockSize (blockSize_), cubic (mode == kModeHermite)
{
    ostfInitCpuDispatch (-1);
}

CFastResample::~CFastResample()
{
    releaseHistory();
}

void CFastResample::releaseHistory()
{
    if (history == nullptr)
        return;
    // The stored pointers point past the margin; stepping back by kHistoryMargin recovers the
    // address that was allocated.
    for (int c = 0; c < numChannels; ++c)
        if (history[c] != nullptr)
            ostfFree (history[c] - kHistoryMargin);
    ostfFree (history);
    history = nullptr;
}

int CFastResample::init()
{
    return init (blockSize);
}

int CFastResample::init (int newBlockSize)
{
    // The old history goes first, so after a failed init() the pointer is null and process()
    // refuses blocks.
    releaseHistory();
    reset();
    blockSize = newBlockSize;

    // Computed in 64 bits so that the check against INT_MAX sees the true size before it is
    // narrowed.
    const long long historyBytes = (static_cast<long long> (newBlockSize) + kHistoryMargin) * sizeof (float);
    const long long tableBytes = static_cast<long long> (numChannels) * sizeof (float*);
    if (numChannels < 1 || newBlockSize < 1 || historyBytes > INT_MAX || tableBytes > INT_MAX)
        return lastStatus = kResampleErrorInvalidArgument;

    try
    {
        history = static_cast<float**> (ostfMalloc (static_cast<int> (tableBytes), kAlignment));
        if (history == nullptr)
            return lastStatus = kResampleErrorOutOfMemory;
        // Clearing every entry first lets releaseHistory() skip the channels not yet reached when
        // a later allocation fails.
        for (int c = 0; c < numChannels; ++c)
            history[c] = nullptr;
        for (int c = 0; c < numChannels; ++c)
        {
            auto* block = static_cast<float*> (ostfMalloc (static_cast<int> (historyBytes), kAlignment));
            if (block == nullptr)
            {
                releaseHistory();
                return lastStatus = kResampleErrorOutOfMemory;
            }
            ostfZero (block, newBlockSize + kHistoryMargin);
            history[c] = block + kHistoryMargin;
        }
    }
    catch (const std::bad_alloc&)
    {
        releaseHistory();
        return lastStatus = kResampleErrorOutOfMemory;
    }
    return lastStatus = kResampleOk;
}

void CFastResample::reset()
{
    position = 0.0;
    ipos = 0;
    frac = 0.0f;
    if (history == nullptr)
        return;
    // Indices -3 to 0 are all that an output at index 0 reads, and each block overwrites index 0
    // onwards.
    for (int c = 0; c < numChannels; ++c)
        for (int i = -3; i <= 0; ++i)
            history[c][i] = 0.0f;
}

int CFastResample::process (float** in, int frames, float** out, float step)
{
    // Written as a positive test so that a NaN step is refused too.
    const bool stepSupported = step >= kMinStep && step <= kMaxStep;
    if (history == nullptr || in == nullptr || out == nullptr || frames < 0 || frames > blockSize ||
        !stepSupported)
    {
        lastStatus = kResampleErrorInvalidArgument;
        return 0;
    }
    // All channel pointers are checked before anything is copied, so a refused call leaves the
    // histories untouched.
    for (int c = 0; c < numChannels; ++c)
    {
        if (in[c] == nullptr || out[c] == nullptr)
        {
            lastStatus = kResampleErrorInvalidArgument;
            return 0;
        }
    }
    lastStatus = kResampleOk;

    // Every channel is copied before the first output is written, so an output buffer may overlap
    // an input buffer.
    for (int c = 0; c < numChannels; ++c)
        std::memcpy (history[c], in[c], static_cast<std::size_t> (frames) * sizeof (float));

    const double stepWide = step;
    int produced = 0;
    // A large step can carry the position past a whole block, which then yields no output but
    // still enters the history.
    while (ipos < frames)
    {
        // The weights depend only on the fraction, so they are computed once for all channels.
        const float t = frac;
        const float t2 = t * t;
        if (cubic)
        {
            const float t3 = t2 * t;
            // At t = 0 only h00 is 1 and the result is y1; at t = 1 only h01 is 1 and it is y2.
            const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
            const float h10 = t3 - 2.0f * t2 + t;
            const float h01 = 3.0f * t2 - 2.0f * t3;
            const float h11 = t3 - t2;
            for (int c = 0; c < numChannels; ++c)
            {
                const float* h = history[c] + ipos;
                const float y0 = h[-3], y1 = h[-2], y2 = h[-1], y3 = h[0];
                const float m0 = (y2 - y0) * 0.5f;
                const float m1 = (y3 - y1) * 0.5f;
                out[c][produced] = y1 * h00 + m0 * h10 + m1 * h11 + y2 * h01;
            }
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
            {
                const float* h = history[c] + ipos;
                const float y0 = h[-3], y1 = h[-2], y2 = h[-1], y3 = h[0];
                // This curve also passes through y1 at t = 0 and y2 at t = 1, where the four
                // coefficients sum to y2.
                const float a0 = y3 - y2 - y0 + y1;
                const float a1 = y0 - y1 - a0;
                const float a2 = y2 - y0;
                const float a3 = y1;
                // a0 t t^2 multiplied in this order, so every build rounds the same way.
                out[c][produced] = a0 * t * t2 + a1 * t2 + a2 * t + a3;
            }
        }
        ++produced;
        // Summed in double to limit drift. With 4 frames and a step of 1.5 the outputs fall at 0,
        // 1.5 and 3, and the position ends at 4.5, which is 0.5 in the next block.
        position += stepWide;
        ipos = static_cast<int> (position);
        frac = static_cast<float> (position - ipos);
    }

    // The next block starts behind this one: keep its last three samples as history -3 ... -1.
    // Source and destination overlap when the block is shorter than three frames.
    position -= frames;
    for (int c = 0; c < numChannels; ++c)
        std::memmove (history[c] - 3, history[c] + frames - 3, 3 * sizeof (float));
    // Only the index needs renewing: subtracting whole frames leaves the fraction as the loop last
    // set it.
    ipos = static_cast<int> (position);
    return produced;
}
