#pragma once

// The SIMD kernels, written once and compiled once per accelerated level: each level's source
// file includes this header with its own instruction-set flags (SSE2 baseline, -msse3,
// -msse4.2, -mavx), so the vector type and the instructions below follow those flags.
//
// Everything here sits in an anonymous namespace so that no function compiled for a wider
// instruction set can be picked by the linker for a narrower level. For the same reason this
// file avoids the inline functions of the standard library (<cmath>, <algorithm>): scalar
// remainders use intrinsics, and the slots without a SIMD form use the portable kernels.
//
// Arithmetic element-wise results are bit-identical to the portable kernels (the same
// operations in the same order on each element); reductions add in lanes and differ by float
// rounding only; exp, ln, sine-cosine and phase are polynomial approximations within a few ulp.

#include <dsp/vector/KernelTable.h>
#include <dsp/vector/MathConstants.h>

#include <immintrin.h>

namespace
{
#if defined(__AVX__)
struct V
{
    using R = __m256;
    static constexpr int width = 8;
    static R load (const float* p) { return _mm256_loadu_ps (p); }
    static void store (float* p, R v) { _mm256_storeu_ps (p, v); }
    static R set1 (float x) { return _mm256_set1_ps (x); }
    static R zero() { return _mm256_setzero_ps(); }
    static R add (R a, R b) { return _mm256_add_ps (a, b); }
    static R sub (R a, R b) { return _mm256_sub_ps (a, b); }
    static R mul (R a, R b) { return _mm256_mul_ps (a, b); }
    static R div (R a, R b) { return _mm256_div_ps (a, b); }
    static R sqrt (R a) { return _mm256_sqrt_ps (a); }
    // a > b ? a : b, so a NaN on either side yields b, as the portable comparison does.
    static R max (R a, R b) { return _mm256_max_ps (a, b); }
    // a < b ? a : b
    static R min (R a, R b) { return _mm256_min_ps (a, b); }
    static R equal (R a, R b) { return _mm256_cmp_ps (a, b, _CMP_EQ_OQ); }
    static int maskOf (R a) { return _mm256_movemask_ps (a); }
    static R greaterEqual (R a, R b) { return _mm256_cmp_ps (a, b, _CMP_GE_OQ); }
    static R bitOr (R a, R b) { return _mm256_or_ps (a, b); }
    static R bits (unsigned pattern)
    {
        return _mm256_castsi256_ps (_mm256_set1_epi32 (static_cast<int> (pattern)));
    }
    // The bit pattern of each lane read as an integer, converted to float (exact below 2^24 or
    // for multiples of 2^23 as exponent fields are).
    static R bitsAsNumber (R a) { return _mm256_cvtepi32_ps (_mm256_castps_si256 (a)); }
    // Truncates each lane to an integer and reinterprets that integer as float bits.
    static R numberAsBits (R a) { return _mm256_castsi256_ps (_mm256_cvttps_epi32 (a)); }
    // Rounds toward zero; |a| below 2^31.
    static R truncate (R a) { return _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (a)); }
    // Rounds to the nearest integer (ties to even in the default rounding mode); |a| below 2^31.
    static R round (R a) { return _mm256_cvtepi32_ps (_mm256_cvtps_epi32 (a)); }
    static R bitAnd (R a, R b) { return _mm256_and_ps (a, b); }
    static R bitXor (R a, R b) { return _mm256_xor_ps (a, b); }
    static R lessThan (R a, R b) { return _mm256_cmp_ps (a, b, _CMP_LT_OQ); }
    static R greaterThan (R a, R b) { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }
    // mask ? a : b
    // Masks come from comparisons (all ones or all zeros per lane), so plain bit operations
    // select. GCC 12 folds a blendv of a comparison into per-lane scalar code on AVX.
    static R select (R mask, R a, R b)
    {
        return _mm256_or_ps (_mm256_and_ps (mask, a), _mm256_andnot_ps (mask, b));
    }
    static R floor (R a) { return _mm256_floor_ps (a); }
    // (re, im) pairs: each pair times (c, d) of the other; see complexProduct.
    static R duplicateEven (R a) { return _mm256_moveldup_ps (a); }
    static R duplicateOdd (R a) { return _mm256_movehdup_ps (a); }
    static R swapPairs (R a) { return _mm256_permute_ps (a, _MM_SHUFFLE (2, 3, 0, 1)); }
    static R subAdd (R a, R b) { return _mm256_addsub_ps (a, b); }
    // Eight complex pairs from two vectors into their real and imaginary parts, in bin order.
    static void deinterleave (R a, R b, R& re, R& im)
    {
        const R lo = _mm256_permute2f128_ps (a, b, 0x20);
        const R hi = _mm256_permute2f128_ps (a, b, 0x31);
        re = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));
        im = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
    }
};
#else
struct V
{
    using R = __m128;
    static constexpr int width = 4;
    static R load (const float* p) { return _mm_loadu_ps (p); }
    static void store (float* p, R v) { _mm_storeu_ps (p, v); }
    static R set1 (float x) { return _mm_set1_ps (x); }
    static R zero() { return _mm_setzero_ps(); }
    static R add (R a, R b) { return _mm_add_ps (a, b); }
    static R sub (R a, R b) { return _mm_sub_ps (a, b); }
    static R mul (R a, R b) { return _mm_mul_ps (a, b); }
    static R div (R a, R b) { return _mm_div_ps (a, b); }
    static R sqrt (R a) { return _mm_sqrt_ps (a); }
    static R max (R a, R b) { return _mm_max_ps (a, b); }
    static R min (R a, R b) { return _mm_min_ps (a, b); }
    static R equal (R a, R b) { return _mm_cmpeq_ps (a, b); }
    static int maskOf (R a) { return _mm_movemask_ps (a); }
    static R greaterEqual (R a, R b) { return _mm_cmpge_ps (a, b); }
    static R bitOr (R a, R b) { return _mm_or_ps (a, b); }
    static R bits (unsigned pattern)
    {
        return _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (pattern)));
    }
    static R bitsAsNumber (R a) { return _mm_cvtepi32_ps (_mm_castps_si128 (a)); }
    static R numberAsBits (R a) { return _mm_castsi128_ps (_mm_cvttps_epi32 (a)); }
    static R truncate (R a) { return _mm_cvtepi32_ps (_mm_cvttps_epi32 (a)); }
    static R round (R a) { return _mm_cvtepi32_ps (_mm_cvtps_epi32 (a)); }
    static R bitAnd (R a, R b) { return _mm_and_ps (a, b); }
    static R bitXor (R a, R b) { return _mm_xor_ps (a, b); }
    static R lessThan (R a, R b) { return _mm_cmplt_ps (a, b); }
    static R greaterThan (R a, R b) { return _mm_cmpgt_ps (a, b); }
