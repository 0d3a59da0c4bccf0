#pragma once

// The sinc cores' inner loops, written once and compiled once per accelerated level: each
// level's source file includes this header with its own instruction-set flags (SSE2 baseline,
// -mavx), so the float loops below use the widest registers of that set. AVX has no 256-bit
// integer instructions, so the index arithmetic, the gathers and the int16 loops are SSE2 code
// at both levels (VEX-encoded under -mavx).
//
// Everything sits in an anonymous namespace so that the linker can never pick a function
// compiled for a wider set for a narrower level; no inline functions of the standard library.
//
// Coefficients are formed with the scalar loops' operations in their order (no FMA: the level
// files are built without it), so they are bit-identical; only the float sums add in lanes.

#include <dsp/resample/SincKernels.h>

#include <immintrin.h>

namespace
{
using ostf::resample::detail::kGatherGroup;

constexpr int kTableFractionBits = 7;
constexpr float kTableFractionScale = 1.0f / (1 << kTableFractionBits);
constexpr int kFractionMask = (1 << kTableFractionBits) - 1;
// The int16 core shifts every product right by this many bits before adding.
constexpr int kProductShift = 8;
// Products shifted by kProductShift stay below 2^22 in magnitude, so a 32-bit lane holds 256 of
// them with room to spare before it is moved into the 64-bit sums.
constexpr int kLaneFlushGroups = 256;

float horizontalSum (__m128 s)
{
    s = _mm_add_ps (s, _mm_movehl_ps (s, s));
    s = _mm_add_ss (s, _mm_shuffle_ps (s, s, _MM_SHUFFLE (1, 1, 1, 1)));
    return _mm_cvtss_f32 (s);
}

// ---------------------------------------------------------------------------------------------
// Float core

void interpolateRow (float* coef, const float* a, const float* d, float fraction, int n)
{
#if defined(__AVX__)
    const __m256 f = _mm256_set1_ps (fraction);
    const __m256 scale = _mm256_set1_ps (kTableFractionScale);
    for (int k = 0; k < n; k += 8)
    {
        const __m256 step = _mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (d + k), f), scale);
        _mm256_storeu_ps (coef + k, _mm256_add_ps (_mm256_loadu_ps (a + k), step));
    }
#else
    const __m128 f = _mm_set1_ps (fraction);
    const __m128 scale = _mm_set1_ps (kTableFractionScale);
    for (int k = 0; k < n; k += 4)
    {
        const __m128 step = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (d + k), f), scale);
        _mm_storeu_ps (coef + k, _mm_add_ps (_mm_loadu_ps (a + k), step));
    }
#endif
}

// Table indices and fractions of four positions h.
struct Positions
{
    alignas (16) int index[kGatherGroup];
    __m128i fraction;

    explicit Positions (__m128i h)
    {
        _mm_store_si128 (reinterpret_cast<__m128i*> (index), _mm_srli_epi32 (h, kTableFractionBits));
        fraction = _mm_and_si128 (h, _mm_set1_epi32 (kFractionMask));
    }
};

void gatherWing (float* coef, const float* pairs, int h0, int dh, int n, bool reversed)
{
    const __m128i step = _mm_set1_epi32 (kGatherGroup * dh);
    const __m128 scale = _mm_set1_ps (kTableFractionScale);
    __m128i h = _mm_setr_epi32 (h0, h0 + dh, h0 + 2 * dh, h0 + 3 * dh);
    for (int j = 0; j < n; j += kGatherGroup, h = _mm_add_epi32 (h, step))
    {
        const Positions p (h);
        // Each pair {entry, difference} is one 64-bit load.
        auto pair = [pairs] (int i) { return reinterpret_cast<const double*> (pairs + 2 * i); };
        const __m128 p01 = _mm_castpd_ps (_mm_loadh_pd (_mm_load_sd (pair (p.index[0])), pair (p.index[1])));
        const __m128 p23 = _mm_castpd_ps (_mm_loadh_pd (_mm_load_sd (pair (p.index[2])), pair (p.index[3])));
        const __m128 a = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 d = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1));
        const __m128 c = _mm_add_ps (a, _mm_mul_ps (_mm_mul_ps (d, _mm_cvtepi32_ps (p.fraction)), scale));
        if (reversed)
            _mm_storeu_ps (coef - j - kGatherGroup, _mm_shuffle_ps (c, c, _MM_SHUFFLE (0, 1, 2, 3)));
        else
            _mm_storeu_ps (coef + j, c);
    }
}

