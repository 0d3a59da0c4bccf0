/*
 * Compares the FFT correlation with a direct sum in double, first on tiny signals that can be
 * worked out by hand, then on random ones of many length pairs. The parameterised tests repeat for
 * each entry of allLevels, while the last test changes the level during an object's life. Output
 * buffers are longer than the result or prefilled, so stray writes show up. Refused arguments are
 * checked for both the status and the untouched output.
 */
#include <dsp/vector/Ccf.h>
#include <dsp/vector/FftTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ostftest;

namespace
{
constexpr int ccfInvalidArgument = 5000003;

// r(lag) = sum x[n + lag] y[n] in double for lag = -(L1 - 1) ... L0 - 1.
std::vector<double> naiveCorrelation (const std::vector<float>& x, const std::vector<float>& y)
{
    const int l0 = static_cast<int> (x.size());
    const int l1 = static_cast<int> (y.size());
    std::vector<double> r;
    // Rising lags make r[j] line up with out[j]: with l1 = 3, r[0] is lag -2.
    for (int lag = -(l1 - 1); lag <= l0 - 1; ++lag)
    {
        double s = 0.0;
        for (int n = 0; n < l1; ++n)
            if (n + lag >= 0 && n + lag < l0)
                s += static_cast<double> (x[static_cast<std::size_t> (n + lag)]) *
                     y[static_cast<std::size_t> (n)];
        r.push_back (s);
    }
    return r;
}

// Divides by the count less one, so it needs at least two values; a single one would give 0 / 0.
double sampleStdDev (const std::vector<float>& v)
{
    double mean = 0.0;
    for (float x : v)
        mean += x;
    mean /= static_cast<double> (v.size());
    double d = 0.0;
    for (float x : v)
        d += (x - mean) * (x - mean);
    return std::sqrt (d / static_cast<double> (v.size() - 1));
}

class CcfTest : public LevelTest
{
};

TEST_P (CcfTest, SmallExamples)
{
    CostfCcf_If* ccf = nullptr;
    ASSERT_EQ (ostfCcfCreateInstance (&ccf, 3, 0), 0);
    ASSERT_NE (ccf, nullptr);
    EXPECT_EQ (ccf->getFftSize(), 8);
    const float x[3] = {1, 2, 3};
    const int lengths[2] = {3, 3};
    EXPECT_EQ (ccf->getResultLength (lengths), 5);
    // The sixth element lies behind the five results and must keep its -1.
    float out[6] = {0, 0, 0, 0, 0, -1};
    ASSERT_EQ (ccf->compute (out, x, x, lengths), 0);
    // Lag -2 pairs only 1 * 3 = 3, lag -1 gives 1 * 2 + 2 * 3 = 8 and lag 0 gives 1 + 4 + 9 = 14.
    // A signal correlated with itself is symmetric, hence the same values backwards.
    const float expected[5] = {3, 8, 14, 8, 3};
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR (out[j], expected[j], 1e-5f) << j;
    EXPECT_EQ (out[5], -1.0f);
    ostfCcfDestroyInstance (&ccf);

    ASSERT_EQ (ostfCcfCreateInstance (&ccf, 4, 0), 0);
    const float impulse[4] = {1, 0, 0, 0};
    const float delayed[4] = {0, 0, 1, 0};
    const int four[2] = {4, 4};
    float r[7];
    ASSERT_EQ (ccf->compute (r, impulse, delayed, four), 0);
    // y has its one at n = 2 and x at 0, so n + lag = 0 holds at lag -2, which is index -2 + 3 =
    // 1.
    for (int j = 0; j < 7; ++j)
        EXPECT_NEAR (r[j], j == 1 ? 1.0f : 0.0f, 1e-6f) << j; // lag -2
    EXPECT_EQ (ccf->compute (nullptr, impulse, delayed, four), 0);
    EXPECT_EQ (ostfCcfDestroyInstance (&ccf), 0);
    EXPECT_EQ (ccf, nullptr);
}

TEST_P (CcfTest, MatchesNaiveCorrelationForAnyLengths)
{
    struct Case
    {
        int maxLength;
        int l0;
        int l1;
        bool normalise;
    };
    // Covers a single-sample signal, either signal being the longer one, lengths below the
    // maximum, and 1025, where the transform has to double to 4096.
    const Case cases[] = {{2, 2, 2, false},        {2, 1, 2, false},         {5, 5, 3, false},
                          {5, 3, 5, false},        {64, 64, 64, true},       {100, 37, 100, false},
                          {1000, 1000, 999, true}, {1000, 250, 1000, false}, {1025, 1025, 1025, false}};
    unsigned seed = 9;
    for (const Case& c : cases)
    {
        CostfCcf_If* ccf = nullptr;
        ASSERT_EQ (ostfCcfCreateInstance (&ccf, c.maxLength, c.normalise ? 1 : 0), 0);
        // Each signal gets its own seed, so exchanging x and y would change the expected lags.
        const std::vector<float> x = randomSignal (c.l0, seed++);
        const std::vector<float> y = randomSignal (c.l1, seed++);
        std::vector<double> expected = naiveCorrelation (x, y);
        if (c.normalise)
        {
            const double scale = std::min (c.l0, c.l1) * sampleStdDev (x) * sampleStdDev (y);
            for (double& v : expected)
                v /= scale;
        }
        const int lengths[2] = {c.l0, c.l1};
        std::vector<float> out (expected.size() + 1, 12345.0f);
        ASSERT_EQ (ccf->compute (out.data(), x.data(), y.data(), lengths), 0);
        // Rounding errors grow with the lengths, and without normalisation so do the values. Two
        // signals of 1025 samples are allowed about 1e-5 * 45.3 * 32 = 0.0145.
        const double tolerance = 1e-5 * std::sqrt (static_cast<double> (c.l0 + c.l1)) *
                                 (c.normalise ? 1.0 : std::sqrt (static_cast<double> (c.l0)));
        for (std::size_t j = 0; j < expected.size(); ++j)
            ASSERT_NEAR (out[j], expected[j], tolerance)
                << "lengths " << c.l0 << ", " << c.l1 << " lag " << static_cast<int> (j) - (c.l1 - 1);
        EXPECT_EQ (out.back(), 12345.0f);
        ostfCcfDestroyInstance (&ccf);
    }
}

TEST_P (CcfTest, TransformSizeAndRefusals)
{
    // 1024 doubles to exactly 2048 and needs no rounding up; 1025 doubles to 2050 and jumps to
    // 4096.
    const struct
    {
        int maxLength;
        int fftSize;
    } sizes[] = {{2, 4}, {1000, 2048}, {1024, 2048}, {1025, 4096}};
    for (const auto& s : sizes)
    {
        CostfCcf_If* ccf = nullptr;
        ASSERT_EQ (ostfCcfCreateInstance (&ccf, s.maxLength, 0), 0);
        EXPECT_EQ (ccf->getFftSize(), s.fftSize) << s.maxLength;
        ostfCcfDestroyInstance (&ccf);
    }
    for (int maxLength : {1, 0, -5})
    {
        // Starts as a non-null value that is never dereferenced, to show that a refused creation
        // still clears the pointer.
        CostfCcf_If* ccf = reinterpret_cast<CostfCcf_If*> (0x1);
        EXPECT_EQ (ostfCcfCreateInstance (&ccf, maxLength, 0), ccfInvalidArgument) << maxLength;
        EXPECT_EQ (ccf, nullptr);
    }
    CostfCcf_If* none = nullptr;
    EXPECT_EQ (ostfCcfDestroyInstance (&none), ccfInvalidArgument);

    CostfCcf_If* ccf = nullptr;
    ASSERT_EQ (ostfCcfCreateInstance (&ccf, 8, 0), 0);
    // Holds 9 samples, one more than the object's maximum, so the data really exists for the
    // length that is one too long. Each pair breaks the range on one side only.
    const std::vector<float> x = randomSignal (9, 1);
    std::vector<float> out (20, -1.0f);
    const int bad[][2] = {{9, 4}, {4, 9}, {0, 4}, {4, 0}, {-1, 4}};
    for (const auto& lengths : bad)
        EXPECT_EQ (ccf->compute (out.data(), x.data(), x.data(), lengths), ccfInvalidArgument)
            << lengths[0] << ", " << lengths[1];
    EXPECT_EQ (ccf->compute (out.data(), x.data(), x.data(), nullptr), ccfInvalidArgument);
    // A refusal must come before anything is written.
    for (float v : out)
        EXPECT_EQ (v, -1.0f);
    ostfCcfDestroyInstance (&ccf);
}

INSTANTIATE_TEST_SUITE_P (Levels, CcfTest, ::testing::ValuesIn (allLevels));

// Made at one level, destroyed after the dispatch moved to another: the transform still goes back
// through the level that made it (nothing leaks, nothing is refused).
TEST (Ccf, SurvivesALevelChangeBetweenCreateAndDestroy)
{
    installLevel (0);
    CostfCcf_If* ccf = nullptr;
    ASSERT_EQ (ostfCcfCreateInstance (&ccf, 16, 0), 0);
    installLevel (-1);
    EXPECT_EQ (ostfCcfDestroyInstance (&ccf), 0);
    EXPECT_EQ (ccf, nullptr);
}
} // namespace