#if defined(__SSE4_1__)
    static R select (R mask, R a, R b)
    {
        return _mm_blendv_ps (b, a, mask);
    }
    static R floor (R a)
    {
        return _mm_floor_ps (a);
    }
#else
    static R select (R mask, R a, R b)
    {
        return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
    }
    static R floor (R a)
    {
        // Truncate, then step down where truncation rounded up (negative non-integers). Values
        // of 2^23 and beyond are integers already and do not fit the integer conversion; NaN
        // fails the range test and passes through. The sign bit is kept so -0 stays -0.
        const R signBit = _mm_set1_ps (-0.0f);
        const R truncated = _mm_cvtepi32_ps (_mm_cvttps_epi32 (a));
        const R down = _mm_sub_ps (truncated, _mm_and_ps (_mm_cmpgt_ps (truncated, a), _mm_set1_ps (1.0f)));
        const R inRange = _mm_cmplt_ps (_mm_andnot_ps (signBit, a), _mm_set1_ps (8388608.0f)); // 2^23
        return select (inRange, _mm_or_ps (down, _mm_and_ps (a, signBit)), a);
    }
#endif
#if defined(__SSE3__)
    static R duplicateEven (R a)
    {
        return _mm_moveldup_ps (a);
    }
    static R duplicateOdd (R a)
    {
        return _mm_movehdup_ps (a);
    }
    static R subAdd (R a, R b)
    {
        return _mm_addsub_ps (a, b);
    }
#else
    static R duplicateEven (R a)
    {
        return _mm_shuffle_ps (a, a, _MM_SHUFFLE (2, 2, 0, 0));
    }
    static R duplicateOdd (R a)
    {
        return _mm_shuffle_ps (a, a, _MM_SHUFFLE (3, 3, 1, 1));
    }
    // a - b in the even lanes, a + b in the odd ones (a + (-b) is exactly a - b).
    static R subAdd (R a, R b)
    {
        return _mm_add_ps (a, _mm_xor_ps (b, _mm_setr_ps (-0.0f, 0.0f, -0.0f, 0.0f)));
    }