// Lane masks: the `lanes` first lanes set, loaded from kMaskSource + 8 - lanes.
alignas (32) constexpr std::int32_t kMaskSource[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                       0,  0,  0,  0,  0,  0,  0,  0};

#if defined(__AVX__)
__m256 firstLanes8 (int lanes)
{
    return _mm256_castsi256_ps (
        _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (kMaskSource + 8 - lanes)));
}

// c0 c0 c1 c1 | c2 c2 c3 c3: each coefficient for both channels of its frame.
__m256 doubled (__m128 c4)
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_unpacklo_ps (c4, c4)), _mm_unpackhi_ps (c4, c4),
                                 1);
}
#else
__m128 firstLanes4 (int lanes)
{
    return _mm_castsi128_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (kMaskSource + 8 - lanes)));
}
#endif

// The last partial register of a span is read whole and its surplus products are masked to
// zero, so a span costs whole registers only.
float dotMono (const float* c, const float* x, int n)
{
    int j = 0;
#if defined(__AVX__)
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
    for (; j + 16 <= n; j += 16)
    {
        a0 = _mm256_add_ps (a0, _mm256_mul_ps (_mm256_loadu_ps (c + j), _mm256_loadu_ps (x + j)));
        a1 = _mm256_add_ps (a1, _mm256_mul_ps (_mm256_loadu_ps (c + j + 8), _mm256_loadu_ps (x + j + 8)));
    }
    if (j + 8 <= n)
    {
        a0 = _mm256_add_ps (a0, _mm256_mul_ps (_mm256_loadu_ps (c + j), _mm256_loadu_ps (x + j)));
        j += 8;
    }
    if (j < n)
    {
        const __m256 p = _mm256_mul_ps (_mm256_loadu_ps (c + j), _mm256_loadu_ps (x + j));
        a1 = _mm256_add_ps (a1, _mm256_and_ps (p, firstLanes8 (n - j)));
    }
    a0 = _mm256_add_ps (a0, a1);
    return horizontalSum (_mm_add_ps (_mm256_castps256_ps128 (a0), _mm256_extractf128_ps (a0, 1)));
#else
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps();
    for (; j + 8 <= n; j += 8)
    {
        s0 = _mm_add_ps (s0, _mm_mul_ps (_mm_loadu_ps (c + j), _mm_loadu_ps (x + j)));
        s1 = _mm_add_ps (s1, _mm_mul_ps (_mm_loadu_ps (c + j + 4), _mm_loadu_ps (x + j + 4)));
    }
    if (j + 4 <= n)
    {
        s0 = _mm_add_ps (s0, _mm_mul_ps (_mm_loadu_ps (c + j), _mm_loadu_ps (x + j)));
        j += 4;
    }
    if (j < n)
    {
        const __m128 p = _mm_mul_ps (_mm_loadu_ps (c + j), _mm_loadu_ps (x + j));
        s1 = _mm_add_ps (s1, _mm_and_ps (p, firstLanes4 (n - j)));
    }
    return horizontalSum (_mm_add_ps (s0, s1));
#endif
}

