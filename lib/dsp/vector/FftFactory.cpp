/*
 * Creates and destroys the FFT instances of each processor level through two templates, with a
 * thin pair of functions per class around them. Creation checks the sizes, constructs the object
 * and then runs init, and hands the instance over only once both have succeeded. The caller owns
 * it and returns it through the destroy function of the same level.
 */
#include <dsp/vector/FftFactory.h>

#include <dsp/vector/Fft.h>
#include <dsp/vector/StatusCodes.h>

#include <new>
#include <typeinfo>

namespace
{
using ostf::status::invalidArgument;
// Largest transform whose buffers the 32-bit allocation sizes can still describe.
constexpr long long maxFftSize = 1LL << 26;

bool isPowerOfTwo (long long v)
{
    // Clearing the lowest set bit leaves zero only for a power of two: 16 & 15 is 0, but 12 & 11
    // is 8.
    return v > 0 && (v & (v - 1)) == 0;
}

template <class Fft> int createFft (CostfFFT_If** out, int frameLength, int zeroPadFactor, int windowType)
{
    if (out == nullptr)
        return invalidArgument;
    *out = nullptr;
    // The multiple-of-four test only adds the refusal of 1 and 2 to the power-of-two test.
    if (zeroPadFactor <= 0 || frameLength <= 0 || frameLength % 4 != 0 || !isPowerOfTwo (zeroPadFactor) ||
        !isPowerOfTwo (frameLength))
        return invalidArgument;
    // Multiplied as long long, since 2^30 * 4 would overflow an int. A product of exactly 2^26 is
    // accepted.
    if (static_cast<long long> (frameLength) * zeroPadFactor > maxFftSize)
        return invalidArgument;

    // Declared outside the try block so the handler can delete an object whose init threw; it is
    // still null if new itself failed.
    Fft* fft = nullptr;
    try
    {
        fft = new Fft (frameLength, zeroPadFactor, windowType);
        fft->init();
    }
    catch (const std::bad_alloc&)
    {
        delete fft;
        throw std::bad_alloc();
    }
    *out = fft;
    return 0;
}

// Accepts only instances of its own class, so an instance goes back through the level that made it.
template <class Fft> int destroyFft (CostfFFT_If** inout)
{
    // The null tests must come first, because typeid of a dereferenced null pointer throws.
    if (inout == nullptr || *inout == nullptr || typeid (**inout) != typeid (Fft))
        return invalidArgument;
    delete *inout;
    *inout = nullptr;
    return 0;
}
} // namespace

int ostfFFTCreateGen (CostfFFT_If** out, int frameLength, int zeroPadFactor, int windowType)
{
    return createFft<CostfFFTGen> (out, frameLength, zeroPadFactor, windowType);
}

int ostfFFTDestroyGen (CostfFFT_If** inout)
{
    return destroyFft<CostfFFTGen> (inout);
}

int ostfFFTCreateSSE2 (CostfFFT_If** out, int frameLength, int zeroPadFactor, int windowType)
{
    return createFft<CostfFFTSSE2> (out, frameLength, zeroPadFactor, windowType);
}

int ostfFFTDestroySSE2 (CostfFFT_If** inout)
{
    return destroyFft<CostfFFTSSE2> (inout);
}

int ostfFFTCreateSSE3 (CostfFFT_If** out, int frameLength, int zeroPadFactor, int windowType)
{
    return createFft<CostfFFTSSE3> (out, frameLength, zeroPadFactor, windowType);
}

int ostfFFTDestroySSE3 (CostfFFT_If** inout)
{
    return destroyFft<CostfFFTSSE3> (inout);
}

int ostfFFTCreateSSE4 (CostfFFT_If** out, int frameLength, int zeroPadFactor, int windowType)
{
    return createFft<CostfFFTSSE4> (out, frameLength, zeroPadFactor, windowType);
}

int ostfFFTDestroySSE4 (CostfFFT_If** inout)
{
    return destroyFft<CostfFFTSSE4> (inout);
}

int ostfFFTCreateAVX (CostfFFT_If** out, int frameLength, int zeroPadFactor, int windowType)
{
    return createFft<CostfFFTAVX> (out, frameLength, zeroPadFactor, windowType);
}

int ostfFFTDestroyAVX (CostfFFT_If** inout)
{
    return destroyFft<CostfFFTAVX> (inout);
}