#endif
    static R swapPairs (R a)
    {
        return _mm_shuffle_ps (a, a, _MM_SHUFFLE (2, 3, 0, 1));
    }
    static void deinterleave (R a, R b, R& re, R& im)
    {
        re = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        im = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
    }
};
#endif

using R = V::R;
constexpr int W = V::width;

float scalarSqrt (float x)
{
    return _mm_cvtss_f32 (_mm_sqrt_ss (_mm_set_ss (x)));
}

float sumLanes (R v)
{
    alignas (32) float lanes[W];
    V::store (lanes, v);
    float sum = 0.0f;
    for (int i = 0; i < W; ++i)
        sum += lanes[i];
    return sum;
}

// Applies vectorOp to whole vectors and scalarOp to the remainder.
template <typename VectorOp, typename ScalarOp>
inline void binary (float* dst, const float* src, int n, VectorOp vectorOp, ScalarOp scalarOp)
{
    int i = 0;
    // Two vectors per pass keep both load ports busy.
    for (; i + 2 * W <= n; i += 2 * W)
    {
        const R x0 = vectorOp (V::load (dst + i), V::load (src + i));
        const R x1 = vectorOp (V::load (dst + i + W), V::load (src + i + W));
        V::store (dst + i, x0);
        V::store (dst + i + W, x1);
    }
    for (; i + W <= n; i += W)
        V::store (dst + i, vectorOp (V::load (dst + i), V::load (src + i)));
    for (; i < n; ++i)
        dst[i] = scalarOp (dst[i], src[i]);
}

template <typename VectorOp, typename ScalarOp>
inline void unary (float* p, int n, VectorOp vectorOp, ScalarOp scalarOp)
{
    int i = 0;
    for (; i + 2 * W <= n; i += 2 * W)
    {
        const R x0 = vectorOp (V::load (p + i));
        const R x1 = vectorOp (V::load (p + i + W));
        V::store (p + i, x0);
        V::store (p + i + W, x1);
    }
    for (; i + W <= n; i += W)
        V::store (p + i, vectorOp (V::load (p + i)));
    for (; i < n; ++i)
        p[i] = scalarOp (p[i]);
}

// Index searches in two passes: the extreme value with lane-wise max/min (a NaN never
// replaces, as in the portable loop), then the index under the portable tie rule: the last
// element equal to the maximum, the first element equal to the minimum.
constexpr float maxSearchStart = -1.0e37f;
constexpr float minSearchStart = 1.0e37f;

// x replaces e only when strictly beyond it, so a NaN never does.
template <bool largest> float beyond (float x, float e)
{
    return (largest ? x > e : x < e) ? x : e;
}

template <bool largest> float extreme (const float* src, int n, float start)
{
    const auto pick = [] (R x, R e) { return largest ? V::max (x, e) : V::min (x, e); };
    R e0 = V::set1 (start), e1 = e0;
    int i = 0;
    for (; i + 2 * W <= n; i += 2 * W)
    {
        e0 = pick (V::load (src + i), e0);
        e1 = pick (V::load (src + i + W), e1);
    }
    for (; i + W <= n; i += W)
        e0 = pick (V::load (src + i), e0);
    alignas (32) float lanes[2 * W];
    V::store (lanes, e0);
    V::store (lanes + W, e1);
    float e = start;
    for (int lane = 0; lane < 2 * W; ++lane)
        e = beyond<largest> (lanes[lane], e);
    for (; i < n; ++i)
        e = beyond<largest> (src[i], e);
    return e;
}

int lastIndexOf (const float* src, int n, float value)
{
    int i = n;
    for (; i % W != 0; --i)
        if (src[i - 1] == value)
            return i - 1;
    const R v = V::set1 (value);
    for (; i > 0; i -= W)
        if (const int bits = V::maskOf (V::equal (V::load (src + i - W), v)))
            return i - W + (31 - __builtin_clz (static_cast<unsigned> (bits)));
    return -1;
}

int firstIndexOf (const float* src, int n, float value)
{
    const R v = V::set1 (value);
    int i = 0;
    for (; i + W <= n; i += W)
        if (const int bits = V::maskOf (V::equal (V::load (src + i), v)))
            return i + __builtin_ctz (static_cast<unsigned> (bits));
    for (; i < n; ++i)
        if (src[i] == value)
            return i;
    return -1;
}

