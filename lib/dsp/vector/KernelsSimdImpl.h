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
// Element-wise results are bit-identical to the portable kernels (the same operations in the
// same order on each element); reductions add in lanes and differ by float rounding only.

#include <dsp/vector/KernelTable.h>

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

void zero (float* p, int n)
{
    unary (
        p, n, [] (R) { return V::zero(); }, [] (float) { return 0.0f; });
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
    constexpr float pi = 3.1415927f;
    constexpr float twoPi = 6.2831855f;
    constexpr float minusInvTwoPi = -0.15915494f;
    const R piV = V::set1 (pi), twoPiV = V::set1 (twoPi), scale = V::set1 (minusInvTwoPi);
    int i = 0;
    for (; i + W <= n; i += W)
    {
        const R y = V::add (V::load (src + i), piV);
        V::store (dst + i, V::add (V::add (V::mul (V::floor (V::mul (y, scale)), twoPiV), y), piV));
    }
    if (i < n)
        ostf::detail::portable::wrapPhase (dst + i, src + i, n - i);
}

constexpr ostf::detail::KernelTable simdTable (float* (*allocFloat) (int),
                                               int (*create) (CostfFFT_If**, int, int, int),
                                               int (*destroy) (CostfFFT_If**))
{
    namespace p = ostf::detail::portable;
    return {allocFloat, p::freeFloat, zero,        maxIndex,       minIndex,
            mean,       stdDev,       rms,         maxEvery,       add,
            addC,       sub,          mul,         mulC,           div,
            addProduct, abs,          p::exp,      sqrt,           p::thresholdLn,
            dotProduct, thresholdLT,  thresholdGT, p::splitToPerm, p::permToSplit,
            complexAdd, complexMul,   p::noOp,     p::phase,       complexMulAdd,
            magnitude,  p::conjugate, wrapPhase,   p::sinCos,      create,
            destroy};
}
} // namespace
