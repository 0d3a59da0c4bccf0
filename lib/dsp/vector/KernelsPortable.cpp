// The portable kernels: the reference behaviour of every slot. Reductions add strictly from the
// first element to the last in one single-precision accumulator, so their results do not
// depend on the compiler.

#include <dsp/vector/FftFactory.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/vector/KernelTable.h>
#include <dsp/vector/VectorLib.h>

#include <climits>
#include <cmath>
#include <new>

using ostf::MathConstants;

namespace ostf::detail::portable
{
namespace
{
// Start values of the index searches: any ordinary sample replaces them.
constexpr float maxSearchStart = -1.0e37f;
constexpr float minSearchStart = 1.0e37f;

// The size is computed in 64 bits so the product cannot wrap before the check. The largest count
// accepted is 536870911 (2147483644 bytes); one more gives 2147483648 and throws.
float* allocFloatAligned (int n, int alignment)
{
    // Counts beyond what a 32-bit byte size can express are refused like any failed allocation.
    const long long bytes = static_cast<long long> (n) * static_cast<long long> (sizeof (float));
    if (n < 0 || bytes > INT_MAX)
        throw std::bad_alloc();
    return static_cast<float*> (ostfMalloc (static_cast<int> (bytes), alignment));
}
} // namespace

float* allocFloat (int n)
{
    return allocFloatAligned (n, 8);
}
float* allocFloat16 (int n)
{
    return allocFloatAligned (n, 16);
}
float* allocFloat32 (int n)
{
    return allocFloatAligned (n, 32);
}

// Takes the address of the caller's pointer so it can be reset to null, which makes a second call
// on the same variable do nothing.
void freeFloat (float** p)
{
    if (*p != nullptr)
        ostfFree (*p);
    *p = nullptr;
}

void zero (float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = 0.0f;
}

// With n of 0, or when no sample reaches the start value, the result is -1e37 at index 0.
void maxIndex (const float* src, float* max, int* index, int n)
{
    float best = maxSearchStart;
    int bestIndex = 0;
    for (int i = 0; i < n; ++i)
    {
        // >= so the last of equal maxima wins; a NaN compares false and never replaces.
        if (src[i] >= best)
        {
            best = src[i];
            bestIndex = i;
        }
    }
    *max = best;
    *index = bestIndex;
}

void minIndex (const float* src, float* min, int* index, int n)
{
    float best = minSearchStart;
    int bestIndex = 0;
    for (int i = 0; i < n; ++i)
    {
        // Strict comparison keeps the first of equal minima, the opposite of maxIndex. A NaN
        // compares false here too.
        if (src[i] < best)
        {
            best = src[i];
            bestIndex = i;
        }
    }
    *min = best;
    *index = bestIndex;
}

// There is no guard for n of 0: the division is then 0 / 0 and yields NaN.
void mean (const float* src, float* out, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += src[i];
    *out = sum / static_cast<float> (n);
}

// Sample standard deviation in two passes, the mean first and then the squared deviations, divided
// by n - 1. For 1, 2, 3, 4 the mean is 2.5, d is 5 and the result is sqrt(5 / 3), about 1.29. A
// single sample gives 0 / 0, so NaN.
void stdDev (const float* src, float* out, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += src[i];
    const float m = sum / static_cast<float> (n);
    float d = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float e = src[i] - m;
        d += e * e;
    }
    *out = std::sqrt (d / static_cast<float> (n - 1));
}

void rms (const float* src, float* out, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += src[i] * src[i];
    *out = std::sqrt (sum / static_cast<float> (n));
}

// If either operand is NaN the comparison is false and src[i] is taken, so a NaN in dst is
// replaced but one in src is passed on.
void maxEvery (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = dst[i] > src[i] ? dst[i] : src[i];
}

void add (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] += src[i];
}

void addC (float* dst, float c, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] += c;
}

void sub (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] -= src[i];
}

void mul (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] *= src[i];
}

void mulC (float* dst, float c, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] *= c;
}

void div (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] /= src[i];
}

void addProduct (float* acc, const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
        acc[i] += a[i] * b[i];
}

void abs (float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = std::fabs (p[i]);
}

void exp (float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = std::exp (p[i]);
}

void sqrt (float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = std::sqrt (p[i]);
}

// The threshold is applied before the logarithm, so a positive level and value keep zero and
// negative samples away from log. NaN is not below the level and stays NaN.
void thresholdLn (float* p, float level, float value, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = std::log (p[i] < level ? value : p[i]);
}

void dotProduct (const float* a, const float* b, float* out, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    *out = sum;
}

void thresholdLT (float* p, float level, float value, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] < level)
            p[i] = value;
}

void thresholdGT (float* p, float level, float value, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] > level)
            p[i] = value;
}

// Packs a half spectrum into n floats. The first and last bins are purely real and share the first
// pair; im starts at bin 1, so im[k - 1] belongs to re[k]. For n = 8 the order is re0, re4, re1,
// im0, re2, im1, re3, im2.
void splitToPerm (float* dst, const float* re, const float* im, int n)
{
    const int h = n / 2;
    dst[0] = re[0];
    dst[1] = re[h];
    for (int k = 1; k < h; ++k)
    {
        dst[2 * k] = re[k];
        dst[2 * k + 1] = im[k - 1];
    }
}