void maxIndex (const float* src, float* max, int* index, int n)
{
    const float m = extreme<true> (src, n, maxSearchStart);
    // Elements equal to the start value replace it in the portable loop, so they are found too.
    const int at = lastIndexOf (src, n, m);
    *max = at >= 0 ? src[at] : m; // the element itself, so -0 and +0 come out as stored
    *index = at >= 0 ? at : 0;
}

void minIndex (const float* src, float* min, int* index, int n)
{
    const float m = extreme<false> (src, n, minSearchStart);
    // An element equal to the start value never replaces it in the portable loop.
    const int at = m == minSearchStart ? -1 : firstIndexOf (src, n, m);
    *min = at >= 0 ? src[at] : m;
    *index = at >= 0 ? at : 0;
}

// Two accumulators per pass hide the latency of the additions.
float sum (const float* src, int n)
{
    R a0 = V::zero(), a1 = V::zero();
    int i = 0;
    for (; i + 2 * W <= n; i += 2 * W)
    {
        a0 = V::add (a0, V::load (src + i));
        a1 = V::add (a1, V::load (src + i + W));
    }
    for (; i + W <= n; i += W)
        a0 = V::add (a0, V::load (src + i));
    float s = sumLanes (V::add (a0, a1));
    for (; i < n; ++i)
        s += src[i];
    return s;
}

float dot (const float* a, const float* b, int n)
{
    R a0 = V::zero(), a1 = V::zero();
    int i = 0;
    for (; i + 2 * W <= n; i += 2 * W)
    {
        a0 = V::add (a0, V::mul (V::load (a + i), V::load (b + i)));
        a1 = V::add (a1, V::mul (V::load (a + i + W), V::load (b + i + W)));
    }
    for (; i + W <= n; i += W)
        a0 = V::add (a0, V::mul (V::load (a + i), V::load (b + i)));
    float s = sumLanes (V::add (a0, a1));
    for (; i < n; ++i)
        s += a[i] * b[i];
    return s;
}

void mean (const float* src, float* out, int n)
{
    *out = sum (src, n) / static_cast<float> (n);
}

void stdDev (const float* src, float* out, int n)
{
    const float m = sum (src, n) / static_cast<float> (n);
    const R mv = V::set1 (m);
    R acc = V::zero();
    int i = 0;
    for (; i + W <= n; i += W)
    {
        const R e = V::sub (V::load (src + i), mv);
        acc = V::add (acc, V::mul (e, e));
    }
    float d = sumLanes (acc);
    for (; i < n; ++i)
    {
        const float e = src[i] - m;
        d += e * e;
    }
    *out = scalarSqrt (d / static_cast<float> (n - 1));
}

void rms (const float* src, float* out, int n)
{
    *out = scalarSqrt (dot (src, src, n) / static_cast<float> (n));
}

void dotProduct (const float* a, const float* b, float* out, int n)
{
    *out = dot (a, b, n);
}

void maxEvery (float* dst, const float* src, int n)
{
    binary (dst, src, n, V::max, [] (float d, float s) { return d > s ? d : s; });
}

void add (float* dst, const float* src, int n)
{
    binary (dst, src, n, V::add, [] (float d, float s) { return d + s; });
}

void sub (float* dst, const float* src, int n)
{
    binary (dst, src, n, V::sub, [] (float d, float s) { return d - s; });
}

void mul (float* dst, const float* src, int n)
{
    binary (dst, src, n, V::mul, [] (float d, float s) { return d * s; });
}

void div (float* dst, const float* src, int n)
{
    binary (dst, src, n, V::div, [] (float d, float s) { return d / s; });
}

void addC (float* dst, float c, int n)
{
    const R cv = V::set1 (c);
    unary (
        dst, n, [cv] (R x) { return V::add (x, cv); }, [c] (float x) { return x + c; });
}

void mulC (float* dst, float c, int n)
{
    const R cv = V::set1 (c);
    unary (
        dst, n, [cv] (R x) { return V::mul (x, cv); }, [c] (float x) { return x * c; });
}

void addProduct (float* acc, const float* a, const float* b, int n)
{
    int i = 0;
    for (; i + W <= n; i += W)
        V::store (acc + i, V::add (V::load (acc + i), V::mul (V::load (a + i), V::load (b + i))));
    for (; i < n; ++i)
        acc[i] += a[i] * b[i];
}

