/*
 * Correlates two signals in the frequency domain: both are copied into zero-padded buffers and
 * transformed, one spectrum is multiplied by the conjugate of the other, and the inverse transform
 * gives all lags at once. The result is circular, so compute finally reorders it to run from the
 * most negative lag upwards. The object must pass through init before compute, which refuses to
 * work without a transform; the create function does both steps and deletes the object if either
 * fails. The two buffers are overwritten by every compute.
 */
#include <dsp/vector/Ccf.h>

#include <dsp/vector/Fft.h>
#include <dsp/vector/Smaller.h>
#include <dsp/vector/StatusCodes.h>
#include <dsp/vector/VectorLib.h>

#include <cstring>
#include <new>

namespace
{
using ostf::status::invalidArgument;
// Keeps the transform within the FFT factory's largest size.
constexpr int maxCorrelationLength = 1 << 25;

using ostf::smaller;

// 6 gives 8, and 8 stays 8. The create function limits v to 2^26, so the shift can't overflow.
int powerOfTwoAtLeast (int v)
{
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}
} // namespace

// Twice the maximum length leaves room for all l0 + l1 - 1 lags, so the wrapped negative lags
// never land on positive ones: length 3 gives 8 places for 5 lags.
CostfCcf_If::CostfCcf_If (int maxLength_, bool normalise_)
    : maxLength (maxLength_), fftSize (powerOfTwoAtLeast (2 * maxLength_)), normalise (normalise_)
{
}

CostfCcf_If::~CostfCcf_If()
{
    // Also runs on an object whose init stopped half way, so each member is tested on its own.
    if (fft != nullptr && destroyFft != nullptr)
        destroyFft (&fft);
    if (first != nullptr)
        ostfFreeFloat (&first);
    if (second != nullptr)
        ostfFreeFloat (&second);
}

void* CostfCcf_If::operator new (std::size_t size)
{
    return ostfMalloc (static_cast<int> (size), 8);
}

void CostfCcf_If::operator delete (void* p)
{
    ostfFree (p);
}

int CostfCcf_If::init()
{
    if (fft != nullptr)
        return 0;
    destroyFft = ostfFFTDestroyInstance;
    const int status = ostfFFTCreateInstance (&fft, fftSize, 1, ostfFftWindowRectangular);
    if (status != 0)
        return status;
    first = ostfAllocFloat (fftSize);
    second = ostfAllocFloat (fftSize);
    return 0;
}

int CostfCcf_If::compute (float* out, const float* x, const float* y, const int* lengths)
{
    if (lengths == nullptr || x == nullptr || y == nullptr || fft == nullptr)
        return invalidArgument;
    const int l0 = lengths[0];
    const int l1 = lengths[1];
    if (l0 < 1 || l1 < 1 || l0 > maxLength || l1 > maxLength)
        return invalidArgument;

    const int n = fftSize;
    // The buffers still hold the previous call's data, and what lies beyond the copied samples
    // must be zero or it would leak into the lags.
    ostfZero (first, n);
    ostfZero (second, n);
    std::memcpy (first, x, sizeof (float) * static_cast<std::size_t> (l0));
    std::memcpy (second, y, sizeof (float) * static_cast<std::size_t> (l1));

    float sx = 0.0f;
    float sy = 0.0f;
    if (normalise)
    {
        ostfStdDev (x, &sx, l0);
        ostfStdDev (y, &sy, l1);
    }

    fft->forward (first, first);
    fft->forward (second, second);
    // X conj(Y) is the spectrum of the circular correlation; the inverse does not scale.
    ostfConjugate (second, n);
    ostfComplexMul (first, second, n / 2);
    ostfMulC (first, 1.0f / static_cast<float> (n), n);
    if (normalise)
        ostfMulC (first, 1.0f / (static_cast<float> (smaller (l0, l1)) * sx * sy), n);
    fft->inverse (first, first);

    if (out != nullptr)
    {
        // Negative lags -(l1 - 1) ... -1 sit at the end of the circular result, then lags 0 ... l0 - 1.
        const int negative = l1 - 1;
        // With n = 8 and l1 = 3, elements 6 and 7 become out[0] and out[1], and lag 0 follows at
        // out[2]. With l1 = 1 nothing is copied here.
        std::memcpy (out, first + n - negative, sizeof (float) * static_cast<std::size_t> (negative));
        std::memcpy (out + negative, first, sizeof (float) * static_cast<std::size_t> (l0));
    }
    return 0;
}

int ostfCcfCreateInstance (CostfCcf_If** out, int maxLength, int normalise)
{
    if (out == nullptr)
        return invalidArgument;
    *out = nullptr;
    // Below 2 the transform would be shorter than the factory accepts.
    if (maxLength < 2 || maxLength > maxCorrelationLength)
        return invalidArgument;
    // Declared outside the try so the handler can delete a half-initialised object; if new itself
    // threw, it is still null and the delete does nothing.
    CostfCcf_If* ccf = nullptr;
    try
    {
        ccf = new CostfCcf_If (maxLength, normalise != 0);
        const int status = ccf->init();
        if (status != 0)
        {
            delete ccf;
            return status;
        }
    }
    catch (const std::bad_alloc&)
    {
        delete ccf;
        throw std::bad_alloc();
    }
    *out = ccf;
    return 0;
}

int ostfCcfDestroyInstance (CostfCcf_If** inout)
{
    if (inout == nullptr || *inout == nullptr)
        return invalidArgument;
    delete *inout;
    *inout = nullptr;
    return 0;
}
