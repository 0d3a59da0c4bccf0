#pragma once

// Measurements shared by the PSOLA, solo-variant and hybrid-core tests.

#include <vector>

namespace psolatest
{

// Fundamental of x[from, from + length) by the largest windowed DFT magnitude over
// [lo, hi] Hz, refined to 0.01 Hz, in double precision.
double measureF0 (const std::vector<float>& x, int from, int length, double sampleRate, double lo, double hi);
} // namespace psolatest