void abs (float* p, int n)
{
    const R magnitudeBits = V::set1 (__builtin_bit_cast(float, 0x7fffffffu));
    unary (
        p, n, [magnitudeBits] (R x) { return V::bitAnd (x, magnitudeBits); },
        [] (float x) { return __builtin_bit_cast(float, __builtin_bit_cast(unsigned, x) & 0x7fffffffu); });
}

void sqrt (float* p, int n)
{
    unary (p, n, V::sqrt, scalarSqrt);
}

void thresholdLT (float* p, float level, float value, int n)
{
    const R lv = V::set1 (level), vv = V::set1 (value);
    unary (
        p, n, [lv, vv] (R x) { return V::select (V::lessThan (x, lv), vv, x); },
        [level, value] (float x) { return x < level ? value : x; });
}

void thresholdGT (float* p, float level, float value, int n)
{
    const R lv = V::set1 (level), vv = V::set1 (value);
    unary (
        p, n, [lv, vv] (R x) { return V::select (V::greaterThan (x, lv), vv, x); },
        [level, value] (float x) { return x > level ? value : x; });
}

void complexAdd (float* dst, const float* src, int bins)
{
    add (dst, src, 2 * bins);
}

// (a + ib)(c + id) for W/2 pairs: (ac - bd, bc + ad), the same operations as the portable
// formula, so the results are identical.
R complexProduct (R x, R y)
{
    return V::subAdd (V::mul (x, V::duplicateEven (y)), V::mul (V::swapPairs (x), V::duplicateOdd (y)));
}

void complexMul (float* dst, const float* src, int bins)
{
    if (bins <= 0)
        return;
    dst[0] *= src[0];
    dst[1] *= src[1];
    const int n = 2 * bins;
    int i = 2;
    for (; i + 2 * W <= n; i += 2 * W)
    {
        const R p0 = complexProduct (V::load (dst + i), V::load (src + i));
        const R p1 = complexProduct (V::load (dst + i + W), V::load (src + i + W));
        V::store (dst + i, p0);
        V::store (dst + i + W, p1);
    }
    for (; i + W <= n; i += W)
        V::store (dst + i, complexProduct (V::load (dst + i), V::load (src + i)));
    for (; i < n; i += 2)
    {
        const float a = dst[i], b = dst[i + 1], c = src[i], d = src[i + 1];
        dst[i] = a * c - b * d;
        dst[i + 1] = a * d + b * c;
    }
}

void complexMulAdd (float* acc, const float* a, const float* b, int bins)
{
    if (bins <= 0)
        return;
    acc[0] += a[0] * b[0];
    acc[1] += a[1] * b[1];
    const int n = 2 * bins;
    int i = 2;
    for (; i + 2 * W <= n; i += 2 * W)
    {
        const R p0 = V::add (V::load (acc + i), complexProduct (V::load (a + i), V::load (b + i)));
        const R p1 =
            V::add (V::load (acc + i + W), complexProduct (V::load (a + i + W), V::load (b + i + W)));
        V::store (acc + i, p0);
        V::store (acc + i + W, p1);
    }
    for (; i + W <= n; i += W)
        V::store (acc + i, V::add (V::load (acc + i), complexProduct (V::load (a + i), V::load (b + i))));
    for (; i < n; i += 2)
    {
        const float ar = a[i], ai = a[i + 1], br = b[i], bi = b[i + 1];
        acc[i] += ar * br - ai * bi;
        acc[i + 1] += ar * bi + ai * br;
    }
}

// In place is safe: the block at bin k writes dst[k, k + W) after reading src[2k, 2k + 2W),
// and every later block reads beyond 2k + 2W.
void magnitude (float* dst, const float* src, int bins)
{
    if (bins <= 0)
        return;
    dst[0] = __builtin_bit_cast(float, __builtin_bit_cast(unsigned, src[0]) & 0x7fffffffu);
    int k = 1;
    for (; k + W <= bins; k += W)
    {
        R re, im;
        V::deinterleave (V::load (src + 2 * k), V::load (src + 2 * k + W), re, im);
        V::store (dst + k, V::sqrt (V::add (V::mul (re, re), V::mul (im, im))));
    }
    for (; k < bins; ++k)
    {
        const float x = src[2 * k], y = src[2 * k + 1];
        dst[k] = scalarSqrt (x * x + y * y);
    }
}

