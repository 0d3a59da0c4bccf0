#include <dsp/features/SpectralWhitening.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/vector/VectorLib.h>

#include <dsp/vector/Assert.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Hamming window: 0.54 + 0.46 cos, 0.08 at its ends.
constexpr double hammingA = 0.54;
constexpr double hammingB = 0.46;
} // namespace

bool SpectralWhitening::init (int numBinsIn, float widthInOctaves, int binsPerSemitone)
{
    const float width = widthInOctaves * 12.0f * static_cast<float> (binsPerSemitone);
    if (numBinsIn <= 0 || !(width > 0.0f))
        return false;

    halfWidth = static_cast<int> (width * 0.5f + 0.5f);
    windowLength = 2 * halfWidth + 1;
    window.setSize (windowLength, true);
    for (int i = 0; i < windowLength; ++i)
        window[i] = static_cast<float> (
            hammingA + hammingB * std::cos ((i - halfWidth) * 2.0 * ostf::MathConstants<double>::pi / width));
    windowSum = window.sum();

    numBins = numBinsIn;
    mean.setSize (numBins, true);
    deviation.setSize (numBins, true);
    scratch.setSize (numBins, true);
    return true;
}

void SpectralWhitening::smooth (Vector<float>& out, const Vector<float>& in) const
{
    const int n = halfWidth;
    for (int i = 0; i < numBins; ++i)
    {
        const int lo = std::max (i - n, 0);
        const int hi = std::min (i + n, numBins - 1);
        ostfDotProduct (in.getData() + lo, window.getData() + (lo - i + n), &out[i], hi - lo + 1);
    }
    ostfMulC (out.getData(), 1.0f / windowSum, numBins);
}

void SpectralWhitening::computeStatistics (const Vector<float>& in)
{
    smooth (mean, in);

    ostfZero (scratch.getData(), numBins);
    ostfAdd (scratch.getData(), in.getData(), numBins);
    ostfSub (scratch.getData(), mean.getData(), numBins);
    ostfMul (scratch.getData(), scratch.getData(), numBins);
    smooth (deviation, scratch);

    // Rounding can leave tiny or negative variances; clear them before the root, then keep the
    // divisor at least the smallest normal float.
    ostfThresholdLT (deviation.getData(), FLT_MIN, 0.0f, numBins);
    ostfSqrt (deviation.getData(), numBins);
    ostfThresholdLT (deviation.getData(), FLT_MIN, FLT_MIN, numBins);

    // The ends take the values of the nearest position whose window lies wholly inside. A
    // spectrum shorter than the window has no such position and keeps the cut-window values.
    const int n = halfWidth;
    const int last = numBins - 1;
    if (numBins > 2 * n)
        for (int i = 0; i < n; ++i)
        {
            mean[i] = mean[n];
            deviation[i] = deviation[n];
            mean[last - i] = mean[last - n];
            deviation[last - i] = deviation[last - n];
        }
}

void SpectralWhitening::process (Vector<float>& out, const Vector<float>& in)
{
    VENDRALL_ASSERT (in.getLength() >= numBins && out.getLength() >= numBins);
    if (in.getLength() < numBins || out.getLength() < numBins)
        return;
    computeStatistics (in);
    if (out.getData() != in.getData())
        for (int i = 0; i < numBins; ++i)
            out[i] = in[i];
    ostfSub (out.getData(), mean.getData(), numBins);
    ostfThresholdLT (out.getData(), 0.0f, 0.0f, numBins);
    ostfDiv (out.getData(), deviation.getData(), numBins);
}
