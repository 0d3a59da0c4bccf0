/*
 * Checks that the SSE2 kernels return the very bits of the portable ones. Each test runs both
 * levels on the same inputs into separate buffers and compares them, so a difference in rounding
 * or operation order fails even where the values nearly agree. The edge test walks chosen
 * fundamentals and bucket scales; the score test draws random rows from a seeded generator.
 */
#include <dsp/features/HarmonicSumKernels.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using namespace ostf::features::detail;

template <typename T> bool sameBits (const std::vector<T>& a, const std::vector<T>& b)
{
    // Comparing bytes rather than floats lets a NaN match an identical NaN, which == would reject,
    // and tells +0 from -0, which == would not.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (T)) == 0;
}

// The SSE2 level against the portable reference on ordinary fundamentals and on those whose edges fall
// outside the buckets (0, tiny, above the top, infinite, NaN).
TEST (HarmonicSumKernels, WindowEdgesOfTheLevelsAgreeBitForBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tolerance = static_cast<float> (std::pow (2.0, 29.0 / 1200.0));
    constexpr int slots = 40, numBuckets = 4096;
    // At 3e38 the first harmonic is still finite but the second overflows to infinity, so one
    // block of four lanes mixes both cases.
    for (const float fundamental : {20.0f, 440.3f, 999.9f, 0.0f, 1e-30f, 3e38f, inf, nan})
        for (const float bucketsPerHz : {0.37f, 4096.0f / 10000.0f, 1e-3f})
        {
            std::vector<float> lowerP (slots), upperP (slots), lowerS (slots), upperS (slots);
            std::vector<int> lowerBucketsP (slots), upperBucketsP (slots), lowerBucketsS (slots),
                upperBucketsS (slots);
            harmonicWindowEdgesPortable (fundamental, tolerance, bucketsPerHz, numBuckets, slots,
                                         lowerP.data(), upperP.data(), lowerBucketsP.data(),
                                         upperBucketsP.data());
            harmonicWindowEdgesSse2 (fundamental, tolerance, bucketsPerHz, numBuckets, slots, lowerS.data(),
                                     upperS.data(), lowerBucketsS.data(), upperBucketsS.data());
            EXPECT_TRUE (sameBits (lowerP, lowerS) && sameBits (upperP, upperS))
                << fundamental << " " << bucketsPerHz;
            EXPECT_EQ (lowerBucketsP, lowerBucketsS) << fundamental << " " << bucketsPerHz;
            EXPECT_EQ (upperBucketsP, upperBucketsS) << fundamental << " " << bucketsPerHz;
            // numBuckets itself is allowed, as the bucket of an edge at or above the top. Checking
            // the portable results is enough, since the SSE2 ones were just compared with them.
            for (int j = 0; j < slots; ++j)
                ASSERT_TRUE (lowerBucketsP[j] >= 0 && lowerBucketsP[j] <= numBuckets &&
                             upperBucketsP[j] >= 0 && upperBucketsP[j] <= numBuckets);
        }
}

// Random interleaved rows with padding (peak m, whose value is 0, at weight 0) after a random length.
TEST (HarmonicSumKernels, ScoresOfTheLevelsAgreeBitForBit)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> magnitude (0.0f, 10.0f);
    constexpr int numPeaks = 300, maxEntries = 40;
    for (int trial = 0; trial < 200; ++trial)
    {
        // The extra last entry stays 0 because the loop below fills only 0 to 299; padding indices
        // point at it.
        std::vector<float> values (numPeaks + 1);
        for (int p = 0; p < numPeaks; ++p)
            values[static_cast<std::size_t> (p)] = magnitude (rng);
        std::vector<int> peaks (4 * maxEntries, numPeaks);
        std::vector<float> weights (4 * maxEntries, 0.0f);
        for (int l = 0; l < 4; ++l)
        {
            const int length = static_cast<int> (rng() % (maxEntries + 1));
            for (int e = 0; e < length; ++e)
            {
                peaks[static_cast<std::size_t> (4 * e + l)] = static_cast<int> (rng() % numPeaks);
                weights[static_cast<std::size_t> (4 * e + l)] = 1.0f / std::floor (std::sqrt (float (e + 1)));
            }
        }
        // Drawn apart from the row lengths, so the kernels may stop inside a row, run on into
        // padding, or get 0 entries and have to return zeros.
        const int entries = static_cast<int> (rng() % (maxEntries + 1));
        std::vector<float> portable (4), sse2 (4);
        scoreFourRowsPortable (peaks.data(), weights.data(), values.data(), entries, portable.data());
        scoreFourRowsSse2 (peaks.data(), weights.data(), values.data(), entries, sse2.data());
        ASSERT_TRUE (sameBits (portable, sse2)) << "trial " << trial;
    }
}
} // namespace
