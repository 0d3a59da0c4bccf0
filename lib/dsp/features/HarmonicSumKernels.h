#pragma once

// The two loops of the harmonic sum that run four lanes side by side, at each processor level that
// has them (the portable form is the reference). Every level does the same float operations in the
// same order per lane, so all give the same values bit for bit. Internal to the library.

namespace ostf::features::detail
{
// For harmonics 1 ... slots (a multiple of 4) of the fundamental: each window's edges, harmonic x
// fundamental divided and multiplied by the tolerance factor, and the frequency buckets of those edges,
// edge x bucketsPerHz limited to [0, numBuckets] (a NaN to 0) and truncated.
void harmonicWindowEdgesPortable (float fundamental, float tolerance, float bucketsPerHz, int numBuckets,
                                  int slots, float* lowerEdges, float* upperEdges, int* lowerBuckets,
                                  int* upperBuckets);
void harmonicWindowEdgesSse2 (float fundamental, float tolerance, float bucketsPerHz, int numBuckets,
                              int slots, float* lowerEdges, float* upperEdges, int* lowerBuckets,
                              int* upperBuckets);

// The scores of four candidates whose rows are interleaved (entry e of lane l at 4 e + l): per lane, the
// sum over the first `entries` entries of weight x values[peak], added in entry order from +0.
void scoreFourRowsPortable (const int* peaks, const float* weights, const float* values, int entries,
                            float* scores);
void scoreFourRowsSse2 (const int* peaks, const float* weights, const float* values, int entries,
                        float* scores);
} // namespace ostf::features::detail