// The portable formula with an exact floor, so pi stays pi as at the portable level.
void wrapPhase (float* dst, const float* src, int n)
{
    const R piV = V::set1 (ostf::MathConstants<float>::pi),
            twoPiV = V::set1 (ostf::MathConstants<float>::twoPi),
            scale = V::set1 (-ostf::MathConstants<float>::invTwoPi);
    int i = 0;
    for (; i + W <= n; i += W)
    {
        const R y = V::add (V::load (src + i), piV);
        V::store (dst + i, V::add (V::add (V::mul (V::floor (V::mul (y, scale)), twoPiV), y), piV));
    }
    if (i < n)
        ostf::detail::portable::wrapPhase (dst + i, src + i, n - i);
}

// --- exponential, logarithm, sine and cosine, phase ---------------------------------------------
// Polynomial kernels for the range where they hold to about one ulp; any vector with a lane
// outside that range (overflow, denormal results, zero, negative, NaN, infinite or huge
// arguments) is computed by the portable kernel instead, so special values come out exactly
// as at the portable level.

constexpr int allLanes = (1 << W) - 1;
constexpr unsigned signMask = 0x80000000u;
constexpr unsigned exponentMask = 0x7f800000u;
constexpr unsigned mantissaMask = 0x007fffffu;
constexpr float twoToThe23 = 8388608.0f;
constexpr float quarterPiF = 0.78539819f;

R polynomial (R x, const float* c, int count)
{
    R y = V::set1 (c[0]);
    for (int i = 1; i < count; ++i)
        y = V::add (V::mul (y, x), V::set1 (c[i]));
    return y;
}

// 2^n for integral n in [-126, 127], built as the exponent field (n + 127) << 23.
R powerOfTwo (R n)
{
    return V::numberAsBits (V::mul (V::add (n, V::set1 (127.0f)), V::set1 (twoToThe23)));
}

// e^x = 2^n * e^r with n = round(x / ln 2), |r| <= ln 2 / 2; ln 2 is split so that n * ln2High is exact.
constexpr float ln2High = 0.693359375f;
constexpr float ln2Low = -2.12194440e-4f;
constexpr float expCoefficients[] = {1.9875691500e-4f, 1.3981999507e-3f, 8.3334519073e-3f,
                                     4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f};
// Inside this range neither the result nor 2^n leaves the normal floats.
constexpr float expLowest = -87.0f;
constexpr float expHighest = 88.0f;

R expVector (R x)
{
    const R n = V::round (V::mul (x, V::set1 (1.44269504088896341f)));
    R r = V::sub (x, V::mul (n, V::set1 (ln2High)));
    r = V::sub (r, V::mul (n, V::set1 (ln2Low)));
    const R z = V::mul (r, r);
    R y = polynomial (r, expCoefficients, 6);
    y = V::add (V::add (V::mul (y, z), r), V::set1 (1.0f));
    return V::mul (y, powerOfTwo (n));
}

void exp (float* p, int n)
{
    const R lo = V::set1 (expLowest), hi = V::set1 (expHighest);
    int i = 0;
    for (; i + W <= n; i += W)
    {
        const R x = V::load (p + i);
        if (V::maskOf (V::bitAnd (V::greaterThan (x, lo), V::lessThan (x, hi))) == allLanes)
            V::store (p + i, expVector (x));
        else
            ostf::detail::portable::exp (p + i, W);
    }
    if (i < n)
        ostf::detail::portable::exp (p + i, n - i);
}

// ln x = e ln 2 + ln(1 + f), with x = m 2^e, m in [sqrt(1/2), sqrt(2)), f = m - 1.
constexpr float logCoefficients[] = {7.0376836292e-2f,  -1.1514610310e-1f, 1.1676998740e-1f,
                                     -1.2420140846e-1f, 1.4249322787e-1f,  -1.6668057665e-1f,
                                     2.0000714765e-1f,  -2.4999993993e-1f, 3.3333331174e-1f};
constexpr float smallestNormal = 1.17549435e-38f;

