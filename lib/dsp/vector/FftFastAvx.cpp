// The accelerated transform passes built for the AVX level (compiled with -mavx, no FMA, so the
// results round like the other levels).

#include <dsp/vector/FftFastPasses.h>

#include <immintrin.h>

namespace
{
// Eight-lane vector operations from which the shared pass templates are built. Most AVX shuffles
// work inside each 128-bit half, so the regrouping functions need an extra step that moves whole
// halves.
struct AvxOps
{
    using V = __m256;
    static constexpr int width = 8;
    // Unaligned access is required: the bin passes start at index 1, and the caller's arrays carry
    // no alignment promise.
    static V load (const float* p) { return _mm256_loadu_ps (p); }
    static void store (float* p, V v) { _mm256_storeu_ps (p, v); }
    static V add (V a, V b) { return _mm256_add_ps (a, b); }
    static V sub (V a, V b) { return _mm256_sub_ps (a, b); }
    static V mul (V a, V b) { return _mm256_mul_ps (a, b); }
    static V set1 (float x) { return _mm256_set1_ps (x); }
    static V reverse (V v)
    {
        // Lanes 0 to 7 become 4 5 6 7 0 1 2 3, and reversing inside each half then gives 7 6 5 4 3
        // 2 1 0.
        const V halvesSwapped = _mm256_permute2f128_ps (v, v, 0x01);
        return _mm256_shuffle_ps (halvesSwapped, halvesSwapped, _MM_SHUFFLE (0, 1, 2, 3));
    }
    static void loadDeinterleave (const float* p, V& re, V& im)
    {
        const V lo = _mm256_loadu_ps (p);
        const V hi = _mm256_loadu_ps (p + 8);
        // Without this regrouping the shuffles below would deliver the values in the order 0 1 4 5
        // 2 3 6 7.
        const V a = _mm256_permute2f128_ps (lo, hi, 0x20); // pairs 0-1, 4-5
        const V b = _mm256_permute2f128_ps (lo, hi, 0x31); // pairs 2-3, 6-7
        re = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        im = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
    }
    static void storeInterleave (float* p, V re, V im)
    {
        const V lo = _mm256_unpacklo_ps (re, im); // pairs 0, 1 | 4, 5
        const V hi = _mm256_unpackhi_ps (re, im); // pairs 2, 3 | 6, 7
        // Joins the low halves, pairs 0 to 3, and then the high halves, pairs 4 to 7, which
        // restores memory order.
        _mm256_storeu_ps (p, _mm256_permute2f128_ps (lo, hi, 0x20));
        _mm256_storeu_ps (p + 8, _mm256_permute2f128_ps (lo, hi, 0x31));
    }
    // With Chunk 1 the output starts v0[0], v1[0], v2[0], v3[0], v0[1]; with Chunk 4 it is the low
    // halves of v0 to v3 followed by their high halves.
    template <int Chunk> static void storeTransposed (float* p, V v0, V v1, V v2, V v3)
    {
        if constexpr (Chunk == 1)
        {
            // 4x4 transposes inside each 128-bit half, then the halves in output order.
            const V t0 = _mm256_unpacklo_ps (v0, v1);
            const V t1 = _mm256_unpackhi_ps (v0, v1);
            const V t2 = _mm256_unpacklo_ps (v2, v3);
            const V t3 = _mm256_unpackhi_ps (v2, v3);
            const V r0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0)); // lanes 0 | 4
            const V r1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2)); // lanes 1 | 5
            const V r2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0)); // lanes 2 | 6
            const V r3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2)); // lanes 3 | 7
            _mm256_storeu_ps (p, _mm256_permute2f128_ps (r0, r1, 0x20));
            _mm256_storeu_ps (p + 8, _mm256_permute2f128_ps (r2, r3, 0x20));
            _mm256_storeu_ps (p + 16, _mm256_permute2f128_ps (r0, r1, 0x31));
            _mm256_storeu_ps (p + 24, _mm256_permute2f128_ps (r2, r3, 0x31));
        }
        else
        {
            static_assert (Chunk == 4, "only strides 1 and 4 are narrower than a vector");
            _mm256_storeu_ps (p, _mm256_permute2f128_ps (v0, v1, 0x20));
            _mm256_storeu_ps (p + 8, _mm256_permute2f128_ps (v2, v3, 0x20));
            _mm256_storeu_ps (p + 16, _mm256_permute2f128_ps (v0, v1, 0x31));
            _mm256_storeu_ps (p + 24, _mm256_permute2f128_ps (v2, v3, 0x31));
        }
    }
};
} // namespace

namespace ostf::fft
{
void fastForwardAvx (const FastPlan& plan, float* spectrum, const float* input)
{
    // The vector passes run only for a plan laid out for width 8; a plan of another width takes
    // the scalar ones.
    runForward<AvxOps> (plan, spectrum, input);
}

void fastInverseAvx (const FastPlan& plan, float* output, const float* spectrum)
{
    runInverse<AvxOps> (plan, output, spectrum);
}
} // namespace ostf::fft
