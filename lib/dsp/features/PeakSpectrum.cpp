#include <dsp/features/PeakSpectrum.h>

#include <dsp/vector/Fft.h>
#include <dsp/vector/VectorLib.h>

#include <dsp/vector/Assert.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // Without a branch: on noisy spectra the comparison is a coin toss the predictor loses. Every index
    // is written and kept only when it is a maximum; once getMaxNumPeaks() maxima are found no further
    // one can exist.
    for (int i = 1; i < length - 1 && count < getMaxNumPeaks(); ++i)
    {
        out[count] = i;
        count += (x[i] > x[i - 1]) & (x[i] > x[i + 1]);
    }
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

    const float* f = binFrequencies.getData();
    const float* m = magnitudes.getData();
    int i = 0;
#if defined(__SSE2__)
    // Four peaks at a time, with the same operations in the same order as interpolate, so the results
    // are the same to the bit; the mirrored case is chosen per lane instead of by a branch.
    for (; i + 4 <= count; i += 4)
    {
        alignas (16) float cx[4], cy[4], hL[4], hR[4], dL[4], dR[4];
        for (int l = 0; l < 4; ++l)
        {
            const int p = peakIndices[i + l];
            cx[l] = f[p];
            cy[l] = m[p];
            dR[l] = m[p + 1] - m[p];
            dL[l] = m[p] - m[p - 1];
            hL[l] = f[p] - f[p - 1];
            hR[l] = f[p + 1] - f[p];
        }
        const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f);
        const __m128 signBit = _mm_set1_ps (-0.0f);
        const __m128 vdR = _mm_load_ps (dR), vdL = _mm_load_ps (dL);
        const __m128 vhL = _mm_load_ps (hL), vhR = _mm_load_ps (hR);
        const __m128 vcx = _mm_load_ps (cx), vcy = _mm_load_ps (cy);
        const __m128 mirrored = _mm_cmpgt_ps (vdR, vdL);
        const auto select = [mirrored] (__m128 ifMirrored, __m128 otherwise)
        { return _mm_or_ps (_mm_and_ps (mirrored, ifMirrored), _mm_andnot_ps (mirrored, otherwise)); };
        const __m128 x0 = select (_mm_xor_ps (vcx, signBit), vcx);
        const __m128 h0 = select (vhR, vhL);
        const __m128 h1 = select (vhL, vhR);
        const __m128 d0 = select (_mm_xor_ps (vdR, signBit), vdL);
        const __m128 d1 = select (_mm_xor_ps (vdL, signBit), vdR);
        const __m128 r = _mm_div_ps (h1, h0);
        const __m128 a = _mm_div_ps (_mm_sub_ps (_mm_div_ps (d1, d0), r), _mm_add_ps (_mm_mul_ps (r, r), r));
        const __m128 aPlusOne = _mm_add_ps (a, one);
        const __m128 t = _mm_div_ps (_mm_xor_ps (aPlusOne, signBit), _mm_mul_ps (two, a));
        const __m128 x = _mm_add_ps (x0, _mm_mul_ps (t, h0));
        const __m128 y = _mm_add_ps (
            vcy, _mm_mul_ps (d0, _mm_add_ps (_mm_mul_ps (_mm_mul_ps (a, t), t), _mm_mul_ps (aPlusOne, t))));
        _mm_storeu_ps (outFrequencies.getData() + i, select (_mm_xor_ps (x, signBit), x));
        _mm_storeu_ps (outMagnitudes.getData() + i, y);
    }
#endif
    for (; i < count; ++i)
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