// x positive, normal and finite.
R logVector (R x)
{
    // Exponent and mantissa with the mantissa in [0.5, 1).
    R e =
        V::sub (V::mul (V::bitsAsNumber (V::bitAnd (x, V::bits (exponentMask))), V::set1 (1.0f / twoToThe23)),
                V::set1 (126.0f));
    R m = V::bitOr (V::bitAnd (x, V::bits (mantissaMask)), V::set1 (0.5f));
    const R belowRootHalf = V::lessThan (m, V::set1 (0.707106781186547524f));
    e = V::sub (e, V::bitAnd (belowRootHalf, V::set1 (1.0f)));
    m = V::sub (V::add (m, V::bitAnd (belowRootHalf, m)), V::set1 (1.0f));
    const R z = V::mul (m, m);
    R y = V::mul (V::mul (polynomial (m, logCoefficients, 9), m), z);
    y = V::add (y, V::mul (e, V::set1 (ln2Low)));
    y = V::add (y, V::mul (z, V::set1 (-0.5f)));
    return V::add (V::add (m, y), V::mul (e, V::set1 (ln2High)));
}

void thresholdLn (float* p, float level, float value, int n)
{
    const R lv = V::set1 (level), vv = V::set1 (value);
    const R lo = V::set1 (smallestNormal), inf = V::bits (exponentMask);
    int i = 0;
    for (; i + W <= n; i += W)
    {
        const R x = V::load (p + i);
        const R t = V::select (V::lessThan (x, lv), vv, x);
        if (V::maskOf (V::bitAnd (V::greaterEqual (t, lo), V::lessThan (t, inf))) == allLanes)
            V::store (p + i, logVector (t));
        else
            ostf::detail::portable::thresholdLn (p + i, level, value, W);
    }
    if (i < n)
        ostf::detail::portable::thresholdLn (p + i, level, value, n - i);
}

// Sine and cosine: reduce |x| by multiples of pi/4 (pi/4 split in three parts so the reduction
// is exact for |x| below the limit), then one of two polynomials by octant.
constexpr float fourOverPi = 1.27323954473516f;
constexpr float quarterPi1 = 0.78515625f;
constexpr float quarterPi2 = 2.4187564849853515625e-4f;
constexpr float quarterPi3 = 3.77489497744594108e-8f;
constexpr float sinCosLimit = 8192.0f;
constexpr float sinCoefficients[] = {-1.9515295891e-4f, 8.3321608736e-3f, -1.6666654611e-1f};
constexpr float cosCoefficients[] = {2.443315711809948e-5f, -1.388731625493765e-3f, 4.166664568298827e-2f};

void sinCosVector (R x, R& sinOut, R& cosOut)
{
    const R sign = V::bits (signMask);
    const R ax = V::bitAnd (x, V::bits (~signMask));
    // Every quantity here is non-negative and below 2^31, so truncation is the floor.
    R j = V::truncate (V::mul (ax, V::set1 (fourOverPi)));
    // Odd octants round up to the next even one.
    j = V::add (j, V::sub (j, V::mul (V::truncate (V::mul (j, V::set1 (0.5f))), V::set1 (2.0f))));
    const R octant =
        V::sub (j, V::mul (V::truncate (V::mul (j, V::set1 (0.125f))), V::set1 (8.0f))); // 0, 2, 4, 6
    R r = V::sub (ax, V::mul (j, V::set1 (quarterPi1)));
    r = V::sub (r, V::mul (j, V::set1 (quarterPi2)));
    r = V::sub (r, V::mul (j, V::set1 (quarterPi3)));
    const R z = V::mul (r, r);
    const R s = V::add (V::mul (V::mul (polynomial (z, sinCoefficients, 3), z), r), r);
    const R c = V::add (
        V::sub (V::mul (V::mul (polynomial (z, cosCoefficients, 3), z), z), V::mul (z, V::set1 (0.5f))),
        V::set1 (1.0f));
    const R two = V::set1 (2.0f), four = V::set1 (4.0f), six = V::set1 (6.0f);
    const R swap = V::bitOr (V::equal (octant, two), V::equal (octant, six));
    const R sinNegative = V::bitXor (V::bitAnd (V::greaterEqual (octant, four), sign), V::bitAnd (x, sign));
    const R cosNegative = V::bitAnd (V::bitOr (V::equal (octant, two), V::equal (octant, four)), sign);
    sinOut = V::bitXor (V::select (swap, c, s), sinNegative);
    cosOut = V::bitXor (V::select (swap, s, c), cosNegative);
}

