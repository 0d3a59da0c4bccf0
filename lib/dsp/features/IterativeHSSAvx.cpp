/*
 * Adds a weighted run of floats to another with AVX; addWeighted() in IterativeHSS.cpp hands over
 * to it when the processor level allows.
 */
#include <dsp/features/IterativeHSSKernels.h>

#include <immintrin.h>

namespace ostf::features::detail
{
void addWeightedAvx (float* out, const float* in, float weight, int begin, int end)
{
    int j = begin;
    const __m256 w = _mm256_set1_ps (weight);
    for (; j + 16 <= end; j += 16)
    {
        const __m256 a =
            _mm256_add_ps (_mm256_loadu_ps (out + j), _mm256_mul_ps (_mm256_loadu_ps (in + j), w));
        const __m256 b =
            _mm256_add_ps (_mm256_loadu_ps (out + j + 8), _mm256_mul_ps (_mm256_loadu_ps (in + j + 8), w));
        _mm256_storeu_ps (out + j, a);
        _mm256_storeu_ps (out + j + 8, b);
    }
    // At most one block of eight is left here, then up to seven single elements: a run of 29 goes
    // as 16, 8 and 5.
    for (; j + 8 <= end; j += 8)
        _mm256_storeu_ps (
            out + j, _mm256_add_ps (_mm256_loadu_ps (out + j), _mm256_mul_ps (_mm256_loadu_ps (in + j), w)));
    for (; j < end; ++j)
        out[j] += in[j] * weight;
}
} // namespace ostf::features::detail