// Inverse of splitToPerm: re receives n / 2 + 1 values and im n / 2 - 1. re must not share memory
// with src, since k = 1 would overwrite src[1] before re[h] is read from it.
void permToSplit (float* re, float* im, const float* src, int n)
{
    const int h = n / 2;
    for (int k = 1; k < h; ++k)
    {
        re[k] = src[2 * k];
        im[k - 1] = src[2 * k + 1];
    }
    re[0] = src[0];
    re[h] = src[1];
}

// Plain addition also suits the packed first pair, because its two reals add independently.
void complexAdd (float* dst, const float* src, int bins)
{
    add (dst, src, 2 * bins);
}

void complexMul (float* dst, const float* src, int bins)
{
    if (bins <= 0)
        return;
    // The first pair holds two separate real bins, not one complex number, so each is multiplied
    // on its own.
    dst[0] *= src[0];
    dst[1] *= src[1];
    for (int k = 1; k < bins; ++k)
    {
        // Copies are needed because dst[2 * k] is overwritten before the imaginary part is
        // computed. (1 + 2i)(3 + 4i) gives 3 - 8 = -5 and 4 + 6 = 10.
        const float a = dst[2 * k], b = dst[2 * k + 1];
        const float c = src[2 * k], d = src[2 * k + 1];
        dst[2 * k] = a * c - b * d;
        dst[2 * k + 1] = a * d + b * c;
    }
}

void noOp() {}

// Bin numbers are absolute for both arrays, so the SIMD phase can hand over a single block or its
// remainder. Going upwards, dst may equal src: bin k writes slot k after reading 2k and 2k + 1.
void phaseOfBins (float* dst, const float* src, int firstBin, int endBin)
{
    for (int k = firstBin; k < endBin; ++k)
    {
        const float x = src[2 * k], y = src[2 * k + 1];
        // A zero real part with a nonzero or NaN imaginary part gives +pi/2 whatever the sign, so
        // (0, -3) yields +pi/2 where atan2 would give -pi/2. When both are zero, atan2 decides.
        dst[k] =
            (x == 0.0f && (y != 0.0f || std::isnan (y))) ? MathConstants<float>::halfPi : std::atan2 (y, x);
    }
}

void phase (float* dst, const float* src, int bins)
{
    if (bins <= 0)
        return;
    // Bin 0 is set to pi regardless of its contents, as its pair is not a complex value.
    dst[0] = MathConstants<float>::pi;
    phaseOfBins (dst, src, 1, bins);
}

void complexMulAdd (float* acc, const float* a, const float* b, int bins)
{
    if (bins <= 0)
        return;
    acc[0] += a[0] * b[0];
    acc[1] += a[1] * b[1];
    for (int k = 1; k < bins; ++k)
    {
        const float ar = a[2 * k], ai = a[2 * k + 1];
        const float br = b[2 * k], bi = b[2 * k + 1];
        acc[2 * k] += ar * br - ai * bi;
        acc[2 * k + 1] += ar * bi + ai * br;
    }
}

void magnitude (float* dst, const float* src, int bins)
{
    if (bins <= 0)
        return;
    // Only the first real of the packed pair is reported; src[1] has no place in the output.
    dst[0] = std::fabs (src[0]);
    for (int k = 1; k < bins; ++k)
    {
        const float x = src[2 * k], y = src[2 * k + 1];
        dst[k] = std::sqrt (x * x + y * y);
    }
}

// n counts floats, not bins. The loop starts at 1 because p[1] is a real bin that must keep its
// sign; for n = 8 it negates p[3], p[5] and p[7].
void conjugate (float* p, int n)
{
    const int h = n / 2;
    for (int k = 1; k < h; ++k)
        p[2 * k + 1] = -p[2 * k + 1];
}

// Wraps to above -pi and up to pi, apart from rounding. The floor of the negated quotient acts as
// a ceiling, which keeps pi itself: y = 2 pi gives floor(-1) = -1 and the sum is pi. An input of
// 1.5 pi gives floor(-1.25) = -2 and ends at -0.5 pi.
void wrapPhase (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float y = src[i] + MathConstants<float>::pi;
        dst[i] = std::floor (y * -MathConstants<float>::invTwoPi) * MathConstants<float>::twoPi + y +
                 MathConstants<float>::pi;
    }
}

void sinCos (float* sinOut, float* cosOut, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
    {
        // The input is read before either store, so src may be the same array as one of the
        // outputs.
        const float x = src[i];
        const float s = std::sin (x);
        const float c = std::cos (x);
        sinOut[i] = s;
        cosOut[i] = c;
    }
}
} // namespace ostf::detail::portable

namespace ostf::detail
{
namespace p = portable;

const KernelTable portableKernels = {
    p::allocFloat,  p::freeFloat,   p::zero,       p::maxIndex,    p::minIndex,      p::mean,
    p::stdDev,      p::rms,         p::maxEvery,   p::add,         p::addC,          p::sub,
    p::mul,         p::mulC,        p::div,        p::addProduct,  p::abs,           p::exp,
    p::sqrt,        p::thresholdLn, p::dotProduct, p::thresholdLT, p::thresholdGT,   p::splitToPerm,
    p::permToSplit, p::complexAdd,  p::complexMul, p::noOp,        p::phase,         p::complexMulAdd,
    p::magnitude,   p::conjugate,   p::wrapPhase,  p::sinCos,      ostfFFTCreateGen, ostfFFTDestroyGen,
};
} // namespace ostf::detail
