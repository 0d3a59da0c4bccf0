#pragma once

// Helpers shared by the FFT tests: the processor levels, and double-precision references.

#include <dsp/vector/VectorLib.h>
#include <dsp/vector/MathConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace ostftest
{
inline constexpr int allLevels[] = {0, 3, 4, 5, 6};

inline void installLevel (int level)
{
    ostfResetCpuDispatch();
    ostfInitCpuDispatch (level);
}

// Runs each test once per processor level, with that level's kernel table installed, and puts
// the best level back afterwards. Levels the processor lacks are skipped.
class LevelTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        installLevel (GetParam());
        if (ostfGetCpuLevel() != GetParam())
            GTEST_SKIP() << "processor lacks level " << GetParam();
    }
    void TearDown() override { installLevel (-1); }
};

inline std::vector<float> randomSignal (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (static_cast<std::size_t> (n));
    for (float& x : v)
        x = dist (rng);
    return v;
}

// X[k] = sum x[n] e^(-2 pi i k n / N) in double, for the requested bins.
inline void naiveDft (const std::vector<double>& x, const std::vector<int>& bins, std::vector<double>& re,
                      std::vector<double>& im)
{
    const std::size_t n = x.size();
    std::vector<double> c (n), s (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double angle =
            2.0 * ostf::MathConstants<double>::pi * static_cast<double> (i) / static_cast<double> (n);
        c[i] = std::cos (angle);
        s[i] = std::sin (angle);
    }
    re.assign (bins.size(), 0.0);
    im.assign (bins.size(), 0.0);
    for (std::size_t b = 0; b < bins.size(); ++b)
    {
        const std::size_t k = static_cast<std::size_t> (bins[b]);
        double sr = 0.0, si = 0.0;
        std::size_t idx = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            sr += x[i] * c[idx];
            si -= x[i] * s[idx];
            idx += k;
            if (idx >= n)
                idx -= n;
        }
        re[b] = sr;
        im[b] = si;
    }
}

inline double norm2 (const std::vector<double>& x)
{
    double s = 0.0;
    for (double v : x)
        s += v * v;
    return std::sqrt (s);
}
} // namespace ostftest