// Interleaved pairs: each coefficient is doubled so one register covers both channels of its
// frames; the even lanes sum the first channel, the odd lanes the second.
void dotStereo (float* out, const float* c, const float* x, int n, float g)
{
    int j = 0;
#if defined(__AVX__)
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
    for (; j + 8 <= n; j += 8)
    {
        a0 = _mm256_add_ps (a0, _mm256_mul_ps (doubled (_mm_loadu_ps (c + j)), _mm256_loadu_ps (x + 2 * j)));
        a1 = _mm256_add_ps (
            a1, _mm256_mul_ps (doubled (_mm_loadu_ps (c + j + 4)), _mm256_loadu_ps (x + 2 * j + 8)));
    }
    if (j + 4 <= n)
    {
        a0 = _mm256_add_ps (a0, _mm256_mul_ps (doubled (_mm_loadu_ps (c + j)), _mm256_loadu_ps (x + 2 * j)));
        j += 4;
    }
    if (j < n)
    {
        const __m256 p = _mm256_mul_ps (doubled (_mm_loadu_ps (c + j)), _mm256_loadu_ps (x + 2 * j));
        a1 = _mm256_add_ps (a1, _mm256_and_ps (p, firstLanes8 (2 * (n - j))));
    }
    a0 = _mm256_add_ps (a0, a1);
    __m128 s = _mm_add_ps (_mm256_castps256_ps128 (a0), _mm256_extractf128_ps (a0, 1));
#else
    __m128 s = _mm_setzero_ps(), s1 = _mm_setzero_ps();
    for (; j + 4 <= n; j += 4)
    {
        const __m128 c4 = _mm_loadu_ps (c + j);
        s = _mm_add_ps (s, _mm_mul_ps (_mm_unpacklo_ps (c4, c4), _mm_loadu_ps (x + 2 * j)));
        s1 = _mm_add_ps (s1, _mm_mul_ps (_mm_unpackhi_ps (c4, c4), _mm_loadu_ps (x + 2 * j + 4)));
    }
    if (j + 2 <= n)
    {
        // Two more coefficients: one frame pair in one register.
        const __m128 c2 = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (c + j)));
        s = _mm_add_ps (s, _mm_mul_ps (_mm_unpacklo_ps (c2, c2), _mm_loadu_ps (x + 2 * j)));
        j += 2;
    }
    if (j < n)
    {
        // The last frame alone (the upper lanes load as zeros).
        const __m128 c1 = _mm_load_ss (c + j);
        const __m128 x1 = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (x + 2 * j)));
        s1 = _mm_add_ps (s1, _mm_mul_ps (_mm_unpacklo_ps (c1, c1), x1));
    }
    s = _mm_add_ps (s, s1);
#endif
    s = _mm_mul_ps (_mm_add_ps (s, _mm_movehl_ps (s, s)), _mm_set1_ps (g));
    _mm_storel_pi (reinterpret_cast<__m64*> (out), s);
}

void dotSpans (float* out, const ostf::resample::detail::SpanOutput* outputs, int count, int channels,
               float g)
{
    if (channels == 1)
    {
        for (int i = 0; i < count; ++i)
            out[i] = dotMono (outputs[i].coef, outputs[i].frames, outputs[i].n) * g;
        return;
    }
    if (channels == 2)
    {
        for (int i = 0; i < count; ++i)
            dotStereo (out + 2 * i, outputs[i].coef, outputs[i].frames, outputs[i].n, g);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const float* coef = outputs[i].coef;
        const float* x = outputs[i].frames;
        for (int c = 0; c < channels; ++c)
        {
            float sum = 0.0f;
            for (int j = 0; j < outputs[i].n; ++j)
                sum += coef[j] * x[j * channels + c];
            out[i * channels + c] = sum * g;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Int16 core. Coefficients and samples fit 16 bits, so _mm_madd_epi16 on 32-bit lanes whose
// second operand has a zero upper half gives the exact 32-bit product of the two low halves.

void interpolateRow16 (std::int32_t* coef, const std::int32_t* a, const std::int32_t* d, int fraction, int n)
{
    const __m128i f = _mm_set1_epi32 (fraction);
    for (int k = 0; k < n; k += 4)
    {
        const __m128i dv = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (d + k));
        const __m128i step = _mm_srai_epi32 (_mm_madd_epi16 (dv, f), kTableFractionBits);
        const __m128i av = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (a + k));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (coef + k), _mm_add_epi32 (av, step));
    }
}

