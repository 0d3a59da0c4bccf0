/*
 * Wraps SSE intrinsics as static functions, so a pass templated on this type gets its vector type,
 * width and operations at compile time.
 */
#pragma once

// 128-bit vector operations for the transform passes (four floats per vector).

#include <immintrin.h>

namespace
{
struct SseOps
{
    using V = __m128;
    static constexpr int width = 4;
    // Unaligned access, so p needs no 16-byte alignment.
    static V load (const float* p) { return _mm_loadu_ps (p); }
    static void store (float* p, V v) { _mm_storeu_ps (p, v); }
    static V add (V a, V b) { return _mm_add_ps (a, b); }
    static V sub (V a, V b) { return _mm_sub_ps (a, b); }
    static V mul (V a, V b) { return _mm_mul_ps (a, b); }
    static V set1 (float x) { return _mm_set1_ps (x); }
    static V reverse (V v) { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3)); }
    // Reads eight floats: re takes p[0], p[2], p[4], p[6] and im the odd positions.
    // storeInterleave is the exact inverse.
    static void loadDeinterleave (const float* p, V& re, V& im)
    {
        const V a = _mm_loadu_ps (p);
        const V b = _mm_loadu_ps (p + 4);
        re = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        im = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
    }
    static void storeInterleave (float* p, V re, V im)
    {
        _mm_storeu_ps (p, _mm_unpacklo_ps (re, im));
        _mm_storeu_ps (p + 4, _mm_unpackhi_ps (re, im));
    }
    // Chunk 1 writes lane by lane: v0[0], v1[0], v2[0], v3[0], then v0[1] and so on. Other values
    // write the four vectors whole, one after another.
    template <int Chunk> static void storeTransposed (float* p, V v0, V v1, V v2, V v3)
    {
        if constexpr (Chunk == 1)
            _MM_TRANSPOSE4_PS (v0, v1, v2, v3);
        _mm_storeu_ps (p, v0);
        _mm_storeu_ps (p + 4, v1);
        _mm_storeu_ps (p + 8, v2);
        _mm_storeu_ps (p + 12, v3);
    }
};
} // namespace
