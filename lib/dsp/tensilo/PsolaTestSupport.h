#pragma once

// Signals and measurements shared by the PSOLA, solo-variant and hybrid-core tests.

#include <vector>

namespace psolatest
{
constexpr double kPi = 3.14159265358979323846;

// A tone of f0 with `harmonics` partials of amplitude 1/k (a band-limited sawtooth for many).
std::vector<float> harmonicTone (double f0, double sampleRate, int frames, int harmonics, double gain = 0.3);

// Fundamental of x[from, from + length) by the largest windowed DFT magnitude over
// [lo, hi] Hz, refined to 0.01 Hz, in double precision.
double measureF0 (const std::vector<float>& x, int from, int length, double sampleRate, double lo, double hi);

// Onset positions: the first frame of every run above `threshold` after at least `gap` frames
// below it.
std::vector<int> findOnsets (const std::vector<float>& x, float threshold, int gap);
} // namespace psolatest
