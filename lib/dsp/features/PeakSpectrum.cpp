#include <dsp/features/PeakSpectrum.h>

#include <dsp/vector/Fft.h>
#include <dsp/vector/VectorLib.h>

#include <dsp/vector/Assert.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

// ---------------------------------------------------------------------------------------------
// PeakPicking
// ---------------------------------------------------------------------------------------------

PeakPicking::PeakPicking (int newLength)
{
    setLength (newLength);
}

void PeakPicking::setLength (int newLength)
{
    if (newLength <= 0)
        throw std::invalid_argument ("iLengthOfDataInput < 0");
    length = newLength;
}

int PeakPicking::process (const Vector<float>& dataInput, Vector<int>& peakIndices) const
{
    if (dataInput.getLength() != length)
        throw std::invalid_argument ("dataInput has invalid size.");
    if (peakIndices.getLength() != getMaxNumPeaks())
        throw std::invalid_argument ("peakIndices has invalid size.");
    if (length <= 2)
        return 0;

    const float* x = dataInput.getData();
    int* out = peakIndices.getData();
    int count = 0;
    // Strict on both sides: plateaus and the two end values never count, so no two maxima are
    // adjacent and getMaxNumPeaks() entries always suffice.
    for (int i = 1; i < length - 1; ++i)
        if (x[i] > x[i - 1] && x[i] > x[i + 1])
            out[count++] = i;
    return count;
}

// ---------------------------------------------------------------------------------------------
// QuadraticPeakInterpolation
// ---------------------------------------------------------------------------------------------

namespace
{
// Vertex of the parabola through (x0 - hL, y0 - dL), (x0, y0) and (x0 + hR, y0 + dR), measured
// from x0 in units of hL: y(t) = y0 + dL (a t^2 + (a + 1) t) passes through t = -1 and t = r.
void vertexFromLeft (float x0, float y0, float hL, float hR, float dL, float dR, float& x, float& y)
{
    const float r = hR / hL;
    const float a = (dR / dL - r) / (r * r + r);
    const float t = -(a + 1.0f) / (2.0f * a);
    x = x0 + t * hL;
    y = y0 + dL * (a * t * t + (a + 1.0f) * t);
}
} // namespace

void QuadraticPeakInterpolation::interpolate (Point& out, const Point& centre, const Point& left,
                                              const Point& right) const
{
    const float dR = right.y - centre.y;
    const float dL = centre.y - left.y;
    const float hL = centre.x - left.x;
    const float hR = right.x - centre.x;
    if (dR > dL)
    {
        // Referenced to the right point: the same formula on the mirrored axis. Mirroring swaps the
        // spacings as well as the differences, so the vertex stays exact for unequal spacing.
        float x, y;
        vertexFromLeft (-centre.x, centre.y, hR, hL, -dR, -dL, x, y);
        out.x = -x;
        out.y = y;
        return;
    }
    vertexFromLeft (centre.x, centre.y, hL, hR, dL, dR, out.x, out.y);
}

// ---------------------------------------------------------------------------------------------
// PeakSpectrum
// ---------------------------------------------------------------------------------------------

PeakSpectrum::PeakSpectrum()
{
    ostfInitCpuDispatch (-1);
}

PeakSpectrum::PeakSpectrum (float sampleRate, int newBlockSize, int zeroPaddingFactor, int windowType,
                            float maxFrequency)
    : PeakSpectrum()
{
    init (sampleRate, newBlockSize, zeroPaddingFactor, windowType, maxFrequency);
}

PeakSpectrum::~PeakSpectrum()
{
    release();
}

void PeakSpectrum::release()
{
    if (fft != nullptr)
        ostfFFTDestroyInstance (&fft);
    fft = nullptr;
}

void PeakSpectrum::init (float sampleRate, int newBlockSize, int zeroPaddingFactor, int windowType,
                         float maxFrequency)
{
    release();
    blockSize = newBlockSize;

    if (ostfFFTCreateInstance (&fft, newBlockSize, zeroPaddingFactor, windowType) != 0 || fft == nullptr)
    {
        fft = nullptr;
        throw std::invalid_argument ("One or more arguments of ostfFFTCreateInstance.");
    }

    const int n = fft->getFftSize();
    spectrum.setSize (n, true);

    const float limit = std::min (maxFrequency, sampleRate / 2.0f);
    int numBins = n / 2;
    if (limit > 0.0f)
        numBins = std::min (n / 2, static_cast<int> (static_cast<float> (n) * limit / sampleRate + 0.5f) + 1);

    magnitudes.setSize (numBins, true);
    binFrequencies.setSize (numBins, true);
    binFrequencies.fillRamp (0.0f, static_cast<float> (numBins - 1));
    ostfMulC (binFrequencies.getData(), sampleRate / static_cast<float> (n), numBins);

    picker.setLength (numBins);
    peakIndices.setSize (picker.getMaxNumPeaks(), true);
}

int PeakSpectrum::process (Vector<float>& outFrequencies, Vector<float>& outMagnitudes,
                           const Vector<float>& block)
{
    outFrequencies.setZero();
    outMagnitudes.setZero();
    VENDRALL_ASSERT (fft != nullptr); // init must have succeeded
    if (fft == nullptr)
        return 0;
    // The transform reads blockSize samples whatever the vector's length.
    if (block.getLength() < blockSize)
        throw std::invalid_argument ("block has invalid size.");

    fft->forward (spectrum.getData(), block.getData());
    ostfMagnitude (magnitudes.getData(), spectrum.getData(), magnitudes.getLength());

    const int found = picker.process (magnitudes, peakIndices);
    const int count = std::min ({found, outFrequencies.getLength(), outMagnitudes.getLength()});

    for (int i = 0; i < count; ++i)
    {
        const int p = peakIndices[i];
        QuadraticPeakInterpolation::Point vertex{};
        interpolation.interpolate (vertex, {binFrequencies[p], magnitudes[p]},
                                   {binFrequencies[p - 1], magnitudes[p - 1]},
                                   {binFrequencies[p + 1], magnitudes[p + 1]});
        outFrequencies[i] = vertex.x;
        outMagnitudes[i] = vertex.y;
    }
    return count;
}
