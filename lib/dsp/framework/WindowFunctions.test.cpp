/*
 * Checks the window functions against independent references: double-precision formulas for the
 * cosine and rectangular windows, short hand-computed lists for the triangular ones. A shared
 * helper runs a window on a vector of the wanted length and copies the result out for comparison.
 * Lengths 1 and 0 have a test of their own, because formulas that divide by L - 1 do not hold
 * there.
 */
#include <dsp/framework/WindowFunctions.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/vector/Vector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using ostf::MathConstants;

using namespace ostrel;

namespace
{
// Returns a std::vector so that results can be compared with == and indexed after the Vector is
// gone.
std::vector<float> windowOf (WindowFunction window, int length)
{
    Vector<float> values (length);
    window (values);
    return std::vector<float> (values.getData(), values.getData() + values.getLength());
}
} // namespace

TEST (WindowFunctions, CosineWindowsFollowTheirFormulas)
{
    struct Case
    {
        const char* name;
        WindowFunction window;
        std::function<double (int, int)> reference;
    };
    // Hann divides by L + 1 and starts at i + 1, while Hamming and Blackman divide by L - 1, which
    // is why the lengths below start at 2.
    const Case cases[] = {
        {"hann", hannWindow,
         [&] (int i, int L)
         { return 0.5 * (1.0 - std::cos (2.0 * MathConstants<double>::pi * (i + 1) / (L + 1))); }},
        {"hamming", hammingWindow,
         [&] (int i, int L)
         { return 0.54 - 0.46 * std::cos (2.0 * MathConstants<double>::pi * i / (L - 1)); }},
        {"blackman", blackmanWindow,
         [&] (int i, int L)
         {
             return 0.42 - 0.5 * std::cos (2.0 * MathConstants<double>::pi * i / (L - 1)) +
                    0.08 * std::cos (4.0 * MathConstants<double>::pi * i / (L - 1));
         }},
        {"rectangular", rectangularWindow, [] (int, int) { return 1.0; }},
    };
    for (const auto& c : cases)
    {
        for (int length : {2, 7, 64, 1025})
        {
            const auto values = windowOf (c.window, length);
            for (int i = 0; i < length; ++i)
            {
                // Single-precision evaluation against the double formula: a few float ulps near 1.
                EXPECT_NEAR (values[static_cast<std::size_t> (i)], c.reference (i, length), 2e-6)
                    << c.name << " L=" << length << " i=" << i;
            }
        }
    }
    // Hann has no zero end points.
    const auto hann = windowOf (hannWindow, 8);
    // For length 8 both ends are (1 - cos(2π / 9)) / 2, about 0.117.
    EXPECT_GT (hann.front(), 0.0f);
    EXPECT_GT (hann.back(), 0.0f);
}

TEST (WindowFunctions, TriangularWindowsRiseToTheMiddleAndMirror)
{
    struct Case
    {
        const char* name;
        WindowFunction window;
        int length;
        std::vector<float> expected;
    };
    // For length 4 the middle lies at 1.5, between two elements, so the peak of 1 is not reached:
    // element 1 is 1 - 0.5 / 1.5 = 2/3, mirrored to element 2. Length 2 has only its two zero
    // ends.
    const float twoThirds = 2.0f / 3.0f;
    const Case cases[] = {
        {"triangular 5", triangularWindow, 5, {0.0f, 0.5f, 1.0f, 0.5f, 0.0f}},
        {"triangular 4", triangularWindow, 4, {0.0f, twoThirds, twoThirds, 0.0f}},
        {"squared 5", squaredTriangularWindow, 5, {0.0f, 0.25f, 1.0f, 0.25f, 0.0f}},
        {"squared 4", squaredTriangularWindow, 4, {0.0f, twoThirds * twoThirds, twoThirds * twoThirds, 0.0f}},
        {"triangular 2", triangularWindow, 2, {0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        const auto values = windowOf (c.window, c.length);
        // Stops the test on a size mismatch, before the loop could index past the expected values.
        ASSERT_EQ (values.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], c.expected[i], 1e-7) << c.name << " i=" << i;
    }
}

TEST (WindowFunctions, SingleElementWindowIsOneAndEmptyVectorsAreLeftAlone)
{
    for (WindowFunction window : {hannWindow, rectangularWindow, hammingWindow, blackmanWindow,
                                  triangularWindow, squaredTriangularWindow})
    {
        // Exact equality is intended. Hann reaches 1 through its own formula, (1 - cos(π)) / 2,
        // whereas the windows dividing by L - 1 need a special case.
        EXPECT_EQ (windowOf (window, 1), std::vector<float> ({1.0f}));
        Vector<float> empty;
        window (empty);
        EXPECT_EQ (empty.getLength(), 0);
    }
}
