/*
 * Computes the harmonic windows with their buckets, and the four interleaved row scores, one value
 * at a time in plain loops.
 */
#include <dsp/features/HarmonicSumKernels.h>

namespace ostf::features::detail
{
void harmonicWindowEdgesPortable (float fundamental, float tolerance, float bucketsPerHz, int numBuckets,
                                  int slots, float* lowerEdges, float* upperEdges, int* lowerBuckets,
                                  int* upperBuckets)
{
    const auto bucketOf = [numBuckets, bucketsPerHz] (float hz)
    {
        const float b = hz * bucketsPerHz;
        // A NaN fails both comparisons and gives 0, and only values strictly between 0 and
        // numBuckets reach the cast, which keeps it defined. With 4096 buckets at 0.4096 per Hz,
        // an edge of 447.7 Hz gives 183.38 and so bucket 183.
        return b >= static_cast<float> (numBuckets) ? numBuckets : (b > 0.0f ? static_cast<int> (b) : 0);
    };
    for (int j = 0; j < slots; ++j)
    {
        const float g = static_cast<float> (j + 1) * fundamental;
        lowerEdges[j] = g / tolerance;
        upperEdges[j] = g * tolerance;
        lowerBuckets[j] = bucketOf (lowerEdges[j]);
        upperBuckets[j] = bucketOf (upperEdges[j]);
    }
}

void scoreFourRowsPortable (const int* peaks, const float* weights, const float* values, int entries,
                            float* scores)
{
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int e = 0; e < 4 * entries; e += 4)
        for (int l = 0; l < 4; ++l)
            sums[l] += weights[e + l] * values[peaks[e + l]];
    for (int l = 0; l < 4; ++l)
        scores[l] = sums[l];
}
} // namespace ostf::features::detail