void sinCos (float* sinOut, float* cosOut, const float* src, int n)
{
    const R limit = V::set1 (sinCosLimit);
    int i = 0;
    for (; i + W <= n; i += W)
    {
        const R x = V::load (src + i);
        if (V::maskOf (V::lessThan (V::bitAnd (x, V::bits (~signMask)), limit)) == allLanes)
        {
            R s, c;
            sinCosVector (x, s, c);
            V::store (sinOut + i, s);
            V::store (cosOut + i, c);
        }
        else
            ostf::detail::portable::sinCos (sinOut + i, cosOut + i, src + i, W);
    }
    if (i < n)
        ostf::detail::portable::sinCos (sinOut + i, cosOut + i, src + i, n - i);
}

// atan2 from atan(t), t = min(|x|, |y|) / max(|x|, |y|) in [0, 1]; above tan(pi/8) the
// argument is moved to (t - 1) / (t + 1) around pi/4.
constexpr float tanEighthPi = 0.4142135623730950f;
constexpr float atanCoefficients[] = {8.05374449538e-2f, -1.38776856032e-1f, 1.99777106478e-1f,
                                      -3.33329491539e-1f};

// x and y finite and not zero.
R atan2Vector (R y, R x)
{
    const R magnitude = V::bits (~signMask);
    const R ax = V::bitAnd (x, magnitude), ay = V::bitAnd (y, magnitude);
    const R one = V::set1 (1.0f);
    const R t = V::div (V::min (ax, ay), V::max (ax, ay));
    const R upper = V::greaterThan (t, V::set1 (tanEighthPi));
    const R u = V::select (upper, V::div (V::sub (t, one), V::add (t, one)), t);
    const R z = V::mul (u, u);
    R a = V::add (V::mul (V::mul (polynomial (z, atanCoefficients, 4), z), u), u);
    a = V::add (a, V::bitAnd (upper, V::set1 (quarterPiF)));
    a = V::select (V::greaterThan (ay, ax), V::sub (V::set1 (ostf::MathConstants<float>::halfPi), a), a);
    a = V::select (V::lessThan (x, V::zero()), V::sub (V::set1 (ostf::MathConstants<float>::pi), a), a);
    return V::bitXor (a, V::bitAnd (y, V::bits (signMask)));
}

// In place is safe for the reason given at magnitude.
void phase (float* dst, const float* src, int bins)
{
    if (bins <= 0)
        return;
    dst[0] = ostf::MathConstants<float>::pi;
    const R zero = V::zero(), inf = V::bits (exponentMask), magnitude = V::bits (~signMask);
    int k = 1;
    for (; k + W <= bins; k += W)
    {
        R re, im;
        V::deinterleave (V::load (src + 2 * k), V::load (src + 2 * k + W), re, im);
        // The zero cases carry the portable rules; the vector form takes only ordinary bins.
        const R ordinary = V::bitAnd (V::bitAnd (V::lessThan (zero, V::bitAnd (re, magnitude)),
                                                 V::lessThan (V::bitAnd (re, magnitude), inf)),
                                      V::bitAnd (V::lessThan (zero, V::bitAnd (im, magnitude)),
                                                 V::lessThan (V::bitAnd (im, magnitude), inf)));
        if (V::maskOf (ordinary) == allLanes)
            V::store (dst + k, atan2Vector (im, re));
        else
            ostf::detail::portable::phaseOfBins (dst, src, k, k + W);
    }
    ostf::detail::portable::phaseOfBins (dst, src, k, bins);
}

// With four lanes the polynomial sine-cosine is no faster than the C library's scalar one.
constexpr auto sinCosOfLevel = W >= 8 ? sinCos : ostf::detail::portable::sinCos;

constexpr ostf::detail::KernelTable simdTable (float* (*allocFloat) (int),
                                               int (*create) (CostfFFT_If**, int, int, int),
                                               int (*destroy) (CostfFFT_If**))
{
    namespace p = ostf::detail::portable;
    return {allocFloat, p::freeFloat, p::zero,     maxIndex,       minIndex,
            mean,       stdDev,       rms,         maxEvery,       add,
            addC,       sub,          mul,         mulC,           div,
            addProduct, abs,          exp,         sqrt,           thresholdLn,
            dotProduct, thresholdLT,  thresholdGT, p::splitToPerm, p::permToSplit,
            complexAdd, complexMul,   p::noOp,     phase,          complexMulAdd,
            magnitude,  p::conjugate, wrapPhase,   sinCosOfLevel,  create,
            destroy};
}
} // namespace
