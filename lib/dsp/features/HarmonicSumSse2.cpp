/*
 * Computes the window edges and the row scores four lanes at a time. In the edge kernel a lane is
 * one harmonic, so a pass covers four successive slots; in the score kernel a lane is one
 * candidate, so a pass covers one entry of all four rows. Products and sums stay separate
 * instructions, which keeps the rounding steps of the portable loops.
 */
#include <dsp/features/HarmonicSumKernels.h>

#include <emmintrin.h>

namespace ostf::features::detail
{
void harmonicWindowEdgesSse2 (float fundamental, float tolerance, float bucketsPerHz, int numBuckets,
                              int slots, float* lowerEdges, float* upperEdges, int* lowerBuckets,
                              int* upperBuckets)
{
    const __m128 f0 = _mm_set1_ps (fundamental);
    const __m128 q = _mm_set1_ps (tolerance);
    const __m128 scale = _mm_set1_ps (bucketsPerHz);
    const __m128 lastBucket = _mm_set1_ps (static_cast<float> (numBuckets));
    const __m128 zero = _mm_setzero_ps();
    // max before min: a NaN product becomes bucket 0, as in the portable form.
    const auto buckets = [&] (__m128 hz)
    { return _mm_cvttps_epi32 (_mm_min_ps (_mm_max_ps (_mm_mul_ps (hz, scale), zero), lastBucket)); };
    __m128i harmonic = _mm_setr_epi32 (1, 2, 3, 4);
    // Each pass stores four whole lanes, so slots has to be a multiple of 4: a value of 6 would
    // write entries 0 to 7.
    for (int j = 0; j < slots; j += 4)
    {
        const __m128 g = _mm_mul_ps (_mm_cvtepi32_ps (harmonic), f0);
        const __m128 lower = _mm_div_ps (g, q);
        const __m128 upper = _mm_mul_ps (g, q);
        _mm_storeu_ps (lowerEdges + j, lower);
        _mm_storeu_ps (upperEdges + j, upper);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (lowerBuckets + j), buckets (lower));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (upperBuckets + j), buckets (upper));
        harmonic = _mm_add_epi32 (harmonic, _mm_set1_epi32 (4));
    }
}

void scoreFourRowsSse2 (const int* peaks, const float* weights, const float* values, int entries,
                        float* scores)
{
    __m128 sum = _mm_setzero_ps();
    for (int e = 0; e < 4 * entries; e += 4)
    {
        // SSE2 has no gather instruction, so the four values are looked up one by one, lane l from
        // row l.
        const __m128 terms =
            _mm_setr_ps (values[peaks[e]], values[peaks[e + 1]], values[peaks[e + 2]], values[peaks[e + 3]]);
        sum = _mm_add_ps (sum, _mm_mul_ps (_mm_loadu_ps (weights + e), terms));
    }
    _mm_storeu_ps (scores, sum);
}
} // namespace ostf::features::detail
