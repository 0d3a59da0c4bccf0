#pragma once

// Double-precision references for the converter tests: test tones, a Hann-windowed single-bin
// DFT, and a frequency search on it.

#include <dsp/vector/MathConstants.h>
#include <dsp/vector/testing/TestSignals.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace resampletest
{

inline std::vector<float> sine (int frames, double frequency, double rate, double amplitude)
{
    return ostftest::sine (ostftest::Tone().hz (frequency).rate (rate).gain (amplitude),
                           static_cast<std::size_t> (frames));
}

// Deterministic uniform noise in [-1, 1).
inline std::vector<float> noise (int frames, std::uint32_t seed)
{
    std::vector<float> x (static_cast<std::size_t> (frames));
    std::uint32_t s = seed;
    for (auto& v : x)
    {
        s = s * 1664525u + 1013904223u;
        v = static_cast<float> ((s >> 8) * (1.0 / 8388608.0) - 1.0);
    }
    return x;
}

// Hann-windowed DFT of x[first ... first+count) at one frequency, scaled so that a sine of
// amplitude A gives magnitude A.
inline std::complex<double> tone (const std::vector<float>& x, std::size_t first, std::size_t count,
                                  double frequency, double rate)
{
    std::complex<double> sum = 0.0;
    double windowSum = 0.0;
    for (std::size_t n = 0; n < count; ++n)
    {
        const double w = 0.5 - 0.5 * std::cos (ostf::MathConstants<double>::twoPi * (n + 0.5) / count);
        const double phase =
            ostf::MathConstants<double>::twoPi * frequency * static_cast<double> (first + n) / rate;
        sum += w * static_cast<double> (x[first + n]) *
               std::complex<double> (std::cos (phase), -std::sin (phase));
        windowSum += w;
    }
    return sum * (2.0 / windowSum);
}

// The frequency of the strongest tone within +-span of `guess` (golden-section search on the
// windowed DFT magnitude; the window's main lobe is wider than the span).
inline double measureFrequency (const std::vector<float>& x, std::size_t first, std::size_t count,
                                double guess, double span, double rate)
{
    auto level = [&] (double f) { return std::abs (tone (x, first, count, f, rate)); };
    return ostftest::goldenSectionMaximum (level, guess - span, guess + span, 1e-5);
}

// RMS of (x - reference) over [first, first+count).
inline double rmsDifference (const std::vector<float>& x, const std::vector<double>& reference,
                             std::size_t first, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t n = first; n < first + count; ++n)
    {
        const double d = x[n] - reference[n];
        sum += d * d;
    }
    return std::sqrt (sum / count);
}
} // namespace resampletest