void gatherWing16 (std::int32_t* coef, const std::int32_t* pairs, int h0, int dh, int n, bool reversed)
{
    const __m128i step = _mm_set1_epi32 (kGatherGroup * dh);
    __m128i h = _mm_setr_epi32 (h0, h0 + dh, h0 + 2 * dh, h0 + 3 * dh);
    for (int j = 0; j < n; j += kGatherGroup, h = _mm_add_epi32 (h, step))
    {
        const Positions p (h);
        auto pair = [pairs] (int i) { return reinterpret_cast<const __m128i*> (pairs + 2 * i); };
        const __m128i p01 =
            _mm_unpacklo_epi64 (_mm_loadl_epi64 (pair (p.index[0])), _mm_loadl_epi64 (pair (p.index[1])));
        const __m128i p23 =
            _mm_unpacklo_epi64 (_mm_loadl_epi64 (pair (p.index[2])), _mm_loadl_epi64 (pair (p.index[3])));
        const __m128 f01 = _mm_castsi128_ps (p01), f23 = _mm_castsi128_ps (p23);
        const __m128i a = _mm_castps_si128 (_mm_shuffle_ps (f01, f23, _MM_SHUFFLE (2, 0, 2, 0)));
        const __m128i d = _mm_castps_si128 (_mm_shuffle_ps (f01, f23, _MM_SHUFFLE (3, 1, 3, 1)));
        __m128i c = _mm_add_epi32 (a, _mm_srai_epi32 (_mm_madd_epi16 (d, p.fraction), kTableFractionBits));
        if (reversed)
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (coef - j - kGatherGroup),
                              _mm_shuffle_epi32 (c, _MM_SHUFFLE (0, 1, 2, 3)));
        else
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (coef + j), c);
    }
}

void addLanes (long long* sums, __m128i lanes, int channels)
{
    alignas (16) std::int32_t v[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (v), lanes);
    for (int i = 0; i < 4; ++i)
        sums[i % channels] += v[i];
}

// Four products (coef lanes times the sample lanes), each shifted as the scalar loop does.
__m128i shiftedProducts (__m128i coef, __m128i samples16)
{
    const __m128i widened = _mm_unpacklo_epi16 (samples16, _mm_setzero_si128());
    return _mm_srai_epi32 (_mm_madd_epi16 (coef, widened), kProductShift);
}

void dot16 (long long* sums, const std::int32_t* coef, const std::int16_t* x, int n, int channels)
{
    for (int c = 0; c < channels; ++c)
        sums[c] = 0;
    int j = 0;
    if (channels == 1 || channels == 2)
    {
        // Four samples per step: four frames of one channel, or two frames of two.
        const int perStep = 4 / channels;
        while (j + perStep <= n)
        {
            __m128i acc = _mm_setzero_si128();
            for (int groups = 0; groups < kLaneFlushGroups && j + perStep <= n; ++groups, j += perStep)
            {
                const __m128i cv =
                    channels == 1
                        ? _mm_loadu_si128 (reinterpret_cast<const __m128i*> (coef + j))
                        : _mm_unpacklo_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (coef + j)),
                                              _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (coef + j)));
                const __m128i xv = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (x + j * channels));
                acc = _mm_add_epi32 (acc, shiftedProducts (cv, xv));
            }
            addLanes (sums, acc, channels);
        }
    }
    for (; j < n; ++j)
        for (int c = 0; c < channels; ++c)
            sums[c] += (static_cast<long long> (coef[j]) * x[j * channels + c]) >> kProductShift;
}

ostf::resample::detail::SincKernels simdTable()
{
    return {interpolateRow, gatherWing, dotSpans, interpolateRow16, gatherWing16, dot16};
}
} // namespace
