/*
 * Estimates a tone's frequency by brute force: a stretch of signal is windowed once, then its DFT
 * magnitude is evaluated at one trial frequency after another, coarsely and then finely, and the
 * strongest wins.
 */
#include <dsp/tensilo/PsolaTestSupport.h>
#include <dsp/vector/MathConstants.h>

#include <algorithm>
#include <cmath>
#include <complex>

using ostf::MathConstants;

namespace psolatest
{
namespace
{
// Sums the DFT directly, so f need not be a multiple of the bin width; each call costs one pass
// over w.
double dftMagnitude (const std::vector<double>& w, double f, double sampleRate)
{
    std::complex<double> acc = 0.0;
    const double omega = -2.0 * MathConstants<double>::pi * f / sampleRate;
    for (size_t n = 0; n < w.size(); ++n)
        acc += w[n] * std::polar (1.0, omega * static_cast<double> (n));
    return std::abs (acc);
}
} // namespace

double measureF0 (const std::vector<float>& x, int from, int length, double sampleRate, double lo, double hi)
{
    std::vector<double> w (static_cast<size_t> (length));
    for (int n = 0; n < length; ++n)
    {
        // The division needs a length of at least 2.
        const double hann = 0.5 - 0.5 * std::cos (2.0 * MathConstants<double>::pi * n / (length - 1));
        w[static_cast<size_t> (n)] = hann * x[static_cast<size_t> (from + n)];
    }
    // Coarse scan at a quarter of the bin width, then a fine one around the best.
    const double bin = sampleRate / length;
    double best = lo;
    // Below any magnitude, so the first candidate is taken even for silence, which then returns
    // lo.
    double bestMag = -1.0;
    for (double f = lo; f <= hi; f += 0.25 * bin)
    {
        const double m = dftMagnitude (w, f, sampleRate);
        if (m > bestMag)
        {
            bestMag = m;
            best = f;
        }
    }
    // Fixed here because best moves during the scan. At 44100 Hz and length 4410 the bin is 10 Hz:
    // coarse steps are 2.5 Hz, and this covers 5 Hz either side, possibly past lo or hi.
    const double centre = best;
    for (double f = centre - 0.5 * bin; f <= centre + 0.5 * bin; f += 0.01)
    {
        const double m = dftMagnitude (w, f, sampleRate);
        if (m > bestMag)
        {
            bestMag = m;
            best = f;
        }
    }
    return best;
}
} // namespace psolatest
